#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "platform/logging/OmbrixLogCapture.h"
#include "platform/resources/OmbrixResourceBundle.h"
#include "tests/support/OmbrixTempDir.h"

using ombrix::platform::resources::BundlePtr;
using ombrix::platform::resources::CResourceBundle;
using ombrix::platform::resources::DialogTemplate;
using ombrix::platform::resources::kMaxAssetBytes;
using ombrix::platform::resources::kMaxEntries;
using ombrix::platform::resources::kMaxIndexBytes;
using ombrix::platform::resources::kMaxResourceNumber;
using ombrix::platform::resources::kMaxStringBytes;
using ombrix::platform::resources::ResourceBytes;

OMBRIX_DECLARE_EMBEDDED_BUNDLE(OmbrixTestEmbedded);

namespace fs = std::filesystem;
using namespace ombrix::platform::resources;

namespace {

const char kGoodIndex[] = R"({
  "strings": { "101": "Hello", "102": "Gr\u00fc\u00dfe \ud83d\ude00" },
  "dialogs": { "200": { "title": "About", "size": [0, 0, 320, 200],
                        "controls": [ { "id": 1, "kind": "button", "text": "OK", "rect": [10, -5, 60, 20],
                                        "styles": ["default"] } ] } },
  "menus": { "TRAY": [ { "id": 10, "text": "&Open" }, { "separator": true },
                       { "text": "More", "items": [ { "id": 11, "text": "Leave" } ] } ] },
  "resources": { "rtf": { "1001": "licence.rtf" }, "BRANDS": { "Brand_Ini": "brand.ini" } }
})";

std::map<std::string, std::vector<std::uint8_t>> GoodAssets()
{
    return {{"licence.rtf", {'{', '}'}}, {"brand.ini", {'[', 'c', ']'}}};
}

void WriteFile(const fs::path& path, const std::string& text)
{
    std::ofstream(path, std::ios::binary) << text;
}

}  // namespace

TEST(ResourceBundle, ReadsStringsDialogsMenusAndResourcesByIdAndName)
{
    const BundlePtr bundle = CResourceBundle::LoadFromFiles("Good", kGoodIndex, GoodAssets());
    ASSERT_TRUE(bundle);

    ASSERT_NE(bundle->FindString(101), nullptr);
    EXPECT_EQ(*bundle->FindString(101), u"Hello");
    EXPECT_EQ(*bundle->FindString(102), u"Gr\u00fc\u00dfe \U0001F600");
    EXPECT_EQ(bundle->FindString(103), nullptr);

    const DialogTemplate* dialog = bundle->FindDialog(200);
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->title, u"About");
    EXPECT_EQ(dialog->cx, 320);
    ASSERT_EQ(dialog->controls.size(), 1u);
    EXPECT_EQ(dialog->controls[0].id, 1u);
    EXPECT_EQ(dialog->controls[0].y, -5);
    EXPECT_EQ(dialog->controls[0].styles, std::vector<std::string>{"default"});

    const auto* menu = bundle->FindMenu("tray");  // names compare without case
    ASSERT_NE(menu, nullptr);
    ASSERT_EQ(menu->size(), 3u);
    EXPECT_TRUE((*menu)[1].separator);
    ASSERT_EQ((*menu)[2].items.size(), 1u);
    EXPECT_EQ((*menu)[2].items[0].id, 11u);

    const ResourceBytes rtf = bundle->FindResource(1001, "RTF");
    ASSERT_TRUE(rtf);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(rtf.data), rtf.size), "{}");
    EXPECT_TRUE(bundle->FindResource("brand_ini", "brands"));
    EXPECT_TRUE(bundle->FindResource("1001", "RTF"));  // "1001" is the number 1001
    EXPECT_FALSE(bundle->FindResource(1002, "RTF"));
    EXPECT_FALSE(bundle->FindResource(1001, "PNG"));
}

