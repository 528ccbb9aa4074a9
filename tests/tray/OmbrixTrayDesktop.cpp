/*
 * Runs a real tray host or the dunst notification daemon on a private Xvfb screen and session bus,
 * then drives and inspects the result through X. CTestDesktop::Start has to succeed first, since
 * it creates the screen, the bus, the settings files and the two clients, m_spProbe and
 * m_spLookup, that later calls use. StartTray and StartDunst then launch CDesktopProgram children
 * with the desktop's own environment and poll until an X selection or a bus name shows them ready.
 * CScreenProbe finds, saves and clicks what they draw.
 */
#include "tests/tray/OmbrixTrayDesktop.h"

#include <cairo.h>
#include <fcntl.h>
#include <glob.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <thread>

// Last: Xlib's macros would break the headers above.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

// POSIX leaves it to the program to declare this; CDesktopProgram::Start reads it to pass on
// inherited variables.
extern char** environ;

namespace ombrix::test {

namespace {

// Shifts the mask down to its lowest set bit and the pixel by the same amount. With pixel 0x123456
// and mask 0xff00 the shift is 8 and the result is 0x34. A zero mask gives 0, and testing for it
// keeps the loop from running forever.
int Channel(unsigned long pixel, unsigned long mask)
{
    int shift = 0;
    while (mask != 0 && (mask & 1) == 0) {
        mask >>= 1;
        ++shift;
    }
    return static_cast<int>((pixel >> shift) & mask);
}

// The masks come from the image itself, so the order of the colours in a pixel doesn't matter.
// Values are not scaled: a channel of 8 bits gives 0 to 255.
Rgb PixelAt(XImage* image, int x, int y)
{
    const unsigned long pixel = XGetPixel(image, x, y);
    return Rgb{Channel(pixel, image->red_mask), Channel(pixel, image->green_mask), Channel(pixel, image->blue_mask)};
}

// The first file the pattern names; empty when none.
std::string FirstMatch(const char* pattern)
{
    // Zeroed so that globfree below has nothing to free when glob finds no match.
    glob_t found{};
    std::string path;
    if (glob(pattern, 0, nullptr, &found) == 0 && found.gl_pathc > 0) {
        path = found.gl_pathv[0];
    }
    globfree(&found);
    return path;
}

// The wildcard stands for a directory whose name differs between machines. An empty result means
// no such file, which AllInstalled reports as missing.
std::string XfconfDaemon()
{
    return FirstMatch("/usr/lib/*/xfce4/xfconf/xfconfd");
}

// Each program a tray needs, by its full path, in the order they start.
std::vector<std::string> TrayPrograms(TrayHost host)
{
    // StartTrayOnce spells out the same programs with their arguments, so a change here needs the
    // same change there.
    switch (host) {
    case TrayHost::Trayer:
        return {"/usr/bin/trayer"};
    case TrayHost::XfcePanel:
        return {XfconfDaemon(), "/usr/bin/xfce4-panel"};
    case TrayHost::SniTray:
        return {"/usr/bin/gtk-sni-tray-standalone"};
    }
    return {};
}

// Stops at the first program that is absent or not executable and describes it, for example
// "/usr/bin/trayer (package trayer)". The caller may pass null for missing when only the answer
// matters.
bool AllInstalled(const std::vector<std::string>& programs, const char* package, std::string* missing)
{
    for (const std::string& program : programs) {
        if (program.empty() || access(program.c_str(), X_OK) != 0) {
            if (missing) {
                *missing = (program.empty() ? std::string("a program") : program) + " (package " + package + ")";
            }
            return false;
        }
    }
    return true;
}

// One panel along the top of the screen holding the status tray alone, so
// that the panel starts without asking how to set itself up.
const char* const kPanelSettings = R"(<?xml version="1.0" encoding="UTF-8"?>
<channel name="xfce4-panel" version="1.0">
  <property name="configver" type="int" value="2"/>
  <property name="panels" type="array">
    <value type="int" value="1"/>
    <property name="panel-1" type="empty">
      <property name="position" type="string" value="p=6;x=0;y=0"/>
      <property name="length" type="uint" value="100"/>
      <property name="position-locked" type="bool" value="true"/>
      <property name="size" type="uint" value="32"/>
      <property name="plugin-ids" type="array">
        <value type="int" value="1"/>
      </property>
    </property>
  </property>
  <property name="plugins" type="empty">
    <property name="plugin-1" type="string" value="systray"/>
  </property>
</channel>
)";

// Has dunst interpret markup in notification text. CTestDesktop::Start writes it to the file that
// StartDunst passes with -config.
const char* const kDunstSettings = R"([global]
    markup = full
)";

}  // namespace

