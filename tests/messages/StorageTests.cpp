#include <gtest/gtest.h>

#include <cstring>
#include <limits>

#include "session/messages/COmbrixFakeStorage.h"
#include "session/messages/COmbrixMemStorage.h"
#include "session/messages/COmbrixReadOnlyMemStorage.h"
#include "tests/messages/MessageTestSupport.h"
#include "platform/logging/OmbrixLogCapture.h"

using namespace ombrix::messages;

using ombrix_test::Bytes;
using ombrix_test::Hex;
using ombrix_test::StorageBytes;

namespace {

Bytes Prefix(const Bytes& bytes, std::size_t count)
{
    return Bytes(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(std::min(count, bytes.size())));
}

// Gets its first block and then can grow no more: shows what a failed
// growth leaves behind.
class CStorageThatCannotGrow : public COmbrixMemStorage {
public:
    CStorageThatCannotGrow() : COmbrixMemStorage(8) {}
    std::uint8_t* Reallocate(std::uint8_t*, std::uint32_t) override { return nullptr; }
};

}  // namespace

TEST(MemStorage, StringLengthPrefixesSwitchFormAt255And65535)
{
    struct Case {
        std::uint32_t length;
        const char* prefix;
    };
    const Case cases[] = {
        {0, "00"},           {3, "03"},           {254, "FE"},         {255, "FF FF 00"},   {300, "FF 2C 01"},
        {65534, "FF FE FF"}, {65535, "FF FF FF FF FF 00 00"}, {70000, "FF FF FF 70 11 01 00"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.length);
        const std::string text(c.length, 'x');
        COmbrixMemStorage storage;
        ASSERT_TRUE(storage.WriteString(text));
        const Bytes prefix = Hex(c.prefix);
        const Bytes written = StorageBytes(storage);
        ASSERT_EQ(written.size(), prefix.size() + c.length);
        EXPECT_EQ(Prefix(written, prefix.size()), prefix);

        COmbrixFakeStorage counter;
        ASSERT_TRUE(counter.WriteString(text));
        std::uint32_t counted = 0;
        ASSERT_TRUE(counter.GetSize(counted));
        EXPECT_EQ(counted, written.size());

        std::string back = "old";
        ASSERT_TRUE(storage.ReadString(back));
        EXPECT_EQ(back, c.length == 0 ? std::string("old") : text);
    }
}

TEST(MemStorage, WideStringsCountUnitsAndWriteThemLowByteFirst)
{
    const ombrix::wstring text = u"a\u00E9\U0001F600";  // a surrogate pair is two units
    COmbrixMemStorage storage;
    ASSERT_TRUE(storage.WriteWString(text));
    EXPECT_EQ(StorageBytes(storage), Hex("04 61 00 E9 00 3D D8 00 DE"));
    ombrix::wstring back;
    ASSERT_TRUE(storage.ReadWString(back));
    EXPECT_EQ(back, text);

    COmbrixMemStorage ab;
    ab.WriteWString(u"ab");
    EXPECT_EQ(StorageBytes(ab), Hex("02 61 00 62 00"));

    COmbrixFakeStorage counter;
    counter.WriteWString(ombrix::wstring(300, u'w'));
    std::uint32_t counted = 0;
    counter.GetSize(counted);
    EXPECT_EQ(counted, 3u + 600u);
}

TEST(MemStorage, NumbersAreLittleEndianWithNothingBetween)
{
    COmbrixMemStorage storage;
    EXPECT_TRUE(storage << std::uint8_t(0xAB));
    EXPECT_TRUE(storage << std::int8_t(-2));
    EXPECT_TRUE(storage << std::uint16_t(0x1234));
    EXPECT_TRUE(storage << std::int16_t(-2));
    EXPECT_TRUE(storage << std::uint32_t(0x4D424D4F));
    EXPECT_TRUE(storage << std::int32_t(-1));
    EXPECT_TRUE(storage << std::uint64_t(0x0102030405060708ULL));
    EXPECT_TRUE(storage << std::int64_t(-2));
    EXPECT_TRUE(storage << 1.0f);
    EXPECT_TRUE(storage << 1.0);
    EXPECT_TRUE(storage << true);
    EXPECT_TRUE(storage << false);
    EXPECT_EQ(StorageBytes(storage), Hex("AB FE 34 12 FE FF 4F 4D 42 4D FF FF FF FF 08 07 06 05 04 03 02 01"
                                         "FE FF FF FF FF FF FF FF 00 00 80 3F 00 00 00 00 00 00 F0 3F 01 00"));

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
    bool t = false;
    bool fl = true;
    EXPECT_TRUE((storage >> u8) && (storage >> i8) && (storage >> u16) && (storage >> i16) && (storage >> u32) &&
                (storage >> i32) && (storage >> u64) && (storage >> i64) && (storage >> f) && (storage >> d) &&
                (storage >> t) && (storage >> fl));
    EXPECT_EQ(u8, 0xAB);
    EXPECT_EQ(i8, -2);
    EXPECT_EQ(u16, 0x1234);
    EXPECT_EQ(i16, -2);
    EXPECT_EQ(u32, 0x4D424D4Fu);
    EXPECT_EQ(i32, -1);
    EXPECT_EQ(u64, 0x0102030405060708ULL);
    EXPECT_EQ(i64, -2);
    EXPECT_EQ(f, 1.0f);
    EXPECT_EQ(d, 1.0);
    EXPECT_TRUE(t);
    EXPECT_FALSE(fl);
}

