/*
 * Builds the inside of a JSON object as text and joins finished objects into an array. Each value
 * method calls Key for the comma, the quoted name and the colon, appends its value and returns the
 * object for chaining. Keys and text values pass through Quote, while Raw appends its argument
 * unchanged and so relies on the caller for valid JSON.
 */
#include "student_app/OmbrixJsonLine.h"

#include <cstdio>

#include "platform/base/OmbrixStringHelpers.h"

namespace ombrix::student_app {

namespace {

// A character of the Basic Multilingual Plane as a \u escape.
void AppendEscaped(std::string& out, char16_t code)
{
    char escaped[8];
    std::snprintf(escaped, sizeof escaped, "\\u%04x", static_cast<unsigned>(code));
    out += escaped;
}

}  // namespace

std::string CJsonLine::Quote(const std::string& strText)
{
    std::string out = "\"";
    for (std::size_t i = 0; i < strText.size();) {
        const unsigned char c = static_cast<unsigned char>(strText[i]);
        if (c >= 0x80) {
            std::size_t next = i;
            // Decoding starts at i and moves next past the character, so the original bytes can be
            // copied in one piece.
            const long code = ombrix::platform::base::NextUtf8CodePoint(strText, next, strText.size());
            if (code < 0) {
                out += "\\ufffd";
                ++i;
            } else if (ombrix::platform::base::IsHiddenControl(code)) {
                // Escaped, so that a reader's terminal never turns the line
                // around or breaks it where the text shows no break.
                AppendEscaped(out, static_cast<char16_t>(code));
                i = next;
            } else {
                out.append(strText, i, next - i);
                i = next;
            }
            continue;
        }
        switch (c) {
        case '"':
            out += "\\\"";
            break;
        case '\\':
            out += "\\\\";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\t':
            out += "\\t";
            break;
        default:
            // JSON forbids raw characters below 0x20 in a string. 0x7F is allowed there but is
            // escaped as well, being a control character for a terminal.
            if (c < 0x20 || c == 0x7F) {
                AppendEscaped(out, c);
            } else {
                out += static_cast<char>(c);
            }
            break;
        }
        ++i;
    }
    return out + "\"";
}

void CJsonLine::Key(const char* pszKey)
{
    // The comma goes before each field but the first, and an empty body marks the first. That is
    // "event", written by the constructor.
    if (!m_strBody.empty()) {
        m_strBody += ",";
    }
    m_strBody += Quote(pszKey) + ":";
}

CJsonLine& CJsonLine::Text(const char* pszKey, const std::string& strValue)
{
    Key(pszKey);
    m_strBody += Quote(strValue);
    return *this;
}

CJsonLine& CJsonLine::Text(const char* pszKey, const ombrix::wstring& strValue)
{
    // Lone surrogates come out as U+FFFD; everything else transcodes.
    return Text(pszKey, ombrix::platform::base::Utf16ToUtf8(ombrix::platform::base::ReplaceIllFormedUtf16(strValue)));
}

CJsonLine& CJsonLine::Number(const char* pszKey, std::int64_t nValue)
{
    Key(pszKey);
    m_strBody += std::to_string(nValue);
    return *this;
}

CJsonLine& CJsonLine::Flag(const char* pszKey, bool bValue)
{
    Key(pszKey);
    m_strBody += bValue ? "true" : "false";
    return *this;
}

CJsonLine& CJsonLine::Raw(const char* pszKey, const std::string& strJson)
{
    Key(pszKey);
    m_strBody += strJson;
    return *this;
}

std::string JsonArray(const std::vector<std::string>& vObjects)
{
    std::string out = "[";
    for (std::size_t i = 0; i < vObjects.size(); ++i) {
        // No comma before the first object, so two objects give [{...},{...}] and an empty list
        // gives [].
        out += (i == 0 ? "" : ",") + vObjects[i];
    }
    return out + "]";
}

}  // namespace ombrix::student_app
