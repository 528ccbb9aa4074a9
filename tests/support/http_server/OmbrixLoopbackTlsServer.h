#pragma once
// A TLS endpoint on 127.0.0.1 with a certificate that nobody trusts: made at
// start-up, self-signed, for the address 127.0.0.1. It counts the handshakes
// that succeed and those that fail; after a successful one it answers every
// request with 200 and closes. Tests use it to show that a client checks the
// certificate: against this server its handshake must fail.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace ombrix::test {

class CLoopbackTlsServer {
public:
    CLoopbackTlsServer();
    ~CLoopbackTlsServer();
    CLoopbackTlsServer(const CLoopbackTlsServer&) = delete;
    CLoopbackTlsServer& operator=(const CLoopbackTlsServer&) = delete;

    // False when no certificate could be made or nothing could be bound.
    bool IsListening() const { return m_port != 0; }
    std::uint16_t Port() const { return m_port; }
    // "https://127.0.0.1:<port>"
    std::string Origin() const;

    // True once that many handshakes have ended either way; false when the
    // deadline passed first.
    bool WaitForHandshakes(std::size_t n, std::chrono::milliseconds deadline = std::chrono::seconds(10)) const;
    std::size_t FailedHandshakes() const;
    std::size_t SucceededHandshakes() const;

private:
    struct Impl;
    std::unique_ptr<Impl> m_pImpl;
    std::uint16_t m_port = 0;
};

}  // namespace ombrix::test
