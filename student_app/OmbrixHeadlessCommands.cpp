#include "student_app/OmbrixHeadlessCommands.h"

#include <cstring>
#include <utility>

#include "platform/base/OmbrixStringHelpers.h"

namespace ombrix::student_app {

namespace {

const char kBlanks[] = " \t\r";

std::string Trim(const std::string& strText)
{
    const std::size_t first = strText.find_first_not_of(kBlanks);
    if (first == std::string::npos) {
        return std::string();
    }
    const std::size_t last = strText.find_last_not_of(kBlanks);
    return strText.substr(first, last - first + 1);
}

// Empty when the nickname can go to the teacher as it is: the teacher's
// side takes UTF-16, and a zero byte would end the name early.
std::string NicknameRefusal(const std::string& strName)
{
    if (strName.find('\0') != std::string::npos) {
        return "the nickname holds a zero byte";
    }
    for (std::size_t at = 0; at < strName.size();) {
        if (ombrix::platform::base::NextUtf8CodePoint(strName, at, strName.size()) < 0) {
            return "the nickname is not valid UTF-8";
        }
    }
    return std::string();
}

struct CommandWord {
    const char* pszName;
    CCommand::Kind kind;
    // The refusal of the command without its argument; null when it takes none.
    const char* pszArgumentNeeded;
};

constexpr CommandWord kCommands[] = {
    {"list", CCommand::Kind::eList, nullptr},
    {"join", CCommand::Kind::eJoin, "a classroom id is needed: join ID"},
    {"code", CCommand::Kind::eCode, "a join code is needed: code CODE"},
    {"nick", CCommand::Kind::eNick, "a nickname is needed: nick NAME"},
    {"leave", CCommand::Kind::eLeave, nullptr},
    {"quit", CCommand::Kind::eQuit, nullptr},
};

}  // namespace

std::vector<CCommandLineReader::Line> CCommandLineReader::Feed(const char* pData, std::size_t nSize)
{
    std::vector<Line> lines;
    std::size_t nAt = 0;
    while (nAt < nSize) {
        const void* pEnd = std::memchr(pData + nAt, '\n', nSize - nAt);
        const std::size_t nEnd =
            pEnd != nullptr ? static_cast<std::size_t>(static_cast<const char*>(pEnd) - pData) : nSize;
        if (!m_bDropping) {
            if (nEnd - nAt > kLongestLine - m_strPending.size()) {
                // Reported now, while the rest of the line may still be on
                // its way; never held.
                m_strPending.clear();
                m_bDropping = true;
                lines.push_back(Line{false, std::string()});
            } else {
                m_strPending.append(pData + nAt, nEnd - nAt);
            }
        }
        if (pEnd == nullptr) {
            break;
        }
        if (!m_bDropping) {
            lines.push_back(Line{true, std::move(m_strPending)});
        }
        m_strPending.clear();
        m_bDropping = false;
        nAt = nEnd + 1;
    }
    return lines;
}

std::vector<CCommandLineReader::Line> CCommandLineReader::Finish()
{
    std::vector<Line> lines;
    if (!m_bDropping && !m_strPending.empty()) {
        lines.push_back(Line{true, std::move(m_strPending)});
    }
    m_strPending.clear();
    m_bDropping = false;
    return lines;
}

CCommand ParseCommand(const std::string& strLine)
{
    CCommand command;
    const std::string strTrimmed = Trim(strLine);
    if (strTrimmed.empty()) {
        return command;
    }
    const std::size_t nBlank = strTrimmed.find_first_of(" \t");
    command.strName = strTrimmed.substr(0, nBlank);
    command.strArgument = nBlank == std::string::npos ? std::string() : Trim(strTrimmed.substr(nBlank));
    command.kind = CCommand::Kind::eUnknown;
    for (const CommandWord& word : kCommands) {
        if (command.strName != word.pszName) {
            continue;
        }
        command.kind = word.kind;
        if (word.pszArgumentNeeded != nullptr && command.strArgument.empty()) {
            command.strRefusal = word.pszArgumentNeeded;
        } else if (word.kind == CCommand::Kind::eNick) {
            command.strRefusal = NicknameRefusal(command.strArgument);
        }
        return command;
    }
    command.strRefusal = "unknown command; use list, join ID, code CODE, nick NAME, leave or quit";
    return command;
}

}  // namespace ombrix::student_app
