#include "OmbrixServiceUnit.h"

#include <sys/stat.h>

#include <cstdlib>

namespace ombrix::broker {

std::optional<std::string> QuoteForSystemd(const std::string& path)
{
    std::string word = "\"";
    for (const char c : path) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7F) {
            return std::nullopt;
        }
        switch (c) {
        case '\\':
            word += "\\\\";
            break;
        case '"':
            word += "\\\"";
            break;
        case '%':  // a specifier otherwise
            word += "%%";
            break;
        case '$':  // a variable otherwise
            word += "$$";
            break;
        default:
            word += c;
        }
    }
    return word + "\"";
}

std::optional<std::string> ServiceUnitText(const std::string& program)
{
    if (program.empty() || program.front() != '/') {
        return std::nullopt;
    }
    const auto word = QuoteForSystemd(program);
    if (!word) {
        return std::nullopt;
    }
    return "[Unit]\n"
           "Description=Ombrix Student service: one elevated broker per graphical session\n"
           "After=systemd-logind.service\n"
           "\n"
           "[Service]\n"
           "Type=simple\n"
           "ExecStart=" +
           *word +
           "\n"
           "Restart=on-failure\n"
           "RestartSec=5\n"
           // The service tells its brokers to stop and waits for them; what is
           // left after it ends is killed.
           "KillMode=mixed\n"
           "TimeoutStopSec=20\n"
           "\n"
           "[Install]\n"
           "WantedBy=multi-user.target\n";
}

std::string UnitFolder()
{
    if (const char* folder = std::getenv("OMBRIX_SYSTEMD_UNIT_DIR"); folder != nullptr && *folder == '/') {
        return folder;
    }
    return kDefaultUnitFolder;
}

bool SystemdRuns()
{
    struct stat info {};
    return ::lstat("/run/systemd/system", &info) == 0 && S_ISDIR(info.st_mode);
}

}  // namespace ombrix::broker
