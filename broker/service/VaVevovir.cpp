// The student service's library, which the service installer loads: it
// installs and removes the systemd unit that runs the service program beside
// it. Each export returns non-zero on success and says what went wrong on
// standard error.
#include <dlfcn.h>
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

extern "C" int InstallService();
extern "C" int UninstallService();

namespace {

using namespace ombrix::broker;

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

// systemctl with a fixed argument vector and no environment of ours.
bool Systemctl(const std::vector<std::string>& arguments)
{
    std::string program;
    for (const char* candidate : {"/usr/bin/systemctl", "/bin/systemctl"}) {
        if (::access(candidate, X_OK) == 0) {
            program = candidate;
            break;
        }
    }
    if (program.empty()) {
        std::fprintf(stderr, "OmbrixStudentService - systemctl is missing\n");
        return false;
    }
    std::vector<std::string> texts = {"systemctl"};
    texts.insert(texts.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (auto& text : texts) {
        argv.push_back(text.data());
    }
    argv.push_back(nullptr);
    char path[] = "PATH=/usr/sbin:/usr/bin:/sbin:/bin";
    char* envp[] = {path, nullptr};
    pid_t child = -1;
    if (::posix_spawn(&child, program.c_str(), nullptr, nullptr, argv.data(), envp) != 0) {
        return false;
    }
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Only the machine's own unit folder concerns the running systemd.
bool TellSystemd()
{
    return UnitFolder() == kDefaultUnitFolder && SystemdRuns();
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
        std::fprintf(stderr, "OmbrixStudentService - the service program's path cannot be written in a unit\n");
        return 0;
    }
    const std::string path = UnitFolder() + "/" + kServiceUnitName;
    if (!ombrix::WriteFileReplacing(path, *unit, 0644)) {
        std::fprintf(stderr, "OmbrixStudentService - could not write %s: %s\n", path.c_str(), std::strerror(errno));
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
