#include "tests/support/http_server/OmbrixLoopbackHttpServer.h"

#include <algorithm>
#include <cctype>
#include <set>

#include <boost/asio/buffer.hpp>
#include <boost/asio/buffers_iterator.hpp>
#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/read.hpp>
#include <boost/asio/read_until.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/streambuf.hpp>
#include <boost/asio/write.hpp>

#include "tests/support/http_server/OmbrixLoopbackAcceptor.h"

namespace ombrix::test {

namespace asio = boost::asio;
using tcp = asio::ip::tcp;

namespace {

bool EqualNoCase(const std::string& a, const std::string& b)
{
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

std::string FindHeader(const HttpHeaders& headers, const std::string& name)
{
    for (const auto& header : headers) {
        if (EqualNoCase(header.first, name)) {
            return header.second;
        }
    }
    return std::string();
}

bool HasHeaderNamed(const HttpHeaders& headers, const std::string& name)
{
    return std::any_of(headers.begin(), headers.end(),
                       [&](const std::pair<std::string, std::string>& h) { return EqualNoCase(h.first, name); });
}

// Splits a header block (request line, header lines, empty line) into the
// request's fields; false when it is not one.
bool ParseHeaderBlock(const std::string& block, HttpRecordedRequest& request)
{
    std::size_t lineEnd = block.find("\r\n");
    if (lineEnd == std::string::npos) {
        return false;
    }
    request.requestLine = block.substr(0, lineEnd);
    const std::size_t firstSpace = request.requestLine.find(' ');
    const std::size_t lastSpace = request.requestLine.rfind(' ');
    if (firstSpace == std::string::npos || lastSpace == firstSpace) {
        return false;
    }
    request.method = request.requestLine.substr(0, firstSpace);
    request.target = request.requestLine.substr(firstSpace + 1, lastSpace - firstSpace - 1);
    request.version = request.requestLine.substr(lastSpace + 1);

    std::size_t start = lineEnd + 2;
    while (start < block.size()) {
        lineEnd = block.find("\r\n", start);
        if (lineEnd == std::string::npos || lineEnd == start) {
            break;
        }
        const std::string line = block.substr(start, lineEnd - start);
        const std::size_t colon = line.find(':');
        if (colon == std::string::npos) {
            return false;
        }
        std::size_t valueStart = colon + 1;
        while (valueStart < line.size() && (line[valueStart] == ' ' || line[valueStart] == '\t')) {
            ++valueStart;
        }
        request.headers.emplace_back(line.substr(0, colon), line.substr(valueStart));
        start = lineEnd + 2;
    }
    return true;
}

// A Content-Length of digits only and within the limit; absent counts as 0.
bool BodyLength(const HttpRecordedRequest& request, std::size_t& length)
{
    length = 0;
    if (!HasHeaderNamed(request.headers, "Content-Length")) {
        return true;
    }
    const std::string text = FindHeader(request.headers, "Content-Length");
    if (text.empty() || text.size() > 9 ||
        !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; })) {
        return false;
    }
    length = static_cast<std::size_t>(std::stoul(text));
    return length <= CLoopbackHttpServer::kMaxBodyBytes;
}

std::string ResponseText(const HttpAnswer& answer)
{
    std::string text = "HTTP/1.1 " + std::to_string(answer.status) + " " + answer.reason + "\r\n";
    for (const auto& header : answer.headers) {
        text += header.first + ": " + header.second + "\r\n";
    }
    const bool noBody = (answer.status >= 100 && answer.status < 200) || answer.status == 204 || answer.status == 304;
    if (!noBody && !HasHeaderNamed(answer.headers, "Content-Length")) {
        text += "Content-Length: " + std::to_string(answer.body.size()) + "\r\n";
    }
    text += "\r\n";
    if (!noBody) {
        text += answer.body;
    }
    return text;
}

}  // namespace

HttpAnswer HttpAnswer::Status(int status, std::string reason)
{
    HttpAnswer answer;
    answer.status = status;
    answer.reason = std::move(reason);
    return answer;
}

HttpAnswer HttpAnswer::Hang()
{
    HttpAnswer answer;
    answer.kind = Kind::Hang;
    return answer;
}

HttpAnswer HttpAnswer::Close()
{
    HttpAnswer answer;
    answer.kind = Kind::Close;
    return answer;
}

HttpAnswer& HttpAnswer::Header(std::string name, std::string value)
{
    headers.emplace_back(std::move(name), std::move(value));
    return *this;
}

HttpAnswer& HttpAnswer::Body(const std::string& contentType, std::string bytes)
{
    Header("Content-Type", contentType);
    body = std::move(bytes);
    return *this;
}

