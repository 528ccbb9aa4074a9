// The analytics tracker and its hit sender against the loopback server: the
// hit on the wire, the limits, the outcomes, the data provider's switch and
// the tracker's lifetime.
#include <gtest/gtest.h>

#include <future>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/OmbrixFakeStudentData.h"
#include "session/webservices/OmbrixAppTracker.h"
#include "session/webservices/OmbrixAppTrackerImpl.h"
#include "session/webservices/OmbrixCpprest.h"
#include "platform/logging/OmbrixLogCapture.h"
#include "tests/support/http_server/OmbrixLoopbackHttpServer.h"
#include "tests/support/http_server/OmbrixLoopbackTlsServer.h"
#include "tests/support/OmbrixTestLatch.h"
#include "tests/webservices/WebTestSupport.h"

using namespace ombrix::webservices;

namespace {

using namespace std::chrono_literals;
using ombrix::test::CFakeStudentData;
using ombrix::test::CLoopbackHttpServer;
using ombrix::test::HttpAnswer;
using webtest::U16;

// What the tracker reports of this machine in these tests.
std::shared_ptr<CFakeStudentData> TrackerData()
{
    // Each value that belongs on the wire reappears in kFixedPart, so the two must change
    // together. The machine id, machine name and nickname have no place there, and a test that
    // compares a whole body would fail if one of them were sent.
    CFakeStudentData::Values v;
    v.strMachineId = "MACHINE-ID";
    v.strMachineName = u"pc-01";
    v.strOSName = u"Linux";
    v.strOSVersion = "6.1.0";
    v.strAppVersion = "1.2.3";
    v.nAppBuild = 3;
    v.strAppName = "OmbrixStudent";
    v.strLanguage = "En";
    v.strScreenResolution = "1920x1080";
    v.strDeviceName = "Computer";
    v.bAnalyticsEnabled = true;
    v.strAnalyticsClientId = "6F9619FF-8B86-D011-B42D-00C04FC964FF";
    v.strAnalyticsTrackingId = "UA-000000-1";
    v.strNickname = u"nick";
    return std::make_shared<CFakeStudentData>(v);
}

// Works on a provider that a live tracker already holds: the tracker asks for the switch again at
// each hit, so a flip between two calls decides the second one.
void SetAnalytics(CFakeStudentData& data, bool bEnabled)
{
    data.Update([&](CFakeStudentData::Values& v) { v.bAnalyticsEnabled = bEnabled; });
}

// These two are prefixes: the text of the exception follows, so tests match them with CountPrefix.
// The first marks hits that ended without a usable HTTP exchange, the second those answered with a
// status other than 200.
const char* const kHttpFailure = "AppTrackerImpl::SendHttpRequest failed with HTTP exception ";
const char* const kFailure = "AppTrackerImpl::SendHttpRequest failed with exception ";
// This and kBadParams are whole texts, compared for equality with the message of a failed result.
// They come through the task of a hit that was refused before anything was sent.
const char* const kNoClient = "AppTrackerImpl::RecordHitEvent invalid http client";
const char* const kBadParams = "AppTrackerImpl::RecordHitEvent invalid params";

// The fixed part the fake provider's values give.
const std::string kFixedPart =
    "v=1&tid=UA-000000-1&cid=6F9619FF-8B86-D011-B42D-00C04FC964FF&an=OmbrixStudent&av=1.2.3&ul=En"
    "&cd1=Linux&cd2=6.1.0&cd3=Computer&sr=1920x1080";

// The defaults describe a hit that has not ended, so bDone must be checked before the other two
// members mean anything. A result of false and a failed result both leave bValue false; strFailure
// tells them apart.
struct HitOutcome {
    bool bDone = false;
    bool bValue = false;
    std::string strFailure;  // the text of a failed result
};

// Waits for a hit's result with a deadline; a failed result is read, so the
// test observes it as the tracker would.
HitOutcome Outcome(const pplx::task<bool>& hit, std::chrono::milliseconds deadline = ombrix::test::kTestDeadline)
{
    // The promise is shared with the continuation because that may still run after this function
    // has given up at the deadline; a promise on the stack would be gone by then.
    auto ended = std::make_shared<std::promise<void>>();
    std::future<void> done = ended->get_future();
    // Taking the task rather than a bool makes the continuation run for a failed hit as well. One
    // that took the value would be skipped on an exception, and the wait would last until the
    // deadline.
    hit.then([ended](pplx::task<bool>) { ended->set_value(); });
    HitOutcome outcome;
    if (done.wait_for(deadline) != std::future_status::ready) {
        return outcome;
    }
    outcome.bDone = true;
    try {
        // The hit has ended here, so get() does not block; it returns the value or rethrows the
        // exception stored in the task.
        outcome.bValue = hit.get();
    } catch (const std::exception& e) {
        outcome.strFailure = e.what();
    }
    return outcome;
}

// A configuration document as the tracker writes it: flat string values.
class Config {
public:
    explicit Config(const std::string& serverUri) : m_document(web::json::value::object())
    {
        // The starting document passes validation and yields kFixedPart, so a test states just the
        // key it changes. There is no proxy key, which leaves the connection direct.
        const std::pair<const char*, const char*> values[] = {
            {"requestUri", "/collect"},       {"protocolVersion", "1"},
            {"trackingId", "UA-000000-1"},    {"clientId", "6F9619FF-8B86-D011-B42D-00C04FC964FF"},
            {"appName", "OmbrixStudent"},     {"appVer", "1.2.3"},
            {"userLanguage", "En"},           {"osName", "Linux"},
            {"osVersion", "6.1.0"},           {"deviceName", "Computer"},
            {"screenResolution", "1920x1080"}};
        Set("serverUri", serverUri);
        for (const auto& value : values) {
            Set(value.first, value.second);
        }
    }
    // Adds the key or replaces its value. Returning the object lets a table row build its whole
    // text in one expression, as in Config(origin).Set("appName", "").Text(), where the temporary
    // lives until Text() has made its copy.
    Config& Set(const std::string& key, const std::string& value)
    {
        m_document[key] = web::json::value::string(value);
        return *this;
    }
    // Stores a JSON number where the sender expects a string. Reading it as text throws, so this
    // reaches the sender's catch-all instead of the length checks.
    Config& SetNumber(const std::string& key, int value)
    {
        m_document[key] = web::json::value::number(value);
        return *this;
    }
    // An absent key is not an empty value: the sender accepts an empty appName, yet refuses a
    // document that has no deviceName.
    Config& Remove(const std::string& key)
    {
        m_document.erase(key);
        return *this;
    }
    std::string Text() const { return m_document.serialize(); }

private:
    web::json::value m_document;
};

class AppTrackerTest : public ::testing::Test {
protected:
    // A fatal failure in SetUp keeps the test body from running, so no test goes on against a
    // server that never opened its port. GoogleTest builds a new fixture for each test, so request
    // counts and the log start empty.
    void SetUp() override { ASSERT_TRUE(m_server.IsListening()); }

