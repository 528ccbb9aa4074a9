#pragma once
// The sending end of the broker pipe. A send is synchronous: connect, check
// that the server is the broker's user, write the request, read the one-word
// reply, close; retried only while no server listens yet. An object holds no
// connection between sends and may be reused, but not by two threads at once.
#include "pipes/CBaseNamedPipe.h"

namespace ombrix::pipes {

class CClientNamedPipe : public CBaseNamedPipe {
public:
    // Every user passes "S", no prefix, 512 and 512. A name that cannot be
    // built is reported by the first send (109).
    explicit CClientNamedPipe(const ombrix::wchar* name = nullptr, const ombrix::wchar* prefix = nullptr,
                              std::uint32_t inSize = 512, std::uint32_t outSize = 512);
    ~CClientNamedPipe() override;

    // The login identity of this process.
    bool GetLogonSid(ombrix::platform::login::LoginIdentity& sid) override;

    // Sends one request: 0 when a reply came, with the server's result in
    // `reply`; otherwise the transport's Win32 code and `reply` untouched:
    // 13 invalid arguments (id 0, or a size without data) or a reply shorter
    // than 4 bytes, 109 no pipe path or closed without a reply, 122 a request
    // or reply that does not fit the buffers, 2 no server after 20 attempts
    // 50 ms apart, 5 access refused (by the server, or a server that is not
    // the broker's user), 231 busy, 574 an exception.
    std::uint32_t SendMessageW(std::uint32_t id, std::uint32_t size, const std::uint8_t* data, std::uint32_t& reply);

    // The send behind SendMessageW; it also takes id 0 and no reply.
    std::uint32_t sendMessage(std::uint32_t id, std::uint32_t size, const std::uint8_t* data, std::uint32_t* reply);

    // The level of the failure line when no server ever appeared (2 after
    // 20 attempts): 3 unless the caller says so in its own words.
    void SetNoServerSeverity(int severity) { m_nNoServerSeverity = severity; }

private:
    int m_nNoServerSeverity = 3;
};

}  // namespace ombrix::pipes
