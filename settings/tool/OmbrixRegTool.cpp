// ombrix-reg: queries, adds and deletes values of the settings store, so that
// administrators and tests can seed and inspect settings from outside.
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <string>
#include <vector>

#include "platform/base/OmbrixHexText.h"
#include "platform/registry/OmbrixRegistry.h"
#include "platform/base/OmbrixStringHelpers.h"
#include "settings/RegSettingsValues.h"
#include "platform/system/OmbrixModuleInfo.h"

namespace registry = ombrix::platform::registry;

namespace {

const char* const kUsage =
    "usage: ombrix-reg query  HIVE KEY [NAME]\n"
    "       ombrix-reg add    HIVE KEY [NAME TYPE DATA] [--hex]\n"
    "       ombrix-reg delete HIVE KEY [NAME]\n"
    "       ombrix-reg --help | --version\n"
    "HIVE  machine (HKLM) or user (HKCU); their folders come from OMBRIX_MACHINE_HIVE\n"
    "      and OMBRIX_USER_HIVE when set\n"
    "KEY   a path with backslashes, such as 'Software\\Zuvid\\OmbrixStudent\\Settings'\n"
    "TYPE  REG_SZ, REG_EXPAND_SZ, REG_DWORD, REG_QWORD, REG_BINARY, REG_NONE or a number\n"
    "DATA  text for REG_SZ and REG_EXPAND_SZ (stored as UTF-16LE with its NUL),\n"
    "      a decimal or 0x number for REG_DWORD and REG_QWORD, hex bytes otherwise;\n"
    "      with --hex, hex bytes stored exactly as given, whatever the type\n"
    "add with KEY alone creates the key; delete with KEY alone deletes it and all below it\n"
    "An argument after -- is taken as it stands, even one that starts with --.\n";

struct TypeName {
    const char* name;
    std::uint32_t type;
};

const TypeName kTypes[] = {
    {"REG_NONE", registry::kTypeNone},
    {"REG_SZ", registry::kTypeString},
    {"REG_EXPAND_SZ", registry::kTypeExpandString},
    {"REG_BINARY", registry::kTypeBinary},
    {"REG_DWORD", registry::kTypeDword},
    {"REG_DWORD_BIG_ENDIAN", registry::kTypeDwordBigEndian},
    {"REG_LINK", registry::kTypeLink},
    {"REG_MULTI_SZ", registry::kTypeMultiString},
    {"REG_QWORD", registry::kTypeQword},
};

bool ParseNumber(const std::string& text, unsigned long long limit, unsigned long long& number)
{
    if (text.empty() || text[0] == '-') {
        return false;
    }
    char* end = nullptr;
    errno = 0;
    number = std::strtoull(text.c_str(), &end, 0);
    return errno == 0 && *end == '\0' && number <= limit;
}

bool ParseType(const std::string& text, std::uint32_t& type)
{
    for (const auto& t : kTypes) {
        if (text == t.name) {
            type = t.type;
            return true;
        }
    }
    unsigned long long number = 0;
    if (!ParseNumber(text, 0xFFFFFFFFull, number)) {
        return false;
    }
    type = static_cast<std::uint32_t>(number);
    return true;
}

std::string TypeText(std::uint32_t type)
{
    for (const auto& t : kTypes) {
        if (t.type == type) {
            return t.name;
        }
    }
    return std::to_string(type);
}

bool ParseData(std::uint32_t type, const std::string& text, bool hex, std::vector<std::uint8_t>& bytes)
{
    unsigned long long number = 0;
    if (hex) {
        return ombrix::platform::base::ParseHexText(text, bytes);
    }
    switch (type) {
    case registry::kTypeString:
    case registry::kTypeExpandString: {
        ombrix::wstring wide;
        if (!ombrix::platform::base::Utf8ToUtf16(text, wide)) {
            return false;
        }
        bytes = ombrix::settings::TextBytes(wide.c_str());
        return true;
    }
    case registry::kTypeDword:
    case registry::kTypeQword: {
        const std::size_t size = type == registry::kTypeDword ? 4 : 8;
        if (!ParseNumber(text, size == 4 ? 0xFFFFFFFFull : ~0ull, number)) {
            return false;
        }
        for (std::size_t i = 0; i < size; ++i) {
            bytes.push_back(static_cast<std::uint8_t>(number >> (8 * i)));
        }
        return true;
    }
    default:
        return ombrix::platform::base::ParseHexText(text, bytes);
    }
}

std::string DataText(const registry::Value& value)
{
    const auto& d = value.data;
    switch (value.type) {
    case registry::kTypeString:
    case registry::kTypeExpandString:
        return ombrix::platform::base::Utf16ToUtf8(ombrix::settings::TextUpToNul(d));
    case registry::kTypeDword:
    case registry::kTypeQword:
        if (d.size() == (value.type == registry::kTypeDword ? 4u : 8u)) {
            unsigned long long number = 0;
            for (std::size_t i = 0; i < d.size(); ++i) {
                number |= static_cast<unsigned long long>(d[i]) << (8 * i);
            }
            char text[32];
            std::snprintf(text, sizeof text, "0x%llx", number);
            return text;
        }
        return ombrix::platform::base::HexText(d);
    default:
        return ombrix::platform::base::HexText(d);
    }
}

int Fail(const std::string& what, int rc)
{
    std::string reason;
    switch (rc) {
    case registry::kNoKey:
        reason = "the key does not exist";
        break;
    case registry::kNoValue:
        reason = "the value does not exist";
        break;
    case registry::kBadName:
        reason = "invalid key or value name";
        break;
    case registry::kLink:
        reason = "a symbolic link stands in the key's place";
        break;
    case registry::kCorrupt:
        reason = "the key's values file is damaged";
        break;
    default:
        reason = std::strerror(rc);
    }
    std::cerr << "ombrix-reg: " << what << ": " << reason << "\n";
    return 1;
}

void PrintValue(const registry::Value& value)
{
    std::cout << "    " << (value.name.empty() ? "(Default)" : value.name) << "    " << TypeText(value.type) << "    "
              << DataText(value) << "\n";
}

int Query(registry::Hive hive, const std::string& hiveName, const std::string& key,
          const std::vector<std::string>& rest)
{
    if (rest.size() == 1) {
        registry::Value value;
        const int rc = registry::QueryValue(hive, key, rest[0], value);
        if (rc != 0) {
            return Fail("query", rc);
        }
        std::cout << hiveName << "\\" << key << "\n";
        PrintValue(value);
        return 0;
    }
    std::vector<registry::Value> values;
    std::vector<std::string> subkeys;
    int rc = registry::EnumValues(hive, key, values);
    if (rc == 0) {
        rc = registry::EnumSubkeys(hive, key, subkeys);
    }
    if (rc != 0) {
        return Fail("query", rc);
    }
    std::cout << hiveName << "\\" << key << "\n";
    for (const auto& value : values) {
        PrintValue(value);
    }
    for (const auto& subkey : subkeys) {
        std::cout << hiveName << "\\" << key << (key.empty() ? "" : "\\") << subkey << "\n";
    }
    return 0;
}

int Add(registry::Hive hive, const std::string& key, const std::vector<std::string>& rest, bool hex)
{
    if (rest.empty()) {
        const int rc = registry::CreateKey(hive, key);
        return rc == 0 ? 0 : Fail("add", rc);
    }
    std::uint32_t type = 0;
    std::vector<std::uint8_t> bytes;
    if (!ParseType(rest[1], type)) {
        std::cerr << "ombrix-reg: unknown type " << rest[1] << "\n";
        return 2;
    }
    if (!ParseData(type, rest[2], hex, bytes)) {
        std::cerr << "ombrix-reg: data does not fit the type: " << rest[2] << "\n";
        return 2;
    }
    const int rc = registry::SetValue(hive, key, rest[0], type, bytes.data(), bytes.size());
    return rc == 0 ? 0 : Fail("add", rc);
}

}  // namespace

