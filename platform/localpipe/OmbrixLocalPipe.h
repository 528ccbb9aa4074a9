#pragma once
// Message-mode local pipes in place of named pipes. A pipe is a Unix-domain
// SOCK_SEQPACKET socket in a root-owned run-time folder, so every request and
// every reply is one message. Each end checks who the other is from the
// kernel's peer credentials: the server each client's user, the client the
// server's user.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <sys/types.h>

#include "platform/base/OmbrixUniqueFd.h"

namespace ombrix::platform::localpipe {

// The pipes' folder: the one set here, else $OMBRIX_RUNTIME_DIR, else
// /run/ombrix.
std::string PipeRuntimeDirectory();
// For the whole process (tests); empty text restores the default.
void SetPipeRuntimeDirectory(const std::string& folder);

// Makes the pipes' folder (mode 0755) when it is missing and checks it: a
// real folder, not a link, of root or of this process's user, that nobody
// else may write to (they could put their own socket or file where ours is
// expected). 0 or an errno value.
int PreparePipeFolder(const std::string& folder);

// The user a client accepts as the server: the one set here, else the number
// in $OMBRIX_BROKER_UID, else root.
uid_t PipeServerUser();
void SetPipeServerUser(std::optional<uid_t> user);

// The longest socket path the platform takes.
std::size_t MaxPipePathLength();

// The Win32 code that stands for an errno value of a pipe call.
std::uint32_t PipeErrorFromErrno(int error);

// One request and its reply, as a single call: connects, refuses a server
// that does not run as `serverUser`, sends the request as one message, waits
// up to `busyWait` for the server to take it in hand (or answer), and then
// for as long as the server takes to receive one message into `reply`.
// Answers 0 with `received` set, or 2 (no server listens), 5 (refused, by
// either end), 231 (busy: not taken in hand in time), 109 (closed without a
// reply), 234 (the reply did not fit; its first bytes are in `reply`) or
// another Win32 code.
std::uint32_t CallLocalPipe(const std::string& path, uid_t serverUser, const void* request, std::size_t size,
                            void* reply, std::size_t capacity, std::size_t& received,
                            std::chrono::milliseconds busyWait);

// An event descriptor that wakes a waiting thread.
class CStopEvent {
public:
    // A fresh, unsignalled event; 0 or an errno value.
    int Create();
    void Close();
    void Signal();
    int Fd() const { return m_fd.Get(); }
    // True once signalled; false when `timeout` passed first.
    bool Wait(std::chrono::milliseconds timeout) const;

private:
    ombrix::platform::base::CUniqueFd m_fd;
};

// What Accept and Receive answer when the stop event was signalled.
constexpr int kPipeStopped = -1;

// One accepted client.
class CLocalPipeConnection {
public:
    // The client's user, as the kernel saw it connect.
    bool PeerUser(uid_t& user) const;
    // The client's process, as the kernel saw it connect.
    bool PeerProcess(pid_t& process) const;
    // Waits up to `timeout` for one message. 0 with `received` bytes in the
    // buffer (`truncated` when the message was longer than `capacity`);
    // EPIPE when the client closed without sending; ETIMEDOUT; kPipeStopped;
    // or another errno value.
    int Receive(void* buffer, std::size_t capacity, std::size_t& received, bool& truncated, const CStopEvent& stop,
                std::chrono::milliseconds timeout);
    // The whole message, without ever blocking; 0 or an errno value.
    int Send(const void* data, std::size_t size);
    // Tells the client its request is now in hand, so it waits for the reply
    // however long that takes; 0 or an errno value (EPIPE: it gave up).
    int SendTaken();

private:
    friend class CLocalPipeListener;
    ombrix::platform::base::CUniqueFd m_fd;
};

// The listening socket of a server.
class CLocalPipeListener {
public:
    CLocalPipeListener() = default;
    ~CLocalPipeListener();
    CLocalPipeListener(const CLocalPipeListener&) = delete;
    CLocalPipeListener& operator=(const CLocalPipeListener&) = delete;

    // Creates the socket at `path` and listens. Its folder is created when
    // missing and must be a real folder, owned by root or by this process's
    // user, that nobody else may write to; a socket left behind at the path is
    // replaced. With an owner, the socket belongs to that user with mode 0600
    // before anyone can connect; without, it keeps this process's defaults.
    // 0 or an errno value.
    int Open(const std::string& path, std::optional<uid_t> owner);
    // Stops listening and removes the socket, if it is still ours.
    void Close();
    bool IsOpen() const { return m_fd.Valid(); }

    // Waits for the next client or for the stop event: 0 with the client,
    // kPipeStopped, or an errno value.
    int Accept(const CStopEvent& stop, CLocalPipeConnection& client) const;

private:
    ombrix::platform::base::CUniqueFd m_fd;
    std::string m_path;
    dev_t m_dev = 0;
    ino_t m_ino = 0;
};

// Accept failures that a listener survives: the client gave up, or the
// process or system is briefly short of descriptors or memory.
bool IsTransientAcceptError(int error);
bool IsResourceShortage(int error);

}  // namespace ombrix::platform::localpipe
