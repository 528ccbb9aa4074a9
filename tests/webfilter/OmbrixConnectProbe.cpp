// A program that is not the allowed one: started as a child of an allowed
// program, it waits until GO_FILE exists (30 seconds at most), then connects
// to 127.0.0.1:PORT over TCP and writes what came of it to RESULT_FILE: 0, or
// the errno of the refusal. Built plain, so that a copy runs from any folder.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

int main(int argc, char** argv)
{
    if (argc != 4) {
        return 2;
    }
    const int port = std::atoi(argv[1]);
    for (int waited = 0; ::access(argv[2], F_OK) != 0; waited += 20) {
        if (waited > 30000) {
            return 3;
        }
        ::usleep(20000);
    }
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const int result =
        ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0 ? 0 : errno;
    ::close(fd);
    std::ofstream(std::string(argv[3]) + ".part") << result << "\n";
    return std::rename((std::string(argv[3]) + ".part").c_str(), argv[3]) == 0 ? 0 : 4;
}