TEST(MemStorage, GrowsByTheStepForValuesAndByTheLengthForBlocks)
{
    COmbrixMemStorage storage(128);
    ASSERT_TRUE(storage.WriteString(std::string(300, 's')));
    std::uint32_t size = 0;
    storage.GetSize(size);
    EXPECT_EQ(size, 303u);
    EXPECT_EQ(storage.GetCapacity(), 428u);
}

TEST(MemStorage, ShortReadsFailWithoutMovingOrChangingTheOutput)
{
    const Bytes bytes = Hex("01 02 03");
    COmbrixReadOnlyMemStorage storage(bytes.data(), 3);
    std::uint32_t value = 77;
    EXPECT_FALSE(storage.ReadUInt32(value));
    EXPECT_EQ(value, 77u);
    std::uint32_t position = 9;
    storage.GetReadPosition(position);
    EXPECT_EQ(position, 0u);
    std::uint16_t half = 0;
    EXPECT_TRUE(storage.ReadUInt16(half));
    EXPECT_EQ(half, 0x0201);
    EXPECT_FALSE(storage.ReadUInt16(half));
    std::uint8_t byte = 0;
    EXPECT_TRUE(storage.ReadUInt8(byte));
    EXPECT_FALSE(storage.ReadUInt8(byte));
}

TEST(MemStorage, BadStringLengthsAreRefusedBeforeAnyAllocation)
{
    struct Case {
        const char* bytes;
        bool wide;
        std::uint32_t positionAfter;
    };
    const Case cases[] = {
        {"FF FF FF FF FF FF FF 41", false, 7},  // 32-bit length far beyond the bytes
        {"FF FF FF FF FF FF 7F 41 00", true, 7},  // 2 x length far beyond the bytes
        {"FF FF FF 00 00 00 80 41 00", true, 7},  // 2 x length exactly 2^32
        {"FF 10 00 41", false, 3},                // 3-byte form, too long
        {"05 41 42", false, 1},
        {"FF FF", false, 1},                      // prefix itself cut
    };
    ombrix_test::CLargestAllocationProbe probe;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.bytes);
        const Bytes bytes = Hex(c.bytes);
        COmbrixReadOnlyMemStorage storage(bytes.data(), static_cast<std::uint32_t>(bytes.size()));
        std::string narrow = "kept";
        ombrix::wstring wide = u"kept";
        EXPECT_FALSE(c.wide ? storage.ReadWString(wide) : storage.ReadString(narrow));
        EXPECT_EQ(narrow, "kept");
        EXPECT_EQ(wide, u"kept");
        std::uint32_t position = 0;
        storage.GetReadPosition(position);
        EXPECT_EQ(position, c.positionAfter);
    }
    if (ombrix_test::CLargestAllocationProbe::Available()) {
        EXPECT_LT(probe.Largest(), 64u * 1024u);
    }
}

TEST(MemStorage, ALongerLengthFormThanNeededIsAccepted)
{
    const Bytes bytes = Hex("FF 03 00 61 62 63");
    COmbrixReadOnlyMemStorage storage(bytes.data(), 6);
    std::string text;
    EXPECT_TRUE(storage.ReadString(text));
    EXPECT_EQ(text, "abc");
}

