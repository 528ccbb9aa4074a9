// The tray icon and the notifications on the desktops a pupil meets, each
// started by the test on its own X server and session bus: the XEmbed trays
// of trayer and xfce4-panel, the StatusNotifierItem hosts of xfce4-panel and
// gtk-sni-tray-standalone, and the notification daemon dunst. What counts is
// what the screen shows: the program's picture in the tray at an icon's
// size, found by its blues.
#include <gtest/gtest.h>
#include <pango/pango.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "uikit/CGdiplusWrapper.h"
#include "platform/threads/OmbrixMessageQueue.h"
#include "platform/base/OmbrixStringHelpers.h"
#include "platform/window/OmbrixOffscreenPresentation.h"
#include "tests/tray/OmbrixTrayDesktop.h"
#include "platform/tray/OmbrixTrayIcon.h"
#include "uikit/ShellNotifyIconWnd.h"

using ombrix::platform::base::Utf8ToUtf16;
using ombrix::platform::window::COffscreenPresentation;
using ombrix::platform::window::CWindow;
using ombrix::platform::window::UsePresentation;
using ombrix::uikit::CGdiplusWrapper;
using ombrix::uikit::CMenu;
using ombrix::uikit::CShellNotifyIconWnd;
using namespace ombrix;
using test::Box;
using test::CScopedVariable;
using test::CTestDesktop;
using test::Rgb;
using test::ServeUntil;
using test::TrayHost;

namespace {

constexpr std::uint32_t kAboutCommand = 40002;

// The program's picture, a rounded square in two blues around a white ring.
ombrix::platform::tray::TrayImage ProgramIcon()
{
    CGdiplusWrapper picture;
    return picture.LoadBitmapFromFile(OMBRIX_TEST_APP_ICON) ? CShellNotifyIconWnd::ImageOf(&picture)
                                                            : ombrix::platform::tray::TrayImage();
}

bool ProgramBlue(const Rgb& c)
{
    return std::abs(c.red - 36) <= 20 && std::abs(c.green - 117) <= 20 && std::abs(c.blue - 207) <= 20;
}

ombrix::platform::tray::TrayIconOptions IconOptions()
{
    ombrix::platform::tray::TrayIconOptions options;
    options.id = "OmbrixStudent";
    options.title = u"Ombrix Student";
    options.tooltip = u"Ombrix Student";
    options.icon = ProgramIcon();
    return options;
}

// Where the program's picture shows in the tray; empty while it does not.
Box IconOnScreen(CTestDesktop& desktop)
{
    return desktop.Probe().Find(CTestDesktop::TrayStrip(), ProgramBlue);
}

// At an icon's size, never a sliver; and one icon, never two side by side,
// except in gtk-sni-tray-standalone 0.1.8, which at times shows an item
// twice by itself (on the bus: one registration, its layout read twice).
bool ShownAtItsSize(const Box& icon, TrayHost host)
{
    return icon.width >= 16 && icon.height >= 16 && (icon.width <= icon.height * 3 / 2 || host == TrayHost::SniTray);
}

// Kept under OMBRIX_SCREENSHOT_DIR (docs/ takes them from there).
void KeepScreenshot(CTestDesktop& desktop, const Box& area, const std::string& name)
{
    if (const char* dir = std::getenv("OMBRIX_SCREENSHOT_DIR")) {
        EXPECT_TRUE(desktop.Probe().Save(area, std::string(dir) + "/" + name));
    }
}

// The desktop, with its bus and display made this process's own, as they
// are for the program in a session; the test ends where a program it needs
// is missing.
class TrayDesktop : public ::testing::Test {
protected:
    void Begin(const std::vector<TrayHost>& hosts, bool dunst = false)
    {
        std::string missing;
        for (const TrayHost host : hosts) {
            if (!CTestDesktop::Installed(host, &missing)) {
                OMBRIX_END_TEST_WITHOUT_DISPLAY("not installed: " << missing);
            }
        }
        if (dunst && !CTestDesktop::DunstInstalled(&missing)) {
            OMBRIX_END_TEST_WITHOUT_DISPLAY("not installed: " << missing);
        }
        std::string why;
        if (!m_desktop.Start(&why)) {
            OMBRIX_END_TEST_WITHOUT_DISPLAY(why);
        }
        m_spDisplay = std::make_unique<CScopedVariable>("DISPLAY", m_desktop.Display());
        m_spBus = std::make_unique<CScopedVariable>("DBUS_SESSION_BUS_ADDRESS", m_desktop.BusAddress());
        m_bReady = true;
    }

