// A stand-in for the broker program, which the service starts beside itself.
// It writes its arguments to "broker-<pid>.txt" in its own folder and runs
// until SIGTERM (recording "term", then "exit") or until the service's state
// file says "stopped". The broker of user 1002 records the SIGTERM and stays,
// as a broker that hangs would.
#include <signal.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

namespace {

constexpr char kStayingUser[] = "1002";

std::string OwnFolder()
{
    char path[4096] = {};
    const ssize_t got = ::readlink("/proc/self/exe", path, sizeof path - 1);
    const std::string exe(path, got > 0 ? static_cast<std::size_t>(got) : 0);
    return exe.substr(0, exe.rfind('/'));
}

bool ServiceStopped()
{
    const char* runtime = std::getenv("OMBRIX_RUNTIME_DIR");
    std::ifstream state(std::string(runtime != nullptr ? runtime : "/run/ombrix") + "/OmbrixStudentService.state");
    std::string word;
    return static_cast<bool>(state >> word) && word == "stopped";
}

}  // namespace

int main(int argc, char** argv)
{
    sigset_t term;
    sigemptyset(&term);
    sigaddset(&term, SIGTERM);
    sigprocmask(SIG_BLOCK, &term, nullptr);
    const int signals = ::signalfd(-1, &term, SFD_NONBLOCK | SFD_CLOEXEC);
    const std::string record = OwnFolder() + "/broker-" + std::to_string(::getpid()) + ".txt";
    bool stays = false;
    {
        std::ofstream out(record);
        out << "args";
        for (int i = 1; i < argc; ++i) {
            out << " " << argv[i];
            stays = stays || (std::strcmp(argv[i - 1], "--user") == 0 && std::strcmp(argv[i], kStayingUser) == 0);
        }
        out << "\n";
    }
    while (!ServiceStopped()) {
        signalfd_siginfo info {};
        if (::read(signals, &info, sizeof info) == static_cast<ssize_t>(sizeof info)) {
            std::ofstream(record, std::ios::app) << "term\n";
            if (!stays) {
                break;
            }
        }
        ::usleep(50 * 1000);
    }
    std::ofstream(record, std::ios::app) << "exit\n";
    return 0;
}
