#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <sstream>
#include <string>
#include <type_traits>

#include <gtest/gtest.h>

#include "session/messages/COmbrixJsonStorage.h"
#include "session/messages/COmbrixTreeStorage.h"
#include "platform/logging/OmbrixLogCapture.h"

using namespace ombrix::messages;

using ombrix::wstring;

namespace {

const char kCatchAllPrefix[] = "Exception caught: {COmbrixTreeStorage:";

// The keyed storage under test; a JSON storage is the ordinary owner of a tree.
std::shared_ptr<COmbrixTreeStorage> NewDocument()
{
    return std::make_shared<COmbrixJsonStorage>();
}

std::string StoredText(COmbrixTreeStorage& storage, const std::string& key)
{
    std::string text = "<missing>";
    storage.GetString(key, text);
    return text;
}

// Reads key with one typed getter. A refusal shows as "refused" only when the
// out value kept its sentinel; a success shows the value as decimal text.
template <class T>
std::function<std::string(IOmbrixStorage&)> Reader(bool (IOmbrixStorage::*get)(const std::string&, T&), T sentinel)
{
    return [get, sentinel](IOmbrixStorage& storage) -> std::string {
        T value = sentinel;
        if (!(storage.*get)("v", value)) {
            return value == sentinel ? "refused" : "refused but changed the out value";
        }
        std::ostringstream out;
        out.precision(std::is_same<T, float>::value ? 9 : 17);
        if constexpr (sizeof(T) == 1 && !std::is_same<T, bool>::value) {
            out << static_cast<int>(value);
        } else {
            out << std::boolalpha << value;
        }
        return out.str();
    };
}

const auto kDouble = Reader<double>(&IOmbrixStorage::GetDouble, -7.5);
const auto kFloat = Reader<float>(&IOmbrixStorage::GetFloat, -7.5f);
const auto kUInt64 = Reader<std::uint64_t>(&IOmbrixStorage::GetUInt64, 7);
const auto kInt64 = Reader<std::int64_t>(&IOmbrixStorage::GetInt64, 7);
const auto kUInt32 = Reader<std::uint32_t>(&IOmbrixStorage::GetUInt32, 7);
const auto kInt32 = Reader<std::int32_t>(&IOmbrixStorage::GetInt32, 7);
const auto kUInt16 = Reader<std::uint16_t>(&IOmbrixStorage::GetUInt16, 7);
const auto kInt16 = Reader<std::int16_t>(&IOmbrixStorage::GetInt16, 7);
const auto kUInt8 = Reader<std::uint8_t>(&IOmbrixStorage::GetUInt8, 7);
const auto kInt8 = Reader<std::int8_t>(&IOmbrixStorage::GetInt8, 7);
const auto kBool = Reader<bool>(&IOmbrixStorage::GetBool, false);

}  // namespace

