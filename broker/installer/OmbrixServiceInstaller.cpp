// Installs or removes the student's or the teacher's service:
//   OmbrixServiceInstaller install|uninstall student|teacher
//   OmbrixServiceInstaller --help | --version
// It loads the product's service library from its own folder (by absolute
// path: never through a search that another folder could answer) and calls
// its InstallService or UninstallService export. It prints one line on
// standard error and tells the outcome by its exit code (see kExit*).
#include <dlfcn.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/system/OmbrixModuleInfo.h"

namespace {

// The exit codes, 8-bit as a process's status is: -1 to -5 as unsigned bytes.
constexpr int kExitSucceeded = 0;
constexpr int kExitNoCommandLine = 255;     // -1
constexpr int kExitWrongWordCount = 254;    // -2
constexpr int kExitUnknownWord = 253;       // -3
constexpr int kExitLoadFailed = 252;        // -4
constexpr int kExitExportFailed = 251;      // -5

const char kUsage[] = "OmbrixServiceInstaller - available commands: install | uninstall student | teacher\n";

bool SameIgnoringCase(const std::string& word, const char* expected)
{
    std::string lower;
    for (const char c : word) {
        lower += (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
    }
    return lower == expected;
}

std::string OwnFolder()
{
    char path[PATH_MAX] = {};
    const ssize_t got = ::readlink("/proc/self/exe", path, sizeof path - 1);
    const std::string exe(path, got > 0 ? static_cast<std::size_t>(got) : 0);
    return exe.substr(0, exe.rfind('/'));
}

}  // namespace

int main(int argc, char** argv)
{
    // The kernel gives a program started with no arguments at all one empty
    // name: no command line either way.
    if (argc < 1 || argv == nullptr || argv[0] == nullptr || argv[0][0] == '\0') {
        std::fputs(kUsage, stderr);
        return kExitNoCommandLine;
    }
    if (argc == 2 && std::strcmp(argv[1], "--help") == 0) {
        std::fputs(kUsage, stdout);
        return kExitSucceeded;
    }
    if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
        std::printf("OmbrixServiceInstaller %s\n", ombrix::platform::system::ProductVersion().c_str());
        return kExitSucceeded;
    }
    if (argc != 3) {
        std::fputs(kUsage, stderr);
        return kExitWrongWordCount;
    }
    const std::string action = argv[1];
    const std::string product = argv[2];
    const char* exportName = SameIgnoringCase(action, "install")     ? "InstallService"
                             : SameIgnoringCase(action, "uninstall") ? "UninstallService"
                                                                     : nullptr;
    const char* library = SameIgnoringCase(product, "student")   ? "libVaVevovir.so"
                          : SameIgnoringCase(product, "teacher") ? "libZaDivavez.so"
                                                                 : nullptr;
    if (exportName == nullptr || library == nullptr) {
        std::fputs(kUsage, stderr);
        return kExitUnknownWord;
    }
    const std::string path = OwnFolder() + "/" + library;
    void* handle = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
        const int error = ::access(path.c_str(), F_OK) == 0 ? ENOEXEC : ENOENT;
        std::fprintf(stderr, "OmbrixServiceInstaller - load library failed with code %d\n", error);
        return kExitLoadFailed;
    }
    bool succeeded = false;
    using ServiceCall = int (*)();
    const auto call = reinterpret_cast<ServiceCall>(::dlsym(handle, exportName));
    if (call == nullptr) {
        std::fprintf(stderr, "OmbrixServiceInstaller - failed to retrieve the address of %s function\n", exportName);
    } else {
        succeeded = call() != 0;
        std::fprintf(stderr, succeeded ? "OmbrixServiceInstaller - %s succeeded\n"
                                       : "OmbrixServiceInstaller - %s failed\n",
                     exportName);
    }
    ::dlclose(handle);
    return succeeded ? kExitSucceeded : kExitExportFailed;
}
