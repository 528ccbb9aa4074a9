/*
 * Feeds RTF text to the reader and checks the paragraphs, styled runs, links and error messages
 * that come out. Most tests are tables of input and expected result, turned into plain strings or
 * compared run by run. A document is filled in place: success leaves its paragraphs there, and
 * failure leaves it empty with a reason in an optional string. The reader gets a pointer and a
 * length and must stay within them, even when the text is cut off in the middle.
 */
#include <gtest/gtest.h>

#include <string>

#include "uikit/OmbrixRichText.h"

using namespace ombrix::uikit;

namespace {

// Passes the length explicitly, since the reader takes bytes with a size and not a terminated
// string.
bool Read(const std::string& rtf, RichTextDocument& document, std::string* why = nullptr)
{
    return ReadRichText(reinterpret_cast<const std::uint8_t*>(rtf.data()), rtf.size(), document, why);
}

std::vector<std::u16string> Texts(const RichTextDocument& document)
{
    std::vector<std::u16string> texts;
    for (const auto& paragraph : document.paragraphs) {
        texts.push_back(paragraph.Text());
    }
    return texts;
}

}  // namespace

TEST(RichText, ReadsTheTextOfParagraphsAndCharacters)
{
    struct Case {
        const char* rtf;
        std::vector<std::u16string> paragraphs;
    } cases[] = {
        {R"({\rtf1\ansi Hello\par World\par})", {u"Hello", u"World"}},
        {R"({\rtf1 a\par\par b})", {u"a", u"", u"b"}},
        {"{\\rtf1 one\r\ntwo}", {u"onetwo"}},  // line breaks of the file are not text
        {R"({\rtf1 \{braces\} and \\ back})", {u"{braces} and \\ back"}},
        {R"({\rtf1 caf\'e9 \'80 \'93q\'94})", {u"caf\u00e9 \u20ac \u201cq\u201d"}},
        {R"({\rtf1 \u8364? euro})", {u"\u20ac euro"}},                  // one fallback character skipped
        {R"({\rtf1\uc2 \u8364\'80\'80 euro})", {u"\u20ac euro"}},         // two, written as \'hh
        {R"({\rtf1\uc0 \u-4064 x})", {u"\uF020x"}},                      // negative: plus 65536
        {R"({\rtf1 {\uc2 \u8364 ab}c \u233 ee})", {u"\u20acc \u00e9e"}}, // \uc belongs to its group
        {R"({\rtf1 a\tab b\line c\~d\emdash\bullet})", {u"a\tb\nc\u00a0d\u2014\u2022"}},
        {R"({\rtf1 {\fonttbl{\f0 Arial;}}{\*\generator Writer;}{\*\unknown x}{\info{\title T}}Body})", {u"Body"}},
        {R"({\rtf1 \foo \bar12 \baz-3 text})", {u"text"}},              // unknown words skipped
        {R"({\rtf1 a\bin3 }{\b})", {u"ab"}},                             // binary data is no text
        {R"({\rtf1 a\bin99 xy})", {u"a"}},
        {R"({\rtf1 open {group)", {u"open group"}},                      // braces left open
        {R"({\rtf1 inside} outside)", {u"inside"}},
        {R"({\rtf1 {\field{\*\fldinst HYPERLINK "https://a.example"}{\fldrslt shown}}})", {u"shown"}},
    };
    for (const auto& c : cases) {
        RichTextDocument document;
        // A new document for each case; a refusal ends the test, as there would be no text to
        // compare.
        ASSERT_TRUE(Read(c.rtf, document)) << c.rtf;
        EXPECT_EQ(Texts(document), c.paragraphs) << c.rtf;
    }
}

TEST(RichText, RunsCarryBoldItalicUnderlineSizeAndColour)
{
    // The space right after a control word ends it and is not text, so a second space is needed
    // where the run is to start with one.
    RichTextDocument document;
    ASSERT_TRUE(Read(R"({\rtf1{\colortbl ;\red255\green0\blue0;\red32\green42\blue53;})"
                     R"(plain \b bold\b0  {\i\fs32 big italic} \ul\cf2 under\ulnone\cf1  red\cf0  auto\cf9  none \b\i\ul\fs40\cf1 x\plain  reset})",
                     document));
    ASSERT_EQ(document.paragraphs.size(), 1u);
    const auto& runs = document.paragraphs[0].runs;

    // Sizes are in half points, so the default of 24 is 12 points. Red is the lowest byte of a
    // colour: 32, 42, 53 gives 0x352A20. Neighbouring text with equal style is one run, which is
    // why "auto" and "none" are joined although \cf9 stands between them.
    struct Expect {
        const char16_t* text;
        bool bold, italic, underline;
        int halfPoints;
        bool hasColor;
        std::uint32_t color;
    } expected[] = {
        {u"plain ", false, false, false, 24, false, 0},
        {u"bold", true, false, false, 24, false, 0},
        {u" ", false, false, false, 24, false, 0},
        {u"big italic", false, true, false, 32, false, 0},
        {u" ", false, false, false, 24, false, 0},
        {u"under", false, false, true, 24, true, 0x352A20},
        {u" red", false, false, false, 24, true, 0x0000FF},
        {u" auto none ", false, false, false, 24, false, 0},  // entry 0 and one past the table: no colour
        {u"x", true, true, true, 40, true, 0x0000FF},
        {u" reset", false, false, false, 24, false, 0},  // \plain
    };
    // Must hold before the loop, which uses the run's index to read the expected table.
    ASSERT_EQ(runs.size(), std::size(expected));
    for (std::size_t i = 0; i < runs.size(); ++i) {
        const auto& e = expected[i];
        EXPECT_EQ(runs[i].text, e.text) << i;
        EXPECT_EQ(runs[i].style.bold, e.bold) << i;
        EXPECT_EQ(runs[i].style.italic, e.italic) << i;
        EXPECT_EQ(runs[i].style.underline, e.underline) << i;
        EXPECT_EQ(runs[i].style.halfPoints, e.halfPoints) << i;
        EXPECT_EQ(runs[i].style.hasColor, e.hasColor) << i;
        EXPECT_EQ(runs[i].style.color, e.color) << i;
    }
}

TEST(RichText, FindsHttpAndHttpsAddressesAsLinkRanges)
{
    // Counted in UTF-16 units from the start of the text; end is one past the last.
    struct Link {
        std::size_t begin, end;
    };
    // In the first text the address starts at 4 and is 27 long, so it ends at 31 and the full stop
    // stays out. A closing bracket is dropped when its opening one is outside the address, but
    // kept in A_(b). A scheme needs something after it and must not follow a letter.
    struct Case {
        const char16_t* text;
        std::vector<Link> links;
    } cases[] = {
        {u"See https://example.org/licence.", {{4, 31}}},
        {u"(http://a.example/x) and HTTPS://B.example", {{1, 19}, {25, 42}}},
        {u"https://en.example/wiki/A_(b)", {{0, 29}}},
        {u"ftp://a.example file://x mailto:a@b.c", {}},
        {u"xhttps://a.example", {}},
        {u"https:// nothing", {}},
        {u"https://", {}},
        {u"caf\u00e9 https://h.example/\u00e9t\u00e9 end", {{5, 26}}},
    };
    for (const auto& c : cases) {
        const auto links = FindLinks(c.text);
        ASSERT_EQ(links.size(), c.links.size()) << std::u16string(c.text).size();
        for (std::size_t i = 0; i < links.size(); ++i) {
            EXPECT_EQ(links[i].begin, c.links[i].begin);
            EXPECT_EQ(links[i].end, c.links[i].end);
            // The address is the text as written, so HTTPS in capitals stays in capitals.
            EXPECT_EQ(links[i].address, std::u16string(c.text).substr(links[i].begin, links[i].end - links[i].begin));
        }
    }

    RichTextDocument document;
    ASSERT_TRUE(Read(R"({\rtf1 Notices: {\ul https://example.org/n}\par none})", document));
    ASSERT_EQ(document.paragraphs.size(), 2u);
    ASSERT_EQ(document.paragraphs[0].links.size(), 1u);
    EXPECT_EQ(document.paragraphs[0].links[0].address, u"https://example.org/n");
    // "Notices: " is 9 characters long. The offset counts from the start of the paragraph,
    // although the address is in a run of its own.
    EXPECT_EQ(document.paragraphs[0].links[0].begin, 9u);
    EXPECT_TRUE(document.paragraphs[1].links.empty());
}

TEST(RichText, RefusesWhatIsNotRtfOrBreaksALimit)
{
    // The limits are passed by a small margin: the outer group plus the maximum number of braces
    // is one level too deep, and the maximum number of spaces plus the header is too long.
    struct Case {
        std::string rtf;
        const char* why;
    } cases[] = {
        {"plain text", "not RTF"},
        {"", "not RTF"},
        {"{\\rtf1 " + std::string(kMaxRichTextDepth, '{') + "x}", "groups nest deeper than"},
        {"{\\rtf1 " + std::string(kMaxRichTextBytes, ' ') + "}", "larger than"},
    };
    std::string colours = "{\\rtf1{\\colortbl ";
    // Runs to the limit inclusive, which writes one entry more than allowed, 257 against a limit
    // of 256.
    for (std::size_t i = 0; i <= kMaxRichTextColors; ++i) {
        colours += "\\red1;";
    }
    for (const auto& c : {cases[0], cases[1], cases[2], cases[3], Case{colours, "more than 256 colours"}}) {
        RichTextDocument document;
        // Puts something in the document first, so the check for emptiness below proves that a
        // failure clears it.
        document.paragraphs.emplace_back();
        std::string why;
        EXPECT_FALSE(Read(c.rtf, document, &why)) << c.why;
        // Looks for part of the message, so the rest of its wording may vary.
        EXPECT_NE(why.find(c.why), std::string::npos) << why;
        EXPECT_TRUE(document.paragraphs.empty());
    }
}

// Text cut anywhere (in a word, a parameter, an escape or a \u fallback) still
// reads without going past its end.
TEST(RichText, EveryPrefixOfADocumentReads)
{
    const std::string rtf = R"({\rtf1\ansi{\colortbl ;\red1\green2\blue3;}\b\fs28 T\'e9st\u8364? {\*\x y}\cf1 https://e.example\par})";
    // Starts at 5 because "{\rtf" is the shortest prefix that counts as RTF. The longer ones cut
    // through the colour table, escapes, an ignored group and the address.
    for (std::size_t size = 5; size <= rtf.size(); ++size) {
        RichTextDocument document;
        const std::vector<std::uint8_t> bytes(rtf.begin(), rtf.begin() + size);  // no bytes beyond, for ASan
        EXPECT_TRUE(ReadRichText(bytes.data(), bytes.size(), document)) << size;
    }
}

TEST(RichText, ReadsAnRtfResourceOfABundle)
{
    const auto bundle = ombrix::platform::resources::CResourceBundle::LoadFromFiles(
        "Pages", R"({ "resources": { "RTF": { "1001": "licence.rtf" } } })",
        {{"licence.rtf", {'{', '\\', 'r', 't', 'f', '1', ' ', 'L', '}'}}});
    ASSERT_TRUE(bundle);
    RichTextDocument document;
    // Leaves "L" in the document, so the failed read below has something to clear.
    ASSERT_TRUE(ReadRichTextResource(1001, "RTF", bundle, document));
    EXPECT_EQ(Texts(document), std::vector<std::u16string>{u"L"});

    std::string why;
    // The type exists in the bundle but id 1002 does not. The reader must say so and must not
    // leave the earlier page in place.
    EXPECT_FALSE(ReadRichTextResource(1002, "RTF", bundle, document, &why));
    EXPECT_EQ(why, "no such resource");
    EXPECT_TRUE(document.paragraphs.empty());
}