    // Builds the sender without a tracker around it. The tracker answers a hit with a plain bool,
    // while the sender returns the task, whose value or failure text Outcome can read.
    std::shared_ptr<CAppTrackerImpl> MakeSender(const std::string& config)
    {
        return std::make_shared<CAppTrackerImpl>(config, std::make_shared<ombrix::webservices::COmbrixReleaseSignal>());
    }

    // Points the tracker at the loopback server in place of its built-in endpoint; the other
    // settings keep their defaults.
    CAppTrackerSettings LocalSettings() const
    {
        CAppTrackerSettings settings;
        settings.strServerUri = m_server.Origin();
        return settings;
    }

    // Needs at least one recorded request, since back() on an empty list is undefined. Callers
    // assert the request count first.
    std::string LastBody() const { return m_server.Requests().back().body; }

    CLoopbackHttpServer m_server;
    ombrix::platform::logging::CLogCapture m_log;
};

// ---- the hit on the wire ----------------------------------------------------

TEST_F(AppTrackerTest, AKnownConfigurationAndEventGiveThisExactRequest)
{
    // The inner scope matters: the tracker's destructor waits for the hit in flight, so the count
    // can be read right after the brace without polling the server.
    auto spData = TrackerData();
    {
        CAppTracker tracker(spData, LocalSettings());
        EXPECT_TRUE(tracker.RecordHitEvent(u"MainWindow", u"JoinClassWithCode", u"", 0));
    }
    ASSERT_EQ(m_server.RequestCount(), 1u);
    // The label is empty and the value is zero, so neither el nor ev appears. Comparing the raw
    // request also fixes the order and spacing of the headers and a Content-Length equal to the
    // size of this body.
    const std::string body = kFixedPart + "&t=event&ec=MainWindow&ea=JoinClassWithCode";
    EXPECT_EQ(m_server.Requests()[0].raw, "POST /collect HTTP/1.1\r\nHost: " + m_server.HostPort() +
                                              "\r\nContent-Length:" + std::to_string(body.size()) +
                                              "\r\nContent-Type:text/plain; charset=utf-8\r\n" +
                                              webtest::UserAgentLine() + "Connection: Keep-Alive\r\n\r\n" + body);
}

TEST_F(AppTrackerTest, EventFieldsAreEncodedAndLeftOutWhenEmptyOrZero)
{
    const struct {
        const char* name;
        ombrix::wstring category, action, label;
        int value;
        std::string tail;
    } cases[] = {
        {"label and value", u"Menu", u"Open", u"from tray", 7, "&ec=Menu&ea=Open&el=from%20tray&ev=7"},
        {"negative value as unsigned", u"Menu", u"Open", u"", -1, "&ec=Menu&ea=Open&ev=4294967295"},
        {"empty category and action", u"", u"", u"", 0, "&ec=&ea="},
        {"separators and non-ASCII", u"a&b=c+d", u"\u00e9t\u00e9", u"100%", 0,
         "&ec=a%26b%3Dc%2Bd&ea=%C3%A9t%C3%A9&el=100%25"},
    };
    auto spData = TrackerData();
    {
        CAppTracker tracker(spData, LocalSettings());
        for (std::size_t i = 0; i < std::size(cases); ++i) {
            EXPECT_TRUE(tracker.RecordHitEvent(cases[i].category, cases[i].action, cases[i].label, cases[i].value));
            ASSERT_TRUE(m_server.WaitForRequests(i + 1));  // one at a time, so the order holds
        }
    }
    const auto requests = m_server.Requests();
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].name);
        EXPECT_EQ(requests[i].body, kFixedPart + "&t=event" + cases[i].tail);
    }
}

