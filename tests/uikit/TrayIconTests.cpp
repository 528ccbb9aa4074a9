// The tray icon window with the recording backends, offscreen: its texts
// cut on code-point boundaries, hide and show, the context menu's command
// reaching the target once (from our popup or from the desktop's menu), and a
// selection showing the target.
#include <gtest/gtest.h>

#include <cstdlib>

#include "platform/window/OmbrixOffscreenPresentation.h"
#include "tests/support/OmbrixPngBytes.h"
#include "platform/resources/OmbrixResourceChain.h"
#include "uikit/ShellNotifyIconWnd.h"

using ombrix::platform::graphics::CCanvas;
using ombrix::platform::window::COffscreenPresentation;
using ombrix::platform::window::CWindow;
using ombrix::platform::window::PumpPendingMessages;
using ombrix::platform::window::UsePresentation;
using ombrix::uikit::CGdiplusWrapper;
using ombrix::uikit::CMenu;
using ombrix::uikit::CShellNotifyIconWnd;
using ombrix::uikit::PopupMenuRequest;
using ombrix::uikit::SetPopupMenuHook;
using namespace ombrix;

namespace {

constexpr std::uint32_t kOpenCommand = 100;
constexpr std::uint32_t kQuitCommand = 101;
// Has to match the key in the strings that TooltipAndBalloonAreCut loads.
constexpr std::uint32_t kTooltipString = 200;

// The target: a hidden main window that records its commands.
class CTarget : public CWindow {
public:
    bool OnCommand(WParam wParam, LParam) override
    {
        // The low word of wParam holds the command id; the rest is dropped. Each call adds an
        // entry, so a command delivered twice shows up as two.
        m_commands.push_back(static_cast<std::uint32_t>(wParam & 0xFFFF));
        return true;
    }
    void OnPaint(CCanvas& canvas) override { canvas.FillRect(GetClientRect(), MakeColorRef(0x20, 0x2A, 0x35)); }
    std::vector<std::uint32_t> m_commands;
};

// The commands sit inside one top-level item because the tray shows the first sub-menu, not the
// menu itself. The tests rely on the order and on there being three entries, the separator
// included.
CMenu TrayMenu()
{
    ombrix::platform::resources::MenuItem open;
    open.id = kOpenCommand;
    open.text = u"&Open Ombrix Student";
    ombrix::platform::resources::MenuItem separator;
    separator.separator = true;
    ombrix::platform::resources::MenuItem quit;
    quit.id = kQuitCommand;
    quit.text = u"&Quit";
    ombrix::platform::resources::MenuItem popup;
    popup.text = u"Tray";
    popup.items = {open, separator, quit};
    return CMenu({popup});
}

// Puts recorders in place of the desktop's tray icon and notifier, so that a test can play the
// desktop's events and read back what it was given. The factories have to be set before an icon
// window is created, since Create is what asks for the tray icon.
class TrayIcon : public ::testing::Test {
public:
    void SetUp() override
    {
        m_pScreen = UsePresentation(std::make_unique<COffscreenPresentation>());
        ASSERT_NE(m_pScreen, nullptr);
        ombrix::platform::tray::SetTrayIconFactory(
            [this](const ombrix::platform::tray::TrayIconOptions& options, ombrix::platform::tray::TrayEventSink sink) {
                auto recorder = std::make_unique<ombrix::platform::tray::CTrayRecorder>(options, std::move(sink));
                // The caller owns the recorder; the fixture only keeps a plain pointer to it. With
                // two icons in a test, m_pIcon is the one created last.
                m_pIcon = recorder.get();
                return recorder;
            });
        ombrix::platform::tray::SetNotifierFactory([this](const std::string&) {
            auto recorder = std::make_unique<ombrix::platform::tray::CNotificationRecorder>();
            m_pNotes = recorder.get();
            return recorder;
        });
        ASSERT_TRUE(m_target.Create("Static", u"Main", kWsPopup, Rect{300, 300, 600, 500}, nullptr));
    }
    // The factories hold this fixture, and some popup hooks hold a test's local variables by
    // reference. They are set for the whole process, so leaving them in place would let a later
    // test call into objects that are gone.
    void TearDown() override
    {
        ombrix::platform::tray::SetTrayIconFactory(nullptr);
        ombrix::platform::tray::SetNotifierFactory(nullptr);
        SetPopupMenuHook(nullptr);
        // Removes the application strings a test may have set; otherwise the lookup that expects a
        // missing string could find one.
        ombrix::platform::resources::CResourceChain::Process().Reset();
    }
    // Plays an event on the icon created last, then handles the messages it left in the queue, so
    // that the effect can be checked on return. An icon must have been created first, as m_pIcon
    // is null until then.
    void Emit(ombrix::platform::tray::TrayEvent::Kind kind, int x, int y)
    {
        m_pIcon->Emit(ombrix::platform::tray::TrayEvent{kind, x, y});
        PumpPendingMessages();
    }