HttpAnswer& HttpAnswer::After(std::chrono::milliseconds wait)
{
    delay = wait;
    return *this;
}

HttpAnswer& HttpAnswer::StallAfter(std::size_t bytes)
{
    kind = Kind::Stall;
    stallAfter = bytes;
    return *this;
}

std::string HttpRecordedRequest::Header(const std::string& name) const
{
    return FindHeader(headers, name);
}

bool HttpRecordedRequest::HasHeader(const std::string& name) const
{
    return HasHeaderNamed(headers, name);
}

std::vector<std::string> HttpRecordedRequest::HeaderLines() const
{
    std::vector<std::string> lines;
    for (const auto& header : headers) {
        lines.push_back(header.first + ": " + header.second);
    }
    return lines;
}

// Everything below runs on the server's one I/O thread, except what the
// record mutex guards: the script, the default answer and the records.
struct CLoopbackHttpServer::Impl {
    class Connection;

    asio::io_context io;
    asio::executor_work_guard<asio::io_context::executor_type> work{io.get_executor()};
    tcp::acceptor acceptor{io};
    std::thread thread;
    std::set<std::shared_ptr<Connection>> live;

    mutable std::mutex mutex;
    mutable std::condition_variable cv;
    std::deque<HttpAnswer> script;
    HttpAnswer defaultAnswer;
    std::vector<HttpRecordedRequest> requests;
    std::size_t connections = 0;

    void Accept();
    void StopAll();
    // Records the request and takes its answer.
    HttpAnswer Record(HttpRecordedRequest request);
};

class CLoopbackHttpServer::Impl::Connection : public std::enable_shared_from_this<Connection> {
public:
    Connection(Impl& server, tcp::socket socket, std::size_t number)
        : m_server(server),
          m_socket(std::move(socket)),
          m_timer(server.io),
          m_buffer(kMaxHeaderBytes),
          m_nNumber(number)
    {
    }

    void ReadRequest()
    {
        asio::async_read_until(
            m_socket, m_buffer, "\r\n\r\n",
            [self = shared_from_this()](const boost::system::error_code& ec, std::size_t n) { self->OnHeader(ec, n); });
    }

    void Shut()
    {
        boost::system::error_code ignored;
        m_timer.cancel();
        m_socket.close(ignored);
    }

private:
    void OnHeader(const boost::system::error_code& ec, std::size_t headerBytes)
    {
        if (ec) {
            Finish();
            return;
        }
        const auto bytes = m_buffer.data();
        const std::string available(asio::buffers_begin(bytes), asio::buffers_end(bytes));
        m_request = HttpRecordedRequest();
        m_request.connection = m_nNumber;
        std::size_t bodyLength = 0;
        if (!ParseHeaderBlock(available.substr(0, headerBytes), m_request) || !BodyLength(m_request, bodyLength)) {
            Finish();
            return;
        }
        m_request.raw = available.substr(0, headerBytes);
        const std::size_t inBuffer = std::min(bodyLength, available.size() - headerBytes);
        m_request.body = available.substr(headerBytes, inBuffer);
        m_buffer.consume(headerBytes + inBuffer);
        if (inBuffer == bodyLength) {
            OnRequest();
            return;
        }
        m_bodyRest.assign(bodyLength - inBuffer, '\0');
        asio::async_read(m_socket, asio::buffer(m_bodyRest),
                         [self = shared_from_this()](const boost::system::error_code& error, std::size_t) {
                             if (error) {
                                 self->Finish();
                                 return;
                             }
                             self->m_request.body += self->m_bodyRest;
                             self->OnRequest();
                         });
    }

    void OnRequest()
    {
        m_request.raw += m_request.body;
        m_bEndAfterAnswer = m_request.method == "CONNECT" || EqualNoCase(m_request.Header("Connection"), "close");
        HttpAnswer answer = m_server.Record(m_request);
        if (answer.delay.count() <= 0) {
            Act(std::move(answer));
            return;
        }
        m_timer.expires_after(answer.delay);
        m_timer.async_wait([self = shared_from_this(), answer](const boost::system::error_code& ec) {
            if (!ec) {
                self->Act(answer);
            }
        });
    }