// ---- the screen probe ----------------------------------------------------

Box CScreenProbe::Find(const Box& area, const std::function<bool(const Rgb&)>& match) const
{
    // Reading the root window gives what is on the screen, including the windows above it, with
    // pixel coordinates counted from the corner of the area.
    XImage* image =
        XGetImage(m_spConnection->Get(), DefaultRootWindow(m_spConnection->Get()), area.x, area.y,
                  static_cast<unsigned>(area.width), static_cast<unsigned>(area.height), AllPlanes, ZPixmap);
    if (!image) {
        return Box{};
    }
    // The bounds start inside out, so the first match sets all four; right still being -1
    // afterwards means nothing matched.
    int left = area.width;
    int top = area.height;
    int right = -1;
    int bottom = -1;
    for (int y = 0; y < area.height; ++y) {
        for (int x = 0; x < area.width; ++x) {
            if (match(PixelAt(image, x, y))) {
                left = std::min(left, x);
                right = std::max(right, x);
                top = std::min(top, y);
                bottom = std::max(bottom, y);
            }
        }
    }
    XDestroyImage(image);
    if (right < 0) {
        return Box{};
    }
    // Turns inclusive bounds within the area into a box on the screen. With area.x at 100 and
    // matches in columns 3 to 7, x is 103 and the width is 7 - 3 + 1 = 5.
    return Box{area.x + left, area.y + top, right - left + 1, bottom - top + 1};
}

bool CScreenProbe::Save(const Box& area, const std::string& path) const
{
    XImage* image =
        XGetImage(m_spConnection->Get(), DefaultRootWindow(m_spConnection->Get()), area.x, area.y,
                  static_cast<unsigned>(area.width), static_cast<unsigned>(area.height), AllPlanes, ZPixmap);
    if (!image) {
        return false;
    }
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, area.width, area.height);
    cairo_surface_flush(surface);
    unsigned char* data = cairo_image_surface_get_data(surface);
    const int stride = cairo_image_surface_get_stride(surface);
    for (int y = 0; y < area.height; ++y) {
        // The stride is in bytes and may exceed four times the width, so each row is located in
        // bytes before the cast.
        auto* row = reinterpret_cast<std::uint32_t*>(data + y * stride);
        for (int x = 0; x < area.width; ++x) {
            const Rgb rgb = PixelAt(image, x, y);
            // Cairo's RGB24 keeps red in bits 16 to 23, green in 8 to 15 and blue in 0 to 7 of a
            // native 32-bit word. This relies on channels of 8 bits, which the 24-bit screen from
            // CTestDesktop::Start provides.
            row[x] = static_cast<std::uint32_t>(rgb.red << 16 | rgb.green << 8 | rgb.blue);
        }
    }
    // Cairo has to be told that its pixels were changed directly before it uses the surface again.
    cairo_surface_mark_dirty(surface);
    const bool written = cairo_surface_write_to_png(surface, path.c_str()) == CAIRO_STATUS_SUCCESS;
    cairo_surface_destroy(surface);
    XDestroyImage(image);
    return written;
}

bool CScreenProbe::SelectionOwned(const std::string& selection) const
{
    // False creates the atom if it doesn't exist yet, so asking about a selection nobody has used
    // yet simply gives no owner.
    return XGetSelectionOwner(m_spConnection->Get(), XInternAtom(m_spConnection->Get(), selection.c_str(), False)) != 0;
}