    CTestDesktop m_desktop;
    std::unique_ptr<CScopedVariable> m_spDisplay;
    std::unique_ptr<CScopedVariable> m_spBus;
    bool m_bReady = false;
};

enum class Kind { XEmbed, Item };

struct IconCase {
    TrayHost host;
    Kind kind;
    const char* screenshot;  // under docs/, or none
};

void PrintTo(const IconCase& c, std::ostream* out)
{
    *out << TrayHostName(c.host) << (c.kind == Kind::XEmbed ? ", XEmbed" : ", StatusNotifierItem");
}

// A case's name as gtest takes it: letters and digits.
std::string CaseName(std::string name)
{
    for (char& c : name) {
        c = std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
    }
    return name;
}

std::string IconCaseName(const ::testing::TestParamInfo<IconCase>& info)
{
    return CaseName(std::string(TrayHostName(info.param.host)) + (info.param.kind == Kind::XEmbed ? "XEmbed" : "Sni"));
}

std::string HostName(const ::testing::TestParamInfo<TrayHost>& info)
{
    return CaseName(TrayHostName(info.param));
}

class IconInATray : public TrayDesktop, public ::testing::WithParamInterface<IconCase> {};

}  // namespace

// Trays built on GtkSocket size an icon from its normal hints alone: without
// them trayer shows it one pixel wide and xfce4-panel leaves it out.
TEST_P(IconInATray, ShowsAtItsSizeAndAgainAfterTheTrayStartsAgain)
{
    const IconCase& c = GetParam();
    const TrayHost host = c.host;
    Begin({host});
    ASSERT_TRUE(m_bReady);
    ASSERT_TRUE(m_desktop.StartTray(c.host)) << "the tray did not come up";
    std::string why;
    std::unique_ptr<ombrix::platform::tray::ITrayIcon> icon =
        c.kind == Kind::XEmbed
            ? ombrix::platform::tray::CreateXEmbedTrayIcon(m_desktop.Display(), IconOptions(), nullptr, &why)
            : ombrix::platform::tray::CreateStatusNotifierItem(IconOptions(), nullptr, &why);
    ASSERT_NE(icon, nullptr) << why;

    Box shown;
    EXPECT_TRUE(ServeUntil([&] { return ShownAtItsSize(shown = IconOnScreen(m_desktop), host); }))
        << "seen " << shown.width << " x " << shown.height << " at " << shown.x << "," << shown.y;
    if (c.screenshot) {
        KeepScreenshot(m_desktop, Box{0, 0, 240, 40}, c.screenshot);
    }

    ASSERT_TRUE(m_desktop.StopTray());
    EXPECT_TRUE(ServeUntil([&] { return IconOnScreen(m_desktop).Empty(); })) << "gone with the tray";
    ASSERT_TRUE(m_desktop.StartTray(c.host)) << "the tray did not come up again";
    EXPECT_TRUE(ServeUntil([&] { return ShownAtItsSize(shown = IconOnScreen(m_desktop), host); }))
        << "shown again in the new tray; seen " << shown.width << " x " << shown.height;
}

INSTANTIATE_TEST_SUITE_P(Trays, IconInATray,
                         ::testing::Values(IconCase{TrayHost::Trayer, Kind::XEmbed, "tray-icon-trayer.png"},
                                           IconCase{TrayHost::XfcePanel, Kind::XEmbed,
                                                    "tray-icon-xfce4-panel-xembed.png"},
                                           IconCase{TrayHost::XfcePanel, Kind::Item, "tray-icon-xfce4-panel-sni.png"},
                                           IconCase{TrayHost::SniTray, Kind::Item, nullptr}),
                         IconCaseName);

namespace {

class IconBeforeTheTray : public TrayDesktop, public ::testing::WithParamInterface<TrayHost> {};

}  // namespace

// At login the program may well start before the panel.
TEST_P(IconBeforeTheTray, ShowsOnceTheTrayStarts)
{
    const TrayHost host = GetParam();
    Begin({host});
    ASSERT_TRUE(m_bReady);
    std::unique_ptr<ombrix::platform::tray::ITrayIcon> icon =
        ombrix::platform::tray::CreateTrayIcon(IconOptions(), nullptr);
    ASSERT_NE(icon, nullptr);
    EXPECT_STREQ(icon->Name(), "waiting");
    EXPECT_TRUE(icon->SetTooltip(u"Not in a class"));

    ASSERT_TRUE(m_desktop.StartTray(GetParam()));
    // A panel with both kinds of notification area may take both icons for
    // a moment; the one not kept then leaves, and the tray shows a gap until
    // the kept one is drawn. The icon is looked for once its kind is settled.
    Box shown;
    EXPECT_TRUE(ServeUntil([&] {
        return std::string(icon->Name()) != "waiting" && ShownAtItsSize(shown = IconOnScreen(m_desktop), host);
    })) << "seen " << shown.width << " x " << shown.height << " at " << shown.x << "," << shown.y << " as "
        << icon->Name();
    EXPECT_STRNE(icon->Name(), "waiting");
}