TEST_F(AppTrackerTest, TheProviderValuesShapeTheFixedPart)
{
    // In the monitor rows, "1920x1080-1280x1024" is 9 + 1 + 9 = 19 characters, so the cut drops
    // exactly "-1024x768". In the system name row a second encoding would show as %25C3 in place
    // of %C3.
    const struct {
        const char* name;
        std::function<void(CFakeStudentData&)> change;
        std::string fixedPart;
    } cases[] = {
        {"no client id: the fixed one",
         [](CFakeStudentData& d) { d.Update([](auto& v) { v.strAnalyticsClientId.clear(); }); },
         "v=1&tid=UA-000000-1&cid=13131313-1313-1313-1313-131313131313&an=OmbrixStudent&av=1.2.3&ul=En"
         "&cd1=Linux&cd2=6.1.0&cd3=Computer&sr=1920x1080"},
        {"three monitors cut to 19 characters",
         [](CFakeStudentData& d) { d.Update([](auto& v) { v.strScreenResolution = "1920x1080-1280x1024-1024x768"; }); },
         "v=1&tid=UA-000000-1&cid=6F9619FF-8B86-D011-B42D-00C04FC964FF&an=OmbrixStudent&av=1.2.3&ul=En"
         "&cd1=Linux&cd2=6.1.0&cd3=Computer&sr=1920x1080-1280x1024"},
        {"19 characters kept whole",
         [](CFakeStudentData& d) { d.Update([](auto& v) { v.strScreenResolution = "1920x1080-1280x1024"; }); },
         "v=1&tid=UA-000000-1&cid=6F9619FF-8B86-D011-B42D-00C04FC964FF&an=OmbrixStudent&av=1.2.3&ul=En"
         "&cd1=Linux&cd2=6.1.0&cd3=Computer&sr=1920x1080-1280x1024"},
        {"a non-ASCII system name, encoded once",
         [](CFakeStudentData& d) { d.Update([](auto& v) { v.strOSName = u"D\u00e9bian 12"; }); },
         "v=1&tid=UA-000000-1&cid=6F9619FF-8B86-D011-B42D-00C04FC964FF&an=OmbrixStudent&av=1.2.3&ul=En"
         "&cd1=D%C3%A9bian%2012&cd2=6.1.0&cd3=Computer&sr=1920x1080"},
        {"automatic proxy discovery connects directly",
         [](CFakeStudentData& d) { d.Update([](auto& v) { v.strProxy = u"auto"; }); }, kFixedPart},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        m_log.Clear();
        auto spData = TrackerData();
        // The change must come before the tracker is built, because its constructor creates the
        // sender from the provider's values.
        c.change(*spData);
        // The server lives through the whole loop and its request count keeps growing, so each
        // case is measured from its own starting point.
        const std::size_t before = m_server.RequestCount();
        {
            CAppTracker tracker(spData, LocalSettings());
            EXPECT_TRUE(tracker.RecordHitEvent(u"c", u"a", u"", 0));
        }
        ASSERT_EQ(m_server.RequestCount(), before + 1);
        EXPECT_EQ(LastBody(), c.fixedPart + "&t=event&ec=c&ea=a");
        // Expects the notice about the missing client id exactly once in the case that clears it
        // and not at all in the others. The log is cleared at the top of each case, so an earlier
        // notice cannot be counted again.
        EXPECT_EQ(m_log.Count("CAppTrackerImpl::DoConfig - There is not client ID key", 3),
                  spData->GetAnalyticsClientId().empty() ? 1u : 0u);
    }
}

