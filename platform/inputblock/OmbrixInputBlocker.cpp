#include "platform/inputblock/OmbrixInputBlocker.h"

#include "platform/logging/OmbrixLog.h"
#include "platform/base/OmbrixWin32Errors.h"
#include "platform/inputblock/OmbrixXauthority.h"

// X11 last: its macros must not meet our headers.
#include <X11/Xlib.h>

using ombrix::platform::x11::COmbrixX11Connection;

namespace ombrix::platform::inputblock {

CInputBlocker::CInputBlocker() = default;

CInputBlocker::~CInputBlocker()
{
    StopAll();
    // StopAll woke the retry thread, which sees no block left and ends.
    if (m_retry.joinable()) {
        m_retry.join();
    }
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

bool CInputBlocker::Holds() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_bKeyboard && m_bPointer;
}

std::uint32_t CInputBlocker::Start()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_nBlocks == 0) {
        const std::uint32_t result = ConnectLocked();
        if (result != win32::kErrorSuccess) {
            return result;
        }
        if (!GrabLocked()) {
            if (m_spConnection->IsBroken()) {
                OMBRIX_LOG(3, "CInputBlocker::Start - the display " << m_strDisplay << " went away");
                ReleaseLocked();
                return win32::kErrorGenFailure;
            }
            StartRetryingLocked();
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

std::uint32_t CInputBlocker::ConnectLocked()
{
    if (m_spConnection && m_spConnection->IsBroken()) {
        // The server went away, and the grabs with it; a new one may be there.
        m_spConnection.reset();
        m_bKeyboard = false;
        m_bPointer = false;
    }
    if (m_spConnection) {
        return win32::kErrorSuccess;
    }
    const auto number = LocalDisplayNumber(m_strDisplay);
    if (!number) {
        OMBRIX_LOG(3, "CInputBlocker::Start - not a local X11 display: \"" << m_strDisplay << "\"");
        return win32::kErrorFileNotFound;
    }
    if (m_strXauthority.empty()) {
        m_spConnection = COmbrixX11Connection::Open(m_strDisplay);
    } else {
        const auto cookie = ReadXauthorityCookie(m_strXauthority, m_owner, *number);
        if (!cookie) {
            OMBRIX_LOG(3, "CInputBlocker::Start - no cookie for display " << m_strDisplay << " in "
                                                                           << m_strXauthority);
            return win32::kErrorAccessDenied;
        }
        m_spConnection = COmbrixX11Connection::Open(m_strDisplay, *cookie);
    }
    if (!m_spConnection) {
        OMBRIX_LOG(3, "CInputBlocker::Start - the display " << m_strDisplay << " cannot be opened");
        return win32::kErrorFileNotFound;
    }
    return win32::kErrorSuccess;
}

bool CInputBlocker::GrabLocked()
{
    Display* display = m_spConnection->Get();
    const Window root = DefaultRootWindow(display);
    if (!m_bKeyboard) {
        const int keyboard = XGrabKeyboard(display, root, False, GrabModeAsync, GrabModeAsync, CurrentTime);
        m_bKeyboard = keyboard == GrabSuccess;
        if (!m_bKeyboard && !m_bRetrying) {
            OMBRIX_LOG(3, "CInputBlocker::Start - the keyboard grab was refused with " << keyboard
                                                                                        << "; trying again");
        }
    }
    if (!m_bPointer) {
        // No pointer events are asked for: the grab only keeps them from others.
        const int pointer =
            XGrabPointer(display, root, False, 0, GrabModeAsync, GrabModeAsync, None, None, CurrentTime);
        m_bPointer = pointer == GrabSuccess;
        if (!m_bPointer && !m_bRetrying) {
            OMBRIX_LOG(3, "CInputBlocker::Start - the pointer grab was refused with " << pointer << "; trying again");
        }
    }
    if (m_bKeyboard && m_bPointer) {
        OMBRIX_LOG(2, "CInputBlocker - keyboard and pointer grabbed on " << m_strDisplay);
        return true;
    }
    return false;
}

void CInputBlocker::StartRetryingLocked()
{
    if (m_bRetrying) {
        return;
    }
    // A thread that cleared the flag has left its last wait and is ending.
    if (m_retry.joinable()) {
        m_retry.join();
    }
    m_bRetrying = true;
    m_retry = std::thread([this] { RetryGrabs(); });
}

void CInputBlocker::RetryGrabs()
{
    std::unique_lock<std::mutex> lock(m_mutex);
    while (m_nBlocks > 0) {
        m_wake.wait_for(lock, kRetryInterval);
        if (m_nBlocks == 0) {
            break;
        }
        if (!m_spConnection || m_spConnection->IsBroken()) {
            // Its grabs went with it; a later first block opens anew.
            OMBRIX_LOG(3, "CInputBlocker - the display " << m_strDisplay << " went away before the grabs held");
            break;
        }
        const bool held = GrabLocked();
        DropEventsLocked();
        if (held) {
            break;
        }
    }
    m_bRetrying = false;
}

void CInputBlocker::ReleaseLocked()
{
    m_wake.notify_all();
    if (!m_spConnection) {
        return;
    }
    Display* display = m_spConnection->Get();
    if (m_bPointer) {
        XUngrabPointer(display, CurrentTime);
    }
    if (m_bKeyboard) {
        XUngrabKeyboard(display, CurrentTime);
    }
    XSync(display, True);
    OMBRIX_LOG(2, "CInputBlocker - keyboard and pointer released on " << m_strDisplay);
    m_bKeyboard = false;
    m_bPointer = false;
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

}  // namespace ombrix::platform::inputblock
