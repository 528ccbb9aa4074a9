// Arbitrary bytes as the pupil program's standard input: the first byte picks
// how the reads fall, the rest is cut into lines and each line taken apart as
// a command. However the reads fall, the lines are those of the input split
// at its line ends, with every line over the limit dropped whole, and every
// command is well formed.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "tests/fuzz/FuzzHarness.h"
#include "student_app/OmbrixHeadlessCommands.h"
#include "platform/base/OmbrixStringHelpers.h"

using fuzzing::Require;
using ombrix::student_app::CCommand;
using ombrix::student_app::CCommandLineReader;

namespace {

// The lines as one reading of the whole input would give them.
std::vector<CCommandLineReader::Line> Expected(const std::string& input)
{
    std::vector<CCommandLineReader::Line> lines;
    std::size_t at = 0;
    while (at < input.size()) {
        const std::size_t end = input.find('\n', at);
        const std::string text = input.substr(at, end == std::string::npos ? std::string::npos : end - at);
        if (text.size() > CCommandLineReader::kLongestLine) {
            lines.push_back({false, std::string()});
        } else {
            lines.push_back({true, text});
        }
        if (end == std::string::npos) {
            break;
        }
        at = end + 1;
    }
    return lines;
}

void CheckCommand(const std::string& line)
{
    const CCommand command = ombrix::student_app::ParseCommand(line);
    const char* blanks = " \t\r";
    if (command.kind == CCommand::Kind::eNone) {
        Require(line.find_first_not_of(blanks) == std::string::npos);
        return;
    }
    // Words are split at spaces and tabs; a carriage return is blank only
    // around them.
    Require(!command.strName.empty() && command.strName.find_first_of(" \t") == std::string::npos);
    Require(command.strArgument.empty() ||
            (command.strArgument.find_first_of(blanks) != 0 &&
             command.strArgument.find_last_not_of(blanks) + 1 == command.strArgument.size()));
    switch (command.kind) {
    case CCommand::Kind::eUnknown:
        Require(!command.strRefusal.empty());
        break;
    case CCommand::Kind::eJoin:
    case CCommand::Kind::eCode:
        Require(command.strRefusal.empty() != command.strArgument.empty());
        break;
    case CCommand::Kind::eNick:
        // A nickname let through reaches the teacher whole.
        if (command.strRefusal.empty()) {
            const ombrix::wstring wide = ombrix::platform::base::Utf8ToUtf16(command.strArgument);
            Require(!wide.empty() && ombrix::platform::base::Utf16ToUtf8(wide) == command.strArgument);
        }
        break;
    default:
        Require(command.strRefusal.empty());
        break;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0) {
        return 0;
    }
    const std::size_t chunk = 1 + data[0] * 37u;
    const std::string input(reinterpret_cast<const char*>(data + 1), size - 1);

    CCommandLineReader reader;
    std::vector<CCommandLineReader::Line> lines;
    for (std::size_t at = 0; at < input.size(); at += chunk) {
        const std::size_t n = std::min(chunk, input.size() - at);
        for (auto& line : reader.Feed(input.data() + at, n)) {
            lines.push_back(std::move(line));
        }
    }
    for (auto& line : reader.Finish()) {
        lines.push_back(std::move(line));
    }

    const std::vector<CCommandLineReader::Line> expected = Expected(input);
    Require(lines.size() == expected.size());
    for (std::size_t i = 0; i < lines.size(); ++i) {
        Require(lines[i].bKept == expected[i].bKept && lines[i].strText == expected[i].strText);
        if (lines[i].bKept) {
            CheckCommand(lines[i].strText);
        }
    }
    return 0;
}
