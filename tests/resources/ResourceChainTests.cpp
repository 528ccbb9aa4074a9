#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "platform/logging/OmbrixLogCapture.h"
#include "platform/resources/OmbrixResourceChain.h"
#include "tests/support/OmbrixTempDir.h"

using ombrix::platform::resources::BundlePtr;
using ombrix::platform::resources::CResourceBundle;
using ombrix::platform::resources::CResourceChain;
using ombrix::platform::resources::FormatConversions;
using ombrix::platform::resources::LoadLanguageBundles;

namespace fs = std::filesystem;
using namespace ombrix::platform::resources;

namespace {

BundlePtr Bundle(const std::string& name, const std::string& strings)
{
    const BundlePtr bundle =
        CResourceBundle::LoadFromFiles(name, "{ \"strings\": { " + strings + " } }", {}, nullptr);
    EXPECT_TRUE(bundle) << strings;
    return bundle;
}

// A chain of its own per test: the process's chain is shared by everything.
class Chain : public ::testing::Test {
protected:
    CResourceChain m_chain;
};

}  // namespace

TEST_F(Chain, SearchesTheHandleThenLanguageEnglishApplicationAndLibraries)
{
    const auto app = Bundle("App", R"("1": "app", "2": "app", "3": "app", "4": "app")");
    const auto fr = Bundle("AppResFr", R"("1": "fr")");
    const auto en = Bundle("AppResEn", R"("1": "en", "2": "en")");
    const auto lib = Bundle("Lib", R"("1": "lib", "2": "lib", "3": "lib", "5": "lib")");
    m_chain.SetApplication(app);
    m_chain.AddLibrary(lib);
    m_chain.AddLibrary(lib);
    m_chain.SetLanguage(fr, en);

    EXPECT_EQ(m_chain.GetResourceHandle(), fr);
    EXPECT_EQ(m_chain.SearchOrder(), (std::vector<BundlePtr>{fr, en, app, lib}));

    struct Case {
        std::uint32_t id;
        bool found;
        const char16_t* text;
    } cases[] = {{1, true, u"fr"}, {2, true, u"en"}, {3, true, u"app"}, {5, true, u"lib"}, {6, false, u""}};
    for (const auto& c : cases) {
        ombrix::wstring text;
        EXPECT_EQ(m_chain.LoadString(c.id, text), c.found) << c.id;
        EXPECT_EQ(text, c.found ? c.text : u"") << c.id;
    }
}

TEST_F(Chain, TheHandleIsSearchedFirstAndANullHandleIsSkipped)
{
    const auto app = Bundle("App", R"("1": "app")");
    const auto other = Bundle("Other", R"("1": "other")");
    m_chain.SetApplication(app);
    EXPECT_EQ(m_chain.GetResourceHandle(), app);

    m_chain.SetResourceHandle(other);
    ombrix::wstring text;
    ASSERT_TRUE(m_chain.LoadString(1, text));
    EXPECT_EQ(text, u"other");

    m_chain.SetResourceHandle(nullptr);
    ASSERT_TRUE(m_chain.LoadString(1, text));
    EXPECT_EQ(text, u"app");
}

TEST_F(Chain, FormatsOnlyWithArgumentsThatMatchTheConversions)
{
    m_chain.SetApplication(Bundle("App", R"json("1": "%s joined %s (%d%%)", "2": "%x")json"));
    ombrix::wstring text = u"unchanged";
    ombrix::platform::logging::CLogCapture log;

    // A classroom name full of conversions stays text.
    ASSERT_TRUE(m_chain.FormatString(1, {u"Ann", u"%s%n%d", 50}, text));
    EXPECT_EQ(text, u"Ann joined %s%n%d (50%)");

    text = u"unchanged";
    EXPECT_FALSE(m_chain.FormatString(1, {u"Ann", u"Physics"}, text));
    EXPECT_FALSE(m_chain.FormatString(1, {u"Ann", 7, 50}, text));
    EXPECT_FALSE(m_chain.FormatString(2, {7}, text));
    EXPECT_FALSE(m_chain.FormatString(3, {}, text));
    EXPECT_EQ(text, u"unchanged");
    EXPECT_TRUE(log.Has("CResourceChain::FormatString - string 1 does not take the 2 arguments given", 3));
    EXPECT_TRUE(log.Has("CResourceChain::FormatString - no string 3", 3));
}

TEST(ResourceFormat, ListsConversionsAndRefusesUnknownOnes)
{
    struct Case {
        const char16_t* format;
        bool usable;
        const char* conversions;
    } cases[] = {
        {u"plain", true, ""},        {u"%s and %d, %u", true, "sdu"}, {u"100%%", true, ""},
        {u"%n", false, ""},          {u"%ls", false, ""},             {u"trailing %", false, ""},
        {u"%5d", false, ""},
    };
    for (const auto& c : cases) {
        std::string conversions = "before";
        EXPECT_EQ(FormatConversions(c.format, conversions), c.usable);
        if (c.usable) {
            EXPECT_EQ(conversions, c.conversions);
        }
    }
}

class LanguageFolder : public ::testing::Test {
protected:
    void Make(const std::string& name, const std::string& text)
    {
        fs::create_directory(m_dir.Path() / name);
        std::ofstream(m_dir.Path() / name / "index.json") << "{ \"strings\": { \"1\": \"" << text << "\" } }";
    }
    ombrix::test::CTempDir m_dir;
};

TEST_F(LanguageFolder, FallsBackToEnglishWhenTheLanguageIsMissingOrNoName)
{
    Make("AppResEn", "en");
    Make("AppResDe", "de");

    auto bundles = LoadLanguageBundles(m_dir.Path().string(), "App", "De");
    ASSERT_TRUE(bundles.language);
    EXPECT_EQ(bundles.language->Name(), "AppResDe");
    ASSERT_TRUE(bundles.english);

    bundles = LoadLanguageBundles(m_dir.Path().string(), "App", "Fr");
    EXPECT_FALSE(bundles.language);
    ASSERT_TRUE(bundles.english);
    EXPECT_EQ(bundles.english->Name(), "AppResEn");

    ombrix::platform::logging::CLogCapture log;
    bundles = LoadLanguageBundles(m_dir.Path().string(), "App", "/../De");
    EXPECT_FALSE(bundles.language);
    EXPECT_TRUE(bundles.english);
    EXPECT_TRUE(log.HasPrefix("LoadLanguageBundles - the language setting is not a language name", 2));
}
