#include "platform/base/OmbrixStringHelpers.h"

#include <cstdint>
#include <stdexcept>

#include "platform/logging/OmbrixLog.h"
#include "platform/base/OmbrixSurrogates.h"

namespace ombrix::platform::base {

namespace {

// The transcoder refuses ill-formed input by throwing; the callers turn that
// into the catch-all line and an empty result.
[[noreturn]] void Refuse(const char* what)
{
    throw std::range_error(what);
}

void AppendUtf8(std::string& out, char32_t cp)
{
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

}  // namespace

std::string NarrowString(const wstring& text)
{
    try {
        std::string out(text.size(), '\0');
        for (std::size_t i = 0; i < text.size(); ++i) {
            out[i] = static_cast<char>(static_cast<std::uint8_t>(text[i] & 0xFF));
        }
        return out;
    } OMBRIX_CATCH_ALL(return {};)
}

wstring WidenString(const std::string& text)
{
    try {
        wstring out(text.size(), u'\0');
        for (std::size_t i = 0; i < text.size(); ++i) {
            out[i] = static_cast<wchar>(static_cast<std::int16_t>(static_cast<std::int8_t>(text[i])));
        }
        return out;
    } OMBRIX_CATCH_ALL(return {};)
}

bool Utf16ToUtf8(const wstring& text, std::string& out)
{
    out.clear();
    try {
        std::string converted;
        converted.reserve(text.size() * 3);
        for (std::size_t i = 0; i < text.size(); ++i) {
            const char32_t unit = text[i];
            if (IsHighSurrogate(unit)) {
                if (i + 1 >= text.size() || !IsLowSurrogate(text[i + 1])) {
                    Refuse("unpaired high surrogate");
                }
                const char32_t low = text[++i];
                AppendUtf8(converted, CombineSurrogates(unit, low));
            } else if (IsLowSurrogate(unit)) {
                Refuse("unpaired low surrogate");
            } else {
                AppendUtf8(converted, unit);
            }
        }
        out.swap(converted);
        return true;
    } OMBRIX_CATCH_ALL(return false;)
}

std::string Utf16ToUtf8(const wstring& text)
{
    std::string out;
    Utf16ToUtf8(text, out);
    return out;
}

bool IsWellFormedUtf16(const wstring& text)
{
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (IsSurrogatePairAt(text, i)) {
            ++i;
        } else if (IsSurrogate(text[i])) {
            return false;
        }
    }
    return true;
}

long NextUtf8CodePoint(const std::string& text, std::size_t& at, std::size_t end)
{
    const auto lead = static_cast<std::uint8_t>(text[at++]);
    if (lead < 0x80) {
        return lead;
    }
    // Continuation bytes that follow, the lead's own bits, the least code
    // point that needs this many bytes (anything less is overlong).
    std::size_t extra = 0;
    long code = 0;
    long least = 0;
    if (lead >= 0xC2 && lead <= 0xDF) {
        extra = 1, code = lead & 0x1F, least = 0x80;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        extra = 2, code = lead & 0x0F, least = 0x800;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        extra = 3, code = lead & 0x07, least = 0x10000;
    } else {
        return -1;
    }
    for (; extra > 0; --extra) {
        if (at >= end || (static_cast<std::uint8_t>(text[at]) & 0xC0) != 0x80) {
            return -1;
        }
        code = (code << 6) | (static_cast<std::uint8_t>(text[at++]) & 0x3F);
    }
    return code < least || code > 0x10FFFF || IsSurrogate(static_cast<char32_t>(code)) ? -1 : code;
}

bool IsHiddenControl(long codePoint)
{
    return (codePoint >= 0x80 && codePoint <= 0x9F) || codePoint == 0x061C || codePoint == 0x200E ||
           codePoint == 0x200F || (codePoint >= 0x202A && codePoint <= 0x202E) ||
           (codePoint >= 0x2066 && codePoint <= 0x2069) || codePoint == 0x2028 || codePoint == 0x2029;
}

bool Utf8ToUtf16(const std::string& text, wstring& out)
{
    out.clear();
    try {
        const std::size_t end = text.find('\0') == std::string::npos ? text.size() : text.find('\0');
        wstring converted;
        converted.reserve(end);
        std::size_t i = 0;
        while (i < end) {
            const long code = NextUtf8CodePoint(text, i, end);
            if (code < 0) {
                Refuse("ill-formed UTF-8");
            }
            AppendUtf16(converted, static_cast<char32_t>(code));
        }
        out.swap(converted);
        return true;
    } OMBRIX_CATCH_ALL(return false;)
}

wstring Utf8ToUtf16(const std::string& text)
{
    wstring out;
    Utf8ToUtf16(text, out);
    return out;
}

bool IsUtf8(const std::string& text)
{
    std::size_t at = 0;
    while (at < text.size()) {
        if (NextUtf8CodePoint(text, at, text.size()) < 0) {
            return false;
        }
    }
    return true;
}

wstring ReplaceIllFormedUtf16(const wstring& text)
{
    wstring out(text);
    for (std::size_t i = 0; i < out.size(); ++i) {
        if (IsSurrogatePairAt(out, i)) {
            ++i;
        } else if (IsSurrogate(out[i])) {
            out[i] = u'\xFFFD';
        }
    }
    return out;
}

std::string ReplaceIllFormedUtf8(const std::string& text)
{
    std::string out;
    out.reserve(text.size());
    std::size_t at = 0;
    while (at < text.size()) {
        const std::size_t start = at;
        if (NextUtf8CodePoint(text, at, text.size()) < 0) {
            out += "\xEF\xBF\xBD";
            at = start + 1;
        } else {
            out.append(text, start, at - start);
        }
    }
    return out;
}

wstring TrimSpaces(const wstring& text)
{
    const auto isSpace = [](wchar c) { return c == u' ' || (c >= u'\t' && c <= u'\r'); };
    std::size_t begin = 0;
    std::size_t end = text.size();
    while (begin < end && isSpace(text[begin])) {
        ++begin;
    }
    while (end > begin && isSpace(text[end - 1])) {
        --end;
    }
    return text.substr(begin, end - begin);
}

}  // namespace ombrix::platform::base
