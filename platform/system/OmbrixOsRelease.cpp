#include "platform/system/OmbrixOsRelease.h"

#include <fstream>
#include <map>
#include <sstream>

namespace ombrix::platform::system {

namespace {

// A whole file of a few hundred bytes; a larger one is read only so far.
constexpr std::size_t kMaxOsRelease = 64 * 1024;

// A value as a shell would read it, without expansions: quotes taken off,
// a backslash keeping the character after it. False for a control character.
bool Unquote(const std::string& raw, std::string& value)
{
    value.clear();
    char quote = 0;
    for (std::size_t i = 0; i < raw.size(); ++i) {
        char c = raw[i];
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) {
            return false;
        }
        if (quote == 0 && (c == '"' || c == '\'')) {
            quote = c;
            continue;
        }
        if (c == quote) {
            quote = 0;
            continue;
        }
        if (c == '\\' && quote != '\'' && i + 1 < raw.size()) {
            c = raw[++i];
        }
        value += c;
    }
    return true;
}

}  // namespace

std::string OsReleaseName(const std::string& contents)
{
    std::map<std::string, std::string> values;
    std::istringstream lines(contents);
    for (std::string line; std::getline(lines, line);) {
        const std::size_t equals = line.find('=');
        if (line.empty() || line[0] == '#' || equals == std::string::npos) {
            continue;
        }
        std::string value;
        if (Unquote(line.substr(equals + 1), value) && !value.empty()) {
            values[line.substr(0, equals)] = value;
        }
    }
    if (values.count("PRETTY_NAME") != 0) {
        return values["PRETTY_NAME"];
    }
    if (values.count("NAME") != 0) {
        return values.count("VERSION_ID") != 0 ? values["NAME"] + " " + values["VERSION_ID"] : values["NAME"];
    }
    return "Linux";
}

std::string OperatingSystemName()
{
    for (const char* path : {"/etc/os-release", "/usr/lib/os-release"}) {
        std::ifstream file(path, std::ios::binary);
        if (!file) {
            continue;
        }
        std::string contents(kMaxOsRelease, '\0');
        file.read(&contents[0], static_cast<std::streamsize>(contents.size()));
        contents.resize(static_cast<std::size_t>(file.gcount()));
        return OsReleaseName(contents);
    }
    return OsReleaseName({});
}

}  // namespace ombrix::platform::system
