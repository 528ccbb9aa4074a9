#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "bridge/webservices/COmbrixBaseSettings.h"
#include "platform/logging/IOmbrixLogger.h"
#include "bridge/CStudentLiveClassroomDiscovery.h"
#include "bridge/CZuvidServiceRetrieveClass.h"
#include "bridge/IStudentBridge.h"
#include "session/factory/OmbrixCommonFactory.h"
#include "platform/logging/OmbrixLogCapture.h"
#include "tests/support/http_server/OmbrixLoopbackHttpServer.h"
#include "tests/support/http_server/OmbrixLoopbackTlsServer.h"
#include "platform/base/OmbrixStringHelpers.h"
#include "tests/support/OmbrixStudentBridgeStub.h"
#include "tests/support/OmbrixTestLatch.h"
#include "platform/threads/OmbrixWindowMessages.h"

using ombrix::bridge::CStudentLiveClassroomDiscovery;
using ombrix::bridge::CZuvidServiceRetrieveClass;
using ombrix::bridge::IActiveClassSubscriber;
using ombrix::bridge::webservices::COmbrixBaseSettings;
using ombrix::contracts::IStudentDataRequest;
using ombrix::platform::base::Utf8ToUtf16;
using ombrix::platform::logging::CLogCapture;
using ombrix::platform::logging::GetOmbrixLogger;
using ombrix::platform::logging::IOmbrixLogSink;
using ombrix::platform::logging::log_severity_level;

using ombrix::factory::IOmbrixHelpers;
using ombrix::factory::COmbrixHelpersImpl;

using namespace ombrix;
using namespace ombrix::test;

namespace {

const std::string kToken = "s3cr3t+t0ken&x";

class CServiceSettings : public COmbrixBaseSettings {
public:
    explicit CServiceSettings(std::string strAddress) : m_strAddress(Utf8ToUtf16(strAddress)) {}
    wstring GetAppLanguage() const override { return u"En"; }
    void SetAppLanguage(const wstring&) override {}
    log_severity_level GetLoggingLevel() const override { return static_cast<log_severity_level>(2); }
    void SetLoggingLevel(log_severity_level) override {}
    wstring GetAppFolder() const override { return u"/Zuvid/OmbrixStudent/"; }
    wstring GetConnectorPortText() const override { return u"60000"; }
    wstring GetServicesAddress() const override { return m_strAddress; }
    wstring GetProxy() const override { return {}; }
    wstring GetAppVersion() const override { return u"1.2.3"; }
    wstring GetAccessToken() const override { return Utf8ToUtf16(kToken); }

private:
    wstring m_strAddress;
};

// Only the helpers of the bridge are used here.
class CHelpersBridge : public ombrix::test::CStudentBridgeStub {
public:
    bool Start(WindowHandle, const std::shared_ptr<IStudentDataRequest>&) override { return false; }
    bool Stop() override { return false; }
    std::shared_ptr<IOmbrixHelpers> GetOmbrixHelpers() override { return std::make_shared<COmbrixHelpersImpl>(); }
};

// Records the answers handed to it.
class CRecordingSubscriber : public IActiveClassSubscriber {
public:
    void PollingFinished(const std::string& strHost, unsigned int nResult) override
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_answers.push_back({strHost, nResult});
        m_answered.Add();
    }
    std::vector<std::pair<std::string, unsigned int>> Answers()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_answers;
    }
    CCounter m_answered;

private:
    std::mutex m_mutex;
    std::vector<std::pair<std::string, unsigned int>> m_answers;
};

bool AnyLineHolds(const CLogCapture& log, const std::string& text)
{
    for (const auto& record : log.Records()) {
        if (record.line.find(text) != std::string::npos) {
            return true;
        }
    }
    return false;
}

}  // namespace

