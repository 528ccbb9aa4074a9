#include "platform/graphics/OmbrixTextRanges.h"

#include <cmath>

#include "platform/base/OmbrixStringHelpers.h"
#include "platform/base/OmbrixSurrogates.h"

using ombrix::platform::base::IsHighSurrogate;
using ombrix::platform::base::ReplaceIllFormedUtf16;
using ombrix::platform::base::Utf16ToUtf8;

namespace ombrix::platform::graphics {

std::string Utf16ToDisplayUtf8(const wstring& text, std::vector<int>* byteOffsets)
{
    const wstring shown = ReplaceIllFormedUtf16(text);
    if (byteOffsets) {
        byteOffsets->assign(shown.size() + 1, 0);
        int at = 0;
        for (std::size_t i = 0; i < shown.size(); ++i) {
            const char16_t unit = shown[i];
            (*byteOffsets)[i] = at;
            if (IsHighSurrogate(unit)) {
                // A pair, as the text is well-formed now: one character of four bytes.
                (*byteOffsets)[++i] = at;
                at += 4;
            } else {
                at += unit < 0x80 ? 1 : unit < 0x800 ? 2 : 3;
            }
        }
        byteOffsets->back() = at;
    }
    return Utf16ToUtf8(shown);
}

bool Utf16RangeToByteRange(const wstring& text, std::size_t start, std::size_t count, int* byteStart, int* byteEnd)
{
    if (start > text.size()) {
        return false;
    }
    std::vector<int> offsets;
    Utf16ToDisplayUtf8(text, &offsets);
    const std::size_t end = count > text.size() - start ? text.size() : start + count;
    *byteStart = offsets[start];
    // An end inside a surrogate pair takes the whole character.
    std::size_t e = end;
    while (e < text.size() && e > start && offsets[e] == offsets[e - 1]) {
        ++e;
    }
    *byteEnd = offsets[e];
    return true;
}

std::size_t ByteIndexToUtf16(const wstring& text, int byteIndex)
{
    std::vector<int> offsets;
    Utf16ToDisplayUtf8(text, &offsets);
    std::size_t unit = 0;
    while (unit < text.size() && offsets[unit + 1] <= byteIndex) {
        ++unit;
    }
    // The first unit of the character the byte belongs to.
    while (unit > 0 && offsets[unit] == offsets[unit - 1]) {
        --unit;
    }
    return unit;
}

int ScaleForDpi(int value, unsigned dpi)
{
    const double scale = (dpi == 0 ? 96.0 : static_cast<double>(dpi)) / 96.0;
    return static_cast<int>(std::floor(value * scale + 0.5));
}

int DipsToPixels(double value, double dpi)
{
    return static_cast<int>(std::floor(value * (dpi <= 0 ? 96.0 : dpi) / 96.0 + 0.5));
}

}  // namespace ombrix::platform::graphics