TEST_F(AppTrackerTest, TheProviderProxyCarriesTheHits)
{
    CLoopbackHttpServer proxy;
    auto spData = TrackerData();
    spData->Update([&](CFakeStudentData::Values& v) { v.strProxy = U16(proxy.HostPort()); });
    // Nothing listens on this port, so a hit that bypassed the proxy would fail to connect and the
    // proxy would count no request.
    const std::string origin = "http://127.0.0.1:" + std::to_string(ombrix::test::UnusedLoopbackPort());
    CAppTrackerSettings settings;
    settings.strServerUri = origin;
    {
        CAppTracker tracker(spData, settings);
        EXPECT_TRUE(tracker.RecordHitEvent(u"c", u"a", u"", 0));
    }
    ASSERT_EQ(proxy.RequestCount(), 1u);
    // A plain HTTP request sent through a proxy names the full address in its request line,
    // whereas a direct one carries just the path, as in "POST /collect".
    EXPECT_EQ(proxy.Requests()[0].requestLine, "POST " + origin + "/collect HTTP/1.1");
    EXPECT_EQ(proxy.Requests()[0].body, kFixedPart + "&t=event&ec=c&ea=a");
}

TEST_F(AppTrackerTest, TheBuiltInEndpointIsReachedOverTlsThroughTheProxy)
{
    // The proxy sees only the tunnel request: no name is resolved here, and
    // refusing the tunnel ends the hit.
    CLoopbackHttpServer proxy;
    proxy.Script(HttpAnswer::Status(403, "Forbidden"));
    auto spData = TrackerData();
    spData->Update([&](CFakeStudentData::Values& v) { v.strProxy = U16(proxy.HostPort()); });
    {
        // No settings are passed, which is what selects the built-in endpoint. RecordHitEvent
        // still returns true, because its result says nothing about delivery.
        CAppTracker tracker(spData);
        EXPECT_TRUE(tracker.RecordHitEvent(u"c", u"a", u"", 0));
    }
    ASSERT_EQ(proxy.RequestCount(), 1u);
    const std::string line = proxy.Requests()[0].requestLine;
    // rfind with position 0 can match only at the start, so this is a starts-with test. CONNECT
    // and port 443 together show that a TLS tunnel was asked for.
    EXPECT_EQ(line.rfind("CONNECT ", 0), 0u) << line;
    EXPECT_NE(line.find(":443 HTTP/1.1"), std::string::npos) << line;
    EXPECT_EQ(m_log.CountPrefix(kHttpFailure, 3), 1u);
}

// ---- limits -----------------------------------------------------------------

