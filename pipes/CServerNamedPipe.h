#pragma once
// The receiving end of the broker pipe. A few serving threads take clients
// side by side: accept, check the client's user (the session's user or root;
// anyone else is closed on without a reply), read one request, hand it to the
// owner, write the owner's 32-bit result back, close. The owner hears one
// request at a time, so a client that sends nothing holds up only its own
// thread, never the owner nor the other clients.
#include <atomic>
#include <cstddef>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "pipes/CBaseNamedPipe.h"
#include "pipes/IPipeMessageCallback.h"
#include "platform/localpipe/OmbrixLocalPipe.h"

namespace ombrix::pipes {

class CServerNamedPipe : public CBaseNamedPipe {
public:
    // Clients served at once; more wait in the pipe's queue, and give up as
    // busy when none of these takes them within their wait.
    static constexpr std::size_t kServingThreads = 8;

    // The owner is held weakly; its lifetime stays its own, and it may end
    // while one of its requests is handled. Secure: the socket belongs to the
    // session's user with mode 0600. The broker passes itself, true, 512 and
    // 512.
    CServerNamedPipe(std::shared_ptr<IPipeMessageCallback> callback, bool secure, std::uint32_t inSize,
                     std::uint32_t outSize);
    // Closes when the owner has not; also on a serving thread, when the owner
    // it released was the last one holding this server.
    ~CServerNamedPipe() override;

    // Creates the pipe and starts the serving threads. True only when the pipe
    // exists and they run; true at once while listening. Threads that have
    // ended by themselves are replaced.
    bool Listen(const ombrix::wchar* name, const ombrix::wchar* prefix);
    // Wakes the threads, lets them finish the requests in hand, joins them and
    // removes the pipe. Harmless when not listening. Refused (false) on a
    // serving thread.
    bool Close();
    // False once the threads have ended, by Close or by a failure.
    bool IsListening() const;

    // The login identity of this process's session, found once and kept.
    bool GetLogonSid(ombrix::platform::login::LoginIdentity& sid) override;
    // Serves another login than this process's own (a broker started by a
    // system service for a user's session); before Listen.
    void SetLogonSid(const ombrix::platform::login::LoginIdentity& sid);

private:
    struct Service;

    bool Create(Service& service);
    bool Stop();
    static void Serve(std::shared_ptr<Service> spService, CServerNamedPipe* pServer);
    bool VerifyClient(const ombrix::platform::localpipe::CLocalPipeConnection& client);

    std::mutex m_lock;  // serialises Listen and Close
    std::weak_ptr<IPipeMessageCallback> m_wpCallback;
    const bool m_bSecure;
    std::vector<std::thread> m_threads;
    std::shared_ptr<Service> m_spService;  // of the threads started last; null before

    std::mutex m_sidLock;
    std::optional<ombrix::platform::login::LoginIdentity> m_logonSid;
};

}  // namespace ombrix::pipes
