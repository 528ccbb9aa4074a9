#pragma once
// Blocks the session's keyboard and mouse by holding X11 keyboard and pointer
// grabs on its display: while held, every key and button goes to this
// process, which drops them. Blocks are counted: the first Start grabs, the
// Stop that removes the last block (or StopAll) lets go. The X server drops
// the grabs itself when this process ends, however it ends. Results are Win32
// codes, 0 for success, passed unchanged to whoever asked. X11 sessions only:
// a Wayland compositor does not let an X client take the session's input.
// Its calls may come from any thread.
#include <sys/types.h>

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "OmbrixX11Connection.h"

namespace ombrix::platform {

class CInputBlocker {
public:
    CInputBlocker();
    virtual ~CInputBlocker();
    CInputBlocker(const CInputBlocker&) = delete;
    CInputBlocker& operator=(const CInputBlocker&) = delete;

    // The session's display (":N" or ":N.S") and the Xauthority file of its
    // user (`owner`); an empty path connects without a cookie. Takes effect
    // at the next connection.
    void SetDisplay(const std::string& display, const std::string& xauthorityPath, uid_t owner);

    // Adds a block; the first one grabs. 2: no display could be opened,
    // 5: the server refused a grab (another client holds one).
    virtual std::uint32_t Start();
    // Removes one block; the last one lets go. 0 when none was held.
    virtual std::uint32_t Stop();
    // Removes every block.
    virtual std::uint32_t StopAll();

    std::uint32_t Blocks() const;

private:
    std::uint32_t GrabLocked();
    void ReleaseLocked();
    void DropEventsLocked();

    mutable std::mutex m_mutex;
    std::string m_strDisplay;
    std::string m_strXauthority;
    uid_t m_owner = 0;
    std::unique_ptr<COmbrixX11Connection> m_spConnection;
    std::uint32_t m_nBlocks = 0;
};

}  // namespace ombrix::platform
