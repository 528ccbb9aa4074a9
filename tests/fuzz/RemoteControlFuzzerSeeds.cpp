// Writes the seeds of remote_control_fuzzer: every seed of messages_fuzzer on
// the teacher's first connection, and the remote-control messages in a row on
// the screen connection, whole and byte by byte. Each seed is the receive
// bound byte, the connection byte, then the stream. From the top folder:
//
//   build/fuzz/tests/fuzz/remote_control_fuzzer_seeds tests/fuzz/seeds/messages_fuzzer \
//       tests/fuzz/seeds/remote_control_fuzzer
#include <cstdio>
#include <filesystem>
#include <string>

#include "tests/fuzz/FuzzSeeds.h"
#include "tests/support/fake_teacher/OmbrixWireBytes.h"

using namespace ombrix::test;

namespace {

// The fuzzer's connection byte.
constexpr std::uint8_t kFirstOnly = 0;
constexpr std::uint8_t kOnFirstBesideScreen = 1;
constexpr std::uint8_t kOnScreen = 3;

bool Write(const std::filesystem::path& folder, const std::string& name, std::uint8_t bound, std::uint8_t shape,
           const Bytes& stream)
{
    return fuzzing::WriteSeed(folder, name, {bound, shape}, stream);
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s <messages_fuzzer seeds> <remote_control_fuzzer seeds>\n", argv[0]);
        return 2;
    }
    const std::filesystem::path messages = argv[1];
    const std::filesystem::path folder = argv[2];
    std::filesystem::create_directories(folder);

    bool ok = true;
    Bytes remoteControl;
    for (const auto& entry : std::filesystem::directory_iterator(messages)) {
        const std::string name = entry.path().filename().string();
        const Bytes message = fuzzing::ReadSeed(entry.path());
        ok = Write(folder, name, 0, kFirstOnly, message) && ok;
        if (name.rfind("remote_control_", 0) == 0) {
            remoteControl.insert(remoteControl.end(), message.begin(), message.end());
        }
    }
    ok = Write(folder, "remote_control_beside_screen", 0, kOnFirstBesideScreen, remoteControl) && ok;
    ok = Write(folder, "remote_control_on_screen", 0, kOnScreen, remoteControl) && ok;
    ok = Write(folder, "remote_control_bytewise", 1, kOnFirstBesideScreen, remoteControl) && ok;
    ok = Write(folder, "remote_control_in_pieces", 7, kOnScreen, remoteControl) && ok;
    ok = Write(folder, "header_past_the_cap", 0, kOnFirstBesideScreen,
               Concat({CWireWriter().FrameWithSize(30, 2 * 1024 * 1024 + 1), remoteControl})) &&
         ok;
    ok = Write(folder, "header_below_its_size", 0, kFirstOnly,
               Concat({CWireWriter().FrameWithSize(30, 5), remoteControl})) &&
         ok;
    return ok ? 0 : 1;
}