TEST(TreeStorage, EveryValueTypeIsStoredAsItsTextAndReadsBack)
{
    struct Case {
        const char* name;
        std::function<bool(IOmbrixStorage&)> set;
        const char* text;
        std::function<std::string(IOmbrixStorage&)> read;
        const char* readBack;
    };
    const Case cases[] = {
        {"uint64 max", [](IOmbrixStorage& s) { return s.SetUInt64("v", UINT64_MAX); }, "18446744073709551615",
         kUInt64, "18446744073709551615"},
        {"int64 min", [](IOmbrixStorage& s) { return s.SetInt64("v", INT64_MIN); }, "-9223372036854775808", kInt64,
         "-9223372036854775808"},
        {"int64 max", [](IOmbrixStorage& s) { return s.SetInt64("v", INT64_MAX); }, "9223372036854775807", kInt64,
         "9223372036854775807"},
        {"uint32 max", [](IOmbrixStorage& s) { return s.SetUInt32("v", UINT32_MAX); }, "4294967295", kUInt32,
         "4294967295"},
        {"int32 min", [](IOmbrixStorage& s) { return s.SetInt32("v", INT32_MIN); }, "-2147483648", kInt32,
         "-2147483648"},
        {"uint16 max", [](IOmbrixStorage& s) { return s.SetUInt16("v", UINT16_MAX); }, "65535", kUInt16, "65535"},
        {"int16 min", [](IOmbrixStorage& s) { return s.SetInt16("v", INT16_MIN); }, "-32768", kInt16, "-32768"},
        {"uint8 65 is a number, not A", [](IOmbrixStorage& s) { return s.SetUInt8("v", 65); }, "65", kUInt8, "65"},
        {"uint8 max", [](IOmbrixStorage& s) { return s.SetUInt8("v", 255); }, "255", kUInt8, "255"},
        {"int8 min", [](IOmbrixStorage& s) { return s.SetInt8("v", -128); }, "-128", kInt8, "-128"},
        {"int8 max", [](IOmbrixStorage& s) { return s.SetInt8("v", 127); }, "127", kInt8, "127"},
        {"double 0.1", [](IOmbrixStorage& s) { return s.SetDouble("v", 0.1); }, "0.10000000000000001", kDouble,
         "0.10000000000000001"},
        {"double 100", [](IOmbrixStorage& s) { return s.SetDouble("v", 100); }, "100", kDouble, "100"},
        {"double 1e20", [](IOmbrixStorage& s) { return s.SetDouble("v", 1e20); }, "1e+20", kDouble, "1e+20"},
        {"double lowest", [](IOmbrixStorage& s) { return s.SetDouble("v", -std::numeric_limits<double>::max()); },
         "-1.7976931348623157e+308", kDouble, "-1.7976931348623157e+308"},
        {"double infinity", [](IOmbrixStorage& s) { return s.SetDouble("v", HUGE_VAL); }, "inf", kDouble, "inf"},
        {"float 0.1", [](IOmbrixStorage& s) { return s.SetFloat("v", 0.1f); }, "0.100000001", kFloat,
         "0.100000001"},
        {"float smallest subnormal",
         [](IOmbrixStorage& s) { return s.SetFloat("v", std::numeric_limits<float>::denorm_min()); },
         "1.40129846e-45", kFloat, "1.40129846e-45"},
        {"float minus infinity", [](IOmbrixStorage& s) { return s.SetFloat("v", -HUGE_VALF); }, "-inf", kFloat,
         "-inf"},
        {"bool true", [](IOmbrixStorage& s) { return s.SetBool("v", true); }, "true", kBool, "true"},
        {"bool false", [](IOmbrixStorage& s) { return s.SetBool("v", false); }, "false",
         Reader<bool>(&IOmbrixStorage::GetBool, true), "false"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto storage = NewDocument();
        EXPECT_TRUE(c.set(*storage));
        EXPECT_EQ(StoredText(*storage, "v"), c.text);
        EXPECT_EQ(c.read(*storage), c.readBack);
    }
}

TEST(TreeStorage, StoredTextsConvertOrAreRefusedWithTheCatchAllLine)
{
    struct Case {
        const char* text;
        std::function<std::string(IOmbrixStorage&)> read;
        const char* expected;
    };
    const Case cases[] = {
        {" 12 ", kInt32, "12"},
        {"\t-12\n", kInt32, "-12"},
        {"12abc", kInt32, "refused"},
        {"1 2", kInt32, "refused"},
        {"", kInt32, "refused"},
        {"0x10", kInt32, "refused"},
        {"2147483648", kInt32, "refused"},
        {"-2147483649", kInt32, "refused"},
        {"9223372036854775808", kInt64, "refused"},
        {"18446744073709551616", kUInt64, "refused"},
        {"4294967296", kUInt32, "refused"},
        {"65536", kUInt16, "refused"},
        {"-32769", kInt16, "refused"},
        // The stream would wrap these to the type's maximum.
        {"-1", kUInt64, "refused"},
        {"-1", kUInt32, "refused"},
        {" -1", kUInt16, "refused"},
        {"-0", kUInt8, "refused"},
        {"300", kUInt8, "refused"},
        {"256", kUInt8, "refused"},
        {"-1", kUInt8, "refused"},
        {"-128", kInt8, "-128"},
        {"128", kInt8, "refused"},
        {"-129", kInt8, "refused"},
        {"A", kUInt8, "refused"},
        {"1", kBool, "true"},
        {"0", kBool, "false"},
        {"true", kBool, "true"},
        {" false ", kBool, "false"},
        {"yes", kBool, "refused"},
        {"2", kBool, "refused"},
        {"TRUE", kBool, "refused"},
        {"truex", kBool, "refused"},
        {"1.5", kDouble, "1.5"},
        {"-2.5e-3", kDouble, "-0.0025000000000000001"},
        {"1e400", kDouble, "refused"},
        {"1e39", kFloat, "refused"},
        {"abc", kDouble, "refused"},
        {"1.5x", kDouble, "refused"},
        {"infinity", kDouble, "refused"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string("text [") + c.text + "]");
        auto storage = NewDocument();
        ASSERT_TRUE(storage->SetString("v", c.text));
        ombrix::platform::logging::CLogCapture log;
        EXPECT_EQ(c.read(*storage), c.expected);
        const bool refused = std::string(c.expected) == "refused";
        EXPECT_EQ(log.CountPrefix(kCatchAllPrefix, 3), refused ? 1u : 0u);
        EXPECT_EQ(log.Records().size(), refused ? 1u : 0u);
    }
}

TEST(TreeStorage, NanIsStoredAndReadBack)
{
    auto storage = NewDocument();
    ASSERT_TRUE(storage->SetDouble("v", std::numeric_limits<double>::quiet_NaN()));
    double value = 0;
    EXPECT_TRUE(storage->GetDouble("v", value));
    EXPECT_TRUE(std::isnan(value));
}

TEST(TreeStorage, KeysAreDottedPathsButHasKeyLooksOnlyAtChildren)
{
    auto storage = NewDocument();
    ASSERT_TRUE(storage->SetUInt32("a.b", 5));

    std::uint32_t number = 0;
    EXPECT_TRUE(storage->GetUInt32("a.b", number));
    EXPECT_EQ(number, 5u);
    EXPECT_EQ(StoredText(*storage, "a.b"), "5");

    ombrix::platform::logging::CLogCapture log;
    EXPECT_TRUE(storage->HasKey("a"));
    EXPECT_FALSE(storage->HasKey("a.b"));
    EXPECT_FALSE(storage->HasKey("b"));
    EXPECT_FALSE(storage->HasKey(""));
    EXPECT_TRUE(log.Empty());

    // Names compare byte for byte.
    EXPECT_FALSE(storage->HasKey("A"));
    EXPECT_FALSE(storage->GetUInt32("A.b", number));
}

TEST(TreeStorage, AGetAtAMissingKeyLeavesTheOutValueAndLogs)
{
    auto storage = NewDocument();
    ASSERT_TRUE(storage->SetString("a.b", "x"));
    const char* missing[] = {"b", "a.c", "a.b.c", "a.", ".a"};
    for (const char* key : missing) {
        SCOPED_TRACE(key);
        ombrix::platform::logging::CLogCapture log;
        std::string text = "kept";
        wstring wide = u"kept";
        EXPECT_FALSE(storage->GetString(key, text));
        EXPECT_FALSE(storage->GetWString(key, wide));
        EXPECT_EQ(text, "kept");
        EXPECT_EQ(wide, u"kept");
        EXPECT_EQ(log.CountPrefix(kCatchAllPrefix, 3), 2u);
    }
}

TEST(TreeStorage, ANodeWithChildrenButNoValue)
{
    auto storage = NewDocument();
    ASSERT_TRUE(storage->SetString("a.b", "x"));
    std::uint32_t number = 9;
    EXPECT_FALSE(storage->GetUInt32("a", number));
    EXPECT_EQ(number, 9u);
    std::string text = "kept";
    EXPECT_TRUE(storage->GetString("a", text));
    EXPECT_EQ(text, "");
}

TEST(TreeStorage, SettingAParentKeepsItsChildrenAndTheEmptyKeyIsTheNodeItself)
{
    auto storage = NewDocument();
    ASSERT_TRUE(storage->SetString("a.b", "child"));
    ASSERT_TRUE(storage->SetString("a", "parent"));
    ASSERT_TRUE(storage->SetString("", "root"));
    EXPECT_EQ(StoredText(*storage, "a"), "parent");
    EXPECT_EQ(StoredText(*storage, "a.b"), "child");
    EXPECT_EQ(StoredText(*storage, ""), "root");
}

TEST(TreeStorage, RepeatedNamesFollowTheFirstAndKeepDocumentOrder)
{
    auto storage = std::make_shared<COmbrixJsonStorage>();
    ASSERT_TRUE(storage->LoadFromString(R"({"u": {"n": "1"}, "x": "-", "u": {"n": "2"}, "u": {"n": "3"}})"));
    ASSERT_TRUE(storage->SetString("u.n", "first"));
    ASSERT_TRUE(storage->SetString("z.n", "new"));

    std::string order;
    for (const auto& child : storage->GetChildren("")) {
        std::string n = "-";
        child->GetString("n", n);
        order += n + " ";
    }
    EXPECT_EQ(order, "first - 2 3 new ");
}

TEST(TreeStorage, ChildViewsListTheNodesChildrenInOrder)
{
    auto storage = std::make_shared<COmbrixJsonStorage>();
    ASSERT_TRUE(storage->LoadFromString(
        R"({"users": [{"name": "ann"}, {"name": "bob"}, {"name": "cy"}], "empty": "", "one": {"name": "dee"}})"));

    ombrix::platform::logging::CLogCapture log;
    const auto users = storage->GetChildren("users");
    ASSERT_EQ(users.size(), 3u);
    EXPECT_EQ(StoredText(*std::dynamic_pointer_cast<COmbrixTreeStorage>(users[0]), "name"), "ann");
    EXPECT_EQ(StoredText(*std::dynamic_pointer_cast<COmbrixTreeStorage>(users[2]), "name"), "cy");
    // A child's own name is not part of its keys.
    EXPECT_FALSE(users[1]->HasKey(""));
    EXPECT_TRUE(users[1]->HasKey("name"));

    EXPECT_TRUE(storage->GetChildren("empty").empty());
    EXPECT_EQ(storage->GetChildren("one").size(), 1u);
    EXPECT_TRUE(log.Empty());

    EXPECT_TRUE(storage->GetChildren("users.missing").empty());
    EXPECT_TRUE(log.Has("Key <users.missing> not found", 1));
    EXPECT_EQ(log.Records().size(), 1u);
}

TEST(TreeStorage, AViewWritesIntoItsOwnersDocument)
{
    auto storage = NewDocument();
    ASSERT_TRUE(storage->SetString("list.item.name", "a"));
    auto view = storage->GetChildren("list").at(0);
    ASSERT_TRUE(view->SetUInt16("age", 12));
    ASSERT_TRUE(view->SetString("name", "b"));
    EXPECT_EQ(StoredText(*storage, "list.item.age"), "12");
    EXPECT_EQ(StoredText(*storage, "list.item.name"), "b");

    // A view is a plain keyed storage, whoever its owner is.
    EXPECT_EQ(std::dynamic_pointer_cast<IOmbrixSerialization>(view), nullptr);
    EXPECT_NE(std::dynamic_pointer_cast<COmbrixTreeStorage>(view), nullptr);
}

TEST(TreeStorage, AViewOutlivingItsOwnerOrAReloadStillReadsTheOldDocument)
{
    auto storage = std::make_shared<COmbrixJsonStorage>();
    ASSERT_TRUE(storage->SetString("list.item.name", "old"));
    auto beforeReload = storage->GetChildren("list").at(0);
    ASSERT_TRUE(storage->LoadFromString(R"({"list": {"item": {"name": "new"}}})"));
    auto afterReload = storage->GetChildren("list").at(0);
    storage.reset();

    EXPECT_EQ(StoredText(*std::dynamic_pointer_cast<COmbrixTreeStorage>(beforeReload), "name"), "old");
    EXPECT_EQ(StoredText(*std::dynamic_pointer_cast<COmbrixTreeStorage>(afterReload), "name"), "new");
    EXPECT_TRUE(afterReload->SetString("name", "still safe"));
}

TEST(TreeStorage, GetItemsHandsOutTheChildrenAsCollections)
{
    auto storage = NewDocument();
    ASSERT_TRUE(storage->SetString("a.x", "1"));
    ASSERT_TRUE(storage->SetString("b", "2"));
    const auto items = storage->GetItems();
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(items[0]->GetItems().size(), 1u);
    EXPECT_TRUE(items[1]->GetItems().empty());
}

TEST(TreeStorage, WideTextIsStoredAsUtf8)
{
    auto storage = NewDocument();
    ASSERT_TRUE(storage->SetWString("w", u"\u00E9"));
    EXPECT_EQ(StoredText(*storage, "w"), "\xC3\xA9");

    ASSERT_TRUE(storage->SetWString("w", u"a\xD83D\xDE00"));
    wstring wide;
    EXPECT_TRUE(storage->GetWString("w", wide));
    EXPECT_EQ(wide, u"a\xD83D\xDE00");

    // Text that is not UTF-8 reads as an empty wide text, and the get succeeds.
    ASSERT_TRUE(storage->SetString("w", "\xFF\xFE"));
    wide = u"kept";
    EXPECT_TRUE(storage->GetWString("w", wide));
    EXPECT_EQ(wide, u"");
}

TEST(TreeStorage, TheBinaryHalfIsRefusedWithoutALogLine)
{
    auto storage = NewDocument();
    COmbrixBaseStorage& base = *storage;
    ombrix::platform::logging::CLogCapture log;
    std::uint8_t u8 = 0;
    std::int8_t i8 = 0;
    std::uint16_t u16 = 0;
    std::int16_t i16 = 0;
    std::uint32_t u32 = 0;
    std::int32_t i32 = 0;
    std::uint64_t u64 = 0;
    std::int64_t i64 = 0;
    float f = 0;
    double d = 0;
    bool b = false;
    std::string s;
    wstring w;
    std::uint8_t bytes[4] = {};
    const std::uint8_t* inPlace = bytes;
    const bool answers[] = {
        base.WriteUInt8(1), base.WriteInt8(1), base.WriteUInt16(1), base.WriteInt16(1), base.WriteInt64(1),
        base.WriteInt32(1), base.WriteUInt32(1), base.WriteUInt64(1), base.WriteFloat(1), base.WriteDouble(1),
        base.WriteBuffer(bytes, 4), base.WriteString("x"), base.WriteWString(u"x"), base.WriteBool(true),
        base << true, base << 1.0, base << 1.0f, base << u64, base << i64, base << u32, base << i32, base << u16,
        base << i16, base << u8, base << i8,
        base.ReadUInt8(u8), base.ReadInt8(i8), base.ReadUInt16(u16), base.ReadInt16(i16), base.ReadInt64(i64),
        base.ReadInt32(i32), base.ReadUInt32(u32), base.ReadUInt64(u64), base.ReadFloat(f), base.ReadDouble(d),
        base.ReadBufferInPlace(&inPlace, 0), base.ReadBuffer(bytes, 0), base.ReadString(s), base.ReadWString(w),
        base.ReadBool(b),
        base >> b, base >> d, base >> f, base >> u64, base >> i64, base >> u32, base >> i32, base >> u16,
        base >> i16, base >> u8, base >> i8,
        base.GetReadPosition(u32), base.SetReadPosition(0), base.GetSize(u32), base.SetSize(0),
    };
    for (std::size_t i = 0; i < sizeof(answers) / sizeof(answers[0]); ++i) {
        EXPECT_FALSE(answers[i]) << "operation " << i;
    }
    EXPECT_TRUE(base.StoresData());
    EXPECT_EQ(base.GetAsMemoryBuffer(), nullptr);
    EXPECT_TRUE(log.Empty());

    // Nothing of it reached the keyed half.
    EXPECT_TRUE(storage->GetChildren("").empty());
}
