/*
 * Checks which bundle a resource lookup reads from, what it logs when it fails, and how the found
 * bytes become text. The bundles are built in memory from a JSON fragment and a map of file
 * contents, and each file holds text that tells where it came from. Lookups without a given bundle
 * go through one chain shared by the whole process, so the tests that use it run in a fixture that
 * resets it. Overrides are scoped objects whose effect must end with their block.
 */
#include <gtest/gtest.h>

#include "uikit/CResourceFind.h"
#include "uikit/CResourceOverride.h"
#include "platform/logging/OmbrixLogCapture.h"
#include "platform/resources/OmbrixResourceChain.h"

using namespace ombrix::platform::resources;
using ombrix::platform::resources::BundlePtr;
using ombrix::platform::resources::CResourceBundle;
using ombrix::platform::resources::CResourceChain;
using ombrix::uikit::CResourceFind;
using ombrix::uikit::CResourceOverride;

namespace {

// The resources text is the inside of the JSON object, without its outer braces. A bundle that
// fails to load is reported by EXPECT, since ASSERT cannot be used in a function that returns a
// value, and the null pointer is still returned.
BundlePtr Bundle(const std::string& name, const std::string& resources,
                 const std::map<std::string, std::vector<std::uint8_t>>& assets)
{
    const BundlePtr bundle = CResourceBundle::LoadFromFiles(name, "{ \"resources\": { " + resources + " } }", assets);
    EXPECT_TRUE(bundle) << resources;
    return bundle;
}

// Adds no terminator, so a resource's size is exactly its text. Text given as a plain literal ends
// at its first zero byte, which is why the case with an embedded zero lists its bytes instead.
std::vector<std::uint8_t> Bytes(const std::string& text)
{
    return {text.begin(), text.end()};
}

// The process's chain, emptied before and after each test.
class ProcessChain : public ::testing::Test {
protected:
    void SetUp() override { CResourceChain::Process().Reset(); }
    void TearDown() override { CResourceChain::Process().Reset(); }
};

}  // namespace

TEST_F(ProcessChain, FindsInTheGivenBundleOrAlongTheChainWithOverrideAndFallBack)
{
    // Id 1 is in both the application and the language bundle, and id 2 in the application alone,
    // so the two ids tell translated lookups from those that fall back.
    const auto app = Bundle("App", R"("RTF": { "1": "app.rtf", "2": "app.rtf" })", {{"app.rtf", Bytes("app")}});
    const auto en = Bundle("AppResEn", R"("RTF": { "1": "en.rtf" })", {{"en.rtf", Bytes("en")}});
    const auto lib = Bundle("Lib", R"("RTF": { "3": "lib.rtf" }, "PNG": { "LOGO": "lib.rtf" })",
                            {{"lib.rtf", Bytes("lib")}});
    const auto other = Bundle("Other", R"("RTF": { "1": "o.rtf" })", {{"o.rtf", Bytes("other")}});
    CResourceChain::Process().SetApplication(app);
    CResourceChain::Process().SetLanguage(nullptr, en);
    CResourceChain::Process().AddLibrary(lib);

    struct Case {
        std::uint32_t id;
        const char* type;
        BundlePtr module;
        const char* found;  // nullptr: not found
    } cases[] = {
        {1, "RTF", nullptr, "en"},     // the language bundle is the resource handle
        {2, "RTF", nullptr, "app"},    // not translated: the application's own
        {3, "rtf", nullptr, "lib"},    // the library's own, type without case
        {3, "RTF", app, nullptr},      // a given bundle is the only one searched
        {1, "RTF", other, "other"},
        {4, "RTF", nullptr, nullptr},
    };
    for (const auto& c : cases) {
        // A null module means a search along the chain.
        const CResourceFind find(c.id, c.type, c.module);
        if (c.found == nullptr) {
            EXPECT_EQ(find.GetBuffer(), nullptr) << c.id;
            EXPECT_EQ(find.GetSize(), 0u);
        } else {
            // Stops the test here on null, because the next line reads through the pointer.
            ASSERT_NE(find.GetBuffer(), nullptr) << c.id;
            // The length is passed explicitly, as the buffer need not end with a zero byte.
            EXPECT_EQ(std::string(reinterpret_cast<const char*>(find.GetBuffer()), find.GetSize()), c.found);
        }
    }

    {
        // Id 1 now comes from the override, although the language bundle has it too. The lookups
        // after the block show that the earlier handle is back.
        const CResourceOverride scope(other);
        EXPECT_EQ(scope.GetResourceHandle(), other);
        EXPECT_EQ(CResourceFind(1, "RTF", nullptr).GetAsciiBuffer(), u"other");
    }
    EXPECT_EQ(CResourceFind(1, "RTF", nullptr).GetAsciiBuffer(), u"en");
    EXPECT_EQ(CResourceChain::Process().GetResourceHandle(), en);
}