INSTANTIATE_TEST_SUITE_P(Trays, IconBeforeTheTray,
                         ::testing::Values(TrayHost::Trayer, TrayHost::XfcePanel, TrayHost::SniTray), HostName);

namespace {

// The program's main window as far as the tray is concerned: it records the
// commands it gets.
class CCommandTarget : public CWindow {
public:
    bool OnCommand(WParam wParam, LParam) override
    {
        m_commands.push_back(static_cast<std::uint32_t>(wParam & 0xFFFF));
        return true;
    }
    std::vector<std::uint32_t> m_commands;
};

class MenuInAHost : public TrayDesktop, public ::testing::WithParamInterface<TrayHost> {};

}  // namespace

// The host draws the menu of a StatusNotifierItem itself, from its dbusmenu
// object; the chosen item reaches the main window as the popup's would.
TEST_P(MenuInAHost, ARightClickShowsTheMenuAndItsCommandReachesTheWindow)
{
    const TrayHost host = GetParam();
    Begin({host});
    ASSERT_TRUE(m_bReady);
    ASSERT_NE(UsePresentation(std::make_unique<COffscreenPresentation>()), nullptr);
    ASSERT_TRUE(m_desktop.StartTray(host));
    {
        ombrix::platform::resources::MenuItem about;
        about.id = kAboutCommand;
        about.text = u"&About";
        ombrix::platform::resources::MenuItem tray;
        tray.text = u"Tray";
        tray.items = {about};
        CMenu menu({tray});
        CCommandTarget target;
        ASSERT_TRUE(target.Create("Static", u"Main", kWsPopup, Rect{300, 300, 500, 400}, nullptr));
        CGdiplusWrapper picture;
        ASSERT_TRUE(picture.LoadBitmapFromFile(OMBRIX_TEST_APP_ICON));
        CShellNotifyIconWnd icon;
        ASSERT_TRUE(icon.Create(&picture, &menu, &target));
        ASSERT_STREQ(icon.GetTrayIcon()->Name(), "StatusNotifierItem");

        Box shown;
        ASSERT_TRUE(ServeUntil([&] { return ShownAtItsSize(shown = IconOnScreen(m_desktop), host); }));
        // A popup of the host: the menu, a tooltip, its own menu.
        const auto popup = [&](Box* found) {
            for (const Box& p : m_desktop.Probe().MappedPopups()) {
                if (p.x >= 0 && p.y >= 0 && p.width > 12 && p.height > 12) {
                    *found = p;
                    return true;
                }
            }
            return false;
        };
        // The menu of one item, drawn: its label is dark text on the menu's light ground.
        const auto ours = [&](const Box& menu) {
            const auto dark = [](const Rgb& c) { return c.red < 0x60 && c.green < 0x60 && c.blue < 0x60; };
            return menu.height < 60 && !m_desktop.Probe().Find(menu, dark).Empty();
        };
        bool kept = false;
        for (int attempt = 0; attempt < 6 && target.m_commands.empty(); ++attempt) {
            Box menu;
            if (popup(&menu)) {
                m_desktop.Probe().PressKey("Escape");
                ServeUntil([&] { return !popup(&menu); }, std::chrono::seconds(2));
            }
            // On the first icon, where a host shows it twice.
            m_desktop.Probe().Click(shown.x + shown.height / 2, shown.CenterY(), 3);
            if (!ServeUntil([&] { return popup(&menu) && ours(menu); }, std::chrono::seconds(3))) {
                // Too early: the host's own menu, or an empty one, while it
                // has not read the icon's menu yet.
                continue;
            }
            if (!kept && host == TrayHost::XfcePanel) {
                KeepScreenshot(
                    m_desktop,
                    Box{0, 0, std::max(240, menu.x + menu.width + 8), std::max(40, menu.y + menu.height + 8)},
                    "tray-menu-xfce4-panel.png");
                kept = true;
            }
            // The first item, as a person with a keyboard chooses it.
            m_desktop.Probe().PressKey("Down");
            m_desktop.Probe().PressKey("Return");
            // The menu closes before the command has come: the command is waited for.
            ServeUntil([&] { return !target.m_commands.empty(); }, std::chrono::seconds(2));
        }
        EXPECT_TRUE(ServeUntil([&] { return !target.m_commands.empty(); })) << "the command never came";
        EXPECT_EQ(target.m_commands, std::vector<std::uint32_t>{kAboutCommand});
    }
}

