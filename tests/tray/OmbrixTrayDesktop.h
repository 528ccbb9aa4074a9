#pragma once
// A desktop of the test's own for the tray tests: a private X server and a
// private session bus, with the real programs a pupil's desktop runs on them
// (the trays trayer, xfce4-panel's status tray and the standalone
// StatusNotifierItem host gtk-sni-tray-standalone; the notification daemon
// dunst), and a probe that sees the screen and acts as the person in front
// of it does (XTest).
#include <sys/types.h>

#include <chrono>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "tests/support/OmbrixTempDir.h"
#include "tests/tray/OmbrixTrayTestBus.h"
#include "platform/x11/OmbrixX11Connection.h"
#include "tests/support/OmbrixXvfb.h"

namespace ombrix::test {

constexpr auto kDesktopDeadline = std::chrono::seconds(20);

struct Box {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    bool Empty() const { return width <= 0 || height <= 0; }
    int CenterX() const { return x + width / 2; }
    int CenterY() const { return y + height / 2; }
};

struct Rgb {
    int red = 0;
    int green = 0;
    int blue = 0;
};

// What a person sees on a display and does there. Its connection outlives
// a server the test kills: then it sees nothing.
class CScreenProbe {
public:
    explicit CScreenProbe(const std::string& display)
        : m_spConnection(ombrix::platform::x11::COmbrixX11Connection::Open(display))
    {
    }
    bool Opened() const { return m_spConnection != nullptr; }

    // The smallest box that holds every pixel of `area` that `match` takes;
    // empty when none does.
    Box Find(const Box& area, const std::function<bool(const Rgb&)>& match) const;
    // A screenshot of `area` as a PNG file.
    bool Save(const Box& area, const std::string& path) const;
    // Whether a client owns this selection (a tray manager, say).
    bool SelectionOwned(const std::string& selection) const;
    // Where the windows mapped directly on the root that override the window
    // manager are (popup menus, tooltips), in the order they stack.
    std::vector<Box> MappedPopups() const;
    void Click(int x, int y, unsigned button) const;
    // Presses and lets go of a key, by its keysym's name ("Down", "Return").
    void PressKey(const char* keysym) const;

private:
    std::unique_ptr<ombrix::platform::x11::COmbrixX11Connection> m_spConnection;
};

// A program of the desktop, ended (SIGTERM, then waited for) with the object.
class CDesktopProgram {
public:
    CDesktopProgram() = default;
    ~CDesktopProgram() { Stop(); }
    CDesktopProgram(const CDesktopProgram&) = delete;
    CDesktopProgram& operator=(const CDesktopProgram&) = delete;

    // argv[0] is a full path; `environment` entries ("NAME=value") replace
    // this process's; standard output and error go to the file `log`.
    bool Start(const std::vector<std::string>& argv, const std::vector<std::string>& environment,
               const std::string& log);
    void Stop();
    // True once it has ended by itself.
    bool Ended();

private:
    pid_t m_pid = 0;
};

// The trays a pupil's desktop may run.
enum class TrayHost {
    Trayer,     // XEmbed only
    XfcePanel,  // xfce4-panel's status tray: XEmbed and StatusNotifierItems, with its own watcher
    SniTray,    // gtk-sni-tray-standalone: StatusNotifierItems only, with its own watcher
};
const char* TrayHostName(TrayHost host);
// For gtest's names of the cases.
inline void PrintTo(TrayHost host, std::ostream* out)
{
    *out << TrayHostName(host);
}

class CTestDesktop {
public:
    // The X server (800 x 600) and the bus; false (why says it) when either
    // does not start.
    bool Start(std::string* why);
    // The programs are installed (scripts/setup.sh installs every one).
    static bool Installed(TrayHost host, std::string* missing);
    static bool DunstInstalled(std::string* missing);

    const std::string& Display() const { return m_spServer->Display(); }
    const std::string& BusAddress() const { return m_bus.Address(); }
    // What a program of this desktop runs with: the display, the bus and
    // folders of the test's own for its settings and caches.
    std::vector<std::string> Environment() const;
    CScreenProbe& Probe() { return *m_spProbe; }
    std::string LogPath(const std::string& name) const { return (m_dir.Path() / (name + ".log")).string(); }

    // Starts the tray and waits until it is ready to take icons (again where
    // it ended while starting); Stop ends it and waits until it is gone from
    // the display and the bus.
    bool StartTray(TrayHost host);
    bool StopTray();
    // The notification daemon, reading markup in the body.
    bool StartDunst();
    // Ends the X server at once, as a crash would.
    void KillServer() { m_spServer->Kill(); }

    // Whether the bus name has an owner.
    bool NameOwned(const char* name);
    // Whether a StatusNotifierItem host has told the watcher it is there.
    bool HostRegistered();
    // Where a tray shows icons: the strip along the top of the screen.
    static Box TrayStrip() { return Box{0, 0, 800, 64}; }

private:
    bool WaitFor(const std::function<bool()>& ready);
    bool StartTrayOnce(TrayHost host);

    std::unique_ptr<CXvfb> m_spServer;
    CPrivateBus m_bus;
    CTempDir m_dir;
    std::unique_ptr<CScreenProbe> m_spProbe;
    std::unique_ptr<CBusPeer> m_spLookup;
    std::vector<std::unique_ptr<CDesktopProgram>> m_tray;
    CDesktopProgram m_dunst;
};

}  // namespace ombrix::test