    COffscreenPresentation* m_pScreen = nullptr;
    ombrix::platform::tray::CTrayRecorder* m_pIcon = nullptr;
    ombrix::platform::tray::CNotificationRecorder* m_pNotes = nullptr;
    CTarget m_target;
};

}  // namespace

// Limits count UTF-16 units. A cut that would split a pair steps back by one unit: 125 letters and
// a pair at a limit of 126 keep 125, while 124 letters and a pair end exactly at 126 and stay
// whole.
TEST(TrayTexts, CutOnCodePointBoundaries)
{
    const wstring pair = u"\U0001F600";  // one code point, two UTF-16 units
    struct Case {
        const char* name;
        wstring text;
        std::size_t limit;
        std::size_t kept;
    };
    // The limits 126, 62 and 254 are those that the tooltip, the balloon's title and the balloon's
    // text are cut to in TooltipAndBalloonAreCut.
    const Case cases[] = {
        {"200 units", wstring(200, u'a'), 126, 126},
        {"exactly the limit", wstring(126, u'a'), 126, 126},
        {"shorter", u"Ombrix", 126, 6},
        {"empty", u"", 126, 0},
        {"a pair across the cut", wstring(125, u'a') + pair + u"b", 126, 125},
        {"a pair ending at the cut", wstring(124, u'a') + pair + u"b", 126, 126},
        {"a title with a pair across", wstring(61, u'a') + pair, 62, 61},
        {"a text with a pair across", wstring(253, u'a') + pair, 254, 253},
    };
    for (const auto& c : cases) {
        const wstring cut = CShellNotifyIconWnd::Truncate(c.text, c.limit);
        EXPECT_EQ(cut.size(), c.kept) << c.name;
        // The result has to be a plain prefix of the text, with no ellipsis or other mark in place
        // of what was cut.
        EXPECT_EQ(cut, c.text.substr(0, c.kept)) << c.name;
    }
}

// Each pixel goes into a 1 x 1 surface, through PNG into a picture, and out again by ImageOf,
// which has to give bytes in the order red, green, blue, alpha with the colour no longer
// multiplied by alpha.
TEST(TrayPictures, PremultipliedPixelsBecomeStraightRgba)
{
    struct Case {
        std::uint32_t argb;  // cairo's premultiplied pixel
        std::vector<std::uint8_t> rgba;
    };
    const Case cases[] = {
        {0xFF102030, {0x10, 0x20, 0x30, 0xFF}},
        {0x80402010, {0x7F, 0x3F, 0x1F, 0x80}},  // half transparent: the colour divided back
        {0x00000000, {0, 0, 0, 0}},
    };
    for (const auto& c : cases) {
        cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 1, 1);
        // Cairo wants a flush before its pixels are written directly and a mark as dirty
        // afterwards; without them it may work from stale contents.
        cairo_surface_flush(surface);
        *reinterpret_cast<std::uint32_t*>(cairo_image_surface_get_data(surface)) = c.argb;
        cairo_surface_mark_dirty(surface);
        const std::vector<std::uint8_t> png = ombrix::test::PngBytes(surface);
        cairo_surface_destroy(surface);
        CGdiplusWrapper picture;
        ASSERT_TRUE(picture.LoadBitmapFromBuffer(png.data(), png.size()));
        const ombrix::platform::tray::TrayImage image = CShellNotifyIconWnd::ImageOf(&picture);
        ASSERT_TRUE(image.Valid()) << std::hex << c.argb;
        for (std::size_t i = 0; i < 4; ++i) {
            // Rounding may move a byte by one: red 0x40 at alpha 0x80 is 64 * 255 / 128 = 127.5,
            // which can end as 0x7F or 0x80.
            EXPECT_NEAR(image.rgba[i], c.rgba[i], 1) << std::hex << c.argb << " byte " << i;
        }
    }
    EXPECT_FALSE(CShellNotifyIconWnd::ImageOf(nullptr).Valid());
}

