// ombrix-pipe: sends one request to the broker's pipe, as the tray application
// would, and prints the transport's code and the broker's reply.
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <string>
#include <vector>

#include "pipes/CClientNamedPipe.h"
#include "platform/base/OmbrixHexText.h"
#include "platform/base/OmbrixStringHelpers.h"
#include "platform/system/OmbrixModuleInfo.h"

using ombrix::pipes::CClientNamedPipe;

namespace {

const char* const kUsage =
    "usage: ombrix-pipe [--name NAME] [--prefix PREFIX] [--in-size N] [--out-size N] ID [PAYLOAD]\n"
    "       ombrix-pipe --help | --version\n"
    "PAYLOAD  --dword N   a 32-bit number\n"
    "         --text T    UTF-16 text with its NUL\n"
    "         --hex HEX   bytes as given\n"
    "Sends request ID on the pipe NAME (default S) of this login, or PREFIX+NAME when a\n"
    "prefix is given, and prints \"transport <code> reply <code>\". The pipes' folder\n"
    "comes from OMBRIX_RUNTIME_DIR, the broker's user from OMBRIX_BROKER_UID (default root).\n"
    "Exit status: 0 when both codes are 0, 1 otherwise, 2 for a usage error.\n";

bool ParseNumber(const char* text, unsigned long long limit, unsigned long long& number)
{
    if (text == nullptr || *text == '\0' || *text == '-') {
        return false;
    }
    char* end = nullptr;
    errno = 0;
    number = std::strtoull(text, &end, 0);
    return errno == 0 && *end == '\0' && number <= limit;
}

int Usage()
{
    std::cerr << kUsage;
    return 2;
}

}  // namespace

int main(int argc, char** argv)
{
    ombrix::wstring name = u"S";
    ombrix::wstring prefix;
    bool hasPrefix = false;
    unsigned long long inSize = 512;
    unsigned long long outSize = 512;
    unsigned long long id = 0;
    bool hasId = false;
    std::vector<std::uint8_t> payload;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const char* next = i + 1 < argc ? argv[i + 1] : nullptr;
        unsigned long long number = 0;
        if (arg == "--help" || arg == "-h") {
            std::cout << kUsage;
            return 0;
        }
        if (arg == "--version") {
            std::cout << "ombrix-pipe " << ombrix::platform::system::ProductVersion() << "\n";
            return 0;
        }
        if (arg == "--name" && next != nullptr) {
            name = ombrix::platform::base::Utf8ToUtf16(next);
        } else if (arg == "--prefix" && next != nullptr) {
            prefix = ombrix::platform::base::Utf8ToUtf16(next);
            hasPrefix = true;
        } else if (arg == "--in-size" && ParseNumber(next, 0xFFFFFFFFull, inSize)) {
        } else if (arg == "--out-size" && ParseNumber(next, 0xFFFFFFFFull, outSize)) {
        } else if (arg == "--dword" && ParseNumber(next, 0xFFFFFFFFull, number)) {
            for (int k = 0; k < 4; ++k) {
                payload.push_back(static_cast<std::uint8_t>(number >> (8 * k)));
            }
        } else if (arg == "--text" && next != nullptr) {
            for (const char16_t unit : ombrix::platform::base::Utf8ToUtf16(next) + u'\0') {
                payload.push_back(static_cast<std::uint8_t>(unit & 0xFF));
                payload.push_back(static_cast<std::uint8_t>(unit >> 8));
            }
        } else if (arg == "--hex" && next != nullptr && ombrix::platform::base::ParseHexText(next, payload)) {
        } else if (!hasId && ParseNumber(arg.c_str(), 0xFFFFFFFFull, id)) {
            hasId = true;
            continue;
        } else {
            return Usage();
        }
        ++i;  // the option's argument
    }
    if (!hasId) {
        return Usage();
    }
    CClientNamedPipe client(name.c_str(), hasPrefix ? prefix.c_str() : nullptr, static_cast<std::uint32_t>(inSize),
                            static_cast<std::uint32_t>(outSize));
    std::uint32_t reply = 0;
    const std::uint32_t transport =
        client.SendMessageW(static_cast<std::uint32_t>(id), static_cast<std::uint32_t>(payload.size()),
                            payload.empty() ? nullptr : payload.data(), reply);
    std::cout << "transport " << transport << " reply " << reply << std::endl;
    return transport == 0 && reply == 0 ? 0 : 1;
}
