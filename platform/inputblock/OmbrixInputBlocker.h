#pragma once
// Blocks the session's keyboard and mouse by holding X11 keyboard and pointer
// grabs on its display: while held, every key and button goes to this
// process, which drops them. Blocks are counted: the first Start grabs, the
// Stop that removes the last block (or StopAll) lets go. The X server drops
// the grabs itself when this process ends, however it ends. Results are Win32
// codes, 0 for success, passed unchanged to whoever asked. X11 sessions only:
// a Wayland compositor does not let an X client take the session's input.
// Its calls may come from any thread.
//
// A grab the server refuses because another client holds one (a mouse button
// held down on a window, an open menu) is only delayed: as screen lockers do,
// it is tried again every kRetryInterval on a thread of the blocker's own
// until it holds or the last block goes, and the block counts from the start.
#include <sys/types.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "platform/x11/OmbrixX11Connection.h"

namespace ombrix::platform::inputblock {

class CInputBlocker {
public:
    static constexpr std::chrono::milliseconds kRetryInterval{150};

    CInputBlocker();
    virtual ~CInputBlocker();
    CInputBlocker(const CInputBlocker&) = delete;
    CInputBlocker& operator=(const CInputBlocker&) = delete;

    // The session's display (":N" or ":N.S") and the Xauthority file of its
    // user (`owner`); an empty path connects without a cookie. Takes effect
    // at the next connection.
    void SetDisplay(const std::string& display, const std::string& xauthorityPath, uid_t owner);

    // Adds a block; the first one grabs, or starts trying to. 2: no display
    // could be opened, 5: no cookie for it, 31: the server went away.
    virtual std::uint32_t Start();
    // Removes one block; the last one lets go. 0 when none was held.
    virtual std::uint32_t Stop();
    // Removes every block.
    virtual std::uint32_t StopAll();

    std::uint32_t Blocks() const;
    // True while both grabs hold.
    bool Holds() const;

private:
    std::uint32_t ConnectLocked();
    // Tries the grabs not held yet; true once both hold.
    bool GrabLocked();
    void ReleaseLocked();
    void DropEventsLocked();
    void StartRetryingLocked();
    void RetryGrabs();

    mutable std::mutex m_mutex;
    std::string m_strDisplay;
    std::string m_strXauthority;
    uid_t m_owner = 0;
    std::unique_ptr<ombrix::platform::x11::COmbrixX11Connection> m_spConnection;
    std::uint32_t m_nBlocks = 0;
    bool m_bKeyboard = false;
    bool m_bPointer = false;
    // The retry thread runs while m_bRetrying; it is joined by the next one
    // to start, or by the destructor.
    std::condition_variable m_wake;
    std::thread m_retry;
    bool m_bRetrying = false;
};

}  // namespace ombrix::platform::inputblock