// Each index.json below is refused whole, with a log line saying why.
TEST(ResourceBundle, RefusesBundlesThatBreakAnyRule)
{
    struct Case {
        const char* index;
        const char* why;
    } cases[] = {
        {"{ \"strings\": { \"1\": \"a\" ", "bad index.json at line 1"},
        {"{\n\"strings\": {\n\"1\": \"a\",\n}\n}", "bad index.json at line 4"},
        {"{ \"strings\": { \"0\": \"a\" } }", "not a number from 1 to 65535"},
        {"{ \"strings\": { \"65536\": \"a\" } }", "not a number from 1 to 65535"},
        {"{ \"strings\": { \"x1\": \"a\" } }", "not a number from 1 to 65535"},
        {"{ \"strings\": { \"1\": \"a\", \"1\": \"b\" } }", "repeats \"1\""},
        {"{ \"strings\": { \"1\": \"a\", \"01\": \"b\" } }", "string 01 is given twice"},
        {"{ \"menus\": { \"tray\": [], \"TRAY\": [] } }", "menu TRAY is given twice"},
        {"{ \"strings\": { \"1\": { \"x\": \"a\" } } }", "not a single value"},
        {"{ \"strings\": { \"1\": \"a\\u0000b\" } }", "zero character"},
        {"{ \"strings\": { \"1\": \"\xC3\x28\" } }", "bad index.json at line 1"},  // the JSON reader checks UTF-8 itself
        {"{ \"other\": {} }", "unknown section"},
        {"{ \"resources\": { \"RTF\": { \"1\": \"../etc/passwd\" } } }", "names no plain asset file"},
        {"{ \"resources\": { \"RTF\": { \"1\": \"missing.rtf\" } } }", "missing asset"},
        {"{ \"resources\": { \"RTF\": { \"a b\": \"licence.rtf\" } } }", "not a plain name"},
        {"{ \"resources\": { \"RTF\": { \"1\": \"licence.rtf\", \"01\": \"brand.ini\" } } }", "given twice"},
        {"{ \"dialogs\": { \"1\": { \"size\": [0, 0, 10] } } }", "needs four numbers"},
        {"{ \"dialogs\": { \"1\": { \"size\": [0, 0, 99999, 1] } } }", "out of range"},
        {"{ \"dialogs\": { \"1\": { \"size\": [0, 0, -1, 1] } } }", "negative size"},
        {"{ \"dialogs\": { \"1\": { \"controls\": [ { \"id\": 1 } ] } } }", "without a kind"},
        {"{ \"menus\": { \"1\": [ { \"items\": [ { \"items\": [ { \"items\": [ { \"items\": [ { \"items\": [ "
         "{ \"items\": [ { \"items\": [ { \"items\": [ { \"id\": 1 } ] } ] } ] } ] } ] } ] } ] } ] } ] } }",
         "nests too deep"},
    };
    for (const auto& c : cases) {
        ombrix::platform::logging::CLogCapture log;
        std::string why;
        EXPECT_FALSE(CResourceBundle::LoadFromFiles("Bad", c.index, GoodAssets(), &why)) << c.index;
        EXPECT_NE(why.find(c.why), std::string::npos) << c.index << " gave: " << why;
        EXPECT_TRUE(log.HasPrefix("CResourceBundle::Load - Bad: ", 3)) << c.index;
    }
}

TEST(ResourceBundle, RefusesOversizedTextAndDeepNestingBeforeParsing)
{
    std::string why;
    const std::string longString = "{ \"strings\": { \"1\": \"" + std::string(kMaxStringBytes + 1, 'a') + "\" } }";
    EXPECT_FALSE(CResourceBundle::LoadFromFiles("Bad", longString, {}, &why));
    EXPECT_NE(why.find("longer than"), std::string::npos);

    // Far deeper than any stack would survive in a recursive reader.
    const std::string deep = std::string(100000, '[') + std::string(100000, ']');
    EXPECT_FALSE(CResourceBundle::LoadFromFiles("Bad", deep, {}, &why));
    EXPECT_NE(why.find("nests too deep at line 1"), std::string::npos);

    EXPECT_FALSE(CResourceBundle::LoadFromFiles("Bad", std::string(kMaxIndexBytes + 1, ' '), {}, &why));
    EXPECT_NE(why.find("larger than"), std::string::npos);

    std::string many = "{ \"strings\": {";
    for (std::size_t i = 1; i <= kMaxEntries + 1 && i <= kMaxResourceNumber; ++i) {
        many += (i > 1 ? ",\"" : "\"") + std::to_string(i) + "\":\"x\"";
    }
    many += "} }";
    EXPECT_FALSE(CResourceBundle::LoadFromFiles("Bad", many, {}, &why));
    EXPECT_NE(why.find("more than"), std::string::npos);
}

