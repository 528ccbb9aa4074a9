#pragma once
// The UTF-16 surrogate ranges, and the one way the system takes a pair apart
// and puts it back together. Whatever cuts, steps through, counts or
// case-maps wide text asks these, so that no layer draws the ranges again.
#include <cstddef>

#include "platform/base/OmbrixText.h"

namespace ombrix::platform::base {

constexpr bool IsHighSurrogate(char32_t unit)
{
    return unit >= 0xD800 && unit <= 0xDBFF;
}

constexpr bool IsLowSurrogate(char32_t unit)
{
    return unit >= 0xDC00 && unit <= 0xDFFF;
}

// Either half; also a code point that UTF-8 must not encode.
constexpr bool IsSurrogate(char32_t unit)
{
    return unit >= 0xD800 && unit <= 0xDFFF;
}

// Whether text[at] and text[at + 1] are a high-low pair.
inline bool IsSurrogatePairAt(const wstring& text, std::size_t at)
{
    return at < text.size() && at + 1 < text.size() && IsHighSurrogate(text[at]) && IsLowSurrogate(text[at + 1]);
}

// Whether a cut before text[at] would part a high-low pair.
inline bool IsInsideSurrogatePair(const wstring& text, std::size_t at)
{
    return at > 0 && IsSurrogatePairAt(text, at - 1);
}

// The code point of a high-low pair.
constexpr char32_t CombineSurrogates(char32_t high, char32_t low)
{
    return 0x10000 + ((high - 0xD800) << 10) + (low - 0xDC00);
}

// Appends a code point up to U+10FFFF: one unit, or a pair above U+FFFF.
inline void AppendUtf16(wstring& out, char32_t code)
{
    if (code >= 0x10000) {
        out += static_cast<wchar>(0xD800 + ((code - 0x10000) >> 10));
        out += static_cast<wchar>(0xDC00 + ((code - 0x10000) & 0x3FF));
    } else {
        out += static_cast<wchar>(code);
    }
}

}  // namespace ombrix::platform::base
