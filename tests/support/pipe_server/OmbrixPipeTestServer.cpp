// A pipe server for the pipe tests, run as a process of its own. It prints
// "listening" once its pipe is up (or "listen failed"), one line
// "call ID SIZE RECEIVED HEX" for each request its owner is handed, and
// "closed" when its standard input has closed and it has stopped.
//
//   OmbrixPipeTestServer --prefix P [--reply N] [--owner-gone] [--insecure]
//                        [--in-size N] [--out-size N]
//
// --owner-gone releases the owner right after listening, as a broker that is
// destroyed while its server still runs.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>

#include "pipes/CServerNamedPipe.h"
#include "platform/base/OmbrixHexText.h"
#include "platform/base/OmbrixStringHelpers.h"

using ombrix::pipes::CServerNamedPipe;
using ombrix::pipes::IPipeMessageCallback;

namespace {

std::mutex g_printMutex;

void Print(const std::string& line)
{
    std::lock_guard<std::mutex> lock(g_printMutex);
    std::fputs((line + "\n").c_str(), stdout);
    std::fflush(stdout);
}

class CRecorder : public IPipeMessageCallback {
public:
    explicit CRecorder(std::uint32_t reply) : m_reply(reply) {}

    std::uint32_t OnMessage(std::uint32_t id, std::uint32_t size, const std::uint8_t* data,
                            std::uint32_t received) override
    {
        Print("call " + std::to_string(id) + " " + std::to_string(size) + " " + std::to_string(received) + " " +
              ombrix::platform::base::HexText(data, received));
        return m_reply;
    }

private:
    std::uint32_t m_reply;
};

std::uint32_t Number(const char* text)
{
    return static_cast<std::uint32_t>(std::strtoul(text, nullptr, 0));
}

}  // namespace

int main(int argc, char** argv)
{
    std::string prefix;
    std::uint32_t reply = 0;
    std::uint32_t inSize = 512;
    std::uint32_t outSize = 512;
    bool ownerGone = false;
    bool secure = true;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const bool hasNext = i + 1 < argc;
        if (arg == "--prefix" && hasNext) {
            prefix = argv[++i];
        } else if (arg == "--reply" && hasNext) {
            reply = Number(argv[++i]);
        } else if (arg == "--in-size" && hasNext) {
            inSize = Number(argv[++i]);
        } else if (arg == "--out-size" && hasNext) {
            outSize = Number(argv[++i]);
        } else if (arg == "--owner-gone") {
            ownerGone = true;
        } else if (arg == "--insecure") {
            secure = false;
        } else {
            std::fprintf(stderr, "unknown argument %s\n", arg.c_str());
            return 2;
        }
    }
    auto recorder = std::make_shared<CRecorder>(reply);
    CServerNamedPipe server(recorder, secure, inSize, outSize);
    const ombrix::wstring widePrefix = ombrix::platform::base::Utf8ToUtf16(prefix);
    if (!server.Listen(u"S", prefix.empty() ? nullptr : widePrefix.c_str())) {
        Print("listen failed");
        return 1;
    }
    if (ownerGone) {
        recorder.reset();
    }
    Print("listening " + server.GetPipePath());
    char byte;
    while (::read(STDIN_FILENO, &byte, 1) > 0) {
    }
    const bool closed = server.Close();
    Print(closed ? "closed" : "close failed");
    return closed ? 0 : 1;
}
