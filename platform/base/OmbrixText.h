#pragma once
// Wide text is UTF-16 on the wire, in documents and in dumps; wchar_t is 32 bits
// on Linux, so the whole system spells wide text through this one alias.
#include <string>

namespace ombrix {
using wchar = char16_t;
using wstring = std::u16string;
}  // namespace ombrix
