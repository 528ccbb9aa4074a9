#pragma once
// The named colours and integers of the product's branding, read from the
// branding text ("BRAND_INI" of type "BRANDS" in the branding bundle):
//
//   ; comment
//   [Colors]
//   StudentAppBackground = 32, 42, 53
//   Palette03 = 0 0 255
//   [Integers]
//   PaletteColorsCount = 4
//
// Names compare without regard to case. Whatever the text says, the palette
// count stays within the palette's nine entries, so an index taken modulo the
// count always names one of them.
#include <cstdint>
#include <map>
#include <string>

#include "uikit/OmbrixColorRef.h"
#include "platform/resources/OmbrixResourceBundle.h"
#include "platform/base/OmbrixText.h"

namespace ombrix::uikit {

// What the branding text says, before it is applied.
struct BrandingText {
    std::map<ombrix::wstring, COLORREF> colors;  // names in lower case
    std::map<ombrix::wstring, int> integers;     // names in lower case
};

class CBrandedAttributes {
public:
    static constexpr int kPaletteSize = 9;

    CBrandedAttributes();
    virtual ~CBrandedAttributes() = default;

    // Fills the object from the text resource of a bundle folder. A missing
    // bundle or resource, or an empty text, returns false and changes nothing.
    bool LoadFromLibrary(const std::string& libraryPath, const std::string& resourceName,
                         const std::string& resourceType);
    // The same from a bundle already loaded.
    bool LoadFromBundle(const ombrix::platform::resources::BundlePtr& bundle, const std::string& resourceName,
                        const std::string& resourceType);

    // Reads branding text; pure.
    static BrandingText Parse(const ombrix::wstring& text);
    // Replaces the maps with the parsed text's and sets the palette from them.
    void Apply(const BrandingText& parsed);

    std::map<ombrix::wstring, COLORREF> m_mapColors;
    std::map<ombrix::wstring, int> m_mapIntegers;
    COLORREF m_aPalette[kPaletteSize];
    int m_nPaletteCount = kPaletteSize;  // 0 to kPaletteSize
};

}  // namespace ombrix::uikit
