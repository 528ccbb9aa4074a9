// The HTTP client against the loopback server: what goes on the wire, how each
// answer is typed, and how failures and misbehaving callbacks are reported.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "session/messages/COmbrixJsonStorage.h"
#include "session/webservices/OmbrixHTTPClient.h"
#include "session/webservices/OmbrixHTTPResponse.h"
#include "session/webservices/OmbrixHTTPSupport.h"
#include "platform/logging/OmbrixLogCapture.h"
#include "tests/support/http_server/OmbrixLoopbackHttpServer.h"
#include "tests/support/http_server/OmbrixLoopbackTlsServer.h"
#include "tests/webservices/WebTestSupport.h"

using namespace ombrix::webservices;

using ombrix::messages::IOmbrixStorage;

namespace {

using namespace std::chrono_literals;
using ombrix::test::CLoopbackHttpServer;
using ombrix::test::HttpAnswer;
using ombrix::test::HttpRecordedRequest;
using webtest::CResponseRecorder;
using webtest::SeenResponse;
using webtest::U16;
using webtest::UserAgentLine;
using Parameters = IOmbrixHTTPClient::Parameters;

const char* const kHttpError = "COmbrixHTTPClientImpl::SentHTTPRequest failed with HTTP exception ";

class HTTPClientTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(m_server.IsListening()); }

    std::string HostLine() const { return "Host: " + m_server.HostPort() + "\r\n"; }

    // Answers the next request with answer, sends a GET and waits for it.
    SeenResponse ResponseTo(HttpAnswer answer)
    {
        m_server.Script(std::move(answer));
        COmbrixHTTPClient client(U16(m_server.Origin()), u"");
        const std::string id = client.Get(u"r", Parameters(), m_recorder.Callback(), true);
        EXPECT_EQ(m_recorder.Count(), 1u);
        SeenResponse seen = m_recorder.Seen().at(0);
        if (seen.nResult == eHTTPResultSuccess || seen.nResult == eHTTPResultStatusError) {
            EXPECT_EQ(seen.strRequestId, id);
        }
        return seen;
    }

    CLoopbackHttpServer m_server;
    ombrix::platform::logging::CLogCapture m_log;
    CResponseRecorder m_recorder;
};

// ---- what goes on the wire ------------------------------------------------

struct QueryCase {
    const char* name;
    ombrix::wstring path;
    Parameters params;
    std::string target;
};

TEST_F(HTTPClientTest, GetSendsPathAndParametersEachEncodedOnItsOwn)
{
    const std::vector<QueryCase> cases = {
        {"key order, no trailing &", u"items", {{u"b", u"2"}, {u"a", u"1"}}, "/items?a=1&b=2"},
        {"empty path and no parameters: the base", u"", {}, "/"},
        {"parameters on the base", u"", {{u"a", u"1"}}, "/?a=1"},
        {"space", u"search", {{u"q", u"a b"}}, "/search?q=a%20b"},
        {"separators inside a value", u"search", {{u"q", u"x&y=z+w%"}}, "/search?q=x%26y%3Dz%2Bw%25"},
        {"separators inside a key", u"search", {{u"a&b=c", u"1"}}, "/search?a%26b%3Dc=1"},
        {"non-ASCII, encoded once", u"search", {{u"cl\u00e9", u"\u00e9t\u00e9"}}, "/search?cl%C3%A9=%C3%A9t%C3%A9"},
        {"unreserved characters kept", u"search", {{u"k", u"Az09-._~"}}, "/search?k=Az09-._~"},
        {"empty value", u"search", {{u"k", u""}}, "/search?k="},
        {"space in the path", u"a b/c", {}, "/a%20b/c"},
    };
    COmbrixHTTPClient client(U16(m_server.Origin()), u"");
    for (const auto& c : cases) {
        client.Get(c.path, c.params, m_recorder.Callback(), true);
    }
    ASSERT_TRUE(m_server.WaitForRequests(cases.size()));
    const auto requests = m_server.Requests();
    for (std::size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(cases[i].name);
        EXPECT_EQ(requests[i].raw, "GET " + cases[i].target + " HTTP/1.1\r\n" + HostLine() + UserAgentLine() +
                                       "Connection: Keep-Alive\r\n\r\n");
    }
}

TEST_F(HTTPClientTest, RequestPathsResolveAgainstABaseWithAPath)
{
    COmbrixHTTPClient client(U16(m_server.Origin() + "/api/v1/"), u"");
    client.Get(u"items", {{u"a", u"1"}}, m_recorder.Callback(), true);
    client.Get(u"", {}, m_recorder.Callback(), true);
    ASSERT_TRUE(m_server.WaitForRequests(2));
    EXPECT_EQ(m_server.Requests()[0].requestLine, "GET /api/v1/items?a=1 HTTP/1.1");
    EXPECT_EQ(m_server.Requests()[1].requestLine, "GET /api/v1/ HTTP/1.1");
}

