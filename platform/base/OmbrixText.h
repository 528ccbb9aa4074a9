#pragma once
// Wide text is UTF-16 on the wire, in documents and in dumps; wchar_t is 32 bits
// on Linux, so the whole system spells wide text through this one alias.
#include <string>

namespace ombrix::platform::base {

using wchar = char16_t;
using wstring = std::u16string;

}  // namespace ombrix::platform::base

// Code in every folder names these as the system's own names, from the ombrix:: scope.
namespace ombrix {
using platform::base::wchar;
using platform::base::wstring;
}  // namespace ombrix
