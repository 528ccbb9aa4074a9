#pragma once
// The broker tells the tray application of its session to close when the
// service stops. Nothing broadcast reaches it: the tray listens on a
// sequenced-packet socket in its user's run-time folder, and each end checks
// the other from the kernel's peer credentials. The broker sends only to a
// socket of the session's user; the tray takes the message only from root or
// the broker's user, and only as exactly the one message below.
#include <sys/types.h>

#include <chrono>
#include <string>

#include "platform/base/OmbrixUniqueFd.h"

namespace ombrix::platform::trayshutdown {

// The message the tray closes on, the name it registers as well.
constexpr char kTrayShutdownMessage[] = "20CB1741-E9A4-910F-8C5B-7318E3C77DE5";

// "<runtime folder>/ombrix/OmbrixStudentTray": the user's run-time folder
// ($XDG_RUNTIME_DIR of the session) when it is an absolute path, else
// /run/user/<uid>.
std::string TrayShutdownPath(const std::string& userRuntimeFolder, uid_t user);

// Connects, refuses a listener that does not run as `listener` (or is not the
// process `listenerProcess`, where that is given), sends the message and waits
// for the tray to confirm it, all within `timeout`. 0, or an errno value:
// EACCES for the wrong listener, ENOENT or ECONNREFUSED when no tray listens,
// ETIMEDOUT. The channel is the user's, not one login's: naming the process
// keeps a message meant for one login's tray from closing another's.
int SendTrayShutdown(const std::string& path, uid_t listener, std::chrono::milliseconds timeout,
                     pid_t listenerProcess = 0);

// The tray's end.
class CTrayShutdownListener {
public:
    CTrayShutdownListener() = default;
    ~CTrayShutdownListener();
    CTrayShutdownListener(const CTrayShutdownListener&) = delete;
    CTrayShutdownListener& operator=(const CTrayShutdownListener&) = delete;

    // Listens at `path`, replacing a socket left there. Its folder is made
    // (mode 0700) when missing and must be this process's user's own, not
    // writable by anyone else. 0 or an errno value.
    int Open(const std::string& path);
    void Close();
    // Readable when a sender waits: for the caller's poll.
    int Fd() const { return m_fd.Get(); }

    // Takes one sender, waiting up to `timeout` for it and its message. 0
    // when root or `broker` sent exactly the message (it is then confirmed);
    // EACCES for another sender, EBADMSG for anything else it sent,
    // ETIMEDOUT, or another errno value. Nothing is taken from a refused one.
    int Receive(uid_t broker, std::chrono::milliseconds timeout);

private:
    ombrix::platform::base::CUniqueFd m_fd;
    std::string m_path;
};

}  // namespace ombrix::platform::trayshutdown