class BundleFolder : public ::testing::Test {
protected:
    fs::path Folder() const { return m_dir.Path() / "OmbrixSampleResEn"; }
    void SetUp() override { fs::create_directory(Folder()); }
    ombrix::test::CTempDir m_dir;
};

TEST_F(BundleFolder, ReadsIndexAndAssetsNamedByIt)
{
    WriteFile(Folder() / "index.json", kGoodIndex);
    WriteFile(Folder() / "licence.rtf", "{\\rtf1 x}");
    WriteFile(Folder() / "brand.ini", "[colors]");
    const BundlePtr bundle = CResourceBundle::LoadFromFolder(Folder().string());
    ASSERT_TRUE(bundle);
    EXPECT_EQ(bundle->Name(), "OmbrixSampleResEn");
    EXPECT_EQ(bundle->FindResource(1001, "RTF").size, 9u);
}

TEST_F(BundleFolder, NeverFollowsALinkOutOfTheFolder)
{
    WriteFile(Folder() / "index.json", kGoodIndex);
    WriteFile(Folder() / "brand.ini", "[colors]");
    WriteFile(m_dir.Path() / "secret", "outside");
    fs::create_symlink(m_dir.Path() / "secret", Folder() / "licence.rtf");
    std::string why;
    EXPECT_FALSE(CResourceBundle::LoadFromFolder(Folder().string(), &why));
    EXPECT_NE(why.find("missing asset \"licence.rtf\""), std::string::npos) << why;
}

TEST_F(BundleFolder, RefusesAnOversizedAssetAndAMissingIndex)
{
    std::string why;
    EXPECT_FALSE(CResourceBundle::LoadFromFolder(Folder().string(), &why));
    EXPECT_NE(why.find("index.json"), std::string::npos) << why;

    WriteFile(Folder() / "index.json", "{}");
    {
        std::ofstream(Folder() / "big.bin").close();
    }
    fs::resize_file(Folder() / "big.bin", kMaxAssetBytes + 1);  // sparse: costs no disk
    EXPECT_FALSE(CResourceBundle::LoadFromFolder(Folder().string(), &why));
    EXPECT_NE(why.find("big.bin is larger than"), std::string::npos) << why;

    EXPECT_FALSE(CResourceBundle::LoadFromFolder((m_dir.Path() / "none").string(), &why));
    EXPECT_EQ(why, "no such folder");
}

TEST(ResourceBundle, EmbeddedAtBuildTimeWithEmptyAssetsKept)
{
    const BundlePtr bundle = CResourceBundle::LoadEmbedded(OmbrixEmbeddedBundle_OmbrixTestEmbedded());
    ASSERT_TRUE(bundle);
    EXPECT_EQ(bundle->Name(), "OmbrixTestEmbedded");
    ASSERT_NE(bundle->FindString(101), nullptr);
    EXPECT_EQ(*bundle->FindString(101), u"Embedded text");
    const ResourceBytes notice = bundle->FindResource(1001, "RTF");
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(notice.data), notice.size), "{\\rtf1\\ansi Notice\\par}");
    const ResourceBytes empty = bundle->FindResource("EMPTY", "DATA");
    EXPECT_TRUE(empty);
    EXPECT_EQ(empty.size, 0u);
}