// Menus and tooltips bypass the window manager by setting override_redirect, which tells them from
// ordinary windows. Only direct children of the root are examined, so their positions are already
// screen coordinates. A failed query gives an empty list.
std::vector<Box> CScreenProbe::MappedPopups() const
{
    std::vector<Box> popups;
    ::Window root = 0;
    ::Window parent = 0;
    ::Window* children = nullptr;
    unsigned count = 0;
    if (!XQueryTree(m_spConnection->Get(), DefaultRootWindow(m_spConnection->Get()), &root, &parent, &children,
                    &count)) {
        return popups;
    }
    for (unsigned i = 0; i < count; ++i) {
        XWindowAttributes attributes{};
        if (XGetWindowAttributes(m_spConnection->Get(), children[i], &attributes) &&
            attributes.map_state == IsViewable && attributes.override_redirect) {
            popups.push_back(Box{attributes.x, attributes.y, attributes.width, attributes.height});
        }
    }
    if (children) {
        XFree(children);
    }
    return popups;
}

void CScreenProbe::Click(int x, int y, unsigned button) const
{
    // The pointer moves first because button events take effect where it stands; -1 means the
    // screen it is already on.
    XTestFakeMotionEvent(m_spConnection->Get(), -1, x, y, CurrentTime);
    XTestFakeButtonEvent(m_spConnection->Get(), button, True, CurrentTime);
    XTestFakeButtonEvent(m_spConnection->Get(), button, False, CurrentTime);
    // Sends the events without waiting for any program to react, so a caller has to poll for the
    // effect.
    XFlush(m_spConnection->Get());
}

// Takes an X keysym name without its XK_ prefix, such as "Return" or "Escape", and presses that
// key alone, with no modifiers.
void CScreenProbe::PressKey(const char* keysym) const
{
    const KeyCode code = XKeysymToKeycode(m_spConnection->Get(), XStringToKeysym(keysym));
    XTestFakeKeyEvent(m_spConnection->Get(), code, True, CurrentTime);
    XTestFakeKeyEvent(m_spConnection->Get(), code, False, CurrentTime);
    XFlush(m_spConnection->Get());
}

// ---- the programs ----------------------------------------------------------

bool CDesktopProgram::Start(const std::vector<std::string>& argv, const std::vector<std::string>& environment,
                            const std::string& log)
{
    // The given variables come first, followed by each inherited one they don't replace.
    std::vector<std::string> entries = environment;
    for (char** e = environ; *e != nullptr; ++e) {
        const std::string entry = *e;
        // The name keeps its '=', so "HOME=" matches only an entry for HOME and not one whose name
        // merely begins that way.
        const std::string name = entry.substr(0, entry.find('=') + 1);
        bool replaced = false;
        for (const std::string& added : environment) {
            replaced = replaced || added.compare(0, name.size(), name) == 0;
        }
        if (!replaced) {
            entries.push_back(entry);
        }
    }
    // Pointers are taken only once entries is complete, since growing that vector could move the
    // strings they point into.
    std::vector<char*> env;
    for (std::string& entry : entries) {
        env.push_back(entry.data());
    }
    env.push_back(nullptr);
    // A copy, because posix_spawn wants writable char pointers and argv is const.
    std::vector<std::string> words = argv;
    std::vector<char*> args;
    for (std::string& word : words) {
        args.push_back(word.data());
    }
    args.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    // Appending lets programs that share a log, such as the two behind the Xfce panel, keep each
    // other's output.
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
    // Has to follow the open above, so that stderr goes to the log too.
    posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
    // posix_spawn doesn't search PATH, so the first word has to be the program's full path.
    const int spawned = posix_spawn(&m_pid, args[0], &actions, nullptr, args.data(), env.data());
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) {
        m_pid = 0;
        return false;
    }
    return true;
}

// Polls without blocking and also reaps the child. Clearing m_pid then matters: Stop would
// otherwise signal a number the system may have given to another process. A program that isn't
// running counts as ended.
bool CDesktopProgram::Ended()
{
    if (m_pid > 0 && waitpid(m_pid, nullptr, WNOHANG) == m_pid) {
        m_pid = 0;
        return true;
    }
    return m_pid == 0;
}