TEST(ActiveClassLookup, AnswersReachTheSubscriberWithTheirResultCodes)
{
    struct Case {
        const char* name;
        HttpAnswer answer;
        std::string host;
        unsigned int nResult;
    };
    const std::vector<Case> cases = {
        {"a classroom", HttpAnswer::Status(200, "OK").Body("application/json", R"({"dataConnectionHost":"relay-3.example"})"),
         "relay-3.example", 0},
        {"none", HttpAnswer::Status(200, "OK").Body("application/json", R"({"other":1})"), "", 0},
        {"not a document", HttpAnswer::Status(200, "OK").Body("text/html", "<p>hi</p>"), "", 1004},
        {"token refused", HttpAnswer::Status(401, "Unauthorized"), "", 1008},
        {"forbidden", HttpAnswer::Status(403, "Forbidden"), "", 1008},
        {"too many requests", HttpAnswer::Status(429, "Too Many Requests"), "", 1009},
        {"server error", HttpAnswer::Status(500, "Internal Server Error"), "", 1003},
        {"connection closed", HttpAnswer::Close(), "", 1002},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CLoopbackHttpServer server;
        ASSERT_TRUE(server.IsListening());
        server.Script(c.answer);
        auto spBridge = std::make_shared<CHelpersBridge>();
        auto spSettings = std::make_shared<CServiceSettings>(server.Origin());
        auto spPoller = std::make_shared<CRecordingSubscriber>();
        CLogCapture log;
        {
            CZuvidServiceRetrieveClass lookup(0, spBridge, spSettings);
            lookup.SetSubsriber(spPoller);
            ASSERT_TRUE(lookup.DoPost());
            ASSERT_TRUE(spPoller->m_answered.WaitFor(1));
        }
        EXPECT_EQ(spPoller->Answers(), (std::vector<std::pair<std::string, unsigned int>>{{c.host, c.nResult}}));

        ASSERT_EQ(server.RequestCount(), 1u);
        const auto request = server.Requests()[0];
        EXPECT_EQ(request.requestLine, "POST /discovery/studentapi/activeclass HTTP/1.1");
        EXPECT_EQ(request.Header("Content-Type"), "application/x-www-form-urlencoded");
        EXPECT_EQ(request.body, "client=1.2.3&token=s3cr3t%2Bt0ken%26x");
        EXPECT_FALSE(AnyLineHolds(log, "s3cr3t")) << "the access token is never logged";
        EXPECT_FALSE(AnyLineHolds(log, "token=")) << "nor are the parameters";
    }
}

TEST(ActiveClassLookup, NothingGoesOutWithoutSettingsOrAnAcceptedAddress)
{
    CLoopbackHttpServer server;
    CLoopbackTlsServer untrusted;
    ASSERT_TRUE(server.IsListening());
    ASSERT_TRUE(untrusted.IsListening());
    auto spBridge = std::make_shared<CHelpersBridge>();
    auto spPoller = std::make_shared<CRecordingSubscriber>();
    CLogCapture log;

    {
        CZuvidServiceRetrieveClass lookup(0, spBridge, nullptr);
        lookup.SetSubsriber(spPoller);
        EXPECT_FALSE(lookup.DoPost());
        EXPECT_TRUE(log.Has("CZuvidServiceRetrieveClass::DoPost - null settings object", 3));
        EXPECT_TRUE(spPoller->Answers().empty());
    }
    struct Case {
        std::string address;
        unsigned int nResult;
        bool bSent;
    };
    const std::vector<Case> cases = {
        {"http://services.example", 1007, false},                                // plain http off this machine
        {"", 1007, false},                                                        // none set
        {"ftp://127.0.0.1/", 1007, false},
        {"http://ann:s3cr3t@127.0.0.1:1/", 1007, false},                          // no credentials in the address
        {untrusted.Origin(), 1002, true},                                         // the certificate is checked
        {"http://127.0.0.1:" + std::to_string(UnusedLoopbackPort()), 1002, true},  // nobody listens
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.address);
        auto spRecorder = std::make_shared<CRecordingSubscriber>();
        CZuvidServiceRetrieveClass lookup(0, spBridge, std::make_shared<CServiceSettings>(c.address));
        lookup.SetSubsriber(spRecorder);
        EXPECT_EQ(lookup.DoPost(), c.bSent);
        ASSERT_TRUE(spRecorder->m_answered.WaitFor(1));
        EXPECT_EQ(spRecorder->Answers(), (std::vector<std::pair<std::string, unsigned int>>{{"", c.nResult}}));
    }
    EXPECT_EQ(server.RequestCount(), 0u);
    EXPECT_EQ(untrusted.SucceededHandshakes(), 0u);
    // The refused address is named, without its user name and password.
    EXPECT_TRUE(AnyLineHolds(log, "the services address is refused [http://127.0.0.1:1/]"));
    EXPECT_FALSE(AnyLineHolds(log, "s3cr3t"));
    EXPECT_FALSE(AnyLineHolds(log, "ann:"));
}

