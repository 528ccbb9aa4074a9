#include "platform/webfilter/OmbrixNftRunner.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>

#include "platform/logging/OmbrixLog.h"
#include "platform/base/OmbrixUniqueFd.h"
#include "platform/base/OmbrixWin32Errors.h"
#include "platform/base/OmbrixWriteAll.h"

using ombrix::platform::base::CUniqueFd;
using ombrix::platform::base::WriteAll;

namespace ombrix::platform::webfilter {

namespace {

// nft's complaints are a few lines; more is drained and dropped.
constexpr std::size_t kMessageLimit = 4096;

std::string FindNft(const std::string& chosen)
{
    if (!chosen.empty()) {
        return ::access(chosen.c_str(), X_OK) == 0 ? chosen : std::string();
    }
    for (const char* candidate : {"/usr/sbin/nft", "/sbin/nft"}) {
        if (::access(candidate, X_OK) == 0) {
            return candidate;
        }
    }
    return {};
}

}  // namespace

COmbrixNftCommand::COmbrixNftCommand(std::string program) : m_strProgram(std::move(program)) {}

std::uint32_t COmbrixNftCommand::Apply(const std::string& ruleset, std::string& message)
{
    message.clear();
    const std::string program = FindNft(m_strProgram);
    if (program.empty()) {
        message = "nftables is not installed (no nft program)";
        return win32::kErrorFileNotFound;
    }
    // The ruleset sits in a memory file that becomes nft's standard input, so
    // no pipe can fill up while nft is not reading.
    CUniqueFd input(::memfd_create("ombrix-nft", MFD_CLOEXEC));
    int output[2];
    if (!input.Valid() || !WriteAll(input.Get(), ruleset) || ::lseek(input.Get(), 0, SEEK_SET) != 0 ||
        ::pipe2(output, O_CLOEXEC) != 0) {
        message = "no room to hand the ruleset over";
        return win32::kErrorNotEnoughMemory;
    }
    CUniqueFd readEnd(output[0]);
    CUniqueFd writeEnd(output[1]);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, input.Get(), STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, writeEnd.Get(), STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, writeEnd.Get(), STDERR_FILENO);
    char arg0[] = "nft";
    char arg1[] = "-f";
    char arg2[] = "-";
    char* const argv[] = {arg0, arg1, arg2, nullptr};
    char* const envp[] = {nullptr};
    pid_t pid = 0;
    const int spawned = ::posix_spawn(&pid, program.c_str(), &actions, nullptr, argv, envp);
    posix_spawn_file_actions_destroy(&actions);
    writeEnd.Reset();
    if (spawned != 0) {
        message = "nft could not be started (error " + std::to_string(spawned) + ")";
        return win32::kErrorFileNotFound;
    }
    char chunk[512];
    while (true) {
        const ssize_t n = ::read(readEnd.Get(), chunk, sizeof chunk);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            break;
        }
        const std::size_t room = kMessageLimit - std::min(kMessageLimit, message.size());
        message.append(chunk, std::min(static_cast<std::size_t>(n), room));
    }
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    while (!message.empty() && (message.back() == '\n' || message.back() == ' ')) {
        message.pop_back();
    }
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? win32::kErrorSuccess : win32::kErrorGenFailure;
}

COmbrixRecordingNft::COmbrixRecordingNft()
{
    OMBRIX_LOG(3, "COmbrixRecordingNft - the recording web filter was chosen: nothing is filtered");
}

std::uint32_t COmbrixRecordingNft::Apply(const std::string& ruleset, std::string& message)
{
    message.clear();
    std::lock_guard<std::mutex> lock(m_mutex);
    m_rulesets.push_back(ruleset);
    return win32::kErrorSuccess;
}

std::vector<std::string> COmbrixRecordingNft::Rulesets() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_rulesets;
}

std::shared_ptr<IOmbrixNftRunner> ChooseNftRunner(const std::string& choice)
{
    if (choice == "recording") {
        return std::make_shared<COmbrixRecordingNft>();
    }
    return std::make_shared<COmbrixNftCommand>();
}

std::shared_ptr<IOmbrixNftRunner> CreateNftRunner()
{
    const char* choice = std::getenv("OMBRIX_WEBFILTER");
    return ChooseNftRunner(choice != nullptr ? choice : "");
}

}  // namespace ombrix::platform::webfilter
