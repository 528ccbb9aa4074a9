// Writes the seeds of discovery_fuzzer: teachers' datagrams built by the
// discovery wire builders, each seed a run of records (sender, length,
// datagram). From the top folder:
//
//   build/fuzz/tests/fuzz/discovery_fuzzer_seeds tests/fuzz/seeds/discovery_fuzzer
#include <cstdio>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "tests/fuzz/FuzzSeeds.h"
#include "tests/support/OmbrixDiscoveryWire.h"
#include "tests/support/fake_teacher/OmbrixWireBytes.h"

using namespace ombrix::test;
namespace discovery = ombrix::test::discovery;

namespace {

// Indexes into the fuzzer's sender table.
constexpr std::uint8_t kLoopbackTeacher = 0;
// The fuzzer takes the sender byte modulo the nine entries of its table, so these indexes hold
// only while the table keeps its order: 2 picks a source in a private range, 6 a routed public
// one.
constexpr std::uint8_t kPrivateTeacher = 2;
constexpr std::uint8_t kPublicSender = 6;

// Carried by the open room's announce, where the closed room carries 0; the fuzzer announces its
// marker with the same value.
constexpr std::uint32_t kOpen = 0x8000;

// Made directly with the wire writer: the teacher's string, then the classroom's, framed as type
// 3. The classroom must match an earlier announce for the leave to concern a room the pupil has
// met.
Bytes TeacherLeaving(const std::string& strClassroomId)
{
    return CWireWriter().String("TEACHER-1").String(strClassroomId).Frame(3);
}

// The length goes out low byte first, as the fuzzer reads it: 300 bytes give 44, then 1. Only two
// bytes are written, so a datagram must stay below 65536 bytes, or the fuzzer would cut the
// records in the wrong places.
Bytes Records(const std::vector<std::pair<std::uint8_t, Bytes>>& datagrams)
{
    Bytes out;
    for (const auto& [sender, datagram] : datagrams) {
        out.push_back(sender);
        out.push_back(static_cast<std::uint8_t>(datagram.size()));
        out.push_back(static_cast<std::uint8_t>(datagram.size() >> 8));
        out.insert(out.end(), datagram.begin(), datagram.end());
    }
    return out;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <discovery_fuzzer seeds>\n", argv[0]);
        return 2;
    }
    const std::filesystem::path folder = argv[1];
    std::filesystem::create_directories(folder);

    const Bytes open = discovery::TeacherAnnounce(kOpen, "ROOM-1", u"Open room");
    const Bytes closed = discovery::TeacherAnnounce(0, "ROOM-2", u"Closed room");
    // The fuzzer's pupil is "PUPIL" named "PC".
    const Bytes invite = discovery::TeacherConnectRequest("ROOM-2", "PUPIL");
    // Half of a valid announce. Its record gives the halved length, so the fuzzer delivers a short
    // datagram and still finds the whole announce that follows it in the seed.
    Bytes truncated = open;
    truncated.resize(open.size() / 2);
    // Each name becomes a file name, so names must differ. The order within a seed matters, since
    // the fuzzer handles its records one after another against the same controller: invite_by_id
    // announces ROOM-2 before inviting to it, while two_invites has no announce.
    const struct {
        const char* name;
        Bytes records;
    } seeds[] = {
        {"announce_open", Records({{kLoopbackTeacher, open}})},
        {"announce_closed", Records({{kPrivateTeacher, closed}})},
        {"invite_by_id", Records({{kLoopbackTeacher, closed}, {kLoopbackTeacher, invite}})},
        {"invite_by_name", Records({{kPrivateTeacher, discovery::TeacherConnectRequest("ROOM-3", "OTHER", u"pc")}})},
        {"invite_everyone", Records({{kPrivateTeacher, discovery::TeacherConnectRequest("ROOM-4", "")}})},
        {"invite_someone_else", Records({{kPrivateTeacher, discovery::TeacherConnectRequest("ROOM-5", "OTHER")}})},
        {"announce_join_leave",
         Records({{kLoopbackTeacher, open},
                  {kLoopbackTeacher, discovery::TeacherConnectRequest("ROOM-1", "PUPIL")},
                  {kLoopbackTeacher, TeacherLeaving("ROOM-1")},
                  {kLoopbackTeacher, open}})},
        {"two_invites", Records({{kLoopbackTeacher, invite}, {kPrivateTeacher, discovery::TeacherConnectRequest("ROOM-6", "")}})},
        {"leave_unknown", Records({{kPrivateTeacher, TeacherLeaving("NOWHERE")}})},
        {"from_outside", Records({{kPublicSender, open}, {kPublicSender, invite}})},
        {"own_announce", Records({{kPrivateTeacher, discovery::StudentAnnounce("PUPIL", u"PC", {"1.2", 1, 1})}})},
        {"truncated", Records({{kLoopbackTeacher, truncated}, {kLoopbackTeacher, open}})},
        {"size_past_the_datagram",
         Records({{kLoopbackTeacher, CWireWriter().String("TEACHER-1").FrameWithSize(1, 4000)}})},
    };
    bool ok = true;
    for (const auto& seed : seeds) {
        // WriteSeed stands left of the && so that one failure does not keep the remaining seeds
        // from being written. The head is empty because this fuzzer's input starts straight with a
        // record.
        ok = fuzzing::WriteSeed(folder, seed.name, {}, seed.records) && ok;
    }
    return ok ? 0 : 1;
}