TEST(MemStorage, BuffersBoolsAndInPlaceReads)
{
    COmbrixMemStorage storage;
    EXPECT_FALSE(storage.WriteBuffer(nullptr, 3));
    const std::uint8_t bytes[] = {2, 9, 8};
    EXPECT_TRUE(storage.WriteBuffer(bytes, 0));
    std::uint32_t size = 1;
    storage.GetSize(size);
    EXPECT_EQ(size, 0u);
    EXPECT_TRUE(storage.WriteBuffer(bytes, 3));

    bool flag = false;
    EXPECT_TRUE(storage.ReadBool(flag));
    EXPECT_TRUE(flag);  // any non-zero byte
    const std::uint8_t* inPlace = nullptr;
    EXPECT_FALSE(storage.ReadBufferInPlace(&inPlace, 3));
    EXPECT_EQ(inPlace, nullptr);
    EXPECT_FALSE(storage.ReadBufferInPlace(nullptr, 1));
    EXPECT_TRUE(storage.ReadBufferInPlace(&inPlace, 2));
    EXPECT_EQ(inPlace, storage.GetAsMemoryBuffer() + 1);
    EXPECT_TRUE(storage.SetReadPosition(1));
    std::uint8_t copy[2] = {};
    EXPECT_FALSE(storage.ReadBuffer(nullptr, 2));
    EXPECT_TRUE(storage.ReadBuffer(copy, 2));
    EXPECT_EQ(copy[1], 8);
    EXPECT_TRUE(storage.SetReadPosition(3));
    EXPECT_FALSE(storage.SetReadPosition(4));
}

TEST(MemStorage, AFailedGrowthKeepsTheEarlierBytesAndTakesBackOnlyThePrefix)
{
    CStorageThatCannotGrow storage;  // one block of 8 bytes
    ASSERT_TRUE(storage.WriteUInt32(1));
    ASSERT_TRUE(storage.WriteUInt16(2));
    ASSERT_TRUE(storage.WriteUInt8(3));
    std::uint32_t size = 0;

    EXPECT_FALSE(storage.WriteString(std::string(300, 'x')));  // FF fits, the 16-bit length does not
    storage.GetSize(size);
    EXPECT_EQ(size, 7u);

    EXPECT_FALSE(storage.WriteString("abc"));  // the prefix fits, the characters do not
    storage.GetSize(size);
    EXPECT_EQ(size, 8u);
    EXPECT_EQ(storage.GetAsMemoryBuffer()[7], 3);
    EXPECT_FALSE(storage.WriteUInt8(4));
}

TEST(MemStorage, DetachHandsOverTheBlockAndEmptiesTheStorage)
{
    COmbrixMemStorage storage(4096);
    storage.WriteUInt32(5);
    std::uint8_t* block = storage.Detach();
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(block[0], 5);
    std::free(block);
    std::uint32_t size = 1;
    storage.GetSize(size);
    EXPECT_EQ(size, 0u);
    EXPECT_EQ(storage.GetCapacity(), 0u);
    EXPECT_EQ(storage.GetGrowStep(), 128u);
    EXPECT_EQ(storage.GetAsMemoryBuffer(), nullptr);
}

TEST(MemStorage, SetSizeDeclaresZeroedBytesAndKeyedOperationsAreRefused)
{
    COmbrixMemStorage storage(128);
    EXPECT_TRUE(storage.SetSize(200));
    std::uint32_t size = 0;
    storage.GetSize(size);
    EXPECT_EQ(size, 200u);
    EXPECT_EQ(storage.GetCapacity(), 201u);
    EXPECT_EQ(storage.GetAsMemoryBuffer()[199], 0);
    EXPECT_FALSE(storage.SetSize(std::numeric_limits<std::uint32_t>::max()));

    std::string value;
    EXPECT_FALSE(storage.SetString("a.b", "x"));
    EXPECT_FALSE(storage.HasKey("a"));
    EXPECT_FALSE(storage.GetString("a.b", value));
}

TEST(ReadOnlyMemStorage, ReadsTheSameBytesTwiceAndRefusesEveryWrite)
{
    const Bytes bytes = Hex("03 61 62 63 2A 00 00 00");
    COmbrixReadOnlyMemStorage storage(bytes.data(), static_cast<std::uint32_t>(bytes.size()));
    EXPECT_EQ(storage.GetAsMemoryBuffer(), bytes.data());
    for (int pass = 0; pass < 2; ++pass) {
        std::string text;
        std::uint32_t number = 0;
        EXPECT_TRUE(storage.ReadString(text));
        EXPECT_TRUE(storage.ReadUInt32(number));
        EXPECT_EQ(text, "abc");
        EXPECT_EQ(number, 42u);
        EXPECT_TRUE(storage.SetReadPosition(0));
    }
    EXPECT_FALSE(storage.WriteUInt8(1));
    EXPECT_FALSE(storage << std::uint32_t(1));
    EXPECT_FALSE(storage.WriteString("x"));
    EXPECT_FALSE(storage.WriteWString(u"x"));
    EXPECT_FALSE(storage.WriteBuffer(bytes.data(), 1));
    EXPECT_FALSE(storage.SetSize(2));
    EXPECT_FALSE(storage.Grow(10));
    std::uint32_t size = 0;
    storage.GetSize(size);
    EXPECT_EQ(size, bytes.size());
    EXPECT_EQ(bytes, Hex("03 61 62 63 2A 00 00 00"));
}

