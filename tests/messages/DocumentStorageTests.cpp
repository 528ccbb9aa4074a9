#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "session/messages/COmbrixJsonStorage.h"
#include "session/messages/COmbrixXmlStorage.h"
#include "session/messages/OmbrixDocumentText.h"
#include "tests/support/OmbrixFileSizeLimit.h"
#include "platform/logging/OmbrixLogCapture.h"
#include "tests/support/OmbrixTempDir.h"

using namespace ombrix::messages;

namespace {

const char kXmlDeclaration[] = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n";

std::string Saved(IOmbrixSerialization& document)
{
    std::string text = "<not saved>";
    document.SaveToString(text);
    return text;
}

std::string Stored(IOmbrixStorage& storage, const std::string& key)
{
    std::string text = "<missing>";
    storage.GetString(key, text);
    return text;
}

std::string FileBytes(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::string Nested(std::size_t depth, const std::string& open, const std::string& inner, const std::string& close)
{
    std::string text;
    for (std::size_t i = 0; i < depth; ++i) {
        text += open;
    }
    text += inner;
    for (std::size_t i = 0; i < depth; ++i) {
        text += close;
    }
    return text;
}

}  // namespace

TEST(JsonStorage, WritesTheDocumentTexts)
{
    struct Case {
        const char* name;
        void (*fill)(COmbrixJsonStorage&);
        const char* text;
    };
    const Case cases[] = {
        {"empty document", [](COmbrixJsonStorage&) {}, "{\n}\n"},
        {"nested number", [](COmbrixJsonStorage& s) { s.SetUInt32("a.b", 5); },
         "{\n    \"a\": {\n        \"b\": \"5\"\n    }\n}\n"},
        {"members in the order first written",
         [](COmbrixJsonStorage& s) {
             s.SetString("z", "1");
             s.SetBool("a", true);
             s.SetString("z", "2");
         },
         "{\n    \"z\": \"2\",\n    \"a\": \"true\"\n}\n"},
        {"escapes", [](COmbrixJsonStorage& s) { s.SetString("k/\"", "a/b\"c\\d\te\x01\x1F\x7F\xC3\xA9\n"); },
         "{\n    \"k\\/\\\"\": \"a\\/b\\\"c\\\\d\\te\\u0001\\u001F\x7F\xC3\xA9\\n\"\n}\n"},
        {"children without names are an array",
         [](COmbrixJsonStorage& s) { s.LoadFromString(R"({"l": ["1", {"n": "2"}], "e": []})"); },
         "{\n    \"l\": [\n        \"1\",\n        {\n            \"n\": \"2\"\n        }\n    ],\n"
         "    \"e\": \"\"\n}\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        COmbrixJsonStorage storage;
        c.fill(storage);
        EXPECT_EQ(Saved(storage), c.text);
    }
}

TEST(JsonStorage, ReadsBackWhatItWrote)
{
    COmbrixJsonStorage written;
    ASSERT_TRUE(written.SetUInt32("a.b", 5));
    ASSERT_TRUE(written.SetString("s", "a/b\"c\\d\te\x01\x7F\xC3\xA9\n"));
    ASSERT_TRUE(written.SetDouble("d", 0.1));

    COmbrixJsonStorage read;
    ASSERT_TRUE(read.LoadFromString(Saved(written)));
    std::uint32_t number = 0;
    EXPECT_TRUE(read.GetUInt32("a.b", number));
    EXPECT_EQ(number, 5u);
    EXPECT_EQ(Stored(read, "s"), "a/b\"c\\d\te\x01\x7F\xC3\xA9\n");
    double d = 0;
    EXPECT_TRUE(read.GetDouble("d", d));
    EXPECT_EQ(d, 0.1);
    EXPECT_EQ(Saved(read), Saved(written));
}

TEST(JsonStorage, NumbersWordsAndArraysReadAsText)
{
    COmbrixJsonStorage storage;
    ASSERT_TRUE(storage.LoadFromString(R"({"n": 12, "t": true, "z": null, "f": -1.5e2, "l": [7, 8]})"));
    std::int32_t number = 0;
    bool flag = false;
    double d = 0;
    EXPECT_TRUE(storage.GetInt32("n", number));
    EXPECT_EQ(number, 12);
    EXPECT_TRUE(storage.GetBool("t", flag));
    EXPECT_TRUE(flag);
    EXPECT_EQ(Stored(storage, "z"), "null");
    EXPECT_TRUE(storage.GetDouble("f", d));
    EXPECT_EQ(d, -150.0);
    EXPECT_EQ(Stored(storage, "l."), "7");
    EXPECT_EQ(storage.GetChildren("l").size(), 2u);
}

TEST(JsonStorage, ATreeJsonCannotHoldIsNotSaved)
{
    struct Case {
        const char* name;
        void (*fill)(COmbrixJsonStorage&);
    };
    const Case cases[] = {
        {"root with a value", [](COmbrixJsonStorage& s) { s.SetString("", "root"); }},
        {"node with a value and children",
         [](COmbrixJsonStorage& s) {
             s.SetString("a.b", "child");
             s.SetString("a", "value");
         }},
    };
    ombrix::test::CTempDir dir;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        COmbrixJsonStorage storage;
        c.fill(storage);
        ombrix::platform::logging::CLogCapture log;
        std::string text = "unchanged";
        EXPECT_FALSE(storage.SaveToString(text));
        EXPECT_EQ(text, "unchanged");
        EXPECT_FALSE(storage.SaveToFile((dir.Path() / "doc.json").string()));
        EXPECT_EQ(log.CountPrefix("Exception caught: {COmbrixJsonStorage:", 3), 2u);
    }
}

TEST(XmlStorage, WritesTheDocumentTexts)
{
    struct Case {
        const char* name;
        void (*fill)(COmbrixXmlStorage&);
        std::string text;
    };
    const Case cases[] = {
        {"empty document", [](COmbrixXmlStorage&) {}, kXmlDeclaration},
        {"one element", [](COmbrixXmlStorage& s) { s.SetString("root.name", "x"); },
         std::string(kXmlDeclaration) + "<root><name>x</name></root>"},
        {"siblings, empty elements and entities",
         [](COmbrixXmlStorage& s) {
             s.SetString("root.a", "1 < 2 & \"3\"");
             s.SetString("root.e", "");
             s.SetUInt8("root.b", 7);
         },
         std::string(kXmlDeclaration) + "<root><a>1 &lt; 2 &amp; &quot;3&quot;</a><e/><b>7</b></root>"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        COmbrixXmlStorage storage;
        c.fill(storage);
        EXPECT_EQ(Saved(storage), c.text);
    }
}

TEST(XmlStorage, ReadsElementsAttributesCommentsAndUntrimmedText)
{
    COmbrixXmlStorage storage;
    ASSERT_TRUE(storage.LoadFromString(std::string(kXmlDeclaration) +
                                       "<root id=\"7\"><!--note--><name> x </name><n>12</n></root>"));
    EXPECT_EQ(Stored(storage, "root.name"), " x ");
    EXPECT_EQ(Stored(storage, "root.<xmlattr>.id"), "7");
    EXPECT_EQ(Stored(storage, "root.<xmlcomment>"), "note");
    std::int32_t number = 0;
    EXPECT_TRUE(storage.GetInt32("root.n", number));
    EXPECT_EQ(number, 12);

    COmbrixXmlStorage copy;
    ASSERT_TRUE(copy.LoadFromString(Saved(storage)));
    EXPECT_EQ(Saved(copy), Saved(storage));
}

TEST(XmlStorage, ATreeTheReaderCouldNotTakeBackIsNotSaved)
{
    struct Case {
        const char* name;
        void (*fill)(COmbrixXmlStorage&);
    };
    const Case cases[] = {
        {"root value set by key", [](COmbrixXmlStorage& s) { s.SetString("", "x"); }},
        {"character data loaded at the top level",
         [](COmbrixXmlStorage& s) { ASSERT_TRUE(s.LoadFromString("<a>1</a><![CDATA[x]]>")); }},
        {"zero byte set by key", [](COmbrixXmlStorage& s) { s.SetString("a.b", std::string("x\0y", 3)); }},
        {"zero byte loaded as a character reference",
         [](COmbrixXmlStorage& s) { ASSERT_TRUE(s.LoadFromString("<a b=\"&#0;\">1</a>")); }},
    };
    ombrix::test::CTempDir dir;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        COmbrixXmlStorage storage;
        c.fill(storage);
        ombrix::platform::logging::CLogCapture log;
        std::string text = "unchanged";
        EXPECT_FALSE(storage.SaveToString(text));
        EXPECT_EQ(text, "unchanged");
        EXPECT_FALSE(storage.SaveToFile((dir.Path() / "doc.xml").string()));
        EXPECT_EQ(log.CountPrefix("Exception caught: {COmbrixXmlStorage:", 3), 2u);
    }
}

TEST(DocumentStorage, AFailedLoadKeepsTheOldContent)
{
    struct Case {
        const char* name;
        std::shared_ptr<IOmbrixSerialization> document;
        const char* bad;
        const char* unit;
    };
    const Case cases[] = {
        {"json, unclosed object", std::make_shared<COmbrixJsonStorage>(), R"({"a": )", "COmbrixJsonStorage"},
        {"json, trailing text", std::make_shared<COmbrixJsonStorage>(), R"({} x)", "COmbrixJsonStorage"},
        {"json, empty text", std::make_shared<COmbrixJsonStorage>(), "", "COmbrixJsonStorage"},
        {"xml, unclosed element", std::make_shared<COmbrixXmlStorage>(), "<a><b></a>", "COmbrixXmlStorage"},
        {"xml, text outside elements", std::make_shared<COmbrixXmlStorage>(), "text", "COmbrixXmlStorage"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto& storage = dynamic_cast<IOmbrixStorage&>(*c.document);
        ASSERT_TRUE(storage.SetString("old.key", "kept"));
        const std::string before = Saved(*c.document);

        ombrix::platform::logging::CLogCapture log;
        EXPECT_FALSE(c.document->LoadFromString(c.bad));
        EXPECT_FALSE(c.document->LoadFromFile("/nonexistent/ombrix/doc"));
        EXPECT_EQ(log.CountPrefix(std::string("Exception caught: {") + c.unit + ":", 3), 2u);
        EXPECT_EQ(Stored(storage, "old.key"), "kept");
        EXPECT_EQ(Saved(*c.document), before);
    }
}

TEST(DocumentStorage, ALoadReplacesTheWholeContent)
{
    COmbrixJsonStorage storage;
    ASSERT_TRUE(storage.SetString("old", "1"));
    ASSERT_TRUE(storage.LoadFromString(R"({"new": "2"})"));
    EXPECT_FALSE(storage.HasKey("old"));
    EXPECT_EQ(Stored(storage, "new"), "2");
}

TEST(DocumentStorage, FilesRoundTripByteForByte)
{
    struct Case {
        const char* name;
        std::shared_ptr<IOmbrixSerialization> written;
        std::shared_ptr<IOmbrixSerialization> read;
    };
    const Case cases[] = {
        {"json", std::make_shared<COmbrixJsonStorage>(), std::make_shared<COmbrixJsonStorage>()},
        {"xml", std::make_shared<COmbrixXmlStorage>(), std::make_shared<COmbrixXmlStorage>()},
    };
    ombrix::test::CTempDir dir;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto& storage = dynamic_cast<IOmbrixStorage&>(*c.written);
        ASSERT_TRUE(storage.SetWString("classroom.name", u"Salle \u00E9t\u00E9 & <co>"));
        ASSERT_TRUE(storage.SetUInt64("classroom.stamp", 1734390000123ull));
        ASSERT_TRUE(storage.SetString("classroom.users.user.name", "ann"));
        ASSERT_TRUE(storage.SetBool("classroom.users.user.present", true));

        const auto first = dir.Path() / (std::string(c.name) + "-1");
        const auto second = dir.Path() / (std::string(c.name) + "-2");
        ASSERT_TRUE(c.written->SaveToFile(first.string()));
        EXPECT_EQ(FileBytes(first), Saved(*c.written));

        ASSERT_TRUE(c.read->LoadFromFile(first.string()));
        ASSERT_TRUE(c.read->SaveToFile(second.string()));
        EXPECT_EQ(FileBytes(second), FileBytes(first));

        ombrix::wstring name;
        EXPECT_TRUE(dynamic_cast<IOmbrixStorage&>(*c.read).GetWString("classroom.name", name));
        EXPECT_EQ(name, u"Salle \u00E9t\u00E9 & <co>");
    }
}

TEST(DocumentStorage, SavingReplacesAnExistingFileAndFailsWithoutItsFolder)
{
    ombrix::test::CTempDir dir;
    const auto path = dir.Path() / "doc.json";
    {
        std::ofstream out(path, std::ios::binary);
        out << std::string(1000, 'x');
    }
    COmbrixJsonStorage json;
    COmbrixXmlStorage xml;
    EXPECT_TRUE(json.SaveToFile(path.string()));
    EXPECT_EQ(FileBytes(path), "{\n}\n");

    ombrix::platform::logging::CLogCapture log;
    EXPECT_FALSE(json.SaveToFile((dir.Path() / "missing" / "doc.json").string()));
    EXPECT_FALSE(xml.SaveToFile((dir.Path() / "missing" / "doc.xml").string()));
    EXPECT_FALSE(xml.SaveToFile(dir.Path().string()));
    EXPECT_EQ(log.CountPrefix("Exception caught: {", 3), 3u);
    EXPECT_FALSE(std::filesystem::exists(dir.Path() / "missing"));
}

TEST(DocumentStorage, ASaveThatFailsHalfwayLeavesTheOldDocumentLoadable)
{
    struct Case {
        const char* name;
        std::shared_ptr<IOmbrixSerialization> old;
        std::shared_ptr<IOmbrixSerialization> big;
        std::shared_ptr<IOmbrixSerialization> read;
    };
    const Case cases[] = {
        {"json", std::make_shared<COmbrixJsonStorage>(), std::make_shared<COmbrixJsonStorage>(),
         std::make_shared<COmbrixJsonStorage>()},
        {"xml", std::make_shared<COmbrixXmlStorage>(), std::make_shared<COmbrixXmlStorage>(),
         std::make_shared<COmbrixXmlStorage>()},
    };
    ombrix::test::CTempDir dir;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto path = (dir.Path() / c.name).string();
        ASSERT_TRUE(dynamic_cast<IOmbrixStorage&>(*c.old).SetString("classroom.name", "kept"));
        ASSERT_TRUE(c.old->SaveToFile(path));
        ASSERT_TRUE(dynamic_cast<IOmbrixStorage&>(*c.big).SetString("classroom.name", std::string(256 * 1024, 'n')));

        // The disk is full after 4 KiB.
        EXPECT_FALSE(ombrix::test::RunWithFileSizeLimit(4096, [&] { return c.big->SaveToFile(path); }));
        ASSERT_TRUE(c.read->LoadFromFile(path));
        EXPECT_EQ(Stored(dynamic_cast<IOmbrixStorage&>(*c.read), "classroom.name"), "kept");
    }
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.Path()), std::filesystem::directory_iterator()), 2);
}