TEST_F(TrayIcon, TooltipAndBalloonAreCut)
{
    CShellNotifyIconWnd icon;
    ASSERT_TRUE(icon.Create(nullptr, nullptr, &m_target));
    ASSERT_NE(m_pIcon, nullptr);
    EXPECT_TRUE(icon.SetTooltipText(wstring(200, u'x')));
    EXPECT_EQ(m_pIcon->Tooltip(), wstring(126, u'x'));

    // The text has 61 + 2 + 300 = 363 units and is cut to 254. The pair lies at 61 and 62, well
    // before that cut, so no step back is needed and all 254 are kept.
    EXPECT_TRUE(icon.ShowInfoBallon(wstring(100, u't'), wstring(61, u'a') + u"\U0001F600" + wstring(300, u'b')));
    ASSERT_EQ(m_pNotes->m_shown.size(), 1u);
    EXPECT_EQ(m_pNotes->m_shown[0].title, wstring(62, u't'));
    EXPECT_EQ(m_pNotes->m_shown[0].text.size(), 254u);
    EXPECT_FALSE(m_pNotes->m_shown[0].image.Valid());

    // From the resources: missing is refused, present is set.
    EXPECT_FALSE(icon.SetTooltipText(kTooltipString));
    auto bundle = ombrix::platform::resources::CResourceBundle::LoadFromFiles(
        "TrayTests", R"({ "strings": { "200": "Ombrix Student" } })", {});
    ASSERT_TRUE(bundle);
    // The numeric id is looked up in the process-wide resource chain, where 200 finds the key
    // "200" once this bundle is in place.
    ombrix::platform::resources::CResourceChain::Process().SetApplication(bundle);
    EXPECT_TRUE(icon.SetTooltipText(kTooltipString));
    EXPECT_EQ(m_pIcon->Tooltip(), u"Ombrix Student");
}

TEST_F(TrayIcon, HideShowAndDelete)
{
    CShellNotifyIconWnd notCreated;
    EXPECT_TRUE(notCreated.DeleteNotifyIcon()) << "nothing to delete before Create";
    // Unlike deleting, showing needs an icon, so before Create it reports failure.
    EXPECT_FALSE(notCreated.ShowNotifyIcon(true));

    CShellNotifyIconWnd icon;
    ASSERT_TRUE(icon.Create(nullptr, nullptr, &m_target));
    EXPECT_TRUE(icon.IsMessageOnly());
    EXPECT_TRUE(icon.ShowNotifyIcon(false));
    EXPECT_FALSE(m_pIcon->IsVisible());
    EXPECT_TRUE(icon.ShowNotifyIcon(true));
    EXPECT_TRUE(m_pIcon->IsVisible());
    EXPECT_TRUE(icon.DeleteNotifyIcon());
    // The window is asked here, not m_pIcon, which must not be used once the icon has been
    // deleted.
    EXPECT_EQ(icon.GetTrayIcon(), nullptr);
}

TEST_F(TrayIcon, ARightClickWithoutAMenuDoesNothing)
{
    int popups = 0;
    // Without a menu the event has to end before a popup is requested; the hook would count any
    // request.
    SetPopupMenuHook([&](const PopupMenuRequest&) {
        ++popups;
        return std::optional<std::uint32_t>(0);
    });
    CShellNotifyIconWnd icon;
    ASSERT_TRUE(icon.Create(nullptr, nullptr, &m_target));
    Emit(ombrix::platform::tray::TrayEvent::Kind::ContextMenu, 350, 400);
    EXPECT_EQ(popups, 0);
    EXPECT_TRUE(m_target.m_commands.empty());
    EXPECT_FALSE(m_target.IsWindowVisible());
}