TEST(ActiveClassLookup, AnAnswerWithoutItsSubscriberIsDropped)
{
    CLoopbackHttpServer server;
    server.Script(HttpAnswer::Status(200, "OK").Body("application/json", "{}"));
    server.Script(HttpAnswer::Status(500, "Internal Server Error"));
    auto spBridge = std::make_shared<CHelpersBridge>();
    CLogCapture log;
    CZuvidServiceRetrieveClass lookup(0, spBridge, std::make_shared<CServiceSettings>(server.Origin()));
    ASSERT_TRUE(lookup.DoPost());
    ASSERT_TRUE(WaitUntil([&] { return log.Has("CZuvidServiceRetrieveClass::HandleResponseSuccess - subscriber not set", 2); }));
    ASSERT_TRUE(lookup.DoPost());
    ASSERT_TRUE(WaitUntil([&] { return log.Has("CZuvidServiceRetrieveClass::HandleResponseError - subscriber not set", 2); }));
}

TEST(LiveClassroomPoller, TheWaitStretchesTheBasePauseToTheMinimumGap)
{
    struct Case {
        std::int64_t nBase;
        std::uint32_t nResult;
        std::int64_t nElapsed;
        std::int64_t nAdjust;
        std::int64_t nWait;
    };
    const std::vector<Case> cases = {
        {2500, 0, 3000, 7000, 9500},
        {2500, 0, 12000, -2000, 2500},       // the gap has passed: the base pause alone
        {2500, 0, 10000, 0, 2500},
        {4000, 1002, 0, 10000, 14000},       // a transport failure retries at the usual gap
        {3000, 1008, 3000, 597000, 600000},  // token refused: ten minutes
        {3000, 1007, 0, 600000, 603000},
        {3000, 1009, 700000, -100000, 3000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.nResult);
        std::int64_t nAdjust = 0;
        EXPECT_EQ(bridge::PollWaitMs(c.nBase, bridge::MinimumPollGapMs(c.nResult), c.nElapsed, nAdjust), c.nWait);
        EXPECT_EQ(nAdjust, c.nAdjust);
    }
}

namespace {

// Milliseconds that move only when the test says so; it also runs the
// message layer's timers.
class CFakeClock : public IMessageClock {
public:
    std::chrono::steady_clock::time_point Now() const override
    {
        return std::chrono::steady_clock::time_point(std::chrono::milliseconds(m_nNowMs.load()));
    }
    void Advance(std::int64_t nMs)
    {
        m_nNowMs += nMs;
        NotifyMessageClockMoved();
    }
    std::atomic<std::int64_t> m_nNowMs{1000000};
};

std::string ScheduleLine(std::int64_t nElapsed, std::int64_t nAdjust, std::int64_t nWait)
{
    return "CStudentLiveClassroomDiscovery::OnStartPollingWithDelay - time since last poll " +
           std::to_string(nElapsed) + " adjusting by " + std::to_string(nAdjust) + " total wait time " +
           std::to_string(nWait);
}

// Milliseconds of the fake clock until the poller's timer falls due (-1:
// none armed, -2: no answer), asked on the poller's own thread after what
// was posted to it before: a schedule handled by then has its timer armed.
int ArmedTimerMs(CStudentLiveClassroomDiscovery& poller)
{
    auto answer = std::make_shared<std::promise<int>>();
    auto armed = answer->get_future();
    if (!poller.ExecuteFunction([answer] { answer->set_value(GetQueueTimeoutMs()); }) ||
        armed.wait_for(kTestDeadline) != std::future_status::ready) {
        return -2;
    }
    return armed.get();
}

}  // namespace

