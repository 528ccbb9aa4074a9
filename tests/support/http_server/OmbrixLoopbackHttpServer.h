#pragma once
// A scripted HTTP server on 127.0.0.1 for tests of the pupil's HTTP code. It
// listens on an ephemeral port, records every request exactly as it arrived
// and answers each from a script taken in arrival order:
//
//   ombrix::test::CLoopbackHttpServer server;
//   server.Script(HttpAnswer::Status(404, "Not Found").Body("text/html", "<p>gone</p>"));
//   server.Script(HttpAnswer::Hang());
//   ... issue requests to server.Origin() ...
//   ASSERT_TRUE(server.WaitForRequests(2));
//   EXPECT_EQ(server.Requests()[0].requestLine, "GET /items?a=1 HTTP/1.1");
//
// When the script has run out, requests get the default answer (200 OK with no
// body unless set otherwise). The same server is an HTTP proxy to a client
// that names it as one: it records the absolute-form request line
// ("GET http://127.0.0.1:5/x HTTP/1.1") or the CONNECT line and answers from
// the same script; a CONNECT is never tunnelled, its connection ends after the
// answer.
//
// Requests are read as a header block then a Content-Length body; at most
// kMaxHeaderBytes of header and kMaxBodyBytes of body, anything larger ends
// the connection unanswered.
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace ombrix::test {

using HttpHeaders = std::vector<std::pair<std::string, std::string>>;

struct HttpAnswer {
    enum class Kind {
        Respond,  // write the status line, the headers and the body
        Hang,     // never answer; the connection stays open until the server ends
        Close,    // close the connection without a byte
        Stall,    // write the head and the first stallAfter bytes of the body, then
                  // nothing more; the connection stays open until the server ends
    };

    Kind kind = Kind::Respond;
    int status = 200;
    std::string reason = "OK";
    // Written as given, in order; a Content-Length is added unless one is
    // given here (none for 1xx, 204 and 304).
    HttpHeaders headers;
    std::string body;
    // Waited before the answer (or the close) goes out.
    std::chrono::milliseconds delay{0};
    std::size_t stallAfter = 0;  // for Stall

    static HttpAnswer Status(int status, std::string reason);
    static HttpAnswer Hang();
    static HttpAnswer Close();
    HttpAnswer& Header(std::string name, std::string value);
    // Sets the body with its Content-Type.
    HttpAnswer& Body(const std::string& contentType, std::string bytes);
    HttpAnswer& After(std::chrono::milliseconds wait);
    // Turns the answer into one whose body stops after `bytes` bytes, its
    // Content-Length still promising all of it.
    HttpAnswer& StallAfter(std::size_t bytes);
};

struct HttpRecordedRequest {
    std::string raw;          // the request as received: header block and body
    std::string requestLine;  // without its line end
    std::string method;
    std::string target;
    std::string version;
    HttpHeaders headers;  // in order, names as sent
    std::string body;
    std::size_t connection = 0;  // 1 for the first connection accepted, and so on

    // The value of the first header of that name, compared without case; empty
    // when there is none.
    std::string Header(const std::string& name) const;
    bool HasHeader(const std::string& name) const;
    // "Name: value" lines in order, for exact comparisons.
    std::vector<std::string> HeaderLines() const;
};

class CLoopbackHttpServer {
public:
    static constexpr std::size_t kMaxHeaderBytes = 64 * 1024;
    static constexpr std::size_t kMaxBodyBytes = 16 * 1024 * 1024;

    CLoopbackHttpServer();
    ~CLoopbackHttpServer();
    CLoopbackHttpServer(const CLoopbackHttpServer&) = delete;
    CLoopbackHttpServer& operator=(const CLoopbackHttpServer&) = delete;

    // False when nothing could be bound.
    bool IsListening() const { return m_port != 0; }
    std::uint16_t Port() const { return m_port; }
    // "http://127.0.0.1:<port>"
    std::string Origin() const;
    // "127.0.0.1:<port>", the form a proxy setting takes.
    std::string HostPort() const;

    // Appends an answer to the script.
    void Script(HttpAnswer answer);
    void SetDefaultAnswer(HttpAnswer answer);

    // True once n requests were recorded; false when the deadline passed first.
    bool WaitForRequests(std::size_t n, std::chrono::milliseconds deadline = std::chrono::seconds(10)) const;
    std::vector<HttpRecordedRequest> Requests() const;
    std::size_t RequestCount() const;
    std::size_t ConnectionCount() const;

private:
    struct Impl;
    std::unique_ptr<Impl> m_pImpl;
    std::uint16_t m_port = 0;
};

// A loopback port that nothing listens on: bound, read and released.
std::uint16_t UnusedLoopbackPort();

}  // namespace ombrix::test
