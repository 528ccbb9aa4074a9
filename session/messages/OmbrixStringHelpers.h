#pragma once
// Conversions between narrow and wide (UTF-16) text, and the UTF-8 decoding
// step they share with the document checks. No conversion reports an error to
// its caller: after any failure the result is empty.
#include <cstddef>
#include <string>

#include "OmbrixText.h"

namespace ombrix {

// Unit by unit, exact only for ASCII: each unit becomes its low 8 bits.
std::string NarrowString(const wstring& text);
// Unit by unit, exact only for ASCII: each byte is sign-extended to 16 bits.
wstring WidenString(const std::string& text);
// Transcodes every unit, a zero unit included; ill-formed input gives "".
std::string Utf16ToUtf8(const wstring& text);
// False when a surrogate unit is not part of a high-low pair, the text that
// Utf16ToUtf8 refuses.
bool IsWellFormedUtf16(const wstring& text);
// Transcodes up to the first zero byte; ill-formed input gives an empty result.
wstring Utf8ToUtf16(const std::string& text);
// The code point of the well-formed UTF-8 sequence at text[at] (at < end),
// moving at past it; -1 for bytes that are not one (overlong, surrogate,
// beyond U+10FFFF, or cut short at end).
long NextUtf8CodePoint(const std::string& text, std::size_t& at, std::size_t end);

}  // namespace ombrix
