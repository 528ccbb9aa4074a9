// The student service's library, which the service installer loads: it
// installs and removes the systemd unit that runs the service program beside
// it. Each export returns non-zero on success and says what went wrong on
// standard error.
#include <dlfcn.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "broker/service/OmbrixServiceUnit.h"
#include "platform/files/OmbrixFileWriter.h"
#include "platform/process/OmbrixUserScope.h"

using ombrix::broker::service::kDefaultUnitFolder;
using ombrix::broker::service::kServiceProgram;
using ombrix::broker::service::kServiceUnitName;
using ombrix::broker::service::ServiceUnitText;
using ombrix::broker::service::UnitFolder;

extern "C" int InstallService();
extern "C" int UninstallService();

namespace {

// This library's own folder: the service program is installed beside it.
std::string OwnFolder()
{
    Dl_info info {};
    if (::dladdr(reinterpret_cast<void*>(&InstallService), &info) == 0 || info.dli_fname == nullptr) {
        return {};
    }
    char resolved[PATH_MAX] = {};
    if (::realpath(info.dli_fname, resolved) == nullptr) {
        return {};
    }
    const std::string path = resolved;
    return path.substr(0, path.rfind('/'));
}

// The tool's path among the system's own folders (never a PATH search);
// empty when it is not installed.
std::string SystemTool(const std::string& name)
{
    for (const std::string folder : {"/usr/bin/", "/bin/"}) {
        if (::access((folder + name).c_str(), X_OK) == 0) {
            return folder + name;
        }
    }
    return {};
}

// Runs a system tool with a fixed argument vector and no environment of ours;
// whether it ended with 0. With `output`, what it writes (both streams) is
// kept there instead of joining the installer's.
bool RunTool(const std::string& program, const std::vector<std::string>& arguments, std::string* output = nullptr)
{
    std::vector<std::string> texts = {program.substr(program.rfind('/') + 1)};
    texts.insert(texts.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (auto& text : texts) {
        argv.push_back(text.data());
    }
    argv.push_back(nullptr);
    char path[] = "PATH=/usr/sbin:/usr/bin:/sbin:/bin";
    char* envp[] = {path, nullptr};
    int pipeEnds[2] = {-1, -1};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (output != nullptr) {
        if (::pipe2(pipeEnds, O_CLOEXEC) != 0) {
            posix_spawn_file_actions_destroy(&actions);
            return false;
        }
        posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], STDOUT_FILENO);
        posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], STDERR_FILENO);
    }
    pid_t child = -1;
    const int error = ::posix_spawn(&child, program.c_str(), &actions, nullptr, argv.data(), envp);
    posix_spawn_file_actions_destroy(&actions);
    if (output != nullptr) {
        ::close(pipeEnds[1]);
        char chunk[1024];
        for (ssize_t got; (got = ::read(pipeEnds[0], chunk, sizeof chunk)) != 0;) {
            if (got > 0) {
                output->append(chunk, static_cast<std::size_t>(got));
            } else if (errno != EINTR) {
                break;
            }
        }
        ::close(pipeEnds[0]);
    }
    if (error != 0) {
        return false;
    }
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

bool Systemctl(const std::vector<std::string>& arguments)
{
    const std::string program = SystemTool("systemctl");
    if (program.empty()) {
        std::fprintf(stderr, "OmbrixStudentService - systemctl is missing\n");
        return false;
    }
    return RunTool(program, arguments);
}

// What systemd itself makes of the written unit, where its analyzer is
// installed: a unit it would not run is no installed service.
bool SystemdAccepts(const std::string& unitPath)
{
    const std::string analyzer = SystemTool("systemd-analyze");
    std::string said;
    if (analyzer.empty() || RunTool(analyzer, {"verify", unitPath}, &said)) {
        return true;
    }
    std::fprintf(stderr, "OmbrixStudentService - systemd refuses the unit %s:\n%s", unitPath.c_str(), said.c_str());
    return false;
}

// Only the machine's own unit folder concerns the running systemd, and only
// where it is the init.
bool TellSystemd()
{
    return UnitFolder() == kDefaultUnitFolder && ombrix::platform::process::SystemdIsInit();
}

}  // namespace

extern "C" __attribute__((visibility("default"))) int InstallService()
{
    const std::string folder = OwnFolder();
    const std::string program = folder + "/" + kServiceProgram;
    if (folder.empty() || ::access(program.c_str(), X_OK) != 0) {
        std::fprintf(stderr, "OmbrixStudentService - the service program is missing beside the library\n");
        return 0;
    }
    const auto unit = ServiceUnitText(program);
    if (!unit) {
        std::fprintf(stderr,
                     "OmbrixStudentService - a systemd unit cannot name %s: install it in a folder without "
                     "quotes (\"), apostrophes ('), backslashes or control characters\n",
                     program.c_str());
        return 0;
    }
    const std::string path = UnitFolder() + "/" + kServiceUnitName;
    if (!ombrix::platform::files::WriteFileReplacing(path, *unit, 0644)) {
        std::fprintf(stderr, "OmbrixStudentService - could not write %s: %s\n", path.c_str(), std::strerror(errno));
        return 0;
    }
    if (!SystemdAccepts(path)) {
        ::unlink(path.c_str());
        return 0;
    }
    if (TellSystemd() && (!Systemctl({"daemon-reload"}) || !Systemctl({"enable", "--now", kServiceUnitName}))) {
        std::fprintf(stderr, "OmbrixStudentService - systemd did not take the unit\n");
        return 0;
    }
    return 1;
}

extern "C" __attribute__((visibility("default"))) int UninstallService()
{
    const std::string path = UnitFolder() + "/" + kServiceUnitName;
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0) {
        std::fprintf(stderr, "OmbrixStudentService - %s is not installed\n", path.c_str());
        return 0;
    }
    const bool tell = TellSystemd();
    if (tell) {
        Systemctl({"disable", "--now", kServiceUnitName});  // a unit that never ran may not be enabled
    }
    if (::unlink(path.c_str()) != 0) {
        std::fprintf(stderr, "OmbrixStudentService - could not remove %s: %s\n", path.c_str(), std::strerror(errno));
        return 0;
    }
    if (tell && !Systemctl({"daemon-reload"})) {
        return 0;
    }
    return 1;
}