void CDesktopProgram::Stop()
{
    if (m_pid <= 0) {
        return;
    }
    // Asks politely first, so the program can release its X selection and bus names itself.
    kill(m_pid, SIGTERM);
    const bool ended = WaitUntil(
        [this] {
            // Success here has already reaped the child, so only the SIGKILL path below needs
            // another waitpid.
            if (waitpid(m_pid, nullptr, WNOHANG) == m_pid) {
                return true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
            return false;
        },
        kDesktopDeadline);
    if (!ended) {
        kill(m_pid, SIGKILL);
        // Blocks until the killed child is reaped, leaving no zombie behind.
        waitpid(m_pid, nullptr, 0);
    }
    m_pid = 0;
}

// ---- the desktop ---------------------------------------------------------------

const char* TrayHostName(TrayHost host)
{
    switch (host) {
    case TrayHost::Trayer:
        return "trayer";
    case TrayHost::XfcePanel:
        return "xfce4-panel";
    case TrayHost::SniTray:
        return "gtk-sni-tray-standalone";
    }
    return "?";
}

bool CTestDesktop::Installed(TrayHost host, std::string* missing)
{
    switch (host) {
    case TrayHost::Trayer:
        return AllInstalled(TrayPrograms(host), "trayer", missing);
    case TrayHost::XfcePanel:
        return AllInstalled(TrayPrograms(host), "xfce4-panel", missing);
    case TrayHost::SniTray:
        return AllInstalled(TrayPrograms(host), "haskell-gtk-sni-tray-utils", missing);
    }
    return false;
}

bool CTestDesktop::DunstInstalled(std::string* missing)
{
    return AllInstalled({"/usr/bin/dunst"}, "dunst", missing);
}

// On failure the reason goes to why, which must not be null.
bool CTestDesktop::Start(std::string* why)
{
    m_spServer = CXvfb::Start({"-screen", "0", "800x600x24"});
    if (!m_spServer) {
        *why = "Xvfb did not start";
        return false;
    }
    if (!CPrivateBus::Installed() || !m_bus.Start()) {
        *why = "the private dbus-daemon did not start (package dbus)";
        return false;
    }
    // These are the folders that Environment points HOME and the XDG variables at; the names have
    // to agree.
    for (const char* folder : {"home", "config", "data", "cache", "run"}) {
        std::filesystem::create_directories(m_dir.Path() / folder);
    }
    // XDG_RUNTIME_DIR is expected to be open to its owner alone.
    chmod((m_dir.Path() / "run").c_str(), 0700);
    const auto channels = m_dir.Path() / "config" / "xfce4" / "xfconf" / "xfce-perchannel-xml";
    std::filesystem::create_directories(channels);
    // Each temporary stream closes at the end of its statement, so the settings are on disk before
    // any program starts and reads them.
    std::ofstream(channels / "xfce4-panel.xml") << kPanelSettings;
    std::ofstream(m_dir.Path() / "dunstrc") << kDunstSettings;
    // Both clients need the server and bus started above, as they connect to their addresses.
    m_spProbe = std::make_unique<CScreenProbe>(Display());
    m_spLookup = std::make_unique<CBusPeer>(BusAddress());
    if (!m_spProbe->Opened() || !m_spLookup->Started()) {
        *why = "the test could not reach its own display or bus";
        return false;
    }
    return true;
}

// Keeps the programs off the user's own display, bus and settings. GDK_BACKEND stops GTK from
// choosing Wayland, and NO_AT_BRIDGE stops it from connecting to the accessibility bus.
std::vector<std::string> CTestDesktop::Environment() const
{
    const std::string dir = m_dir.Path().string();
    return {"DISPLAY=" + Display(),
            "DBUS_SESSION_BUS_ADDRESS=" + BusAddress(),
            "HOME=" + dir + "/home",
            "XDG_CONFIG_HOME=" + dir + "/config",
            "XDG_DATA_HOME=" + dir + "/data",
            "XDG_CACHE_HOME=" + dir + "/cache",
            "XDG_RUNTIME_DIR=" + dir + "/run",
            "GDK_BACKEND=x11",
            "NO_AT_BRIDGE=1"};
}

// Asks the bus daemon itself, which answers without starting the service. A failed call leaves
// owned at 0 and so reads as not owned.
bool CTestDesktop::NameOwned(const char* name)
{
    // sd-bus stores a boolean as an int; a C++ bool would be too small for it.
    int owned = 0;
    m_spLookup->Do([&](sd_bus* bus) {
        sd_bus_message* reply = nullptr;
        if (sd_bus_call_method(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                               "NameHasOwner", nullptr, &reply, "s", name) >= 0) {
            sd_bus_message_read(reply, "b", &owned);
        }
        sd_bus_message_unref(reply);
    });
    return owned != 0;
}

// True once a tray has announced itself to the watcher. With no watcher on the bus the call fails
// and the answer stays false.
bool CTestDesktop::HostRegistered()
{
    int registered = 0;
    m_spLookup->Do([&](sd_bus* bus) {
        sd_bus_get_property_trivial(bus, "org.kde.StatusNotifierWatcher", "/StatusNotifierWatcher",
                                    "org.kde.StatusNotifierWatcher", "IsStatusNotifierHostRegistered", nullptr, 'b',
                                    &registered);
    });
    return registered != 0;
}

bool CTestDesktop::WaitFor(const std::function<bool()>& ready)
{
    return WaitUntil(
        [&] {
            if (ready()) {
                return true;
            }
            // The pause sits inside the condition so that polling doesn't keep a processor busy.
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            return false;
        },
        kDesktopDeadline);
}

bool CTestDesktop::StartTray(TrayHost host)
{
    // gtk-sni-tray-standalone 0.1.8 at times ends at its start, when its host
    // asks its own watcher before that serves.
    for (int attempt = 0; attempt < 3; ++attempt) {
        if (StartTrayOnce(host)) {
            return true;
        }
        // Clears out what a failed attempt left running and waits for its selection and watcher
        // name to go, so the next attempt can't mistake them for its own.
        StopTray();
    }
    return false;
}

bool CTestDesktop::StartTrayOnce(TrayHost host)
{
    std::vector<std::vector<std::string>> commands;
    switch (host) {
    case TrayHost::Trayer:
        commands = {{"/usr/bin/trayer", "--edge", "top", "--align", "left", "--widthtype", "request", "--height", "32",
                     "--SetDockType", "false", "--SetPartialStrut", "false", "--expand", "false"}};
        break;
    case TrayHost::XfcePanel:
        commands = {{XfconfDaemon()}, {"/usr/bin/xfce4-panel", "--disable-wm-check"}};
        break;
    case TrayHost::SniTray:
        commands = {{"/usr/bin/gtk-sni-tray-standalone", "--watcher", "--top", "--size", "32"}};
        break;
    }
    // The order matters for the panel: xfconfd serves its settings and starts first. If a later
    // command fails, the earlier programs stay in m_tray for StopTray to end.
    for (const auto& command : commands) {
        auto program = std::make_unique<CDesktopProgram>();
        if (!program->Start(command, Environment(), LogPath(TrayHostName(host)))) {
            return false;
        }
        m_tray.push_back(std::move(program));
    }
    // Picks the signs to wait for: trayer owns the XEmbed selection, the SNI tray registers a host
    // with the watcher, and the Xfce panel does both.
    const bool xembed = host != TrayHost::SniTray;
    const bool sni = host != TrayHost::Trayer;
    // A host that reads the items while one registers may show it twice: the
    // tray is ready once its host is in place.
    bool ended = false;
    const bool ready = WaitFor([&] {
        for (const auto& program : m_tray) {
            // A program that ends early stops the wait at once instead of running it to the
            // deadline.
            ended = ended || program->Ended();
        }
        return ended || ((!xembed || m_spProbe->SelectionOwned("_NET_SYSTEM_TRAY_S0")) && (!sni || HostRegistered()));
    });
    // The wait also succeeds when a program has ended, so that case is ruled out here.
    return ready && !ended;
}

bool CTestDesktop::StopTray()
{
    while (!m_tray.empty()) {
        // Last started goes first, so the panel ends before the xfconfd it depends on.
        m_tray.pop_back();  // ends it
    }
    // Returns false if the selection or the watcher name is still held at the deadline.
    return WaitFor([&] {
        return !m_spProbe->SelectionOwned("_NET_SYSTEM_TRAY_S0") && !NameOwned("org.kde.StatusNotifierWatcher");
    });
}

bool CTestDesktop::StartDunst()
{
    const std::string config = (m_dir.Path() / "dunstrc").string();
    // A failed launch returns at once. Otherwise dunst counts as started when it owns the
    // notification name, from which point notifications can reach it.
    return m_dunst.Start({"/usr/bin/dunst", "-config", config}, Environment(), LogPath("dunst")) &&
           WaitFor([&] { return NameOwned("org.freedesktop.Notifications"); });
}

}  // namespace ombrix::test
