// The loopback HTTP server itself, spoken to with plain sockets: what it
// records and how it follows its script.
#include <gtest/gtest.h>

#include <boost/asio/connect.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/read.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/asio/write.hpp>

#include "tests/support/http_server/OmbrixLoopbackHttpServer.h"
#include "tests/support/http_server/OmbrixLoopbackTlsServer.h"

namespace {

using namespace std::chrono_literals;
using ombrix::test::CLoopbackHttpServer;
using ombrix::test::HttpAnswer;
namespace asio = boost::asio;
using tcp = asio::ip::tcp;

// A blocking client socket; reads end when the server closes.
class Peer {
public:
    explicit Peer(std::uint16_t port) : m_socket(m_io)
    {
        // This overload of connect throws on failure, so a server that is not listening ends the
        // test here.
        m_socket.connect(tcp::endpoint(asio::ip::make_address_v4("127.0.0.1"), port));
    }
    // The free function write loops until all bytes are out, where a single write_some could stop
    // after part of them.
    void Send(const std::string& bytes) { asio::write(m_socket, asio::buffer(bytes)); }
    // Everything until the server closes the connection.
    std::string ReadToClose()
    {
        std::string all;
        boost::system::error_code ec;
        char chunk[4096];
        for (;;) {
            // Returns as soon as some bytes are there, so an answer may come in several chunks. A
            // close and a reset both end the loop through ec, and an empty result means the
            // connection ended without a byte. There is no timeout: the call blocks while the
            // server keeps the connection open.
            const std::size_t n = m_socket.read_some(asio::buffer(chunk), ec);
            if (ec) {
                return all;
            }
            all.append(chunk, n);
        }
    }

private:
    // Must stay declared before m_socket, which is constructed from it and has to be destroyed
    // first.
    asio::io_context m_io;
    tcp::socket m_socket;
};

TEST(LoopbackHttpServer, RecordsPipelinedRequestsAndAnswersInScriptOrder)
{
    CLoopbackHttpServer server;
    ASSERT_TRUE(server.IsListening());
    server.Script(HttpAnswer::Status(404, "Not Found").Body("text/html", "<p>no</p>"));
    // Connection: close in the last answer ends the connection; ReadToClose below depends on that
    // to return.
    server.Script(HttpAnswer::Status(200, "OK").Header("Connection", "close"));
    Peer peer(server.Port());
    // Both requests leave in one write, and the body runs straight into the next request line:
    // only Content-Length 5 tells that "hello" ends before "GET".
    peer.Send(
        "POST http://127.0.0.1:9/x?a=1 HTTP/1.1\r\nHost: h\r\nContent-Length: 5\r\nX-Two:  two\r\n\r\nhello"
        "GET /y HTTP/1.1\r\nHost: h\r\n\r\n");
    EXPECT_EQ(peer.ReadToClose(),
              "HTTP/1.1 404 Not Found\r\nContent-Type: text/html\r\nContent-Length: 9\r\n\r\n<p>no</p>"
              "HTTP/1.1 200 OK\r\nConnection: close\r\nContent-Length: 0\r\n\r\n");
    // Fatal, because the requests are indexed below without a bounds check.
    ASSERT_TRUE(server.WaitForRequests(2));
    const auto requests = server.Requests();
    EXPECT_EQ(requests[0].raw,
              "POST http://127.0.0.1:9/x?a=1 HTTP/1.1\r\nHost: h\r\nContent-Length: 5\r\nX-Two:  two\r\n\r\nhello");
    EXPECT_EQ(requests[0].method, "POST");
    EXPECT_EQ(requests[0].target, "http://127.0.0.1:9/x?a=1");
    EXPECT_EQ(requests[0].version, "HTTP/1.1");
    // The lookup ignores case, and the two spaces after the colon are not part of the value.
    EXPECT_EQ(requests[0].Header("x-two"), "two");
    EXPECT_EQ(requests[0].body, "hello");
    EXPECT_EQ(requests[1].requestLine, "GET /y HTTP/1.1");
    // Both requests came over one connection, and connections are numbered from 1.
    EXPECT_EQ(requests[1].connection, 1u);
    EXPECT_EQ(server.ConnectionCount(), 1u);
}

TEST(LoopbackHttpServer, ClosesDelaysAndEndsAConnectAfterItsAnswer)
{
    CLoopbackHttpServer server;
    // The script runs on across connections: each of the three peers below takes the next answer.
    server.Script(HttpAnswer::Close());
    server.Script(HttpAnswer::Status(200, "OK").After(50ms));
    server.Script(HttpAnswer::Status(502, "Bad Gateway"));
    {
        Peer peer(server.Port());
        peer.Send("GET / HTTP/1.1\r\n\r\n");
        EXPECT_EQ(peer.ReadToClose(), "");
    }
    {
        Peer peer(server.Port());
        // The scripted answer has no Connection header, so here it is the client's own header that
        // makes the server close.
        peer.Send("GET /late HTTP/1.1\r\nConnection: close\r\n\r\n");
        EXPECT_EQ(peer.ReadToClose(), "HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n");
    }
    {
        Peer peer(server.Port());
        // Neither side asks for a close, yet the read ends: the server closes after answering a
        // CONNECT.
        peer.Send("CONNECT 127.0.0.1:443 HTTP/1.1\r\nHost: 127.0.0.1:443\r\n\r\n");
        EXPECT_EQ(peer.ReadToClose(), "HTTP/1.1 502 Bad Gateway\r\nContent-Length: 0\r\n\r\n");
    }
    // Index 2 is the third request, so the one that was closed without an answer was recorded too.
    EXPECT_EQ(server.Requests().at(2).requestLine, "CONNECT 127.0.0.1:443 HTTP/1.1");
}

TEST(LoopbackHttpServer, RefusesOversizedOrMalformedRequestsUnanswered)
{
    CLoopbackHttpServer server;
    // A length far too large, a negative length, a request line without spaces, and a header block
    // that never ends: its 19 leading bytes plus kMaxHeaderBytes pass the limit without a blank
    // line.
    const std::string cases[] = {
        "GET / HTTP/1.1\r\nContent-Length: 99999999999\r\n\r\n",
        "GET / HTTP/1.1\r\nContent-Length: -1\r\n\r\n",
        "NOSPACES\r\n\r\n",
        "GET / HTTP/1.1\r\nX: " + std::string(CLoopbackHttpServer::kMaxHeaderBytes, 'x'),
    };
    for (const auto& request : cases) {
        Peer peer(server.Port());
        peer.Send(request);
        EXPECT_EQ(peer.ReadToClose(), "");
    }
    // Refused requests are not recorded either, so a test counting requests does not see them.
    EXPECT_EQ(server.RequestCount(), 0u);
}

TEST(LoopbackHttpServer, AHangingAnswerEndsWithTheServer)
{
    // Held by pointer so that the server can be destroyed while the peer is still connected.
    auto spServer = std::make_unique<CLoopbackHttpServer>();
    spServer->Script(HttpAnswer::Hang());
    Peer peer(spServer->Port());
    peer.Send("GET / HTTP/1.1\r\n\r\n");
    // Without this wait the server could be gone before it took up the request, and the hang would
    // not be exercised.
    ASSERT_TRUE(spServer->WaitForRequests(1));
    // Has to come before the read: the hanging answer ends with the server, so reading first would
    // block.
    spServer.reset();
    EXPECT_EQ(peer.ReadToClose(), "");
}

TEST(LoopbackHttpServer, AStalledBodyStopsAfterItsBytesAndEndsWithTheServer)
{
    auto spServer = std::make_unique<CLoopbackHttpServer>();
    // The header still announces 6 bytes while only "abc" follows, so the client sees a body that
    // is cut short.
    spServer->Script(HttpAnswer::Status(200, "OK").Body("text/plain", "abcdef").StallAfter(3));
    Peer peer(spServer->Port());
    peer.Send("GET / HTTP/1.1\r\n\r\n");
    ASSERT_TRUE(spServer->WaitForRequests(1));
    spServer.reset();
    EXPECT_EQ(peer.ReadToClose(), "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nContent-Length: 6\r\n\r\nabc");
}

TEST(LoopbackTlsServer, AnswersAClientThatSkipsTheCertificateCheck)
{
    // The other side of the tests that expect a refusal: the endpoint itself
    // works, only its certificate is untrusted.
    ombrix::test::CLoopbackTlsServer server;
    ASSERT_TRUE(server.IsListening());
    asio::io_context io;
    asio::ssl::context tls(asio::ssl::context::tls_client);
    tls.set_verify_mode(asio::ssl::verify_none);
    asio::ssl::stream<tcp::socket> stream(io, tls);
    // The TCP layer has to be connected before the handshake can run over it.
    stream.next_layer().connect(tcp::endpoint(asio::ip::make_address_v4("127.0.0.1"), server.Port()));
    stream.handshake(asio::ssl::stream_base::client);
    // The temporary string lives until the end of this statement, which is long enough because the
    // write blocks until it is done.
    asio::write(stream, asio::buffer(std::string("GET / HTTP/1.1\r\n\r\n")));
    std::string answer;
    boost::system::error_code ec;
    char chunk[256];
    // The read that sets ec reports 0 bytes, so the last round appends nothing.
    while (!ec) {
        answer.append(chunk, stream.read_some(asio::buffer(chunk), ec));
    }
    EXPECT_EQ(answer, "HTTP/1.1 200 OK\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
    EXPECT_EQ(server.SucceededHandshakes(), 1u);
}

}  // namespace
