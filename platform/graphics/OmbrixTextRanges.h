#pragma once
// Text is UTF-16 in the system and UTF-8 in pango. Every index that crosses
// over (a range of characters to colour or to hit) is mapped here, once.
#include <cstddef>
#include <string>
#include <vector>

#include "platform/base/OmbrixText.h"

namespace ombrix::platform::graphics {

// UTF-8 for pango, which takes only well-formed text: shown text is repaired
// first, an unpaired surrogate becoming U+FFFD. byteOffsets, when given, gets
// one entry per UTF-16 unit plus one for the end: the byte index where that
// unit's character starts (both units of a pair map to the start of their
// character).
std::string Utf16ToDisplayUtf8(const wstring& text, std::vector<int>* byteOffsets = nullptr);

// The pango byte range of the UTF-16 units [start, start + count), clamped to
// the text. False when start lies beyond the end.
bool Utf16RangeToByteRange(const wstring& text, std::size_t start, std::size_t count, int* byteStart,
                           int* byteEnd);

// The UTF-16 index of a pango byte index (the character it falls in).
std::size_t ByteIndexToUtf16(const wstring& text, int byteIndex);

// Design pixels to device pixels: floor(value * dpi / 96 + 0.5); 96 when the
// DPI is unknown (0).
int ScaleForDpi(int value, unsigned dpi);
// The same for a fractional value (a font size, a laid-out metric).
int DipsToPixels(double value, double dpi);

}  // namespace ombrix::platform::graphics