int main(int argc, char** argv)
{
    std::vector<std::string> args;
    bool hex = false;
    bool options = true;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (!options || (arg.compare(0, 2, "--") != 0 && arg != "-h")) {
            args.push_back(arg);
        } else if (arg == "--") {
            options = false;
        } else if (arg == "--hex") {
            hex = true;
        } else if (arg == "--help" || arg == "-h") {
            std::cout << kUsage;
            return 0;
        } else if (arg == "--version") {
            std::cout << "ombrix-reg " << ombrix::platform::system::ProductVersion() << "\n";
            return 0;
        } else {
            std::cerr << kUsage;
            return 2;
        }
    }
    if (args.size() < 3) {
        std::cerr << kUsage;
        return 2;
    }
    const std::string& command = args[0];
    const std::string& hiveName = args[1];
    const std::string& key = args[2];
    const std::vector<std::string> rest(args.begin() + 3, args.end());
    registry::Hive hive;
    if (hiveName == "machine" || hiveName == "HKLM") {
        hive = registry::Hive::eMachine;
    } else if (hiveName == "user" || hiveName == "HKCU") {
        hive = registry::Hive::eUser;
    } else {
        std::cerr << kUsage;
        return 2;
    }
    if (command == "query" && rest.size() <= 1) {
        return Query(hive, hiveName, key, rest);
    }
    if (command == "add" && (rest.empty() || rest.size() == 3)) {
        return Add(hive, key, rest, hex);
    }
    if (command == "delete" && rest.size() <= 1) {
        const int rc = rest.empty() ? registry::DeleteKey(hive, key) : registry::DeleteValue(hive, key, rest[0]);
        return rc == 0 ? 0 : Fail("delete", rc);
    }
    std::cerr << kUsage;
    return 2;
}
