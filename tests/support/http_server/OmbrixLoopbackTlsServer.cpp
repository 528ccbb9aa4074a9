#include "tests/support/http_server/OmbrixLoopbackTlsServer.h"

#include <condition_variable>
#include <mutex>
#include <thread>

#include <openssl/evp.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/read_until.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/asio/streambuf.hpp>
#include <boost/asio/write.hpp>

#include "tests/support/http_server/OmbrixLoopbackAcceptor.h"

namespace ombrix::test {

namespace asio = boost::asio;
using tcp = asio::ip::tcp;

namespace {

struct KeyFree {
    void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
struct CertFree {
    void operator()(X509* cert) const { X509_free(cert); }
};

// A P-256 key and a one-day certificate for 127.0.0.1 signed by that key.
bool MakeSelfSigned(std::unique_ptr<EVP_PKEY, KeyFree>& key, std::unique_ptr<X509, CertFree>& cert)
{
    key.reset(EVP_EC_gen("P-256"));
    cert.reset(X509_new());
    if (!key || !cert) {
        return false;
    }
    X509_set_version(cert.get(), 2);
    ASN1_INTEGER_set(X509_get_serialNumber(cert.get()), 1);
    X509_gmtime_adj(X509_getm_notBefore(cert.get()), -60);
    X509_gmtime_adj(X509_getm_notAfter(cert.get()), 24 * 60 * 60);
    X509_NAME* name = X509_get_subject_name(cert.get());
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("127.0.0.1"), -1, -1,
                               0);
    X509_set_issuer_name(cert.get(), name);
    X509_set_pubkey(cert.get(), key.get());
    X509V3_CTX context;
    X509V3_set_ctx_nodb(&context);
    X509V3_set_ctx(&context, cert.get(), cert.get(), nullptr, nullptr, 0);
    X509_EXTENSION* altName = X509V3_EXT_conf_nid(nullptr, &context, NID_subject_alt_name, "IP:127.0.0.1");
    if (altName == nullptr) {
        return false;
    }
    const bool added = X509_add_ext(cert.get(), altName, -1) == 1;
    X509_EXTENSION_free(altName);
    return added && X509_sign(cert.get(), key.get(), EVP_sha256()) > 0;
}

}  // namespace

struct CLoopbackTlsServer::Impl {
    using Stream = asio::ssl::stream<tcp::socket>;

    asio::io_context io;
    asio::executor_work_guard<asio::io_context::executor_type> work{io.get_executor()};
    asio::ssl::context tls{asio::ssl::context::tls_server};
    tcp::acceptor acceptor{io};
    std::thread thread;

    mutable std::mutex mutex;
    mutable std::condition_variable cv;
    std::size_t failed = 0;
    std::size_t succeeded = 0;

    void Count(bool ok)
    {
        {
            std::lock_guard<std::mutex> lock(mutex);
            ++(ok ? succeeded : failed);
        }
        cv.notify_all();
    }

    void Accept()
    {
        acceptor.async_accept([this](const boost::system::error_code& ec, tcp::socket socket) {
            if (ec) {
                return;
            }
            auto stream = std::make_shared<Stream>(std::move(socket), tls);
            stream->async_handshake(asio::ssl::stream_base::server, [this, stream](const boost::system::error_code& e) {
                Count(!e);
                if (!e) {
                    Answer(stream);
                }
            });
            Accept();
        });
    }

    static void Answer(const std::shared_ptr<Stream>& stream)
    {
        auto request = std::make_shared<asio::streambuf>(64 * 1024);
        asio::async_read_until(
            *stream, *request, "\r\n\r\n", [stream, request](const boost::system::error_code& ec, std::size_t) {
                if (ec) {
                    return;
                }
                static const std::string ok = "HTTP/1.1 200 OK\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
                asio::async_write(*stream, asio::buffer(ok),
                                  [stream](const boost::system::error_code&, std::size_t) {});
            });
    }
};

CLoopbackTlsServer::CLoopbackTlsServer() : m_pImpl(std::make_unique<Impl>())
{
    std::unique_ptr<EVP_PKEY, KeyFree> key;
    std::unique_ptr<X509, CertFree> cert;
    if (MakeSelfSigned(key, cert) && SSL_CTX_use_certificate(m_pImpl->tls.native_handle(), cert.get()) == 1 &&
        SSL_CTX_use_PrivateKey(m_pImpl->tls.native_handle(), key.get()) == 1) {
        m_port = BindLoopback(m_pImpl->acceptor, true);
        if (m_port != 0) {
            m_pImpl->Accept();
        }
    }
    m_pImpl->thread = std::thread([impl = m_pImpl.get()] { impl->io.run(); });
}

CLoopbackTlsServer::~CLoopbackTlsServer()
{
    // Connections still open end with the I/O context.
    m_pImpl->work.reset();
    m_pImpl->io.stop();
    if (m_pImpl->thread.joinable()) {
        m_pImpl->thread.join();
    }
}

std::string CLoopbackTlsServer::Origin() const
{
    return "https://127.0.0.1:" + std::to_string(m_port);
}

bool CLoopbackTlsServer::WaitForHandshakes(std::size_t n, std::chrono::milliseconds deadline) const
{
    std::unique_lock<std::mutex> lock(m_pImpl->mutex);
    return m_pImpl->cv.wait_for(lock, deadline, [&] { return m_pImpl->failed + m_pImpl->succeeded >= n; });
}

std::size_t CLoopbackTlsServer::FailedHandshakes() const
{
    std::lock_guard<std::mutex> lock(m_pImpl->mutex);
    return m_pImpl->failed;
}

std::size_t CLoopbackTlsServer::SucceededHandshakes() const
{
    std::lock_guard<std::mutex> lock(m_pImpl->mutex);
    return m_pImpl->succeeded;
}

}  // namespace ombrix::test
