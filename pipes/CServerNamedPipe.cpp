#include "pipes/CServerNamedPipe.h"

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <vector>

#include "platform/logging/OmbrixLog.h"
#include "platform/threads/OmbrixThreadRetirer.h"
#include "platform/base/OmbrixWin32Errors.h"
#include "pipes/StudentPipeMessage.h"

namespace ombrix::pipes {

namespace win32 = ombrix::win32;
using ombrix::platform::localpipe::CLocalPipeConnection;

namespace {

// A client writes its request as soon as it is connected; one that sends
// nothing must not hold a serving thread for ever.
constexpr std::chrono::milliseconds kRequestWait{2000};
// A listener short of descriptors or memory waits this long before it tries
// the pending client again.
constexpr std::chrono::milliseconds kShortageWait{100};

// The server whose serving thread this is, if any.
thread_local const CServerNamedPipe* t_pServing = nullptr;

}  // namespace

// What the serving threads share. Each holds it, so a thread that outlives
// its server (the owner went with the request it handled) still has all it
// touches.
struct CServerNamedPipe::Service {
    Service(std::weak_ptr<IPipeMessageCallback> callback, std::uint32_t requestCapacity, std::uint32_t replyCapacity)
        : wpCallback(std::move(callback)), nRequestCapacity(requestCapacity), nReplyCapacity(replyCapacity)
    {
    }

    // Ends every thread: after a failure, or on Close.
    void End()
    {
        bRunning = false;
        stop.Signal();
    }
    // The last thread to end removes the pipe, so the server is never seen as
    // listening while nobody listens, and clients hear that no server is
    // there instead of waiting on a queue nobody reads.
    void ThreadEnded()
    {
        std::lock_guard<std::mutex> lock(endLock);
        if (--nServing == 0) {
            pipe.Close();
        }
    }
    bool IsServing() const
    {
        std::lock_guard<std::mutex> lock(endLock);
        return nServing > 0;
    }

    // One request; false when nothing is to be answered (stopped, or the
    // client gave up before its turn came).
    bool Read(CLocalPipeConnection& client, std::vector<std::uint8_t>& buffer, std::uint32_t& result);
    // The owner's answer; false when the client is not answered.
    bool Translate(CLocalPipeConnection& client, const std::uint8_t* bytes, std::size_t count, std::uint32_t& result);
    void Write(CLocalPipeConnection& client, std::vector<std::uint8_t>& buffer, std::uint32_t result) const;

    const std::weak_ptr<IPipeMessageCallback> wpCallback;
    const std::uint32_t nRequestCapacity;  // the server's output size: what it reads
    const std::uint32_t nReplyCapacity;    // its input size: where it writes
    std::atomic<bool> bRunning{true};
    ombrix::platform::localpipe::CLocalPipeListener pipe;
    ombrix::platform::localpipe::CStopEvent stop;
    // The owner hears one request at a time: a thread takes the owner's turn
    // before it calls the owner, waiting at most the given time.
    bool TakeTurn(std::chrono::milliseconds wait)
    {
        std::unique_lock<std::mutex> lock(turnLock);
        if (!turnFree.wait_for(lock, wait, [this] { return !bOwnerBusy; })) {
            return false;
        }
        bOwnerBusy = true;
        return true;
    }
    void EndTurn()
    {
        {
            std::lock_guard<std::mutex> lock(turnLock);
            bOwnerBusy = false;
        }
        turnFree.notify_one();
    }
    std::mutex turnLock;
    std::condition_variable turnFree;
    bool bOwnerBusy = false;

