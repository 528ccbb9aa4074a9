#pragma once
// Conversions between narrow and wide (UTF-16) text, and the UTF-8 decoding
// step they share with the document checks and the output writers.
//
// One failure rule for every conversion: ill-formed input is refused whole.
// The result is empty (the bool forms also return false), never a partial or
// repaired text, and the refusal leaves the catch-all line in the log. Text
// that is only shown, and must show whatever it holds, is repaired first, on
// purpose, with ReplaceIllFormedUtf16 or ReplaceIllFormedUtf8.
#include <cstddef>
#include <string>

#include "platform/base/OmbrixText.h"

namespace ombrix::platform::base {

// Unit by unit, exact only for ASCII: each unit becomes its low 8 bits.
std::string NarrowString(const wstring& text);
// Unit by unit, exact only for ASCII: each byte is sign-extended to 16 bits.
wstring WidenString(const std::string& text);

// Transcodes every unit, a zero unit included.
bool Utf16ToUtf8(const wstring& text, std::string& out);
std::string Utf16ToUtf8(const wstring& text);
// Transcodes up to the first zero byte.
bool Utf8ToUtf16(const std::string& text, wstring& out);
wstring Utf8ToUtf16(const std::string& text);

// False when a surrogate unit is not part of a high-low pair, the text that
// Utf16ToUtf8 refuses.
bool IsWellFormedUtf16(const wstring& text);
// True when text is well-formed UTF-8: no overlong form, no surrogate, nothing
// beyond U+10FFFF, nothing cut short.
bool IsUtf8(const std::string& text);
// The code point of the well-formed UTF-8 sequence at text[at] (at < end),
// moving at past it; -1 for bytes that are not one (overlong, surrogate,
// beyond U+10FFFF, or cut short at end).
long NextUtf8CodePoint(const std::string& text, std::size_t& at, std::size_t end);

// The C1 controls (U+0080 to U+009F), the bidirectional controls (U+061C,
// U+200E, U+200F, U+202A to U+202E, U+2066 to U+2069) and the line and
// paragraph separators (U+2028, U+2029): characters that show nothing
// themselves but change how the text around them reads or where its lines
// break, so that outside text holding them can pass for other text.
bool IsHiddenControl(long codePoint);

// Each surrogate unit that is not part of a high-low pair becomes U+FFFD; the
// length stays.
wstring ReplaceIllFormedUtf16(const wstring& text);
// Each byte that does not start a well-formed sequence becomes U+FFFD.
std::string ReplaceIllFormedUtf8(const std::string& text);

// Without the white space (space, tab, line feed, vertical tab, form feed,
// carriage return) at either end.
wstring TrimSpaces(const wstring& text);

}  // namespace ombrix::platform::base
