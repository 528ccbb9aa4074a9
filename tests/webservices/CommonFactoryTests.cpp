// The factory of HTTP clients and storages handed to the web-services library.
#include <gtest/gtest.h>

#include "COmbrixHelpersImpl.h"
#include "OmbrixHTTPResponse.h"
#include "OmbrixLogCapture.h"
#include "OmbrixLoopbackHttpServer.h"
#include "WebTestSupport.h"

namespace {

using webtest::CResponseRecorder;
using webtest::U16;

TEST(CommonFactory, StorageTypes)
{
    ombrix::CLogCapture log;
    std::shared_ptr<IOmbrixHelpers> spHelpers = std::make_shared<COmbrixHelpersImpl>();

    const auto spJson = spHelpers->CreateStorage(0);
    ASSERT_TRUE(spJson);
    EXPECT_FALSE(spJson->HasKey("anything"));
    EXPECT_NE(spHelpers->CreateStorage(0), spJson);
    EXPECT_TRUE(log.Empty());

    const struct {
        std::int32_t nType;
        const char* line;
    } refused[] = {
        {1, "StorageFactory - CreateOmbrix Storage - XML type not implemented."},
        {7, "StorageFactory - CreateOmbrix Storage - unknown type."},
        {-1, "StorageFactory - CreateOmbrix Storage - unknown type."},
    };
    for (const auto& c : refused) {
        SCOPED_TRACE(c.nType);
        log.Clear();
        EXPECT_FALSE(spHelpers->CreateStorage(c.nType));
        EXPECT_EQ(log.Records(), (std::vector<ombrix::LogRecord>{{c.line, 2}}));
    }
}

TEST(CommonFactory, ClientsAreIndependentAndWorkEvenForAnUnusableBase)
{
    ombrix::test::CLoopbackHttpServer server;
    ASSERT_TRUE(server.IsListening());
    ombrix::CLogCapture log;
    CResponseRecorder recorder;
    std::shared_ptr<IOmbrixHelpers> spHelpers = std::make_shared<COmbrixHelpersImpl>();

    const auto spFirst = spHelpers->CreateHTTPClient(U16(server.Origin()), u"");
    const auto spSecond = ombrix::CreateHTTPClient(U16(server.Origin()), u"");
    ASSERT_TRUE(spFirst);
    ASSERT_TRUE(spSecond);
    EXPECT_NE(spFirst, spSecond);
    spFirst->Get(u"one", {}, recorder.Callback(), true);
    spSecond->Get(u"two", {}, recorder.Callback(), true);
    ASSERT_EQ(recorder.Count(), 2u);
    EXPECT_EQ(recorder.Seen()[0].nResult, eHTTPResultSuccess);
    EXPECT_EQ(recorder.Seen()[1].nResult, eHTTPResultSuccess);

    const auto spUnusable = spHelpers->CreateHTTPClient(u"ftp://127.0.0.1/", u"");
    ASSERT_TRUE(spUnusable);
    EXPECT_TRUE(log.HasPrefix("COmbrixHTTPClientImpl::SetBaseUri- invalid argument for reset: ", 3));
    EXPECT_EQ(spUnusable->Get(u"x", {}, recorder.Callback(), true).size(), 36u);
    EXPECT_EQ(recorder.Count(), 2u);
}

}  // namespace