TEST_F(TrayIcon, AChosenCommandReachesTheTargetOnce)
{
    CMenu menu = TrayMenu();
    PopupMenuRequest seen;
    // Plays the user on the real popup: a click on the first row.
    SetPopupMenuHook([&](const PopupMenuRequest& request) {
        // Kept outside the hook so that the request can be checked after the popup has closed.
        seen = request;
        // The point is 20 right and 10 down from the row's corner, inside the row. Moving there
        // before the picture is written puts the pointer over the first row in it.
        m_pScreen->MovePointer(Point{request.rows[0].left + 20, request.rows[0].top + 10});
        PumpPendingMessages();
        const char* out = std::getenv("OMBRIX_SCREENSHOT_DIR");
        m_pScreen->WritePng(request.popup, std::string(out ? out : "/tmp") + "/tray-menu.png");
        m_pScreen->Click(Point{request.rows[0].left + 20, request.rows[0].top + 10});
        // An empty answer leaves the choice to the popup itself, so the command comes from the
        // click above and not from the hook.
        return std::optional<std::uint32_t>();
    });
    CShellNotifyIconWnd icon;
    ASSERT_TRUE(icon.Create(nullptr, &menu, &m_target));
    Emit(ombrix::platform::tray::TrayEvent::Kind::ContextMenu, 350, 400);
    // Handles whatever is still queued before the commands are compared, so that a second delivery
    // of the same command would be seen.
    PumpPendingMessages();
    EXPECT_EQ(seen.at, (Point{350, 400})) << "at the click point";
    ASSERT_NE(seen.items, nullptr);
    EXPECT_EQ(seen.items->size(), 3u) << "the first sub-menu";
    EXPECT_EQ(seen.target, m_target.GetSafeHwnd());
    EXPECT_EQ(m_target.m_commands, std::vector<std::uint32_t>{kOpenCommand});

    // Cancelled: nothing reaches it.
    SetPopupMenuHook([&](const PopupMenuRequest&) {
        // Escape closes the popup without a choice, so the list still holds only the command from
        // the first round.
        m_pScreen->PressKey(kVkEscape);
        return std::optional<std::uint32_t>();
    });
    Emit(ombrix::platform::tray::TrayEvent::Kind::ContextMenu, 350, 400);
    PumpPendingMessages();
    EXPECT_EQ(m_target.m_commands, std::vector<std::uint32_t>{kOpenCommand});

    // A hook's answer goes the same way.
    SetPopupMenuHook([](const PopupMenuRequest&) { return std::optional<std::uint32_t>(kQuitCommand); });
    Emit(ombrix::platform::tray::TrayEvent::Kind::ContextMenu, 10, 10);
    PumpPendingMessages();
    EXPECT_EQ(m_target.m_commands, (std::vector<std::uint32_t>{kOpenCommand, kQuitCommand}));
}

// Where the desktop draws the icon's menu itself, it is given the part a
// right click shows, and the command chosen there goes where the popup's goes.
TEST_F(TrayIcon, TheDesktopDrawsTheFirstSubMenuAndItsChoiceReachesTheTarget)
{
    CMenu menu = TrayMenu();
    CShellNotifyIconWnd icon;
    ASSERT_TRUE(icon.Create(nullptr, &menu, &m_target));
    // Create has already handed the menu over in the icon's options: the entries of the first
    // sub-menu without the "Tray" item around them, and with the ampersand still in the text.
    const std::vector<ombrix::platform::tray::TrayMenuItem>& given = m_pIcon->Options().menu;
    ASSERT_EQ(given.size(), 3u);
    EXPECT_EQ(given[0].command, kOpenCommand);
    EXPECT_EQ(given[0].text, u"&Open Ombrix Student");
    EXPECT_TRUE(given[1].separator);
    EXPECT_EQ(given[2].command, kQuitCommand);

    // Emitted on the recorder directly, because the fixture's Emit passes only a kind and a point,
    // and this event also carries the command id.
    m_pIcon->Emit(
        ombrix::platform::tray::TrayEvent{ombrix::platform::tray::TrayEvent::Kind::Command, 0, 0, kQuitCommand});
    PumpPendingMessages();
    EXPECT_EQ(m_target.m_commands, std::vector<std::uint32_t>{kQuitCommand});

    icon.SetContextMenu(nullptr);
    // The options are read again, since the reference taken above is not to be relied on after the
    // menu has changed.
    EXPECT_TRUE(m_pIcon->Options().menu.empty()) << "a menu taken away is taken from the desktop too";
}

TEST_F(TrayIcon, ALeftClickShowsTheTarget)
{
    CShellNotifyIconWnd icon;
    ASSERT_TRUE(icon.Create(nullptr, nullptr, &m_target));
    ASSERT_FALSE(m_target.IsWindowVisible());
    // The target was created without kWsVisible, so it is this event that shows it and makes it
    // the active window.
    Emit(ombrix::platform::tray::TrayEvent::Kind::Select, 5, 5);
    EXPECT_TRUE(m_target.IsWindowVisible());
    EXPECT_EQ(m_pScreen->ActiveWindow(), m_target.GetSafeHwnd());

    // Without a target, a selection does nothing.
    CShellNotifyIconWnd lonely;
    // This Create points m_pIcon at the new recorder, so the next event goes to the icon without a
    // target. Nothing is compared afterwards; the test passes if the event is handled without a
    // crash.
    ASSERT_TRUE(lonely.Create(nullptr, nullptr, nullptr));
    Emit(ombrix::platform::tray::TrayEvent::Kind::Select, 5, 5);
}
