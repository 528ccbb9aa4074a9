#pragma once
// One JSON object on one line, built field by field. Text is escaped so that
// whatever a teacher sends (a web address, a classroom name) stays one line
// of data and never reaches the terminal as control characters.
#include <cstdint>
#include <string>
#include <vector>

#include "platform/base/OmbrixText.h"

namespace ombrix::student_app {

class CJsonLine {
public:
    explicit CJsonLine(const std::string& strEvent) { Text("event", strEvent); }

    CJsonLine& Text(const char* pszKey, const std::string& strValue);
    CJsonLine& Text(const char* pszKey, const ombrix::wstring& strValue);
    CJsonLine& Number(const char* pszKey, std::int64_t nValue);
    CJsonLine& Flag(const char* pszKey, bool bValue);
    // A value already written as JSON (an array of objects, say).
    CJsonLine& Raw(const char* pszKey, const std::string& strJson);

    // The object, without a line end.
    std::string Str() const { return "{" + m_strBody + "}"; }

    // A JSON string literal of UTF-8 text; bytes that are not UTF-8 become
    // U+FFFD, and the control characters, C1, bidirectional and separator
    // ones included, are written as \u escapes.
    static std::string Quote(const std::string& strText);

private:
    void Key(const char* pszKey);

    std::string m_strBody;
};

// Objects joined into a JSON array.
std::string JsonArray(const std::vector<std::string>& vObjects);

}  // namespace ombrix::student_app