TEST_F(AppTrackerTest, ConfigurationLimits)
{
    std::string eAcute16, eAcute17;
    for (int i = 0; i < 16; ++i) {
        eAcute16 += "\xC3\xA9";  // 96 encoded characters
    }
    eAcute17 = eAcute16 + "\xC3\xA9";  // 102
    const std::string origin = m_server.Origin();
    const struct {
        const char* name;
        std::string text;
        // The names are compared as an ordered list. Removing deviceName and then requestUri still
        // expects requestUri first, so the order is that of the sender's checks and not that of
        // the edits.
        std::vector<std::string> failedFields;  // in the order logged
        bool bCaught;                           // refused through the catch-all
    } cases[] = {
        {"appName of 99", Config(origin).Set("appName", std::string(99, 'a')).Text(), {}, false},
        {"appName of 100", Config(origin).Set("appName", std::string(100, 'a')).Text(), {"appName"}, false},
        {"appName of 96 encoded", Config(origin).Set("appName", eAcute16).Text(), {}, false},
        {"appName of 102 encoded", Config(origin).Set("appName", eAcute17).Text(), {"appName"}, false},
        {"appVer of 100", Config(origin).Set("appVer", std::string(100, '1')).Text(), {"appVer"}, false},
        {"userLanguage of 19", Config(origin).Set("userLanguage", std::string(19, 'x')).Text(), {}, false},
        {"userLanguage of 20",
         Config(origin).Set("userLanguage", std::string(20, 'x')).Text(),
         {"userLanguage"},
         false},
        {"screenResolution of 7 spaces",
         Config(origin).Set("screenResolution", "       ").Text(),
         {"screenResolution"},
         false},  // 21 encoded
        {"osName of 149", Config(origin).Set("osName", std::string(149, 'o')).Text(), {}, false},
        {"osName of 150", Config(origin).Set("osName", std::string(150, 'o')).Text(), {"osName"}, false},
        {"osVersion of 150", Config(origin).Set("osVersion", std::string(150, '9')).Text(), {"osVersion"}, false},
        {"deviceName of 150", Config(origin).Set("deviceName", std::string(150, 'd')).Text(), {"deviceName"}, false},
        {"empty values pass", Config(origin).Set("appName", "").Set("osName", "").Text(), {}, false},
        {"empty server and tracking id",
         Config(origin).Set("serverUri", "").Set("trackingId", "").Text(),
         {"serverUri", "trackingId"},
         false},
        {"missing keys, one line each in order",
         Config(origin).Remove("deviceName").Remove("requestUri").Text(),
         {"requestUri", "deviceName"},
         false},
        {"a value that is not text", Config(origin).SetNumber("appName", 7).Text(), {}, true},
        {"no protocol version", Config(origin).Remove("protocolVersion").Text(), {}, true},
        {"a proxy that makes no address", Config(origin).Set("proxy", "not a host").Text(), {}, true},
        {"a server the library refuses", Config(origin).Set("serverUri", "ftp://127.0.0.1").Text(), {}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        m_log.Clear();
        auto spSender = MakeSender(c.text);
        // A configuration is turned down in one of two ways: a field fails its check and is logged
        // by name, or an exception ends the setup. Either way the sender exists but has no client.
        const bool bPasses = c.failedFields.empty() && !c.bCaught;
        EXPECT_EQ(spSender->HasClient(), bPasses);
        std::vector<std::string> logged;
        for (const auto& record : m_log.Records()) {
            const std::string prefix = "AppTrackerImpl::ValidateParams_Config failed for field ";
            if (record.line.rfind(prefix, 0) == 0) {
                EXPECT_EQ(record.severity, 3);
                logged.push_back(record.line.substr(prefix.size()));
            }
        }
        EXPECT_EQ(logged, c.failedFields);
        // Equality works in both directions: a thrown error must leave this line, and a failed
        // field check must not, so the two kinds of refusal stay distinct in the log.
        EXPECT_EQ(m_log.HasPrefix("Exception caught: {OmbrixAppTrackerImpl", 3), c.bCaught);

        // A sender without a client can still be called. It neither throws at the call nor leaves
        // the task pending, but returns a task that ends with the kNoClient text.
        const HitOutcome outcome = Outcome(spSender->RecordHitEvent(u"c", u"a", u"", 0));
        ASSERT_TRUE(outcome.bDone);
        if (bPasses) {
            EXPECT_TRUE(outcome.bValue);
            EXPECT_EQ(outcome.strFailure, "");
        } else {
            EXPECT_EQ(outcome.strFailure, kNoClient);
        }
    }
}

TEST_F(AppTrackerTest, EventLimits)
{
    // Fifty of these encode to 50 x 6 = 300 characters. That is over the category's limit of 150
    // and under the action's limit of 500, so the same text is refused in one field and sent in
    // the other.
    ombrix::wstring fiftyAcutes;
    for (int i = 0; i < 50; ++i) {
        fiftyAcutes += u"\u00e9";  // 300 encoded characters
    }
    const struct {
        const char* name;
        ombrix::wstring category, action, label;
        bool bSent;
    } cases[] = {
        {"category of 149", ombrix::wstring(149, u'c'), u"a", u"", true},
        {"category of 150", ombrix::wstring(150, u'c'), u"a", u"", false},
        {"category of 50 \u00e9 (300 encoded)", fiftyAcutes, u"a", u"", false},
        {"action of 499", u"c", ombrix::wstring(499, u'a'), u"", true},
        {"action of 500", u"c", ombrix::wstring(500, u'a'), u"", false},
        {"action of 50 \u00e9", u"c", fiftyAcutes, u"", true},
        {"label of 499", u"c", u"a", ombrix::wstring(499, u'l'), true},
        {"label of 500", u"c", u"a", ombrix::wstring(500, u'l'), false},
        {"ill-formed text", ombrix::wstring(1, u'\xD800'), u"a", u"", false},
    };
    // One sender serves all the cases, so the rows that follow a refusal also show that a refused
    // hit leaves the sender usable. The ill-formed row is a lone high surrogate, which has no
    // valid UTF-8 form.
    auto spSender = MakeSender(Config(m_server.Origin()).Text());
    ASSERT_TRUE(spSender->HasClient());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::size_t before = m_server.RequestCount();
        const HitOutcome outcome = Outcome(spSender->RecordHitEvent(c.category, c.action, c.label, 0));
        ASSERT_TRUE(outcome.bDone);
        EXPECT_EQ(outcome.bValue, c.bSent);
        EXPECT_EQ(outcome.strFailure, c.bSent ? "" : kBadParams);
        // Reading the count at once is sound because the outcome is already known: a value of true
        // comes only after the server's answer, and a refused hit fails before any request is
        // made.
        EXPECT_EQ(m_server.RequestCount(), before + (c.bSent ? 1 : 0));
    }
}

// ---- outcomes ---------------------------------------------------------------

