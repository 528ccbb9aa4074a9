#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "uikit/CBrandedAttributes.h"
#include "tests/support/OmbrixTempDir.h"

using ombrix::uikit::BrandingText;
using ombrix::uikit::CBrandedAttributes;
using ombrix::uikit::COLORREF;

namespace fs = std::filesystem;

namespace {

const COLORREF kBuiltIn[9] = {0xA94D74, 0xC24675, 0xB16300, 0xBCA300, 0xC3B700,
                              0x878303, 0x748501, 0x94B200, 0x058249};

// ASCII text for failure messages.
std::string Show(const char16_t* text)
{
    std::string shown;
    for (; *text != 0; ++text) {
        shown += *text < 0x80 ? static_cast<char>(*text) : '?';
    }
    return shown;
}

CBrandedAttributes Applied(const char16_t* text)
{
    CBrandedAttributes attributes;
    attributes.Apply(CBrandedAttributes::Parse(text));
    return attributes;
}

}  // namespace

TEST(BrandedAttributes, ANewObjectHasTheBuiltInPaletteOfNine)
{
    CBrandedAttributes attributes;
    EXPECT_EQ(attributes.m_nPaletteCount, 9);
    EXPECT_TRUE(std::equal(std::begin(kBuiltIn), std::end(kBuiltIn), attributes.m_aPalette));
    EXPECT_TRUE(attributes.m_mapColors.empty());
}

TEST(BrandedAttributes, ParsesSectionsEntriesAndValuesAsTheTextGivesThem)
{
    struct Case {
        const char16_t* text;
        const char16_t* name;
        bool isColor;
        bool present;
        long long value;
    } cases[] = {
        // Headers in any case; colours are red | green << 8 | blue << 16 under the lower-cased name.
        {u"[COLORS]\r\nStudentAppBackground = 32, 42, 53", u"studentappbackground", true, true, 0x352A20},
        {u"[Colors]\n  name=1 2\t3  ", u"name", true, true, 0x030201},
        {u"[colors]\nname = 256, -1, 511", u"name", true, true, 0xFFFF00},  // low bytes only
        {u"[colors]\nname = 1, 2", u"name", true, false, 0},                  // two numbers: ignored
        {u"[colors]\nname = 1, 2, 3, 4", u"name", true, false, 0},
        {u"[colors]\nname 1, 2, 3", u"name", true, false, 0},                 // no equals sign
        {u"[colors]\n; name = 1, 2, 3", u"name", true, false, 0},             // a comment
        {u"[colors]\nname = 1,2,3\nNAME = 4,5,6", u"name", true, true, 0x030201},  // the first wins
        {u"[colors]\na=1,1,1\n[colors]\nname = 1, 2, 3", u"name", true, false, 0},  // a second section
        {u"[other]\nname = 1, 2, 3", u"name", true, false, 0},
        {u"name = 1, 2, 3", u"name", true, false, 0},                         // before any section
        {u"[colors]\nname = x, y, z", u"name", true, true, 0},                // no digits read as 0
        {u"[Integers]\nWidth =  42px", u"width", false, true, 42},            // trailing text ignored
        {u"[integers]\nwidth = px", u"width", false, true, 0},
        {u"[integers]\nwidth = -7", u"width", false, true, -7},
        {u"[integers]\nwidth = 99999999999", u"width", false, true, 2147483647},
        {u"[integers]\n[colors]\n[integers]\nwidth = 1", u"width", false, false, 0},
    };
    for (const auto& c : cases) {
        const BrandingText parsed = CBrandedAttributes::Parse(c.text);
        if (c.isColor) {
            const auto it = parsed.colors.find(c.name);
            ASSERT_EQ(it != parsed.colors.end(), c.present) << Show(c.text);
            if (c.present) {
                EXPECT_EQ(it->second, static_cast<COLORREF>(c.value)) << Show(c.text);
            }
        } else {
            const auto it = parsed.integers.find(c.name);
            ASSERT_EQ(it != parsed.integers.end(), c.present) << Show(c.text);
            if (c.present) {
                EXPECT_EQ(it->second, c.value) << Show(c.text);
            }
        }
    }
}

