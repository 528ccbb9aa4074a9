// The typed response: one body kind at a time, plain fields.
#include <gtest/gtest.h>

#include "session/messages/COmbrixJsonStorage.h"
#include "session/webservices/OmbrixHTTPResponse.h"

using namespace ombrix::webservices;

using ombrix::messages::IOmbrixStorage;
using ombrix::messages::COmbrixJsonStorage;

namespace {

using Bytes = std::vector<unsigned char>;

// The outcome of one round of getter calls: what each returned and where its out-pointer ended up.
// The same type carries the sentinels the round starts from.
struct Bodies {
    bool bText;
    bool bJson;
    bool bBytes;
    std::shared_ptr<ombrix::wstring> spText;
    std::shared_ptr<IOmbrixStorage> spJson;
    std::shared_ptr<Bytes> spBytes;
};

// Asks all three getters, each with a sentinel it must leave alone on a
// mismatch.
Bodies Ask(IOmbrixHTTPResponse& response, const Bodies& sentinels)
{
    // Starting from a copy of the sentinels makes an untouched out-pointer recognisable: it still
    // equals the fixture's pointer, while a written one differs, even when null was written.
    Bodies seen = sentinels;
    seen.bText = response.GetTextBody(seen.spText);
    seen.bJson = response.GetJsonBody(seen.spJson);
    seen.bBytes = response.GetBinaryBody(seen.spBytes);
    return seen;
}

class HTTPResponseTest : public ::testing::Test {
protected:
    // The three pointers are non-null so that a getter writing null can be told from one that
    // writes nothing. Comparisons are by pointer identity, not by content.
    const Bodies m_sentinels{false,
                             false,
                             false,
                             std::make_shared<ombrix::wstring>(u"sentinel"),
                             std::make_shared<COmbrixJsonStorage>(),
                             std::make_shared<Bytes>(Bytes{1})};
};

TEST_F(HTTPResponseTest, ANewResponseHoldsTheNullByteBody)
{
    for (std::int32_t kind :
         {eHTTPResultNone, eHTTPResultSuccess, eHTTPResultStatusError, eHTTPResultHttpError, eHTTPResultError}) {
        SCOPED_TRACE(kind);
        COmbrixResponse response(kind);
        const Bodies seen = Ask(response, m_sentinels);
        EXPECT_FALSE(seen.bText);
        EXPECT_FALSE(seen.bJson);
        EXPECT_TRUE(seen.bBytes);
        EXPECT_EQ(seen.spText, m_sentinels.spText);
        EXPECT_EQ(seen.spJson, m_sentinels.spJson);
        // The byte getter returned true and replaced the sentinel with null, so true means that
        // the kind matches, not that there is a body to dereference.
        EXPECT_FALSE(seen.spBytes);
        EXPECT_EQ(response.GetResult(), kind);
        EXPECT_EQ(response.GetRequestId(), "");
        EXPECT_EQ(response.GetStatusCode(), 0);
    }
}

TEST_F(HTTPResponseTest, EachSetterSwitchesTheBodyKind)
{
    COmbrixResponse response(eHTTPResultSuccess);
    const auto spText = std::make_shared<ombrix::wstring>(u"text");
    ASSERT_TRUE(response.SetTextBody(spText));
    Bodies seen = Ask(response, m_sentinels);
    EXPECT_TRUE(seen.bText);
    EXPECT_FALSE(seen.bJson);
    EXPECT_FALSE(seen.bBytes);
    EXPECT_EQ(seen.spText, spText);
    EXPECT_EQ(seen.spBytes, m_sentinels.spBytes);

    // A null document still switches the kind.
    ASSERT_TRUE(response.SetJsonBody(nullptr));
    // Ask begins from the sentinels again, so the text pointer seen in the previous round cannot
    // leak into this one.
    seen = Ask(response, m_sentinels);
    EXPECT_FALSE(seen.bText);
    EXPECT_TRUE(seen.bJson);
    EXPECT_FALSE(seen.bBytes);
    EXPECT_FALSE(seen.spJson);
    EXPECT_EQ(seen.spText, m_sentinels.spText);

    const auto spBytes = std::make_shared<Bytes>(Bytes{0, 255});
    ASSERT_TRUE(response.SetBinaryBody(spBytes));
    seen = Ask(response, m_sentinels);
    EXPECT_EQ(seen.bText, false);
    EXPECT_EQ(seen.bJson, false);
    EXPECT_TRUE(seen.bBytes);
    EXPECT_EQ(seen.spBytes, spBytes);
}

TEST_F(HTTPResponseTest, BodiesOutliveTheResponse)
{
    // Declared outside the block so that it outlives the response. The string is handed over as a
    // temporary, so the test holds no second reference that could keep it alive.
    std::shared_ptr<ombrix::wstring> spKept;
    {
        COmbrixResponse response(eHTTPResultSuccess);
        response.SetTextBody(std::make_shared<ombrix::wstring>(u"kept"));
        ASSERT_TRUE(response.GetTextBody(spKept));
    }
    // Fatal, because the next line dereferences the pointer.
    ASSERT_TRUE(spKept);
    EXPECT_EQ(*spKept, u"kept");
}

TEST_F(HTTPResponseTest, FieldsAreReadAsWritten)
{
    COmbrixResponse response(eHTTPResultHttpError);
    EXPECT_EQ(response.GetResult(), eHTTPResultHttpError);
    // The result given to the constructor is only a starting value; the setter replaces it.
    response.SetResult(eHTTPResultStatusError);
    // 65535 is the largest 16-bit value, so storing the status in a signed 16-bit field would show
    // here.
    response.SetStatusCode(65535);
    response.SetRequestId("6F9619FF-8B86-D011-B42D-00C04FC964FF");
    EXPECT_EQ(response.GetResult(), eHTTPResultStatusError);
    EXPECT_EQ(response.GetStatusCode(), 65535);
    EXPECT_EQ(response.GetRequestId(), "6F9619FF-8B86-D011-B42D-00C04FC964FF");
}

}  // namespace
