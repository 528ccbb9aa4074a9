#include "OmbrixInputBlocker.h"

#include "OmbrixLog.h"
#include "OmbrixWin32Errors.h"
#include "OmbrixXauthority.h"

// X11 last: its macros must not meet our headers.
#include <X11/Xlib.h>

namespace ombrix::platform {

CInputBlocker::CInputBlocker() = default;

CInputBlocker::~CInputBlocker()
{
    StopAll();
}

void CInputBlocker::SetDisplay(const std::string& display, const std::string& xauthorityPath, uid_t owner)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_strDisplay = display;
    m_strXauthority = xauthorityPath;
    m_owner = owner;
}

std::uint32_t CInputBlocker::Blocks() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_nBlocks;
}

std::uint32_t CInputBlocker::Start()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_nBlocks == 0) {
        const std::uint32_t result = GrabLocked();
        if (result != win32::kErrorSuccess) {
            return result;
        }
    }
    ++m_nBlocks;
    DropEventsLocked();
    return win32::kErrorSuccess;
}

std::uint32_t CInputBlocker::Stop()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_nBlocks > 0 && --m_nBlocks == 0) {
        ReleaseLocked();
    }
    DropEventsLocked();
    return win32::kErrorSuccess;
}

std::uint32_t CInputBlocker::StopAll()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_nBlocks > 0) {
        m_nBlocks = 0;
        ReleaseLocked();
    }
    return win32::kErrorSuccess;
}

std::uint32_t CInputBlocker::GrabLocked()
{
    if (m_spConnection && m_spConnection->IsBroken()) {
        m_spConnection.reset();  // the server went away; a new one may be there
    }
    if (!m_spConnection) {
        const auto number = LocalDisplayNumber(m_strDisplay);
        if (!number) {
            OMBRIX_LOG(1, "CInputBlocker::Start - not a local X11 display: \"" << m_strDisplay << "\"");
            return win32::kErrorFileNotFound;
        }
        if (m_strXauthority.empty()) {
            m_spConnection = COmbrixX11Connection::Open(m_strDisplay);
        } else {
            const auto cookie = ReadXauthorityCookie(m_strXauthority, m_owner, *number);
            if (!cookie) {
                OMBRIX_LOG(1, "CInputBlocker::Start - no cookie for display " << m_strDisplay << " in "
                                                                               << m_strXauthority);
                return win32::kErrorAccessDenied;
            }
            m_spConnection = COmbrixX11Connection::Open(m_strDisplay, *cookie);
        }
        if (!m_spConnection) {
            OMBRIX_LOG(1, "CInputBlocker::Start - the display " << m_strDisplay << " cannot be opened");
            return win32::kErrorFileNotFound;
        }
    }
    Display* display = m_spConnection->Get();
    const Window root = DefaultRootWindow(display);
    const int keyboard = XGrabKeyboard(display, root, False, GrabModeAsync, GrabModeAsync, CurrentTime);
    if (keyboard != GrabSuccess) {
        OMBRIX_LOG(1, "CInputBlocker::Start - the keyboard grab was refused with " << keyboard);
        return m_spConnection->IsBroken() ? win32::kErrorGenFailure : win32::kErrorAccessDenied;
    }
    // No pointer events are asked for: the grab only keeps them from others.
    const int pointer = XGrabPointer(display, root, False, 0, GrabModeAsync, GrabModeAsync, None, None, CurrentTime);
    if (pointer != GrabSuccess) {
        XUngrabKeyboard(display, CurrentTime);
        XSync(display, False);
        OMBRIX_LOG(1, "CInputBlocker::Start - the pointer grab was refused with " << pointer);
        return m_spConnection->IsBroken() ? win32::kErrorGenFailure : win32::kErrorAccessDenied;
    }
    OMBRIX_LOG(3, "CInputBlocker::Start - keyboard and pointer grabbed on " << m_strDisplay);
    return win32::kErrorSuccess;
}

void CInputBlocker::ReleaseLocked()
{
    if (!m_spConnection) {
        return;
    }
    Display* display = m_spConnection->Get();
    XUngrabPointer(display, CurrentTime);
    XUngrabKeyboard(display, CurrentTime);
    XSync(display, True);
    OMBRIX_LOG(3, "CInputBlocker - keyboard and pointer released on " << m_strDisplay);
    // A connection kept open would hold nothing; the next block opens anew,
    // with the display and cookie in force then.
    m_spConnection.reset();
}

void CInputBlocker::DropEventsLocked()
{
    // The grab sends every key to this connection; they are read and dropped
    // whenever the blocker is called, so they never pile up unread for long.
    if (!m_spConnection || m_spConnection->IsBroken()) {
        return;
    }
    XSync(m_spConnection->Get(), True);
}

}  // namespace ombrix::platform