INSTANTIATE_TEST_SUITE_P(Hosts, MenuInAHost, ::testing::Values(TrayHost::XfcePanel, TrayHost::SniTray), HostName);

// A lost X server leaves the icon's connection readable for ever: it must
// leave the loop instead of waking it without end.
TEST_F(TrayDesktop, TheIconLeavesTheLoopWhenTheServerIsLost)
{
    Begin({TrayHost::Trayer});
    ASSERT_TRUE(m_bReady);
    ASSERT_TRUE(m_desktop.StartTray(TrayHost::Trayer));
    const std::size_t served = ombrix::platform::threads::detail::ThreadLoopDescriptors().size();
    std::string why;
    auto icon = ombrix::platform::tray::CreateXEmbedTrayIcon(m_desktop.Display(), IconOptions(), nullptr, &why);
    ASSERT_NE(icon, nullptr) << why;
    ASSERT_TRUE(ServeUntil([&] { return ShownAtItsSize(IconOnScreen(m_desktop), TrayHost::Trayer); }));
    ASSERT_EQ(ombrix::platform::threads::detail::ThreadLoopDescriptors().size(), served + 1);

    m_desktop.KillServer();
    EXPECT_TRUE(ServeUntil([&] { return ombrix::platform::threads::detail::ThreadLoopDescriptors().size() == served; }))
        << "the dead connection is still served";
    EXPECT_FALSE(icon->SetVisible(true)) << "the icon is gone and says so";
}

// A teacher's class name reaches the notification's body: on a server that
// reads markup it must show as it was typed, never as bold text, a link or
// a picture.
TEST_F(TrayDesktop, MarkupInANotificationShowsAsText)
{
    Begin({}, true);
    ASSERT_TRUE(m_bReady);
    ASSERT_TRUE(m_desktop.StartDunst()) << "dunst did not come up";
    auto notifier = ombrix::platform::tray::CreateDbusNotifier("OmbrixStudent");
    ASSERT_NE(notifier, nullptr);
    const std::string hostile =
        "You joined <b>Physics</b> &amp; <a href=\"https://example.org/\">more</a> <img src=\"/tmp/x.png\"/> & <i>";
    ombrix::platform::tray::Notification note;
    note.title = u"Ombrix Student";
    note.text = Utf8ToUtf16(hostile);
    ASSERT_TRUE(notifier->Notify(note));

    // What dunst shows: its history keeps the text it laid out, as markup.
    std::string shown;
    test::CBusPeer reader(m_desktop.BusAddress());
    ASSERT_TRUE(reader.Started());
    ASSERT_TRUE(ServeUntil([&] {
        reader.Do([&](sd_bus* bus) {
            const char* path = "/org/freedesktop/Notifications";
            const char* cmd = "org.dunstproject.cmd0";
            sd_bus_call_method(bus, "org.freedesktop.Notifications", path, cmd, "NotificationCloseAll", nullptr,
                               nullptr, "");
            sd_bus_message* reply = nullptr;
            if (sd_bus_call_method(bus, "org.freedesktop.Notifications", path, cmd, "NotificationListHistory", nullptr,
                                   &reply, "") < 0) {
                return;
            }
            if (sd_bus_message_enter_container(reply, 'a', "a{sv}") > 0 &&
                sd_bus_message_enter_container(reply, 'a', "{sv}") > 0) {
                while (sd_bus_message_enter_container(reply, 'e', "sv") > 0) {
                    const char* key = nullptr;
                    const char* value = nullptr;
                    sd_bus_message_read(reply, "s", &key);
                    if (std::string(key) == "message" && sd_bus_message_read(reply, "v", "s", &value) >= 0) {
                        shown = value;
                    } else {
                        sd_bus_message_skip(reply, "v");
                    }
                    sd_bus_message_exit_container(reply);
                }
            }
            sd_bus_message_unref(reply);
        });
        return !shown.empty();
    })) << "dunst never showed the notification";

    char* text = nullptr;
    PangoAttrList* attributes = nullptr;
    ASSERT_TRUE(pango_parse_markup(shown.c_str(), -1, 0, &attributes, &text, nullptr, nullptr)) << shown;
    const std::string laidOut = text;
    g_free(text);
    pango_attr_list_unref(attributes);
    EXPECT_NE(laidOut.find(hostile), std::string::npos) << "shown as: " << laidOut;
}