    mutable std::mutex endLock;
    std::size_t nServing = 0;
};

CServerNamedPipe::CServerNamedPipe(std::shared_ptr<IPipeMessageCallback> callback, bool secure, std::uint32_t inSize,
                                   std::uint32_t outSize)
    : CBaseNamedPipe(inSize, outSize), m_wpCallback(callback), m_bSecure(secure)
{
}

CServerNamedPipe::~CServerNamedPipe()
{
    Stop();
}

bool CServerNamedPipe::GetLogonSid(ombrix::platform::login::LoginIdentity& sid)
{
    try {
        std::lock_guard<std::mutex> lock(m_sidLock);
        if (!m_logonSid) {
            m_logonSid = ombrix::platform::login::CurrentLoginIdentity();
        }
        sid = *m_logonSid;
        return true;
    }
    OMBRIX_CATCH_ALL(return false;)
}

void CServerNamedPipe::SetLogonSid(const ombrix::platform::login::LoginIdentity& sid)
{
    std::lock_guard<std::mutex> lock(m_sidLock);
    m_logonSid = sid;
}

bool CServerNamedPipe::IsListening() const
{
    // Only Listen and Close, on the owner's side, replace the service.
    const auto spService = std::atomic_load(&m_spService);
    return spService && spService->IsServing();
}

bool CServerNamedPipe::Listen(const ombrix::wchar* name, const ombrix::wchar* prefix)
{
    std::lock_guard<std::mutex> lock(m_lock);
    try {
        if (m_spService && m_spService->bRunning && m_spService->IsServing()) {
            return true;
        }
        if (!BuildPipePath(name, prefix)) {
            OMBRIX_LOG(3, "CServerNamedPipe::Listen - failed to create pipe name");
            return false;
        }
        // Threads that ended by themselves have returned, or are about to.
        for (auto& thread : m_threads) {
            if (thread.joinable()) {
                thread.join();
            }
        }
        m_threads.clear();
        auto spService = std::make_shared<Service>(m_wpCallback, OutSize(), InSize());
        if (!Create(*spService)) {
            return false;
        }
        spService->nServing = kServingThreads;
        std::atomic_store(&m_spService, spService);
        for (std::size_t i = 0; i < kServingThreads; ++i) {
            try {
                m_threads.emplace_back(&CServerNamedPipe::Serve, spService, this);
            } catch (...) {
                // Those that started end again; the ones that never did are
                // counted off here.
                spService->End();
                for (std::size_t never = i; never < kServingThreads; ++never) {
                    spService->ThreadEnded();
                }
                throw;
            }
        }
        return true;
    }
    OMBRIX_CATCH_ALL(return false;)
}

bool CServerNamedPipe::Close()
{
    if (t_pServing == this) {
        OMBRIX_LOG(3, "CServerNamedPipe::Close - called on the listening thread");
        return false;
    }
    return Stop();
}

bool CServerNamedPipe::Stop()
{
    std::lock_guard<std::mutex> lock(m_lock);
    try {
        const auto spService = m_spService;
        if (spService) {
            spService->End();
        }
        for (auto& thread : m_threads) {
            // Destroyed on one of these threads, the owner let go of its
            // last reference to this server while its request was handled.
            // That thread answers its client and ends at once, holding the
            // service it still uses, and the retirer joins it then.
            ombrix::platform::threads::JoinOrRetire(std::move(thread));
        }
        m_threads.clear();
        if (spService) {
            // Already gone with the last thread, unless a thread still runs
            // (this one), which never accepts again.
            spService->pipe.Close();
        }
        return true;
    }
    OMBRIX_CATCH_ALL(return false;)
}

bool CServerNamedPipe::Create(Service& service)
{
    if (m_strPath.empty()) {
        OMBRIX_LOG(3, "CServerNamedPipe::Create - null pipe name");
        return false;
    }
    std::optional<uid_t> owner;
    if (m_bSecure) {
        uid_t user = 0;
        if (!GetLogonSecurityAttributes(user)) {
            OMBRIX_LOG(3, "CServerNamedPipe::Create - failed to get logon security attributes");
            return false;
        }
        owner = user;
    }
    int rc = service.stop.Create();
    if (rc == 0) {
        rc = service.pipe.Open(m_strPath, owner);
    }
    if (rc != 0) {
        OMBRIX_LOG(3, "CServerNamedPipe::Create - failed to create named pipe [" << m_strPath << ": "
                                                                                 << std::strerror(rc) << "]");
        return false;
    }
    return true;
}

void CServerNamedPipe::Serve(std::shared_ptr<Service> spService, CServerNamedPipe* pServer)
{
    Service& service = *spService;
    t_pServing = pServer;
    try {
        std::vector<std::uint8_t> requestBuffer(service.nRequestCapacity);
        std::vector<std::uint8_t> replyBuffer(service.nReplyCapacity);
        // The server is touched only while running: once it is being
        // destroyed, on this thread or another, running is clear.
        while (service.bRunning) {
            CLocalPipeConnection client;
            const int rc = service.pipe.Accept(service.stop, client);
            if (rc == ombrix::platform::localpipe::kPipeStopped) {
                break;
            }
            if (rc != 0) {
                if (ombrix::platform::localpipe::IsTransientAcceptError(rc)) {
                    if (ombrix::platform::localpipe::IsResourceShortage(rc) && service.stop.Wait(kShortageWait)) {
                        break;
                    }
                    continue;
                }
                OMBRIX_LOG(3, "CServerNamedPipe::Connect - failed with error code " << rc);
                OMBRIX_LOG(3, "CServerNamedPipe::DoListenThread - failed to connect to the pipe");
                service.End();
                break;
            }
            if (!pServer->VerifyClient(client)) {
                continue;  // closed on, with no reply
            }
            std::uint32_t result = win32::kErrorSuccess;
            if (service.Read(client, requestBuffer, result)) {
                service.Write(client, replyBuffer, result);
            }
        }
    }
    OMBRIX_CATCH_ALL(service.End();)
    t_pServing = nullptr;
    service.ThreadEnded();
}

bool CServerNamedPipe::VerifyClient(const CLocalPipeConnection& client)
{
    ombrix::platform::login::LoginIdentity sid;
    uid_t peer = 0;
    if (!GetLogonSid(sid) || !client.PeerUser(peer)) {
        return false;
    }
    return peer == sid.uid || peer == 0;
}

bool CServerNamedPipe::Service::Read(CLocalPipeConnection& client, std::vector<std::uint8_t>& buffer,
                                     std::uint32_t& result)
{
    try {
        std::fill(buffer.begin(), buffer.end(), std::uint8_t{0});
        std::size_t received = 0;
        bool truncated = false;
        const int rc = client.Receive(buffer.data(), buffer.size(), received, truncated, stop, kRequestWait);
        if (rc == ombrix::platform::localpipe::kPipeStopped) {
            return false;
        }
        if (rc == EPIPE) {
            OMBRIX_LOG(1, "CServerNamedPipe::ReadMessage - client disconnected");
            result = win32::kErrorBrokenPipe;
            return true;
        }
        if (rc == ETIMEDOUT) {
            OMBRIX_LOG(2, "CServerNamedPipe::ReadMessage - no request from the client in time");
            result = win32::kErrorTimeout;
            return true;
        }
        result = truncated ? win32::kErrorMoreData : ombrix::platform::localpipe::PipeErrorFromErrno(rc);
        if (result != win32::kErrorSuccess) {
            OMBRIX_LOG(3, "CServerNamedPipe::ReadMessage - ReadFile failed with error code " << result);
            return true;
        }
        return Translate(client, buffer.data(), received, result);
    }
    OMBRIX_CATCH_ALL(result = win32::kErrorUnhandledException; return true;)
}

bool CServerNamedPipe::Service::Translate(CLocalPipeConnection& client, const std::uint8_t* bytes, std::size_t count,
                                          std::uint32_t& result)
{
    try {
        auto callback = wpCallback.lock();
        if (!callback) {
            OMBRIX_LOG(3, "CServerNamedPipe::TranslateMessage - invalid callback object");
            result = win32::kErrorNoCallbackActive;
            return true;
        }
        const pipes::PipeRequest request = pipes::ReadRequest(bytes, count);
        if (request.id == pipes::kReservedId) {
            result = win32::kErrorSuccess;
            return true;
        }
        // A client waits kPipeWait to be taken in hand and then gives up as
        // busy; well after that, nobody is left to take.
        if (!TakeTurn(2 * pipes::kPipeWait)) {
            return false;
        }
        struct TurnEnd {
            Service& service;
            ~TurnEnd() { service.EndTurn(); }
        };
        {
            const TurnEnd turn{*this};
            if (!bRunning || client.SendTaken() != 0) {
                return false;
            }
            pid_t peer = 0;
            if (!client.PeerProcess(peer)) {
                peer = 0;
            }
            result = callback->OnPeerMessage(request.id, request.size, request.data, request.received, peer);
        }
        // Let go of after the owner's turn has ended: when this was the last
        // reference, the owner ends here, and with it perhaps this server,
        // whose destruction waits for the other threads.
        callback.reset();
        return true;
    }
    OMBRIX_CATCH_ALL(result = win32::kErrorUnhandledException; return true;)
}

void CServerNamedPipe::Service::Write(CLocalPipeConnection& client, std::vector<std::uint8_t>& buffer,
                                      std::uint32_t result) const
{
    if (buffer.size() < pipes::kReplySize) {
        OMBRIX_LOG(3, "CServerNamedPipe::WriteMessage - message is larger than input buffer");
        return;
    }
    std::fill(buffer.begin(), buffer.end(), std::uint8_t{0});
    ombrix::platform::base::PutU32(buffer.data(), result);
    const int rc = client.Send(buffer.data(), pipes::kReplySize);
    if (rc != 0) {
        OMBRIX_LOG(3, "CServerNamedPipe::WriteMessage - write message failed with error code "
                          << ombrix::platform::localpipe::PipeErrorFromErrno(rc));
    }
}

}  // namespace ombrix::pipes
