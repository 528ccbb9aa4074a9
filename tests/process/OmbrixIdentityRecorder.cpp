// A stand-in for a program the broker starts: writes what it was started with
// (ids, groups, session, signal state, standard streams, inherited
// descriptors, folder, arguments, environment) to the file named by its first
// argument, one fact a line. With "wait" as its last argument it then waits to be ended.
#include <fcntl.h>
#include <grp.h>
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>

extern char** environ;

namespace {

std::string Target(int fd)
{
    char path[4096] = {};
    const ssize_t got = ::readlink(("/proc/self/fd/" + std::to_string(fd)).c_str(), path, sizeof path - 1);
    return got > 0 ? std::string(path, static_cast<std::size_t>(got)) : "closed";
}

std::string StatusLine(const char* name)
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.compare(0, std::strlen(name), name) == 0) {
            return line;
        }
    }
    return {};
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        return 2;
    }
    std::string inherited;
    for (int fd = 3; fd < 1024; ++fd) {
        if (::fcntl(fd, F_GETFD) != -1) {
            inherited += " " + std::to_string(fd);
        }
    }
    std::ofstream out(argv[1]);
    uid_t ru, eu, su;
    gid_t rg, eg, sg;
    ::getresuid(&ru, &eu, &su);
    ::getresgid(&rg, &eg, &sg);
    out << "uid " << ru << " " << eu << " " << su << "\n";
    out << "gid " << rg << " " << eg << " " << sg << "\n";
    gid_t groups[64];
    const int count = ::getgroups(64, groups);
    out << "groups";
    for (int i = 0; i < count; ++i) {
        out << " " << groups[i];
    }
    out << "\n";
    out << "session leader " << (::getsid(0) == ::getpid() ? 1 : 0) << "\n";
    out << StatusLine("SigBlk:") << "\n" << StatusLine("SigIgn:") << "\n";
    out << "streams " << Target(0) << " " << Target(1) << " " << Target(2) << "\n";
    out << "inherited" << inherited << "\n";
    char folder[4096] = {};
    out << "folder " << (::getcwd(folder, sizeof folder) != nullptr ? folder : "?") << "\n";
    for (int i = 0; i < argc; ++i) {
        out << "arg " << argv[i] << "\n";
    }
    for (char** e = environ; *e != nullptr; ++e) {
        out << "env " << *e << "\n";
    }
    out << "end\n";
    out.close();
    if (argc > 2 && std::strcmp(argv[argc - 1], "wait") == 0) {
        while (true) {
            ::pause();
        }
    }
    return 0;
}
