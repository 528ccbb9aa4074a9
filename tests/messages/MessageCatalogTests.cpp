// One table over every type id the factory makes, and one over every class
// that can travel, filled with non-default values. A new message family adds
// its rows here; the checks stay as they are.
#include <gtest/gtest.h>

#include <functional>
#include <set>

#include "COmbrixMessageDataContainer.h"
#include "MessageTestSupport.h"
#include "OmbrixLogCapture.h"

using ombrix_test::Bytes;
using ombrix_test::CreateAs;
using ombrix_test::Dump;
using ombrix_test::Parse;
using ombrix_test::Serialized;

namespace {

constexpr std::int64_t kRefusesToSerialize = -1;

struct TypeRow {
    std::uint32_t id;
    const char* className;
    std::uint8_t version;
    std::int64_t defaultSize;  // GetSerializedSize of a new object, or kRefusesToSerialize
};

const TypeRow kTypeRows[] = {
    {92, "COmbrixMessageDataContainer", 1, 19},
};

// Text beyond ASCII, a surrogate pair included.
const ombrix::wstring kWide = u"K\u00F6ln \u4E2D\U0001F600";
const std::string kNarrow = "id-\xC3\xA9-7";

template <typename T>
std::function<std::shared_ptr<COmbrixMessageBase>()> Filled(std::uint32_t id, std::function<void(T&)> fill)
{
    return [id, fill]() -> std::shared_ptr<COmbrixMessageBase> {
        auto message = CreateAs<T>(id);
        if (message) {
            fill(*message);
        }
        return message;
    };
}

struct RoundTripRow {
    std::uint32_t id;
    std::function<std::shared_ptr<COmbrixMessageBase>()> make;
};

const std::vector<RoundTripRow>& RoundTripRows()
{
    static const std::vector<RoundTripRow> rows = {
        {92, Filled<COmbrixMessageDataContainer>(92,
                                                 [](auto& m) {
                                                     m.SetType(2);
                                                     m.SetData(static_cast<std::uint32_t>(kWide.size() * 2),
                                                               kWide.data());
                                                 })},
    };
    return rows;
}

Bytes WithVersion(Bytes bytes, std::uint8_t version)
{
    bytes.at(10) = version;
    return bytes;
}

}  // namespace

TEST(MessageCatalog, EveryTypeIdMakesItsClassWithItsVersionAndDefaultSize)
{
    for (const auto& row : kTypeRows) {
        SCOPED_TRACE(row.id);
        auto message = COmbrixMessageFactory::Create(row.id);
        ASSERT_TRUE(message);
        EXPECT_EQ(message->m_nType, static_cast<std::int32_t>(row.id));
        EXPECT_EQ(message->GetClassName(), row.className);
        EXPECT_EQ(message->m_nMsgVersion, row.version);
        std::uint32_t size = 0;
        if (row.defaultSize == kRefusesToSerialize) {
            EXPECT_FALSE(message->GetSerializedSize(size));
        } else {
            ASSERT_TRUE(message->GetSerializedSize(size));
            EXPECT_EQ(size, row.defaultSize);
            EXPECT_EQ(Serialized(*message).size(), row.defaultSize);
        }
    }
}

TEST(MessageCatalog, IdsWithoutARowHaveNoClass)
{
    std::set<std::uint32_t> known;
    for (const auto& row : kTypeRows) {
        known.insert(row.id);
    }
    for (std::uint32_t id = 0; id <= 300; ++id) {
        if (known.count(id) == 0) {
            EXPECT_FALSE(COmbrixMessageFactory::Create(id)) << id;
        }
    }
}

TEST(MessageCatalog, EveryWireClassSurvivesARoundTripWithNonDefaultValues)
{
    for (const auto& row : RoundTripRows()) {
        SCOPED_TRACE(row.id);
        auto message = row.make();
        ASSERT_TRUE(message);
        bool ok = false;
        const Bytes bytes = Serialized(*message, &ok);
        ASSERT_TRUE(ok);
        EXPECT_NE(bytes, Serialized(*COmbrixMessageFactory::Create(row.id))) << "values are not all defaults";

        auto back = Parse(bytes);
        ASSERT_TRUE(back);
        EXPECT_EQ(back->GetClassName(), message->GetClassName());
        EXPECT_EQ(Serialized(*back), bytes);
        EXPECT_EQ(Dump(*back), Dump(*message));
    }
}

TEST(MessageCatalog, EveryStrictPrefixOfAWireMessageIsRefused)
{
    ombrix::CLogCapture quiet;
    for (const auto& row : RoundTripRows()) {
        SCOPED_TRACE(row.id);
        const Bytes bytes = Serialized(*row.make());
        for (std::size_t length = 0; length < bytes.size(); ++length) {
            EXPECT_FALSE(Parse(Bytes(bytes.begin(), bytes.begin() + length))) << length;
        }
    }
}

TEST(MessageCatalog, AVersionZeroPeerIsAcceptedWithDefaultFields)
{
    for (const auto& row : RoundTripRows()) {
        SCOPED_TRACE(row.id);
        auto back = Parse(WithVersion(Serialized(*row.make()), 0));
        ASSERT_TRUE(back);
        EXPECT_EQ(back->m_nMsgVersion, 0);
        auto expected = COmbrixMessageFactory::Create(row.id);
        expected->m_nMsgVersion = 0;
        EXPECT_EQ(Serialized(*back), Serialized(*expected));

        // A newer peer is read at our version.
        auto newer = Parse(WithVersion(Serialized(*row.make()), 9));
        ASSERT_TRUE(newer);
        EXPECT_EQ(newer->m_nMsgVersion, COmbrixMessageFactory::Create(row.id)->m_nMsgVersion);
    }
}