TEST(FakeStorage, CountsWhatAMemoryStorageWouldHoldAndHoldsNothing)
{
    COmbrixFakeStorage counter;
    EXPECT_FALSE(counter.StoresData());
    EXPECT_TRUE(counter.WriteString(std::string(70000, 'n')));
    std::uint32_t counted = 0;
    counter.GetSize(counted);
    EXPECT_EQ(counted, 7u + 70000u);
    EXPECT_TRUE(counter.WriteBuffer(nullptr, 5));
    EXPECT_TRUE(counter << std::uint64_t(1));
    counter.GetSize(counted);
    EXPECT_EQ(counted, 70007u + 5u + 8u);

    std::uint8_t byte = 0;
    EXPECT_FALSE(counter.ReadUInt8(byte));
    EXPECT_FALSE(counter >> byte);
    std::uint32_t position = 0;
    EXPECT_FALSE(counter.GetReadPosition(position));

    ombrix::platform::logging::CLogCapture log;
    EXPECT_EQ(counter.GetAsMemoryBuffer(), nullptr);
    EXPECT_TRUE(log.Has("COmbrixFakeStorage::GetAsMemoryBuffer - FakeStorage don't have memory buffer.", 3));
}

// The keyed half is the tree storages'; each byte storage refuses all of it,
// quietly, and keeps its bytes and the caller's values as they were.
TEST(ByteStorages, RefuseTheWholeKeyedHalf)
{
    const Bytes bytes = Hex("01 02 03");
    COmbrixMemStorage memory;
    ASSERT_TRUE(memory.WriteBuffer(bytes.data(), 3));
    COmbrixReadOnlyMemStorage readOnly(bytes.data(), 3);
    COmbrixFakeStorage counter;
    ASSERT_TRUE(counter.WriteBuffer(nullptr, 3));
    const struct {
        const char* name;
        COmbrixBaseStorage& storage;
    } cases[] = {{"memory", memory}, {"read-only", readOnly}, {"counting", counter}};
    for (const auto& c : cases) {
        IOmbrixStorage& keyed = c.storage;
        ombrix::platform::logging::CLogCapture log;
        ombrix::wstring w = u"w";
        std::string s = "s";
        double d = 1.5;
        float f = 2.5f;
        std::uint64_t u64 = 64;
        std::int64_t i64 = -64;
        std::uint32_t u32 = 32;
        std::int32_t i32 = -32;
        std::uint16_t u16 = 16;
        std::int16_t i16 = -16;
        std::uint8_t u8 = 8;
        std::int8_t i8 = -8;
        bool b = true;
        const bool answers[] = {
            keyed.SetWString("k", w), keyed.SetString("k", s), keyed.SetDouble("k", d), keyed.SetFloat("k", f),
            keyed.SetUInt64("k", u64), keyed.SetInt64("k", i64), keyed.SetUInt32("k", u32), keyed.SetInt32("k", i32),
            keyed.SetUInt16("k", u16), keyed.SetInt16("k", i16), keyed.SetUInt8("k", u8), keyed.SetInt8("k", i8),
            keyed.SetBool("k", b), keyed.HasKey("k"),
            keyed.GetWString("k", w), keyed.GetString("k", s), keyed.GetDouble("k", d), keyed.GetFloat("k", f),
            keyed.GetUInt64("k", u64), keyed.GetInt64("k", i64), keyed.GetUInt32("k", u32), keyed.GetInt32("k", i32),
            keyed.GetUInt16("k", u16), keyed.GetInt16("k", i16), keyed.GetUInt8("k", u8), keyed.GetInt8("k", i8),
            keyed.GetBool("k", b),
        };
        for (std::size_t i = 0; i < sizeof(answers) / sizeof(answers[0]); ++i) {
            EXPECT_FALSE(answers[i]) << c.name << ", operation " << i;
        }
        EXPECT_TRUE(w == u"w" && s == "s" && d == 1.5 && f == 2.5f && u64 == 64 && i64 == -64 && u32 == 32 &&
                    i32 == -32 && u16 == 16 && i16 == -16 && u8 == 8 && i8 == -8 && b)
            << c.name;
        std::uint32_t size = 0;
        EXPECT_TRUE(c.storage.GetSize(size));
        EXPECT_EQ(size, 3u) << c.name;
        EXPECT_TRUE(log.Empty()) << c.name;
    }
}

TEST(AllocationProbe, SeesALargeAllocationSoItsSilenceMeansSomething)
{
    if (!ombrix_test::CLargestAllocationProbe::Available()) {
        GTEST_SKIP() << "needs the sanitizer allocator";
    }
    ombrix_test::CLargestAllocationProbe probe;
    COmbrixMemStorage storage;
    ASSERT_TRUE(storage.SetSize(1u << 20));
    EXPECT_GE(probe.Largest(), 1u << 20);
}
