#include "platform/x11/OmbrixX11Connection.h"

#include <X11/Xlib.h>

#include <algorithm>
#include <atomic>
#include <map>
#include <mutex>

#include "platform/logging/OmbrixLog.h"

namespace ombrix::platform::x11 {

struct COmbrixX11Connection::State {
    std::atomic<int> error{0};
    std::atomic<bool> broken{false};
};

namespace {

// The connections opened here, for the process-wide handlers to find their
// state. The handlers run inside Xlib calls; they only touch this map and
// atomics, never Xlib. Both are never destroyed: the process's screen, a
// static made before them, closes its connection after they would be gone.
std::mutex& RegistryMutex()
{
    static std::mutex* const mutex = new std::mutex;
    return *mutex;
}

std::map<Display*, std::shared_ptr<COmbrixX11Connection::State>>& Registry()
{
    static auto* const registry = new std::map<Display*, std::shared_ptr<COmbrixX11Connection::State>>;
    return *registry;
}

std::shared_ptr<COmbrixX11Connection::State> FindState(Display* display)
{
    std::lock_guard<std::mutex> lock(RegistryMutex());
    const auto found = Registry().find(display);
    return found != Registry().end() ? found->second : nullptr;
}

int OnProtocolError(Display* display, XErrorEvent* event)
{
    if (auto state = FindState(display)) {
        int none = 0;
        state->error.compare_exchange_strong(none, event->error_code);
    }
    OMBRIX_LOG(1, "COmbrixX11Connection - X error " << int(event->error_code) << " on request "
                                                    << int(event->request_code) << "." << int(event->minor_code));
    return 0;
}

int OnConnectionLost(Display* display)
{
    if (auto state = FindState(display)) {
        state->broken = true;
    }
    return 0;
}

// Called after OnConnectionLost: returning, instead of Xlib's exit, leaves the
// connection marked lost and every request on it failing. Xlib took the
// display's user lock for the thread that met the loss, for the exit it
// expects, and never gives it back: held, every other thread's next call on
// the connection, its close included, would wait for ever.
void OnConnectionLostExit(Display* display, void*)
{
    XUnlockDisplay(display);
}

void InstallHandlers()
{
    static std::once_flag once;
    std::call_once(once, [] {
        XInitThreads();
        XSetErrorHandler(OnProtocolError);
        XSetIOErrorHandler(OnConnectionLost);
    });
}

// The authorization Xlib uses is process-wide: every open holds this lock, so
// that one given for an open never reaches another.
std::mutex& OpenMutex()
{
    static std::mutex* const mutex = new std::mutex;
    return *mutex;
}

}  // namespace

std::unique_ptr<COmbrixX11Connection> COmbrixX11Connection::Open(const std::string& name)
{
    InstallHandlers();
    Display* display = nullptr;
    {
        std::lock_guard<std::mutex> lock(OpenMutex());
        display = XOpenDisplay(name.empty() ? nullptr : name.c_str());
    }
    return Adopt(display);
}

std::unique_ptr<COmbrixX11Connection> COmbrixX11Connection::Open(const std::string& name, const OmbrixX11Cookie& cookie)
{
    InstallHandlers();
    Display* display = nullptr;
    {
        std::lock_guard<std::mutex> lock(OpenMutex());
        XSetAuthorization(const_cast<char*>(cookie.name.data()), static_cast<int>(cookie.name.size()),
                          const_cast<char*>(cookie.data.data()), static_cast<int>(cookie.data.size()));
        display = XOpenDisplay(name.empty() ? nullptr : name.c_str());
        XSetAuthorization(nullptr, 0, nullptr, 0);  // back to Xlib's own look-up
    }
    return Adopt(display);
}

std::unique_ptr<COmbrixX11Connection> COmbrixX11Connection::Adopt(Display* display)
{
    if (display == nullptr) {
        return nullptr;
    }
    XSetIOErrorExitHandler(display, OnConnectionLostExit, nullptr);
    auto state = std::make_shared<State>();
    {
        std::lock_guard<std::mutex> lock(RegistryMutex());
        Registry()[display] = state;
    }
    return std::unique_ptr<COmbrixX11Connection>(new COmbrixX11Connection(display, std::move(state)));
}

COmbrixX11Connection::COmbrixX11Connection(Display* display, std::shared_ptr<State> state)
    : m_pDisplay(display), m_spState(std::move(state))
{
}

COmbrixX11Connection::~COmbrixX11Connection()
{
    // Xlib skips the closing round trip on a connection it knows is lost.
    XCloseDisplay(m_pDisplay);
    // Another thread's new connection may already have this address.
    std::lock_guard<std::mutex> lock(RegistryMutex());
    const auto found = Registry().find(m_pDisplay);
    if (found != Registry().end() && found->second == m_spState) {
        Registry().erase(found);
    }
}

bool COmbrixX11Connection::IsBroken() const
{
    return m_spState->broken;
}

int COmbrixX11Connection::TakeError()
{
    return m_spState->error.exchange(0);
}

bool COmbrixX11Connection::ReplaceProperty32(unsigned long window, unsigned long property, unsigned long type,
                                             const std::vector<unsigned long>& values)
{
    // 4 KiB of values: with its request, a quarter of Xlib's buffer.
    constexpr std::size_t kPiece = 1024;
    std::size_t sent = 0;
    do {
        XFlush(m_pDisplay);
        if (IsBroken()) {
            return false;
        }
        const std::size_t count = std::min(kPiece, values.size() - sent);
        XChangeProperty(m_pDisplay, window, property, type, 32, sent == 0 ? PropModeReplace : PropModeAppend,
                        reinterpret_cast<const unsigned char*>(values.data() + sent), static_cast<int>(count));
        sent += count;
    } while (sent < values.size());
    return true;
}

}  // namespace ombrix::platform::x11