TEST(LiveClassroomPoller, PollsOnItsScheduleAndRestsWhileAClassroomRuns)
{
    auto spClock = std::make_shared<CFakeClock>();
    SetMessageClock(spClock);
    CLoopbackHttpServer server;
    ASSERT_TRUE(server.IsListening());
    server.SetDefaultAnswer(HttpAnswer::Status(200, "OK").Body("application/json", "{}"));
    server.Script(HttpAnswer::Status(200, "OK").Body("application/json", "{}"));
    server.Script(HttpAnswer::Status(401, "Unauthorized"));
    server.Script(HttpAnswer::Status(200, "OK").Body("application/json", R"({"dataConnectionHost":"relay.example"})"));
    CLogCapture log;
    {
        auto spPoller = std::make_shared<CStudentLiveClassroomDiscovery>(
            0, std::make_shared<CHelpersBridge>(), std::make_shared<CServiceSettings>(server.Origin()), spClock);
        const std::int64_t nBase = spPoller->GetBasePauseMs();
        EXPECT_GE(nBase, 2000);
        EXPECT_LE(nBase, 5000);

        // The first look-up goes at once.
        spPoller->Init();
        ASSERT_TRUE(server.WaitForRequests(1));
        EXPECT_TRUE(log.Has(ScheduleLine(1000000, 10000 - 1000000, nBase), 1));

        // Nothing found, no time passed: the whole gap is added. The clock
        // moves only once the timer is armed: armed later, it would start
        // from the moved clock.
        ASSERT_TRUE(WaitUntil([&] { return ArmedTimerMs(*spPoller) == nBase + 10000; }));
        EXPECT_TRUE(log.Has(ScheduleLine(0, 10000, nBase + 10000), 1));
        EXPECT_TRUE(log.Has("CStudentLiveClassroomDiscovery::PollingFinished - no classroom found, start polling with delay", 1));
        spClock->Advance(nBase + 9999);
        EXPECT_EQ(server.RequestCount(), 1u);
        spClock->Advance(1);
        ASSERT_TRUE(server.WaitForRequests(2));

        // The token was refused: ten minutes from the last schedule.
        const std::int64_t nAdjust = 600000 - (nBase + 10000);
        ASSERT_TRUE(WaitUntil([&] { return ArmedTimerMs(*spPoller) == nBase + nAdjust; }));
        EXPECT_TRUE(log.Has(ScheduleLine(nBase + 10000, nAdjust, nBase + nAdjust), 1));
        spClock->Advance(nBase + nAdjust);
        ASSERT_TRUE(server.WaitForRequests(3));

        // A classroom was found: polling rests.
        ASSERT_TRUE(WaitUntil(
            [&] { return log.Has("CStudentLiveClassroomDiscovery::PollingFinished - classroom found, connecting", 1); }));

        // Joined, then the classroom ends: asked at once.
        spPoller->ClassroomStarted();
        spPoller->ClassroomStopped();
        ASSERT_TRUE(server.WaitForRequests(4));
        ASSERT_TRUE(WaitUntil([&] { return log.Count(ScheduleLine(0, 10000, nBase + 10000)) == 2; }));

        // A classroom starts while a look-up waits: the wait ends with it.
        spPoller->ClassroomStarted();
        spClock->Advance(3600000);
        spPoller->ClassroomStopped();
        ASSERT_TRUE(server.WaitForRequests(5));
        ASSERT_TRUE(WaitUntil([&] { return log.Count(ScheduleLine(0, 10000, nBase + 10000)) == 3; }));
        EXPECT_EQ(server.RequestCount(), 5u);
    }
    EXPECT_FALSE(AnyLineHolds(log, "s3cr3t"));
    SetMessageClock(nullptr);
}

namespace {

// Holds the thread that logs a line holding `text` until released (or until
// the test's deadline).
class CLineGate : public IOmbrixLogSink {
public:
    explicit CLineGate(std::string text) : m_strText(std::move(text)) {}
    void OnLogLine(const std::string& line, int) override
    {
        if (line.find(m_strText) != std::string::npos) {
            m_reached.Set();
            m_released.Wait();
        }
    }
    CLatch m_reached;
    CLatch m_released;

private:
    const std::string m_strText;
};

}  // namespace

// The poller ends the look-up when it ends, and that end waits for answers
// being handled: an answer that held the poller would, when the owner let go
// meanwhile, end it on the HTTP client's thread inside that very answer, and
// wait for itself there.
TEST(LiveClassroomPoller, AnAnswerBeingHandledDoesNotKeepThePollerAlive)
{
    CLoopbackHttpServer server;
    ASSERT_TRUE(server.IsListening());
    server.SetDefaultAnswer(HttpAnswer::Status(200, "OK").Body("application/json", "{}"));
    auto spGate = std::make_shared<CLineGate>("CStudentLiveClassroomDiscovery::PollingFinished - no classroom found");
    GetOmbrixLogger()->AddSink(spGate);
    auto spPoller = std::make_shared<CStudentLiveClassroomDiscovery>(
        0, std::make_shared<CHelpersBridge>(), std::make_shared<CServiceSettings>(server.Origin()));
    spPoller->Init();
    ASSERT_TRUE(spGate->m_reached.Wait());
    EXPECT_EQ(spPoller.use_count(), 1) << "the answer holds the poller";
    spGate->m_released.Set();
    spPoller.reset();
    GetOmbrixLogger()->RemoveSink(spGate);
}
