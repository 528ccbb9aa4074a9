// Writes the seeds of mcs_fuzzer: the teacher's side of the pupil's scripted
// sessions, built by the fake teacher's byte builders, and every seed of
// messages_fuzzer riding in a channel-send on the pupil's own channel. Each
// seed is the receive bound byte, then the stream. From the top folder:
//
//   build/fuzz/tests/fuzz/mcs_fuzzer_seeds tests/fuzz/seeds/messages_fuzzer tests/fuzz/seeds/mcs_fuzzer
#include <cstdio>
#include <filesystem>
#include <string>

#include "tests/fuzz/FuzzSeeds.h"
#include "tests/support/fake_teacher/OmbrixWireBytes.h"

using namespace ombrix::test;

namespace {

constexpr std::uint32_t kDomain = 0x5250454D;  // the fuzzer's domain
constexpr std::int64_t kTeacherNode = 0x0000123400005678;
constexpr std::int64_t kPupilNode = 0x0000123400000001;
// Both the pupil's user id and the number of its own channel; 1006 and 1007 below stand for other
// users.
constexpr std::uint16_t kUser = 1005;
constexpr std::uint16_t kClass = 1001;

// With the default inner message, commands in a stream differ only in the channel they are sent
// on, which is what decides whether they concern the pupil.
Bytes Command(std::uint16_t channel, const Bytes& inner = pdu::LockKeyboard())
{
    return pdu::ChannelSend(kTeacherNode, kDomain, kClass, channel, inner);
}

// The teacher's answers in the order the handshake needs them: the domain connection, then the
// user id, then the join of the channel with that same id. The fuzzer's connection sends its
// connect request before any input is read, so a stream can open with the answer.
Bytes Join()
{
    return Concat({pdu::DomainConnectResponse(kTeacherNode, kDomain), pdu::UserIdResponse(kPupilNode, kDomain, kUser),
                   pdu::ChannelJoinResponse(kDomain, kPupilNode, kUser, kUser)});
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s <messages_fuzzer seeds> <mcs_fuzzer seeds>\n", argv[0]);
        return 2;
    }
    const std::filesystem::path messages = argv[1];
    const std::filesystem::path folder = argv[2];
    // Only the output folder is made here. The messages folder must already exist, as the
    // directory iterator further down throws otherwise.
    std::filesystem::create_directories(folder);

    // After two commands on the pupil's own channel come three on channels this stream never
    // joins: 0, the neighbouring 1006 and the class channel.
    const Bytes commands = Concat(
        {Join(), Command(kUser), Command(kUser, pdu::DemoStop()), Command(0), Command(kUser + 1), Command(kClass)});
    // The same class command is sent twice, once after the admission and its join response, and
    // once after the expulsion that lists the pupil, so the two meet different channel states.
    const Bytes admission = Concat({Join(), pdu::ChannelAdmit(kDomain, kClass, kClass, {kUser}),
                                    pdu::ChannelJoinResponse(kDomain, kPupilNode, kUser, kClass), Command(kClass),
                                    pdu::ChannelExpel(kDomain, kClass, kClass, {kUser, 1006}), Command(kClass)});
    // The bound becomes the seed's first byte. Seeds that share a stream differ only in how it is
    // received: with 0 a read gets all it asks for, with 1 single bytes, and with 7 a message of
    // 20 bytes needs at least three reads. The header seeds give sizes that do not fit their
    // frames: 5, 0, and 2097153, one byte more than 2 MiB.
    const struct {
        const char* name;
        std::uint8_t bound;
        Bytes stream;
    } sessions[] = {
        {"join", 0, Join()},
        {"commands", 0, commands},
        {"commands_bytewise", 1, commands},
        {"admission", 0, admission},
        {"admission_in_pieces", 7, admission},
        {"admission_of_others", 0,
         Concat({Join(), pdu::ChannelAdmit(kDomain, kClass, kClass, {1006, 1007}), Command(kClass)})},
        {"leave_lists", 0,
         Concat({Join(), pdu::DeleteListUsers(kDomain, {{1006, 77}}), pdu::DeleteListUsers(kDomain, {}),
                 pdu::DeleteListUsers(kDomain, {{1006, 77}, {1007, 78}})})},
        {"dismissal", 0, Concat({Join(), pdu::DomainDisconnect(kTeacherNode, kDomain, 42)})},
        {"list_nodes", 0, Concat({Join(), pdu::ListNodes(kDomain, {kPupilNode, kTeacherNode})})},
        {"unknown_type", 0,
         Concat({Join(), CWireWriter().U32(0xDEADBEEF).U16(7).Frame(7), pdu::ChannelAdmit(kDomain, 0, 0xBEEF, {})})},
        {"top_only_requests", 0,
         Concat({Join(), pdu::DomainConnectRequest(kTeacherNode, kDomain), pdu::UserIdRequest(kPupilNode, kDomain),
                 pdu::ChannelAdmit(kDomain, kClass, 2000, {1006}),
                 pdu::ChannelJoinRequest(kDomain, kPupilNode, kUser, 2000), Command(2000)})},
        {"commands_before_join", 0, Concat({pdu::DomainConnectResponse(kTeacherNode, kDomain), Command(kUser)})},
        {"header_below_its_size", 0, Concat({Join(), CWireWriter().FrameWithSize(30, 5), Command(kUser)})},
        {"header_of_size_zero", 0, Concat({Join(), CWireWriter().FrameWithSize(30, 0), Command(kUser)})},
        {"header_with_wrong_magic", 0, Concat({Join(), Bytes{'X', 'M', 'B', 'M', 11, 0, 0, 0, 30, 0, 1}})},
        {"header_past_the_cap", 0, Concat({Join(), CWireWriter().FrameWithSize(30, 2 * 1024 * 1024 + 1)})},
    };
    bool ok = true;
    for (const auto& session : sessions) {
        ok = fuzzing::WriteSeed(folder, session.name, {session.bound}, session.stream) && ok;
    }

    // Every message the codec knows, as a command on the own channel.
    for (const auto& entry : std::filesystem::directory_iterator(messages)) {
        const Bytes inner = fuzzing::ReadSeed(entry.path());
        // The prefix keeps these files apart from the sessions above, none of whose names begins
        // with it. Each stream joins first, so that the command arrives on a channel the pupil
        // already holds.
        ok = fuzzing::WriteSeed(folder, "command_" + entry.path().filename().string(), {0},
                                Concat({Join(), Command(kUser, inner)})) &&
             ok;
    }
    // A single failed write makes the exit status 1, though the other seeds are still written; 2
    // is kept for wrong arguments.
    return ok ? 0 : 1;
}
