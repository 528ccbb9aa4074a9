/*
 * Turns branding text into a colour map, an integer map and a small palette. Parse builds a
 * BrandingText without touching an object, and Apply copies its maps into the members before it
 * looks up the palette entries there. LoadFromLibrary passes its bundle on to LoadFromBundle,
 * which returns before Apply when there is no bundle or no text, so a failed load leaves the
 * earlier values in place. The constructor has already filled the palette, so an entry that the
 * text does not name still has a colour.
 */
#include "uikit/CBrandedAttributes.h"

#include <algorithm>
#include <climits>
#include <vector>

#include "uikit/CResourceFind.h"
#include "platform/logging/OmbrixLog.h"
#include "platform/base/OmbrixStringHelpers.h"

namespace ombrix::uikit {

namespace {

using ombrix::wchar;
using ombrix::wstring;

constexpr COLORREF kBuiltInPalette[CBrandedAttributes::kPaletteSize] = {
    0xA94D74, 0xC24675, 0xB16300, 0xBCA300, 0xC3B700, 0x878303, 0x748501, 0x94B200, 0x058249,
};

bool IsSpace(wchar c)
{
    return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n' || c == u'\v' || c == u'\f';
}

// Branding names are ASCII; other letters are kept as they are.
wstring Lower(wstring text)
{
    for (auto& c : text) {
        if (c >= u'A' && c <= u'Z') {
            c = static_cast<wchar>(c - u'A' + u'a');
        }
    }
    return text;
}

// A decimal integer as the C library reads one: leading white space, a sign,
// digits, the rest ignored; 0 without digits, the int's bounds when too large.
int ReadInteger(const wstring& text)
{
    std::size_t i = 0;
    while (i < text.size() && IsSpace(text[i])) {
        ++i;
    }
    bool negative = false;
    if (i < text.size() && (text[i] == u'-' || text[i] == u'+')) {
        // Steps past the sign as it reads it. White space is not skipped again after it, so "- 5"
        // gives 0.
        negative = text[i++] == u'-';
    }
    long long value = 0;
    for (; i < text.size() && text[i] >= u'0' && text[i] <= u'9'; ++i) {
        // Capping at each digit keeps value * 10 well inside long long, however many digits
        // follow. The cap is INT_MAX + 1 because the negative range reaches one further:
        // "-2147483648" stops at 2147483648 and negates to exactly INT_MIN, while the same digits
        // without a sign are clamped to INT_MAX.
        value = std::min<long long>(value * 10 + (text[i] - u'0'), static_cast<long long>(INT_MAX) + 1);
    }
    value = negative ? -value : value;
    return static_cast<int>(std::clamp<long long>(value, INT_MIN, INT_MAX));
}

// Splits at blanks, tabs and commas. A run of separators counts as one, so "32, 42, 53" and "0 0
// 255" both give three tokens, and "1,,2" gives two rather than an empty one in the middle.
std::vector<wstring> Tokens(const wstring& text)
{
    std::vector<wstring> tokens;
    wstring token;
    for (const wchar c : text) {
        if (c == u' ' || c == u'\t' || c == u',') {
            if (!token.empty()) {
                tokens.push_back(token);
                token.clear();
            }
        } else {
            token += c;
        }
    }
    if (!token.empty()) {
        tokens.push_back(token);
    }
    return tokens;
}

// Builds the map key of a palette entry: index 3 gives "palette03". The prefix is in lower case
// because Parse stores its names so. Two digits are written, so the index must lie in 0 to 99;
// Apply passes 0 to 8.
wstring PaletteName(int index)
{
    const wstring digits = {static_cast<wchar>(u'0' + index / 10), static_cast<wchar>(u'0' + index % 10)};
    return u"palette" + digits;
}

}  // namespace

CBrandedAttributes::CBrandedAttributes()
{
    // The array has no initialiser in the class, so this copy is what gives it defined values
    // before the first load.
    std::copy(std::begin(kBuiltInPalette), std::end(kBuiltInPalette), m_aPalette);
}

BrandingText CBrandedAttributes::Parse(const wstring& text)
{
    enum class Section { kNone, kColors, kIntegers, kOther };
    BrandingText parsed;
    bool colorsSeen = false;
    bool integersSeen = false;
    Section section = Section::kNone;

    std::size_t at = 0;
    while (at < text.size()) {
        std::size_t end = at;
        while (end < text.size() && text[end] != u'\r' && text[end] != u'\n') {
            ++end;
        }
        const wstring line = ombrix::platform::base::TrimSpaces(text.substr(at, end - at));
        // Steps over one terminator. For "\r\n" the next round sees an empty line and skips it; at
        // the end of the text this goes one past the size, which ends the loop.
        at = end + 1;
        if (line.empty() || line[0] == u';') {
            continue;
        }
        if (line[0] == u'[') {
            // Only the first section of each name is read.
            const wstring name = Lower(line);
            if (name == u"[colors]" && !colorsSeen) {
                colorsSeen = true;
                section = Section::kColors;
            } else if (name == u"[integers]" && !integersSeen) {
                integersSeen = true;
                section = Section::kIntegers;
            } else {
                // An unknown or repeated section also changes the state, so its entries are
                // skipped and not added to the section before it.
                section = Section::kOther;
            }
            continue;
        }
        const std::size_t equals = line.find(u'=');
        if (equals == wstring::npos || (section != Section::kColors && section != Section::kIntegers)) {
            continue;
        }
        const wstring name = Lower(ombrix::platform::base::TrimSpaces(line.substr(0, equals)));
        const wstring value = line.substr(equals + 1);
        if (section == Section::kColors) {
            const auto tokens = Tokens(value);
            // A colour without exactly three parts is dropped before its name is stored, so a
            // later well-formed entry of the same name can still be taken.
            if (tokens.size() != 3) {
                continue;
            }
            // The cast keeps the low eight bits of each part, so 300 becomes 44 and the shifts
            // below cannot spill into a neighbouring part.
            const COLORREF red = static_cast<std::uint8_t>(ReadInteger(tokens[0]));
            const COLORREF green = static_cast<std::uint8_t>(ReadInteger(tokens[1]));
            const COLORREF blue = static_cast<std::uint8_t>(ReadInteger(tokens[2]));
            // Red goes in the lowest byte: "32, 42, 53" is 0x20, 0x2A, 0x35 and packs to 0x352A20.
            parsed.colors.emplace(name, red | green << 8 | blue << 16);  // the first entry wins
        } else {
            parsed.integers.emplace(name, ReadInteger(value));
        }
    }
    return parsed;
}

void CBrandedAttributes::Apply(const BrandingText& parsed)
{
    m_mapColors = parsed.colors;
    m_mapIntegers = parsed.integers;

    const auto count = m_mapIntegers.find(u"palettecolorscount");
    // Without an entry the count is all nine. With PaletteColorsCount = 4 the loop below looks up
    // palette00 to palette03 alone, and a negative count becomes 0. An entry without a colour in
    // the map keeps the value it holds.
    const int wanted = count == m_mapIntegers.end() ? kPaletteSize : count->second;
    // The count picks palette entries by index: it never passes the nine there are.
    m_nPaletteCount = std::clamp(wanted, 0, kPaletteSize);
    for (int i = 0; i < m_nPaletteCount; ++i) {
        const auto color = m_mapColors.find(PaletteName(i));
        if (color != m_mapColors.end()) {
            m_aPalette[i] = color->second;
        }
    }
}

bool CBrandedAttributes::LoadFromBundle(const ombrix::platform::resources::BundlePtr& bundle,
                                        const std::string& resourceName, const std::string& resourceType)
{
    if (!bundle) {
        return false;
    }
    const CResourceFind resource(resourceName, resourceType, bundle);
    const wstring text = resource.GetAsciiBuffer();
    // GetAsciiBuffer gives an empty string for a resource not found as well as for an empty one,
    // so this one test covers both.
    if (text.empty()) {
        return false;
    }
    Apply(Parse(text));
    return true;
}

bool CBrandedAttributes::LoadFromLibrary(const std::string& libraryPath, const std::string& resourceName,
                                         const std::string& resourceType)
{
    return LoadFromBundle(ombrix::platform::resources::CResourceBundle::LoadFromFolder(libraryPath), resourceName,
                          resourceType);
}

}  // namespace ombrix::uikit