TEST(DocumentStorage, DeeplyNestedTextIsRefusedBeforeItIsParsed)
{
    const std::size_t limit = ombrix::messages::kMaxDocumentNesting;
    struct Case {
        const char* name;
        std::shared_ptr<IOmbrixSerialization> document;
        std::string text;
        bool loads;
    };
    const Case cases[] = {
        {"json arrays at the limit", std::make_shared<COmbrixJsonStorage>(), Nested(limit, "[", "", "]"), true},
        {"json objects at the limit", std::make_shared<COmbrixJsonStorage>(),
         Nested(limit - 1, "{\"a\":", "{}", "}"), true},
        {"json one level too deep", std::make_shared<COmbrixJsonStorage>(), Nested(limit + 1, "[", "", "]"), false},
        {"json far too deep", std::make_shared<COmbrixJsonStorage>(), Nested(200000, "[", "", "]"), false},
        {"json unclosed, far too deep", std::make_shared<COmbrixJsonStorage>(), std::string(200000, '{'), false},
        {"json brackets inside strings do not count", std::make_shared<COmbrixJsonStorage>(),
         "{\"a\": \"" + std::string(100000, '[') + "\\\"\", \"b\": [\"]]]]\"]}", true},
        {"xml at the limit", std::make_shared<COmbrixXmlStorage>(), Nested(limit, "<a>", "x", "</a>"), true},
        {"xml one level too deep", std::make_shared<COmbrixXmlStorage>(), Nested(limit + 1, "<a>", "", "</a>"),
         false},
        {"xml far too deep", std::make_shared<COmbrixXmlStorage>(), Nested(200000, "<a>", "", "</a>"), false},
        {"xml empty elements and markup do not count", std::make_shared<COmbrixXmlStorage>(),
         "<r>" + Nested(5000, "<a/><!-- <b> --><![CDATA[<c>]]><?p <d>?><e f='<g>' h=\"<i>\"/>", "", "") + "</r>",
         true},
        {"xml attribute with a slash before the end of an open tag", std::make_shared<COmbrixXmlStorage>(),
         Nested(limit + 1, "<a b='/'>", "", "</a>"), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ombrix::platform::logging::CLogCapture log;
        EXPECT_EQ(c.document->LoadFromString(c.text), c.loads);
        EXPECT_EQ(log.Empty(), c.loads);
        std::string saved;
        EXPECT_TRUE(c.document->SaveToString(saved));
    }
}

TEST(DocumentStorage, DestroyingThroughTheSerializationFaceFreesEverything)
{
    IOmbrixSerialization* json = new COmbrixJsonStorage();
    IOmbrixSerialization* xml = new COmbrixXmlStorage();
    EXPECT_TRUE(json->LoadFromString(R"({"a": {"b": "1"}})"));
    EXPECT_TRUE(xml->LoadFromString("<a><b>1</b></a>"));
    delete json;
    delete xml;
}

TEST(DocumentStorage, ATextTheReaderWouldRefuseIsNotSavedAndNothingIsWritten)
{
    struct Case {
        const char* name;
        std::shared_ptr<IOmbrixSerialization> document;
        std::string key;
        std::string value;
        bool saves;
    };
    auto json = [] { return std::make_shared<COmbrixJsonStorage>(); };
    auto xml = [] { return std::make_shared<COmbrixXmlStorage>(); };
    const Case cases[] = {
        {"json, two-byte UTF-8 value", json(), "k", "caf\xC3\xA9", true},
        {"json, four-byte UTF-8 key", json(), "k\xF0\x9F\x98\x80", "v", true},
        {"json, Latin-1 byte in a value", json(), "k", "caf\xE9", false},
        {"json, lone continuation byte in a value", json(), "k", "a\x80z", false},
        {"json, sequence cut short at the end of a value", json(), "k", "a\xC3", false},
        {"json, 0xFF in a key", json(), "k\xFF", "v", false},
        {"json, overlong form in a value", json(), "k", "\xC0\xAF", false},
        {"json, encoded surrogate in a value", json(), "k", "\xED\xA0\x80", false},
        {"xml, plain name", xml(), "root._a-1", "v", true},
        {"xml, name with a prefix", xml(), "root.ns:a", "v", true},
        {"xml, non-ASCII name", xml(), "root.\xC3\xA9t\xC3\xA9", "v", true},
        {"xml, attribute", xml(), "root.<xmlattr>.id", "7", true},
        {"xml, comment", xml(), "root.<xmlcomment>", "note", true},
        {"xml, space in a name", xml(), "root.a b", "v", false},
        {"xml, name starting with a digit", xml(), "root.1a", "v", false},
        {"xml, name starting with a hyphen", xml(), "root.-a", "v", false},
        {"xml, markup in a name", xml(), "root.a<b", "v", false},
        {"xml, slash in a name", xml(), "root.a/b", "v", false},
        {"xml, equals sign in a name", xml(), "root.a=b", "v", false},
        {"xml, ampersand in a name", xml(), "root.a&b", "v", false},
        {"xml, empty name", xml(), "root..b", "v", false},
        {"xml, byte that is not UTF-8 in a name", xml(), "root.a\xFF", "v", false},
        {"xml, attribute name starting with a digit", xml(), "root.<xmlattr>.1d", "7", false},
        {"xml, name of a deeper element", xml(), "root.a.b c.d", "v", false},
    };
    ombrix::test::CTempDir dir;
    const auto path = dir.Path() / "doc";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto& storage = dynamic_cast<IOmbrixStorage&>(*c.document);
        {
            std::ofstream out(path, std::ios::binary | std::ios::trunc);
            out << "old document";
        }
        ASSERT_TRUE(storage.SetString(c.key, c.value));

        ombrix::platform::logging::CLogCapture log;
        std::string text = "unchanged";
        EXPECT_EQ(c.document->SaveToString(text), c.saves);
        EXPECT_EQ(c.document->SaveToFile(path.string()), c.saves);
        EXPECT_EQ(log.Empty(), c.saves);
        if (c.saves) {
            EXPECT_EQ(FileBytes(path), text);
            EXPECT_TRUE(c.document->LoadFromString(text));
            EXPECT_EQ(Stored(storage, c.key), c.value);
        } else {
            EXPECT_EQ(text, "unchanged");
            EXPECT_EQ(FileBytes(path), "old document");
        }
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.Path()), std::filesystem::directory_iterator()),
                  1);
    }
}