TEST(BrandedAttributes, ThePaletteTakesEntriesBelowTheCountAndTheCountStaysWithinNine)
{
    struct Case {
        const char16_t* text;
        int count;
        int replaced;  // the one entry replaced by 0x0000FF, or -1
    } cases[] = {
        {u"[colors]\npalette03 = 255, 0, 0", 9, 3},
        {u"[colors]\nPalette03 = 255, 0, 0\n[integers]\nPaletteColorsCount = 4", 4, 3},
        {u"[colors]\npalette05 = 255, 0, 0\n[integers]\npalettecolorscount = 4", 4, -1},
        {u"[colors]\npalette08 = 255, 0, 0\n[integers]\npalettecolorscount = 40", 9, 8},
        {u"[colors]\npalette00 = 255, 0, 0\n[integers]\npalettecolorscount = -3", 0, -1},
        {u"[colors]\npalette09 = 255, 0, 0", 9, -1},  // there is no tenth entry
    };
    for (const auto& c : cases) {
        const CBrandedAttributes attributes = Applied(c.text);
        EXPECT_EQ(attributes.m_nPaletteCount, c.count) << Show(c.text);
        for (int i = 0; i < 9; ++i) {
            EXPECT_EQ(attributes.m_aPalette[i], i == c.replaced ? 0x0000FFu : kBuiltIn[i])
                << Show(c.text) << " entry " << i;
        }
    }
}

class BrandingBundle : public ::testing::Test {
protected:
    std::string Make(const std::string& brandText)
    {
        const fs::path folder = m_dir.Path() / "Branding";
        fs::create_directory(folder);
        std::ofstream(folder / "index.json") << R"({ "resources": { "BRANDS": { "BRAND_INI": "brand.ini" } } })";
        std::ofstream(folder / "brand.ini") << brandText;
        return folder.string();
    }
    ombrix::test::CTempDir m_dir;
};

TEST_F(BrandingBundle, LoadsTheBrandingTextOfABundleFolder)
{
    CBrandedAttributes attributes;
    ASSERT_TRUE(attributes.LoadFromLibrary(Make("[colors]\nStudentAppText = 1, 2, 3\n"), "BRAND_INI", "BRANDS"));
    EXPECT_EQ(attributes.m_mapColors.at(u"studentapptext"), 0x030201u);
}

TEST_F(BrandingBundle, AMissingBundleResourceOrEmptyTextChangesNothing)
{
    const std::string folder = Make("");
    struct Case {
        std::string path;
        const char* name;
    } cases[] = {{folder, "BRAND_INI"}, {folder, "OTHER"}, {(m_dir.Path() / "none").string(), "BRAND_INI"}};
    for (const auto& c : cases) {
        CBrandedAttributes attributes;
        attributes.m_mapColors[u"kept"] = 1;
        attributes.m_nPaletteCount = 5;
        EXPECT_FALSE(attributes.LoadFromLibrary(c.path, c.name, "BRANDS")) << c.path << " " << c.name;
        EXPECT_EQ(attributes.m_mapColors.size(), 1u);
        EXPECT_EQ(attributes.m_nPaletteCount, 5);
    }
}

TEST(BrandedAttributes, TheBrandingBundleInTheTreeGivesTheApplicationBackground)
{
    CBrandedAttributes attributes;
    ASSERT_TRUE(attributes.LoadFromLibrary(OMBRIX_SOURCE_ROOT "/uikit/resources/Branding", "BRAND_INI", "BRANDS"));
    EXPECT_EQ(attributes.m_mapColors.at(u"studentappbackground"), 0x352A20u);
    EXPECT_EQ(attributes.m_nPaletteCount, 9);
}