TEST_F(ProcessChain, AnOverrideWithANullHandleMakesItNullForItsScope)
{
    const auto app = Bundle("App", R"("RTF": { "1": "a.rtf" })", {{"a.rtf", Bytes("app")}});
    CResourceChain::Process().SetApplication(app);
    {
        // Null is a real value for an override, not a request to leave the handle as it is.
        const CResourceOverride scope(nullptr);
        EXPECT_EQ(CResourceChain::Process().GetResourceHandle(), nullptr);
        EXPECT_NE(CResourceFind(1, "RTF", nullptr).GetBuffer(), nullptr);  // the chain still searches the application
    }
    EXPECT_EQ(CResourceChain::Process().GetResourceHandle(), app);
}

TEST_F(ProcessChain, AFailureIsLoggedWithItsCodeAndAnEmptyResourceIsNoFailure)
{
    const auto app = Bundle("App", R"("RTF": { "1": "empty.rtf" })", {{"empty.rtf", {}}});
    // The code tells what was missing: 1814 for an unknown id of a known type, 1813 for a type the
    // bundle lacks, 1812 when there is nothing to search.
    struct Case {
        std::uint32_t id;
        const char* type;
        BundlePtr module;
        const char* line;  // nullptr: nothing logged
    } cases[] = {
        {1, "RTF", app, nullptr},
        {2, "RTF", app, "CResourceFind::CResourceFind - failure: 1814"},
        {1, "PNG", app, "CResourceFind::CResourceFind - failure: 1813"},
        {1, "RTF", nullptr, "CResourceFind::CResourceFind - failure: 1812"},  // an empty chain
    };
    for (const auto& c : cases) {
        // A new capture for each case, so a line logged by an earlier case cannot satisfy this
        // one.
        ombrix::platform::logging::CLogCapture log;
        const CResourceFind find(c.id, c.type, c.module);
        if (c.line == nullptr) {
            // An empty resource has a buffer but size 0, so callers must test the pointer, not the
            // size, to detect a failure.
            EXPECT_NE(find.GetBuffer(), nullptr);
            EXPECT_EQ(find.GetSize(), 0u);
            EXPECT_TRUE(log.Empty());
        } else {
            EXPECT_EQ(find.GetBuffer(), nullptr);
            EXPECT_TRUE(log.Has(c.line, 1)) << c.line;
        }
    }
}

TEST(ResourceFind, TheTextOfAResourceEndsAtItsSizeOrItsFirstZeroByte)
{
    // The four bytes a, b, 0, c give "ab". C3 A9 is one UTF-8 character, while E9 alone is invalid
    // UTF-8 and becomes U+00E9 directly.
    struct Case {
        std::vector<std::uint8_t> bytes;
        std::u16string text;
    } cases[] = {
        {Bytes("no terminator"), u"no terminator"},
        {{'a', 'b', 0, 'c'}, u"ab"},
        {Bytes("caf\xC3\xA9"), u"caf\u00e9"},
        {Bytes("caf\xE9"), u"caf\u00e9"},  // not UTF-8: byte by byte
        {{}, u""},
    };
    for (const auto& c : cases) {
        // The bundle is passed to the lookup, so this test does not touch the process's chain and
        // needs no fixture.
        const auto bundle = Bundle("B", R"("DATA": { "1": "x.bin" })", {{"x.bin", c.bytes}});
        EXPECT_EQ(CResourceFind(1, "DATA", bundle).GetAsciiBuffer(), c.text);
    }
}
