// The helpers object handed to the web-services library, and the HTTP clients
// the factory makes.
#include <gtest/gtest.h>

#include "session/factory/OmbrixCommonFactory.h"
#include "session/webservices/OmbrixHTTPResponse.h"
#include "platform/logging/OmbrixLogCapture.h"
#include "tests/support/http_server/OmbrixLoopbackHttpServer.h"
#include "tests/webservices/WebTestSupport.h"

using ombrix::factory::IOmbrixHelpers;
using ombrix::factory::COmbrixHelpersImpl;

using ombrix::webservices::eHTTPResultSuccess;

namespace {

using webtest::CResponseRecorder;
using webtest::U16;

TEST(CommonFactory, TheHelpersHandOutTheFactorysStorages)
{
    ombrix::platform::logging::CLogCapture log;
    std::shared_ptr<IOmbrixHelpers> spHelpers = std::make_shared<COmbrixHelpersImpl>();
    const auto spJson = spHelpers->CreateStorage(0);
    ASSERT_TRUE(spJson);
    EXPECT_FALSE(spJson->HasKey("anything"));
    EXPECT_NE(spHelpers->CreateStorage(0), spJson);
    EXPECT_TRUE(log.Empty());
    EXPECT_FALSE(spHelpers->CreateStorage(1));
    EXPECT_EQ(log.Records(), (std::vector<ombrix::platform::logging::LogRecord>{
                                 {"StorageFactory - CreateOmbrix Storage - XML type not implemented.", 2}}));
}

TEST(CommonFactory, ClientsAreIndependentAndWorkEvenForAnUnusableBase)
{
    ombrix::test::CLoopbackHttpServer server;
    ASSERT_TRUE(server.IsListening());
    ombrix::platform::logging::CLogCapture log;
    CResponseRecorder recorder;
    std::shared_ptr<IOmbrixHelpers> spHelpers = std::make_shared<COmbrixHelpersImpl>();

    const auto spFirst = spHelpers->CreateHTTPClient(U16(server.Origin()), u"");
    const auto spSecond = ombrix::factory::CreateHTTPClient(U16(server.Origin()), u"");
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