struct BodyCase {
    const char* name;
    std::int32_t nKind;
    Parameters params;
    std::string body;
    std::string contentType;
};

TEST_F(HTTPClientTest, PostSendsAFormOrAnEmptyTextBody)
{
    const std::vector<BodyCase> cases = {
        {"form", 5, {{u"a", u"1"}}, "a=1", "application/x-www-form-urlencoded"},
        {"form values encoded on their own",
         5,
         {{u"b", u"x y&z=1"}, {u"a", u"\u00e9+"}},
         "a=%C3%A9%2B&b=x%20y%26z%3D1",
         "application/x-www-form-urlencoded"},
        {"form without parameters", 5, {}, "", "application/x-www-form-urlencoded"},
        {"other kind: empty text, parameters unused", 0, {{u"a", u"1"}}, "", "text/plain; charset=utf-8"},
        {"another kind", 7, {{u"a", u"1"}}, "", "text/plain; charset=utf-8"},
    };
    COmbrixHTTPClient client(U16(m_server.Origin()), u"");
    for (const auto& c : cases) {
        client.Post(u"form", c.params, m_recorder.Callback(), c.nKind, true);
    }
    ASSERT_TRUE(m_server.WaitForRequests(cases.size()));
    const auto requests = m_server.Requests();
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const auto& c = cases[i];
        SCOPED_TRACE(c.name);
        EXPECT_EQ(requests[i].raw, std::string("POST /form HTTP/1.1\r\n") + HostLine() +
                                       "Content-Length:" + std::to_string(c.body.size()) + "\r\n" +
                                       "Content-Type:" + c.contentType + "\r\n" + UserAgentLine() +
                                       "Connection: Keep-Alive\r\n\r\n" + c.body);
    }
    EXPECT_EQ(m_recorder.Count(), cases.size());
}

// ---- how answers are typed --------------------------------------------------

TEST_F(HTTPClientTest, StatusGivesTheResultKind)
{
    const struct {
        int status;
        const char* reason;
        std::int32_t nKind;
    } cases[] = {
        {200, "OK", eHTTPResultSuccess},
        {204, "No Content", eHTTPResultSuccess},
        {299, "Last Of Its Kind", eHTTPResultSuccess},
        {300, "Multiple Choices", eHTTPResultStatusError},
        {302, "Found", eHTTPResultStatusError},
        {404, "Not Found", eHTTPResultStatusError},
        {503, "Service Unavailable", eHTTPResultStatusError},
    };
    COmbrixHTTPClient client(U16(m_server.Origin()), u"");
    std::vector<std::string> ids;
    for (const auto& c : cases) {
        m_server.Script(HttpAnswer::Status(c.status, c.reason));
        ids.push_back(client.Get(u"s", Parameters(), m_recorder.Callback(), true));
    }
    const auto seen = m_recorder.Seen();
    ASSERT_EQ(seen.size(), std::size(cases));
    for (std::size_t i = 0; i < seen.size(); ++i) {
        SCOPED_TRACE(cases[i].status);
        EXPECT_EQ(seen[i].nResult, cases[i].nKind);
        EXPECT_EQ(seen[i].nStatus, cases[i].status);
        EXPECT_EQ(seen[i].strRequestId, ids[i]);
        EXPECT_EQ(m_log.Count(std::string("COmbrixHTTPClientImpl::SentHTTPRequest - ") + cases[i].reason, 1),
                  cases[i].nKind == eHTTPResultStatusError ? 1u : 0u);
    }
}

enum class BodyKind { None, Text, Json, Binary };

struct ContentCase {
    const char* contentType;  // nullptr: no Content-Type header
    std::string bytes;
    BodyKind kind;
    ombrix::wstring text;  // for Text
};

