#include "OmbrixJsonLine.h"

#include <cstdio>

#include "OmbrixStringHelpers.h"

namespace ombrix::app {

namespace {

// The length of the well-formed UTF-8 sequence at text[i], or 0.
std::size_t Utf8Length(const std::string& text, std::size_t i)
{
    const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
    const unsigned char lead = byte(i);
    std::size_t n = 0;
    std::uint32_t nMin = 0;
    if (lead >= 0xC2 && lead <= 0xDF) {
        n = 2;
        nMin = 0x80;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        n = 3;
        nMin = 0x800;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        n = 4;
        nMin = 0x10000;
    } else {
        return 0;
    }
    if (i + n > text.size()) {
        return 0;
    }
    std::uint32_t code = lead & (0x7F >> n);
    for (std::size_t k = 1; k < n; ++k) {
        if ((byte(i + k) & 0xC0) != 0x80) {
            return 0;
        }
        code = (code << 6) | (byte(i + k) & 0x3F);
    }
    if (code < nMin || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) {
        return 0;
    }
    return n;
}

}  // namespace

std::string CJsonLine::Quote(const std::string& strText)
{
    std::string out = "\"";
    for (std::size_t i = 0; i < strText.size();) {
        const unsigned char c = static_cast<unsigned char>(strText[i]);
        if (c >= 0x80) {
            const std::size_t n = Utf8Length(strText, i);
            if (n == 0) {
                out += "\\ufffd";
                ++i;
            } else {
                out.append(strText, i, n);
                i += n;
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
            if (c < 0x20 || c == 0x7F) {
                char escaped[8];
                std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
                out += escaped;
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
    ombrix::wstring strWellFormed(strValue);
    for (std::size_t i = 0; i < strWellFormed.size(); ++i) {
        const char16_t unit = strWellFormed[i];
        if (unit >= 0xD800 && unit <= 0xDBFF && i + 1 < strWellFormed.size() && strWellFormed[i + 1] >= 0xDC00 &&
            strWellFormed[i + 1] <= 0xDFFF) {
            ++i;
        } else if (unit >= 0xD800 && unit <= 0xDFFF) {
            strWellFormed[i] = u'\xFFFD';
        }
    }
    return Text(pszKey, ombrix::Utf16ToUtf8(strWellFormed));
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
        out += (i == 0 ? "" : ",") + vObjects[i];
    }
    return out + "]";
}

}  // namespace ombrix::app
