#pragma once
// Conversions between narrow and wide (UTF-16) text. None reports an error to
// its caller: after any failure the result is empty.
#include <string>

#include "OmbrixText.h"

namespace ombrix {

// Unit by unit, exact only for ASCII: each unit becomes its low 8 bits.
std::string NarrowString(const wstring& text);
// Unit by unit, exact only for ASCII: each byte is sign-extended to 16 bits.
wstring WidenString(const std::string& text);
// Transcodes every unit, a zero unit included; ill-formed input gives "".
std::string Utf16ToUtf8(const wstring& text);
// Transcodes up to the first zero byte; ill-formed input gives an empty result.
wstring Utf8ToUtf16(const std::string& text);

}  // namespace ombrix