    void Act(HttpAnswer answer)
    {
        switch (answer.kind) {
        case HttpAnswer::Kind::Hang:
            return;  // kept open in the server's list until the server ends
        case HttpAnswer::Kind::Close:
            Finish();
            return;
        case HttpAnswer::Kind::Respond:
        case HttpAnswer::Kind::Stall:
            break;
        }
        m_bEndAfterAnswer = m_bEndAfterAnswer || EqualNoCase(FindHeader(answer.headers, "Connection"), "close");
        m_response = ResponseText(answer);
        if (answer.kind == HttpAnswer::Kind::Stall) {
            const std::size_t head = m_response.find("\r\n\r\n") + 4;
            m_response.resize(std::min(m_response.size(), head + answer.stallAfter));
            // Kept open in the server's list until the server ends.
            asio::async_write(m_socket, asio::buffer(m_response),
                              [self = shared_from_this()](const boost::system::error_code&, std::size_t) {});
            return;
        }
        asio::async_write(m_socket, asio::buffer(m_response),
                          [self = shared_from_this()](const boost::system::error_code& ec, std::size_t) {
                              if (ec || self->m_bEndAfterAnswer) {
                                  self->Finish();
                                  return;
                              }
                              self->ReadRequest();
                          });
    }

    void Finish()
    {
        Shut();
        m_server.live.erase(shared_from_this());
    }

    Impl& m_server;
    tcp::socket m_socket;
    asio::steady_timer m_timer;
    asio::streambuf m_buffer;
    std::size_t m_nNumber;
    HttpRecordedRequest m_request;
    std::string m_bodyRest;
    std::string m_response;
    bool m_bEndAfterAnswer = false;
};

void CLoopbackHttpServer::Impl::Accept()
{
    acceptor.async_accept([this](const boost::system::error_code& ec, tcp::socket socket) {
        if (ec) {
            return;  // closed by StopAll
        }
        std::size_t number = 0;
        {
            std::lock_guard<std::mutex> lock(mutex);
            number = ++connections;
        }
        auto connection = std::make_shared<Connection>(*this, std::move(socket), number);
        live.insert(connection);
        connection->ReadRequest();
        Accept();
    });
}

void CLoopbackHttpServer::Impl::StopAll()
{
    boost::system::error_code ignored;
    acceptor.close(ignored);
    for (const auto& connection : live) {
        connection->Shut();
    }
    live.clear();
}

HttpAnswer CLoopbackHttpServer::Impl::Record(HttpRecordedRequest request)
{
    HttpAnswer answer;
    {
        std::lock_guard<std::mutex> lock(mutex);
        requests.push_back(std::move(request));
        if (script.empty()) {
            answer = defaultAnswer;
        } else {
            answer = std::move(script.front());
            script.pop_front();
        }
    }
    cv.notify_all();
    return answer;
}

CLoopbackHttpServer::CLoopbackHttpServer() : m_pImpl(std::make_unique<Impl>())
{
    m_port = BindLoopback(m_pImpl->acceptor, true);
    if (m_port != 0) {
        m_pImpl->Accept();
    }
    m_pImpl->thread = std::thread([impl = m_pImpl.get()] { impl->io.run(); });
}

CLoopbackHttpServer::~CLoopbackHttpServer()
{
    asio::post(m_pImpl->io, [impl = m_pImpl.get()] { impl->StopAll(); });
    m_pImpl->work.reset();
    if (m_pImpl->thread.joinable()) {
        m_pImpl->thread.join();
    }
}

std::string CLoopbackHttpServer::Origin() const
{
    return "http://" + HostPort();
}

std::string CLoopbackHttpServer::HostPort() const
{
    return "127.0.0.1:" + std::to_string(m_port);
}

void CLoopbackHttpServer::Script(HttpAnswer answer)
{
    std::lock_guard<std::mutex> lock(m_pImpl->mutex);
    m_pImpl->script.push_back(std::move(answer));
}

void CLoopbackHttpServer::SetDefaultAnswer(HttpAnswer answer)
{
    std::lock_guard<std::mutex> lock(m_pImpl->mutex);
    m_pImpl->defaultAnswer = std::move(answer);
}

bool CLoopbackHttpServer::WaitForRequests(std::size_t n, std::chrono::milliseconds deadline) const
{
    std::unique_lock<std::mutex> lock(m_pImpl->mutex);
    return m_pImpl->cv.wait_for(lock, deadline, [&] { return m_pImpl->requests.size() >= n; });
}

std::vector<HttpRecordedRequest> CLoopbackHttpServer::Requests() const
{
    std::lock_guard<std::mutex> lock(m_pImpl->mutex);
    return m_pImpl->requests;
}

std::size_t CLoopbackHttpServer::RequestCount() const
{
    std::lock_guard<std::mutex> lock(m_pImpl->mutex);
    return m_pImpl->requests.size();
}

std::size_t CLoopbackHttpServer::ConnectionCount() const
{
    std::lock_guard<std::mutex> lock(m_pImpl->mutex);
    return m_pImpl->connections;
}

std::uint16_t UnusedLoopbackPort()
{
    asio::io_context io;
    tcp::acceptor acceptor(io);
    return BindLoopback(acceptor, false);
}

}  // namespace ombrix::test
