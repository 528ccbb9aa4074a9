// A stand-in for the tray application the broker keeps running. It is
// started with no arguments, so it takes its orders from files in its own
// folder, where it also writes one record per start ("tray-<pid>.txt": its
// ids, its standard streams and its whole environment). It listens on the
// tray's shutdown channel and ends when the broker's message comes. When
// "<folder>/signout-<pid>" appears it asks the broker to sign it out, as the
// tray does (request 12 with its own process id); it then ends (recording
// "exit") only if "<folder>/obey-signout" exists, and otherwise keeps running.
// Once each: "<folder>/request-<pid>" holds requests ("ID VALUE" a line) it
// sends as the tray does, recording "request ID VALUE <transport> <reply>"
// for each; "<folder>/spawn-<pid>" holds "PORT GO RESULT", with which it
// starts the connect probe of its folder as a child (recording "spawned
// <pid>"); "<folder>/connect-<pid>" holds a port it connects to over TCP on
// 127.0.0.1 (recording "connect <errno or 0>").
#include <poll.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>

#include "pipes/CClientNamedPipe.h"
#include "platform/base/OmbrixLittleEndian.h"
#include "tests/support/OmbrixLoopbackTcp.h"
#include "platform/localpipe/OmbrixLocalPipe.h"
#include "platform/trayshutdown/OmbrixTrayShutdown.h"
#include "pipes/StudentPipeMessage.h"

using ombrix::pipes::CClientNamedPipe;

extern char** environ;

namespace {

std::string OwnFolder()
{
    char path[4096] = {};
    const ssize_t got = ::readlink("/proc/self/exe", path, sizeof path - 1);
    std::string exe(path, got > 0 ? static_cast<std::size_t>(got) : 0);
    return exe.substr(0, exe.rfind('/'));
}

bool Exists(const std::string& path)
{
    return ::access(path.c_str(), F_OK) == 0;
}

std::string Target(int fd)
{
    char path[4096] = {};
    const ssize_t got = ::readlink(("/proc/self/fd/" + std::to_string(fd)).c_str(), path, sizeof path - 1);
    return got > 0 ? std::string(path, static_cast<std::size_t>(got)) : "closed";
}

void Append(const std::string& record, const std::string& line)
{
    std::ofstream(record, std::ios::app) << line << "\n";
}

std::uint32_t Send(std::uint32_t id, std::uint32_t value, std::uint32_t& reply)
{
    std::uint8_t payload[4];
    ombrix::platform::base::PutU32(payload, value);
    CClientNamedPipe pipe(ombrix::pipes::kBrokerPipeName);
    return pipe.SendMessageW(id, sizeof payload, payload, reply);
}

// Runs `step` with the command file's stream once it exists; true once done.
template <typename Step>
bool OnCommand(const std::string& file, Step step)
{
    if (!Exists(file)) {
        return false;
    }
    std::ifstream in(file);
    step(in);
    return true;
}

}  // namespace

int main()
{
    const std::string folder = OwnFolder();
    const std::string pid = std::to_string(::getpid());
    const std::string record = folder + "/tray-" + pid + ".txt";
    {
        std::ofstream out(record);
        uid_t ru, eu, su;
        ::getresuid(&ru, &eu, &su);
        out << "uid " << ru << " " << eu << " " << su << "\n";
        out << "streams " << Target(0) << " " << Target(1) << " " << Target(2) << "\n";
        for (char** e = environ; *e != nullptr; ++e) {
            out << "env " << *e << "\n";
        }
        out << "started\n";
    }
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    ombrix::platform::trayshutdown::CTrayShutdownListener shutdown;
    const int opened =
        shutdown.Open(ombrix::platform::trayshutdown::TrayShutdownPath(runtime != nullptr ? runtime : "", ::getuid()));
    Append(record, "listening " + std::to_string(opened));
    bool signedOut = false;
    bool requested = false;
    bool spawned = false;
    bool connected = false;
    while (true) {
        requested = requested || OnCommand(folder + "/request-" + pid, [&](std::ifstream& in) {
            for (std::uint32_t id = 0, value = 0; in >> id >> value;) {
                std::uint32_t reply = 0xFFFFFFFFu;
                const std::uint32_t transport = Send(id, value, reply);
                Append(record, "request " + std::to_string(id) + " " + std::to_string(value) + " " +
                                   std::to_string(transport) + " " + std::to_string(reply));
            }
        });
        spawned = spawned || OnCommand(folder + "/spawn-" + pid, [&](std::ifstream& in) {
            std::string port, go, result;
            std::getline(in, port);
            std::getline(in, go);
            std::getline(in, result);
            const std::string probe = folder + "/OmbrixConnectProbe";
            const pid_t child = ::fork();
            if (child == 0) {
                ::execl(probe.c_str(), probe.c_str(), port.c_str(), go.c_str(), result.c_str(), nullptr);
                ::_exit(127);
            }
            Append(record, "spawned " + std::to_string(child));
        });
        connected = connected || OnCommand(folder + "/connect-" + pid, [&](std::ifstream& in) {
            int port = 0;
            in >> port;
            const int result = ombrix::test::ConnectToLoopback(static_cast<std::uint16_t>(port));
            Append(record, "connect " + std::to_string(result));
        });
        // As the tray does: a sender is taken once it knocked, and then has
        // its own time to say its message, however late in the wait it came.
        pollfd knock {shutdown.Fd(), POLLIN, 0};
        if (opened == 0 && ::poll(&knock, 1, 100) == 1 &&
            shutdown.Receive(ombrix::platform::localpipe::PipeServerUser(), std::chrono::milliseconds(2000)) == 0) {
            Append(record, "shutdown");
            return 0;
        }
        if (opened != 0) {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        if (!signedOut && Exists(folder + "/signout-" + pid)) {
            signedOut = true;
            std::uint32_t reply = 0xFFFFFFFFu;
            const std::uint32_t transport =
                Send(static_cast<std::uint32_t>(ombrix::pipes::StudentPipeMessage::SignOutApp),
                     static_cast<std::uint32_t>(::getpid()), reply);
            Append(record, "signout " + std::to_string(transport) + " " + std::to_string(reply));
            if (Exists(folder + "/obey-signout")) {
                Append(record, "exit");
                return 0;
            }
        }
    }
}
