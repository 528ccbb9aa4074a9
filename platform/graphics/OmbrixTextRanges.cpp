#include "OmbrixTextRanges.h"

#include <cmath>

namespace ombrix {

std::string Utf16ToUtf8(const wstring& text, std::vector<int>* byteOffsets)
{
    std::string out;
    out.reserve(text.size());
    if (byteOffsets) {
        byteOffsets->assign(text.size() + 1, 0);
    }
    for (std::size_t i = 0; i < text.size(); ++i) {
        const std::size_t first = i;
        char32_t c = text[i];
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
            c = 0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00);
            ++i;
        } else if (c >= 0xD800 && c <= 0xDFFF) {
            c = 0xFFFD;
        }
        if (byteOffsets) {
            for (std::size_t k = first; k <= i; ++k) {
                (*byteOffsets)[k] = static_cast<int>(out.size());
            }
        }
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else if (c < 0x800) {
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            out += static_cast<char>(0xE0 | (c >> 12));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (c >> 18));
            out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    if (byteOffsets) {
        byteOffsets->back() = static_cast<int>(out.size());
    }
    return out;
}

bool Utf16RangeToByteRange(const wstring& text, std::size_t start, std::size_t count, int* byteStart, int* byteEnd)
{
    if (start > text.size()) {
        return false;
    }
    std::vector<int> offsets;
    Utf16ToUtf8(text, &offsets);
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
    Utf16ToUtf8(text, &offsets);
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

}  // namespace ombrix
