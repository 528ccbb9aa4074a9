#pragma once
// The receiving end of the broker pipe. One listening thread serves clients
// one after another: accept, check the client's user (the session's user or
// root; anyone else is closed on without a reply), read one request, hand it
// to the owner, write the owner's 32-bit result back, close.
#include <atomic>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

#include "CBaseNamedPipe.h"
#include "IPipeMessageCallback.h"
#include "OmbrixLocalPipe.h"

class CServerNamedPipe : public CBaseNamedPipe {
public:
    // The owner is held weakly; its lifetime stays its own. Secure: the
    // socket belongs to the session's user with mode 0600. The broker passes
    // itself, true, 512 and 512.
    CServerNamedPipe(std::shared_ptr<IPipeMessageCallback> callback, bool secure, std::uint32_t inSize,
                     std::uint32_t outSize);
    // Closes when the owner has not.
    ~CServerNamedPipe() override;

    // Creates the pipe and starts the listening thread. True only when the
    // pipe exists and the thread runs; true at once while listening. A
    // thread that has ended by itself is replaced.
    bool Listen(const ombrix::wchar* name, const ombrix::wchar* prefix);
    // Wakes the thread, lets it finish the request in hand, joins it and
    // removes the pipe. Harmless when not listening. Refused (false) on the
    // listening thread itself.
    bool Close();
    // False once the thread has ended, by Close or by a failure.
    bool IsListening() const { return m_bRunning.load(); }

    // The login identity of this process's session, found once and kept.
    bool GetLogonSid(ombrix::platform::LoginIdentity& sid) override;

private:
    bool Create();
    void DoListenThread();
    bool VerifyClient(const ombrix::platform::CLocalPipeConnection& client);
    std::uint32_t ReadMessage(ombrix::platform::CLocalPipeConnection& client, bool& stopped);
    std::uint32_t TranslateMessage(std::size_t bytes);
    void WriteMessage(ombrix::platform::CLocalPipeConnection& client, std::uint32_t result);

    std::mutex m_lock;  // serialises Listen and Close; never taken by the thread
    std::weak_ptr<IPipeMessageCallback> m_wpCallback;
    const bool m_bSecure;
    std::thread m_listener;
    std::atomic<bool> m_bRunning{false};
    std::atomic<std::thread::id> m_listenerId{};

    std::mutex m_sidLock;
    std::optional<ombrix::platform::LoginIdentity> m_logonSid;

    // Set up by Listen before the thread starts; the pipe is closed by the
    // thread as it ends, the event by Close after joining it.
    ombrix::platform::CLocalPipeListener m_pipe;
    ombrix::platform::CStopEvent m_stop;
};
