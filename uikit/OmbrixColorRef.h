#pragma once
// Colours as the toolkit's callers give them: 0x00BBGGRR.
#include <cstdint>

using COLORREF = std::uint32_t;
