#include "broker/service/OmbrixServiceUnit.h"

#include <cstdlib>

namespace ombrix::broker::service {

std::optional<std::string> QuoteForSystemd(const std::string& path)
{
    std::string word = "\"";
    for (const char c : path) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7F || c == '"' || c == '\'' || c == '\\') {
            return std::nullopt;
        }
        if (c == '%') {  // a specifier otherwise
            word += '%';
        }
        // A '$' stays: systemd replaces variables in the arguments, never in
        // the program's path, where "$$" would name another file.
        word += c;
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

}  // namespace ombrix::broker::service