TEST_F(AppTrackerTest, OnlyStatus200CountsAndEveryAnswerPrintsItsStatus)
{
    // A port with no listener gives the refused connection. The closed connection is a different
    // case: there the server accepts the request and then hangs up.
    const std::uint16_t refused = ombrix::test::UnusedLoopbackPort();
    const struct {
        const char* name;
        bool bRefused;
        HttpAnswer answer;
        bool bValue;
        // For an answer other than 200 the logged text ends with the reason phrase, so 204 gives
        // kFailure followed by "No Content". A connection that fails gives kHttpFailure and prints
        // nothing, as there is no status to print.
        std::string logPrefix;  // empty: nothing logged
        std::string printed;
    } cases[] = {
        {"200", false, HttpAnswer::Status(200, "OK"), true, "", "Server returned status code 200.\n"},
        {"204", false, HttpAnswer::Status(204, "No Content"), false, std::string(kFailure) + "No Content",
         "Server returned status code 204.\n"},
        {"302", false, HttpAnswer::Status(302, "Found"), false, std::string(kFailure) + "Found",
         "Server returned status code 302.\n"},
        {"refused connection", true, HttpAnswer(), false, kHttpFailure, ""},
        {"closed without an answer", false, HttpAnswer::Close(), false, kHttpFailure, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        m_log.Clear();
        const std::string origin = c.bRefused ? "http://127.0.0.1:" + std::to_string(refused) : m_server.Origin();
        if (!c.bRefused) {
            // Skipped for the refused connection, since no request would reach this server to use
            // up the answer.
            m_server.Script(c.answer);
        }
        auto spSender = MakeSender(Config(origin).Text());
        ASSERT_TRUE(spSender->HasClient());
        testing::internal::CaptureStdout();
        const HitOutcome outcome = Outcome(spSender->RecordHitEvent(u"c", u"a", u"", 0));
        // The capture is ended before the first assertion that can leave the test. GoogleTest
        // allows one capture of standard output at a time, so an early return in between would
        // break the next one.
        const std::string printed = testing::internal::GetCapturedStdout();
        ASSERT_TRUE(outcome.bDone);
        EXPECT_EQ(outcome.bValue, c.bValue);
        EXPECT_EQ(outcome.strFailure, "");  // a hit that was sent never fails its result
        EXPECT_EQ(printed, c.printed);
        if (c.logPrefix.empty()) {
            EXPECT_TRUE(m_log.Empty());
        } else {
            EXPECT_EQ(m_log.CountPrefix(c.logPrefix, 3), 1u);
        }
    }
}

TEST_F(AppTrackerTest, AHostThatOwnsStandardOutputGetsTheStatusLineInstead)
{
    m_server.Script(HttpAnswer::Status(200, "OK"));
    auto spData = TrackerData();
    std::mutex mutex;
    std::vector<std::string> lines;
    CAppTrackerSettings settings = LocalSettings();
    // The callback may run on a thread of the HTTP library, hence the mutex. It refers to locals
    // by reference, so they are declared outside the tracker's scope: the destructor waits for the
    // hit, and the callback has finished with them by then.
    settings.fnStatusLine = [&](const std::string& line) {
        std::lock_guard<std::mutex> lock(mutex);
        lines.push_back(line);
    };
    testing::internal::CaptureStdout();
    {
        CAppTracker tracker(spData, settings);
        EXPECT_TRUE(tracker.RecordHitEvent(u"c", u"a", u"", 0));
    }
    // The callback replaces the printing instead of adding to it, so nothing may reach standard
    // output while the same text arrives in lines.
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    std::lock_guard<std::mutex> lock(mutex);
    EXPECT_EQ(lines, std::vector<std::string>{"Server returned status code 200.\n"});
}

TEST_F(AppTrackerTest, AnEndpointCertificateNobodyTrustsIsRefused)
{
    ombrix::test::CLoopbackTlsServer tls;
    ASSERT_TRUE(tls.IsListening());
    auto spSender = MakeSender(Config(tls.Origin()).Text());
    // The certificate plays no part in building the client; the sender is ready, and the refusal
    // comes when the hit tries to connect.
    ASSERT_TRUE(spSender->HasClient());
    const HitOutcome outcome = Outcome(spSender->RecordHitEvent(u"c", u"a", u"", 0));
    ASSERT_TRUE(outcome.bDone);
    EXPECT_FALSE(outcome.bValue);
    EXPECT_EQ(m_log.CountPrefix(kHttpFailure, 3), 1u);
    // The client can report its failure before the server's side of the handshake has ended, so
    // the test waits for one finished handshake before it reads how many succeeded.
    ASSERT_TRUE(tls.WaitForHandshakes(1));
    EXPECT_EQ(tls.SucceededHandshakes(), 0u);
}

TEST_F(AppTrackerTest, AThousandFailedHitsAreDroppedQuietly)
{
    auto spData = TrackerData();
    CAppTrackerSettings settings;
    settings.strServerUri = "http://127.0.0.1:" + std::to_string(ombrix::test::UnusedLoopbackPort());
    {
        CAppTracker tracker(spData, settings);
        for (int i = 0; i < 1000; ++i) {
            EXPECT_TRUE(tracker.RecordHitEvent(u"c", u"a", u"", i));                        // cannot connect
            // Both calls return true although neither hit can arrive: the second has a category of
            // 200 characters, over the limit of 150, and is refused before a connection is tried.
            // That is why 2000 calls leave 1000 HTTP failures in the log.
            EXPECT_TRUE(tracker.RecordHitEvent(ombrix::wstring(200, u'c'), u"a", u"", i));  // refused at once
        }
    }
    // Read after the tracker is gone, when every hit has ended and its line has been written.
    EXPECT_EQ(m_log.CountPrefix(kHttpFailure, 3), 1000u);
}

// ---- the provider's switch ------------------------------------------------------

TEST_F(AppTrackerTest, OffAtConstructionAndStillOffSendsNothing)
{
    auto spData = TrackerData();
    SetAnalytics(*spData, false);
    {
        CAppTracker tracker(spData, LocalSettings());
        // With the switch off a hit counts as handled, so the call returns true and logs nothing.
        // ValueReads staying at 0 shows that the provider's values are not even collected.
        EXPECT_TRUE(tracker.RecordHitEvent(u"c", u"a", u"", 0));
        EXPECT_FALSE(tracker.AreAnalyticsEnabled());
    }
    EXPECT_EQ(spData->ValueReads(), 0);
    EXPECT_EQ(m_server.RequestCount(), 0u);
    EXPECT_TRUE(m_log.Empty());
}

TEST_F(AppTrackerTest, OffAtConstructionThenOnRefusesEveryHit)
{
    auto spData = TrackerData();
    SetAnalytics(*spData, false);
    CAppTracker tracker(spData, LocalSettings());
    SetAnalytics(*spData, true);
    // The switch is on now, but the sender is made only at construction, so there is none and the
    // call returns false. The second call gives the same answer, which shows that the first did
    // not create one late.
    EXPECT_FALSE(tracker.RecordHitEvent(u"c", u"a", u"", 0));
    EXPECT_FALSE(tracker.RecordHitEvent(u"c", u"a", u"", 0));
    EXPECT_EQ(m_log.Count("CAppTracker::RecordHitEvent - null tracker impl", 3), 2u);
    EXPECT_EQ(m_server.RequestCount(), 0u);
}

// The build's default: no tracking id. Analytics on or not, nothing is sent
// and nothing in the log reads as a fault.
TEST_F(AppTrackerTest, WithoutATrackingIdNothingIsSentAndNothingFails)
{
    auto spData = TrackerData();
    // Clearing the tracking id before construction is a quiet state of its own: hits return true
    // with the switch on or off, unlike the missing sender that makes RecordHitEvent return false.
    spData->Update([](CFakeStudentData::Values& v) { v.strAnalyticsTrackingId.clear(); });
    {
        CAppTracker tracker(spData, LocalSettings());
        EXPECT_TRUE(tracker.RecordHitEvent(u"c", u"a", u"", 0));
        SetAnalytics(*spData, false);
        EXPECT_TRUE(tracker.RecordHitEvent(u"c", u"a", u"", 0));
    }
    EXPECT_EQ(m_server.RequestCount(), 0u);
    // Faults in this log have severity 3 and the notice expected below has severity 1, so a bound
    // of less than 2 lets the notice through and catches anything more serious.
    for (const auto& record : m_log.Records()) {
        EXPECT_LT(record.severity, 2) << record.line;
    }
    EXPECT_TRUE(m_log.Has("CAppTracker::InitAnalytics - no tracking id is set: no usage hits are sent", 1));
}

TEST_F(AppTrackerTest, OnAtConstructionSendsOnlyWhileOn)
{
    auto spData = TrackerData();
    {
        CAppTracker tracker(spData, LocalSettings());
        SetAnalytics(*spData, false);
        // A hit recorded while the switch is off is dropped, not kept for later. Were it queued,
        // the server would count two requests once the switch is back on.
        EXPECT_TRUE(tracker.RecordHitEvent(u"off", u"a", u"", 0));
        SetAnalytics(*spData, true);
        EXPECT_TRUE(tracker.RecordHitEvent(u"on", u"a", u"", 0));
    }
    ASSERT_EQ(m_server.RequestCount(), 1u);
    EXPECT_EQ(LastBody(), kFixedPart + "&t=event&ec=on&ea=a");
}

TEST_F(AppTrackerTest, AProviderThatIsGoneDisablesAnalytics)
{
    {
        CAppTracker tracker(nullptr, LocalSettings());
        // The constructor itself asks whether analytics are enabled, so the line is already there
        // once before any hit is recorded.
        EXPECT_EQ(m_log.Count("CAppTracker::AreAnalyticsEnabled - invalid data request", 3), 1u);
        EXPECT_TRUE(tracker.RecordHitEvent(u"c", u"a", u"", 0));
    }
    auto spData = TrackerData();
    {
        CAppTracker tracker(spData, LocalSettings());
        // This releases the test's own reference and relies on the tracker not keeping the
        // provider alive. The log is cleared next to drop anything from construction, so the two
        // lines counted below come from RecordHitEvent and AreAnalyticsEnabled, one each.
        spData.reset();
        m_log.Clear();
        EXPECT_TRUE(tracker.RecordHitEvent(u"c", u"a", u"", 0));
        EXPECT_FALSE(tracker.AreAnalyticsEnabled());
        EXPECT_EQ(m_log.Count("CAppTracker::AreAnalyticsEnabled - invalid data request", 3), 2u);
    }
    EXPECT_EQ(m_server.RequestCount(), 0u);
}

// ---- lifetime ---------------------------------------------------------------

TEST_F(AppTrackerTest, DestructionWaitsForTheHitInFlightOnly)
{
    m_server.Script(HttpAnswer::Status(200, "OK").After(300ms));
    auto spData = TrackerData();
    auto spTracker = std::make_unique<CAppTracker>(spData, LocalSettings());
    testing::internal::CaptureStdout();
    EXPECT_TRUE(spTracker->RecordHitEvent(u"c", u"a", u"", 0));
    // Makes sure the request has reached the server before destruction starts. The answer is held
    // back for 300 ms, so the hit is then truly in flight.
    ASSERT_TRUE(m_server.WaitForRequests(1));

    // Far below the 30-second time-out: the wait ends with the hit, not by a
    // period of its own.
    auto destroyed = std::async(std::launch::async, [&] { spTracker.reset(); });
    // A future from std::async blocks in its own destructor, so a missed deadline is reported as a
    // failure here but the test still does not leave before the reset has ended.
    ASSERT_EQ(destroyed.wait_for(5s), std::future_status::ready);
    // The status line is printed when the answer arrives, so finding it here proves that the
    // destructor outlasted the hit and did not abandon it.
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Server returned status code 200.\n");
}

// Hits whose answers stop halfway must not take the library's threads: each
// ends with its time-out, and so the tracker's destruction ends too.
TEST_F(AppTrackerTest, AThousandStalledAnswersEachEndWithTheirTimeOut)
{
    constexpr std::size_t kStalled = 1000;
    // The answer promises 100 bytes and stops after 5, so the client has a valid status but never
    // a complete body. Just the time-out can end such a hit.
    m_server.SetDefaultAnswer(HttpAnswer::Status(200, "OK").Body("text/plain", std::string(100, 'x')).StallAfter(5));
    auto spData = TrackerData();
    CAppTrackerSettings settings = LocalSettings();
    // Short enough to keep the run brief. The 120 seconds allowed below cover all the hits
    // together, since they need not all be under way at the same moment.
    settings.timeout = 2s;
    // A callback that does nothing keeps status lines for a thousand hits off standard output.
    settings.fnStatusLine = [](const std::string&) {};
    auto spTracker = std::make_unique<CAppTracker>(spData, settings);
    for (std::size_t i = 0; i < kStalled; ++i) {
        EXPECT_TRUE(spTracker->RecordHitEvent(u"c", u"a", u"", 0));
    }
    EXPECT_TRUE(webtest::ReturnsWithin(120s, [&] { spTracker.reset(); }));
    // One failure for each hit: a smaller count would mean that some hit was lost or ended in
    // another way while the tracker was being destroyed.
    EXPECT_EQ(m_log.CountPrefix(kHttpFailure, 3), kStalled);
}

TEST_F(AppTrackerTest, HitsFromSeveralThreadsShareTheSender)
{
    constexpr int kThreads = 4;
    constexpr int kPerThread = 10;
    auto spData = TrackerData();
    {
        CAppTracker tracker(spData, LocalSettings());
        std::vector<std::thread> threads;
        for (int t = 0; t < kThreads; ++t) {
            // The tracker is shared by reference, but t is copied, because the loop changes it
            // while the threads run.
            threads.emplace_back([&tracker, t] {
                for (int i = 1; i <= kPerThread; ++i) {
                    EXPECT_TRUE(tracker.RecordHitEvent(u"thread", U16(std::to_string(t)), u"", i));
                }
            });
        }
        for (auto& thread : threads) {
            // The threads must be joined inside the tracker's scope, as they use it by reference.
            // Its destructor then waits for the hits they started, so all 4 x 10 = 40 requests are
            // in when the count is read.
            thread.join();
        }
    }
    EXPECT_EQ(m_server.RequestCount(), static_cast<std::size_t>(kThreads * kPerThread));
    // No line from the sender at any severity: a hit that was refused or failed under concurrent
    // use would have left one with this prefix.
    EXPECT_EQ(m_log.CountPrefix("AppTrackerImpl::"), 0u);
}

}  // namespace