TEST_F(HTTPClientTest, ContentTypeAndCharsetGiveTheBodyKind)
{
    const std::string png("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16);
    const std::vector<ContentCase> cases = {
        {"text/html", "<p>hi</p>", BodyKind::Text, u"<p>hi</p>"},
        {"text/html; charset=utf-8", "\xC3\xA9t\xC3\xA9", BodyKind::Text, u"\u00e9t\u00e9"},
        {"TEXT/HTML; charset=ISO-8859-1", "\xE9", BodyKind::Text, u"\u00e9"},
        {"text/html; charset=utf-16le", std::string("h\0i\0", 4), BodyKind::Text, u"hi"},
        {"application/json", R"({"a":"1"})", BodyKind::Json, u""},
        {"Application/JSON; charset=UTF-8", R"({"a":"1"})", BodyKind::Json, u""},
        {"image/png", png, BodyKind::Binary, u""},
        {"image/vnd.microsoft.icon", png, BodyKind::Binary, u""},
        {"image/x-icon", png, BodyKind::None, u""},
        {"text/plain", "plain", BodyKind::None, u""},
        {nullptr, "untyped", BodyKind::None, u""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.contentType ? c.contentType : "(none)");
        HttpAnswer answer = HttpAnswer::Status(200, "OK");
        if (c.contentType != nullptr) {
            answer.Body(c.contentType, c.bytes);
        } else {
            answer.body = c.bytes;
        }
        CResponseRecorder recorder;
        m_server.Script(answer);
        COmbrixHTTPClient client(U16(m_server.Origin()), u"");
        client.Get(u"c", Parameters(), recorder.Callback(), true);
        ASSERT_EQ(recorder.Count(), 1u);
        const auto spResponse = recorder.Seen()[0].spResponse;
        ASSERT_EQ(recorder.Seen()[0].nResult, eHTTPResultSuccess);

        std::shared_ptr<ombrix::wstring> spText;
        std::shared_ptr<IOmbrixStorage> spJson;
        std::shared_ptr<std::vector<unsigned char>> spBytes;
        EXPECT_EQ(spResponse->GetTextBody(spText), c.kind == BodyKind::Text);
        EXPECT_EQ(spResponse->GetJsonBody(spJson), c.kind == BodyKind::Json);
        EXPECT_EQ(spResponse->GetBinaryBody(spBytes), c.kind == BodyKind::Binary || c.kind == BodyKind::None);
        switch (c.kind) {
        case BodyKind::Text:
            ASSERT_TRUE(spText);
            EXPECT_EQ(*spText, c.text);
            break;
        case BodyKind::Json: {
            ASSERT_TRUE(spJson);
            std::string value;
            EXPECT_TRUE(spJson->GetString("a", value));
            EXPECT_EQ(value, "1");
            break;
        }
        case BodyKind::Binary:
            ASSERT_TRUE(spBytes);
            EXPECT_EQ(std::string(spBytes->begin(), spBytes->end()), c.bytes);
            break;
        case BodyKind::None:
            EXPECT_FALSE(spBytes);
            break;
        }
    }
}

TEST_F(HTTPClientTest, BadJsonLeavesAnEmptyDocument)
{
    const SeenResponse seen = ResponseTo(HttpAnswer::Status(200, "OK").Body("application/json", "{not json"));
    ASSERT_EQ(seen.nResult, eHTTPResultSuccess);
    std::shared_ptr<IOmbrixStorage> spJson;
    ASSERT_TRUE(seen.spResponse->GetJsonBody(spJson));
    ASSERT_TRUE(spJson);
    EXPECT_FALSE(spJson->HasKey("not"));
    EXPECT_TRUE(m_log.HasPrefix("Exception caught: {COmbrixJsonStorage", 3));
}

TEST_F(HTTPClientTest, AStatusErrorStillHasItsBodyTyped)
{
    const SeenResponse seen =
        ResponseTo(HttpAnswer::Status(404, "Not Found").Body("text/html; charset=utf-8", "<p>gone</p>"));
    EXPECT_EQ(seen.nResult, eHTTPResultStatusError);
    EXPECT_EQ(seen.nStatus, 404);
    std::shared_ptr<ombrix::wstring> spText;
    ASSERT_TRUE(seen.spResponse->GetTextBody(spText));
    EXPECT_EQ(*spText, u"<p>gone</p>");
}

// ---- failures ---------------------------------------------------------------

// A failed request reaches the callback as a bare response of the HTTP-error
// kind: no request id, no status, the null byte body.
void ExpectBareHttpError(const SeenResponse& seen)
{
    EXPECT_EQ(seen.nResult, eHTTPResultHttpError);
    EXPECT_EQ(seen.strRequestId, "");
    EXPECT_EQ(seen.nStatus, 0);
    std::shared_ptr<std::vector<unsigned char>> spBytes;
    EXPECT_TRUE(seen.spResponse->GetBinaryBody(spBytes));
    EXPECT_FALSE(spBytes);
}

TEST_F(HTTPClientTest, TransportFailuresAreReportedAsHttpErrors)
{
    const struct {
        const char* name;
        bool bRefused;
        HttpAnswer answer;
    } cases[] = {
        {"refused connection", true, HttpAnswer()},
        {"closed without an answer", false, HttpAnswer::Close()},
        {"no answer within the time-out", false, HttpAnswer::Hang()},
        {"charset the library cannot read", false,
         HttpAnswer::Status(200, "OK").Body("text/html; charset=klingon", "qapla")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        m_log.Clear();
        CResponseRecorder recorder;
        const std::string origin =
            c.bRefused ? "http://127.0.0.1:" + std::to_string(ombrix::test::UnusedLoopbackPort()) : m_server.Origin();
        if (!c.bRefused) {
            m_server.Script(c.answer);
        }
        COmbrixHTTPClient client(U16(origin), u"", 300ms);
        const std::string id = client.Get(u"f", Parameters(), recorder.Callback(), true);
        EXPECT_EQ(id.size(), 36u);
        ASSERT_EQ(recorder.Count(), 1u);
        ExpectBareHttpError(recorder.Seen()[0]);
        EXPECT_EQ(m_log.CountPrefix(kHttpError, 3), 1u);
    }
}

TEST_F(HTTPClientTest, AServerCertificateNobodyTrustsIsRefused)
{
    ombrix::test::CLoopbackTlsServer tls;
    ASSERT_TRUE(tls.IsListening());
    COmbrixHTTPClient client(U16(tls.Origin()), u"");
    client.Get(u"secret", Parameters(), m_recorder.Callback(), true);
    ASSERT_EQ(m_recorder.Count(), 1u);
    ExpectBareHttpError(m_recorder.Seen()[0]);
    EXPECT_EQ(m_log.CountPrefix(kHttpError, 3), 1u);
    ASSERT_TRUE(tls.WaitForHandshakes(1));
    EXPECT_EQ(tls.SucceededHandshakes(), 0u);
}

TEST_F(HTTPClientTest, EveryRequestGetsItsOwnId)
{
    COmbrixHTTPClient client(U16(m_server.Origin()), u"");
    std::vector<std::string> ids;
    for (int i = 0; i < 3; ++i) {
        ids.push_back(client.Get(u"i", Parameters(), m_recorder.Callback(), true));
    }
    for (const auto& id : ids) {
        EXPECT_EQ(id.size(), 36u);
        EXPECT_EQ(id.find_first_of("abcdef"), std::string::npos) << id;
    }
    EXPECT_NE(ids[0], ids[1]);
    EXPECT_NE(ids[1], ids[2]);
    const auto seen = m_recorder.Seen();
    ASSERT_EQ(seen.size(), 3u);
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(seen[i].strRequestId, ids[i]);
    }
}

// ---- proxies ----------------------------------------------------------------

TEST_F(HTTPClientTest, AProxyGetsTheAbsoluteFormRequestLine)
{
    const std::string origin = "http://127.0.0.1:" + std::to_string(ombrix::test::UnusedLoopbackPort());
    m_server.Script(HttpAnswer::Status(200, "OK").Body("text/html", "via proxy"));
    COmbrixHTTPClient client(U16(origin), U16(m_server.HostPort()));
    client.Get(u"items", {{u"a", u"1 2"}}, m_recorder.Callback(), true);
    ASSERT_TRUE(m_server.WaitForRequests(1));
    const HttpRecordedRequest request = m_server.Requests()[0];
    EXPECT_EQ(request.requestLine, "GET " + origin + "/items?a=1%202 HTTP/1.1");
    ASSERT_EQ(m_recorder.Count(), 1u);
    std::shared_ptr<ombrix::wstring> spText;
    ASSERT_TRUE(m_recorder.Seen()[0].spResponse->GetTextBody(spText));
    EXPECT_EQ(*spText, u"via proxy");
}

TEST_F(HTTPClientTest, AnHttpsBaseThroughAProxyAsksForATunnel)
{
    const std::string target = "127.0.0.1:" + std::to_string(ombrix::test::UnusedLoopbackPort());
    m_server.Script(HttpAnswer::Status(403, "Forbidden"));
    COmbrixHTTPClient client(U16("https://" + target), U16(m_server.HostPort()));
    client.Get(u"secure", Parameters(), m_recorder.Callback(), true);
    ASSERT_TRUE(m_server.WaitForRequests(1));
    const HttpRecordedRequest request = m_server.Requests()[0];
    EXPECT_EQ(request.requestLine, "CONNECT " + target + " HTTP/1.1");
    ASSERT_EQ(m_recorder.Count(), 1u);
    ExpectBareHttpError(m_recorder.Seen()[0]);
}

TEST_F(HTTPClientTest, AProxyTextThatMakesNoAddressLeavesTheClientWithoutTransport)
{
    m_log.Clear();
    {
        COmbrixHTTPClient client(U16(m_server.Origin()), u"not a host");
        const std::string id = client.Get(u"x", Parameters(), m_recorder.Callback(), true);
        EXPECT_EQ(id.size(), 36u);
    }
    EXPECT_TRUE(m_log.HasPrefix("Exception caught: {OmbrixHTTPClientImpl", 3));
    EXPECT_TRUE(m_log.Has("COmbrixHTTPClientImpl::SentHTTPRequest - null http_client", 3));
    EXPECT_EQ(m_recorder.Count(), 0u);
    EXPECT_EQ(m_server.RequestCount(), 0u);
}

TEST(HTTPProxyText, ChoosesDirectDiscoveryOrANamedProxy)
{
    using web::http::client::web_proxy;
    EXPECT_TRUE(ombrix::webservices::ProxyFromText("").is_disabled());
    EXPECT_TRUE(ombrix::webservices::ProxyFromText("auto").is_auto_discovery());
    const web_proxy capital = ombrix::webservices::ProxyFromText("Auto");  // a host named Auto, not discovery
    EXPECT_TRUE(capital.is_specified());
    EXPECT_EQ(capital.address().host(), "auto");
    const web_proxy named = ombrix::webservices::ProxyFromText("127.0.0.1:8080");
    EXPECT_TRUE(named.is_specified());
    EXPECT_EQ(named.address().scheme(), "http");
    EXPECT_EQ(named.address().host(), "127.0.0.1");
    EXPECT_EQ(named.address().port(), 8080);
    EXPECT_THROW(ombrix::webservices::ProxyFromText("not a host"), std::exception);
}

// ---- callbacks that misbehave ------------------------------------------------

TEST_F(HTTPClientTest, ACallbackThatThrowsIsToldOnceMoreAndTheProcessRuns)
{
    std::vector<std::int32_t> kinds;
    auto throwing = [&kinds](std::shared_ptr<IOmbrixHTTPResponse> spResponse) {
        kinds.push_back(spResponse->GetResult());
        if (kinds.size() == 1) {
            throw std::runtime_error("callback broke");
        }
    };
    COmbrixHTTPClient client(U16(m_server.Origin()), u"");
    client.Get(u"t", Parameters(), throwing, true);
    EXPECT_EQ(kinds, (std::vector<std::int32_t>{eHTTPResultSuccess, eHTTPResultError}));
    EXPECT_TRUE(m_log.Has("COmbrixHTTPClientImpl::SentHTTPRequest failed with exception callback broke", 3));

    // The client keeps working.
    client.Get(u"t", Parameters(), m_recorder.Callback(), true);
    EXPECT_EQ(m_recorder.Count(), 1u);
}

TEST_F(HTTPClientTest, CallbacksThatAlwaysThrowOrAreEmptyNeverEndTheProcess)
{
    const std::uint16_t refused = ombrix::test::UnusedLoopbackPort();
    const struct {
        const char* name;
        bool bRefused;
        IOmbrixHTTPClient::Callback callback;
    } cases[] = {
        {"throws on every call", false, [](std::shared_ptr<IOmbrixHTTPResponse>) { throw std::logic_error("x"); }},
        {"throws on a transport failure", true,
         [](std::shared_ptr<IOmbrixHTTPResponse>) { throw std::runtime_error("y"); }},
        {"throws something else", false, [](std::shared_ptr<IOmbrixHTTPResponse>) { throw 42; }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        m_log.Clear();
        const std::string origin = c.bRefused ? "http://127.0.0.1:" + std::to_string(refused) : m_server.Origin();
        COmbrixHTTPClient client(U16(origin), u"");
        client.Get(u"t", Parameters(), c.callback, true);
        EXPECT_TRUE(m_log.HasPrefix("Exception caught: {OmbrixHTTPClientImpl", 3));
    }

    // An empty callback: the request is still made, nobody is told.
    m_log.Clear();
    const std::size_t before = m_server.RequestCount();
    COmbrixHTTPClient client(U16(m_server.Origin()), u"");
    EXPECT_EQ(client.Get(u"t", Parameters(), IOmbrixHTTPClient::Callback(), true).size(), 36u);
    EXPECT_EQ(client.Post(u"t", {{u"a", u"1"}}, nullptr, 5, true).size(), 36u);
    EXPECT_EQ(m_server.RequestCount(), before + 2);
    EXPECT_FALSE(m_log.HasPrefix("Exception caught:"));
}

}  // namespace
