// The X11 presentation against a private Xvfb split into two monitors.
#include <cairo.h>
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>

#include "platform/window/OmbrixOffscreenPresentation.h"
#include "tests/support/OmbrixTempDir.h"
#include "platform/window/OmbrixWindow.h"
#include "tests/window/OmbrixWindowTestSupport.h"
#include "tests/support/OmbrixXvfb.h"

// Last: Xlib's macros (None, Bool, ...) would break the headers above.
#include <X11/Xlib.h>
#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

using ombrix::platform::window::COffscreenPresentation;
using ombrix::platform::window::CreateX11Presentation;
using ombrix::platform::window::GetPresentation;
using ombrix::platform::window::PumpMessagesUntil;
using ombrix::platform::window::PumpPendingMessages;
using ombrix::platform::window::ReplacePresentation;
using ombrix::platform::window::UsePresentation;

using namespace ombrix;
using ombrix::test::CFilledWindow;
using ombrix::test::CLimitedWindow;

namespace {

// Upper bound for a wait, not a pause: the conditions are polled while messages are pumped, so a
// slow machine gets time and a quick one loses none.
constexpr auto kDeadline = std::chrono::seconds(20);
constexpr ColorRef kFill = 0x352A20;

// Channel values as read from the screen. A failed read is -1 in all three, which no colour byte
// equals, so comparisons against a colour then simply fail.
struct Rgb {
    int red, green, blue;
};

// What the server shows at a point of the screen.
Rgb ScreenPixel(Display* display, Point p)
{
    // Reading the root window gives what is visible there, the windows on top included. The point
    // has to lie on the screen, since the server answers a rectangle reaching outside it with an
    // error.
    XImage* image = XGetImage(display, DefaultRootWindow(display), p.x, p.y, 1, 1, AllPlanes, ZPixmap);
    if (!image) {
        return Rgb{-1, -1, -1};
    }
    const unsigned long pixel = XGetPixel(image, 0, 0);
    // Takes one channel out of the pixel wherever the visual's mask puts it: the mask is shifted
    // down to bit 0 and the pixel by the same count. With mask 0xFF00 and pixel 0x202A35 the shift
    // is 8, the mask becomes 0xFF and the result is 0x2A. A zero mask ends the loop at once and
    // gives 0.
    auto channel = [pixel](unsigned long mask) {
        int shift = 0;
        while (mask && !(mask & 1)) {
            mask >>= 1;
            ++shift;
        }
        return static_cast<int>((pixel >> shift) & mask);
    };
    Rgb rgb{channel(image->red_mask), channel(image->green_mask), channel(image->blue_mask)};
    XDestroyImage(image);
    return rgb;
}

// A screenshot of part of the screen, as a PNG a person can look at.
bool WriteScreenshot(Display* display, const Rect& r, const std::string& path)
{
    // One request fetches the whole rectangle, so it must lie fully on the screen.
    XImage* image = XGetImage(display, DefaultRootWindow(display), r.left, r.top, static_cast<unsigned>(r.Width()),
                              static_cast<unsigned>(r.Height()), AllPlanes, ZPixmap);
    if (!image) {
        return false;
    }
    // RGB24 holds each pixel in 32 bits with the top byte unused, which is why four bytes are
    // stepped and copied per pixel below.
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, r.Width(), r.Height());
    auto* data = cairo_image_surface_get_data(surface);
    // Cairo chooses the row length and may pad it, so rows are found by the stride and not by
    // width times four.
    const int stride = cairo_image_surface_get_stride(surface);
    for (int y = 0; y < r.Height(); ++y) {
        for (int x = 0; x < r.Width(); ++x) {
            const unsigned long pixel = XGetPixel(image, x, y);
            // Puts red at bit 16, green at bit 8 and blue at bit 0, as cairo wants them. The fixed
            // shifts hold for a visual whose masks are 0xFF0000, 0xFF00 and 0xFF.
            const std::uint32_t rgb = static_cast<std::uint32_t>(((pixel & image->red_mask) >> 16) << 16 |
                                                                 ((pixel & image->green_mask) >> 8) << 8 |
                                                                 (pixel & image->blue_mask));
            // Copied as a native 32-bit value, because cairo defines the format in the machine's
            // own byte order.
            std::memcpy(data + y * stride + x * 4, &rgb, 4);
        }
    }
    // The pixels were written past cairo's drawing calls, so it must be told before it reads the
    // surface again.
    cairo_surface_mark_dirty(surface);
    // The result is kept so that surface and image are freed whether or not the file could be
    // written.
    const bool written = cairo_surface_write_to_png(surface, path.c_str()) == CAIRO_STATUS_SUCCESS;
    cairo_surface_destroy(surface);
    XDestroyImage(image);
    return written;
}

// Gives each test a server of its own, with two connections to it: the presentation's, which the
// tested windows use, and m_pProbe, which looks at the screen and plays the user or the window
// manager. The server keeps no order between the two, so tests poll for what they expect instead
// of reading once.
class X11Windows : public ::testing::Test {
protected:
    void SetUp() override
    {
        OMBRIX_START_XVFB_TWO_MONITORS(m_spServer, 1920, 1080);
        const std::string& name = m_spServer->Display();
        m_pProbe = XOpenDisplay(name.c_str());
        ASSERT_NE(m_pProbe, nullptr);
        // The last step of the set-up: the windows made in the test body then belong to this
        // server.
        ASSERT_NE(UsePresentation(CreateX11Presentation(name)), nullptr);
    }
    void TearDown() override
    {
        // Back to offscreen before the server goes.
        ReplacePresentation(std::make_unique<COffscreenPresentation>());
        // TearDown also runs after a fatal failure in SetUp, and the probe is still null if the
        // server or the connection did not come up.
        if (m_pProbe) {
            XCloseDisplay(m_pProbe);
        }
    }

    // Takes screen coordinates. The motion is faked at the input device, so the server itself
    // works out which window is under the pointer and sends the crossing events.
    void MovePointer(Point p)
    {
        // The -1 stands for the screen the pointer is on, and the last argument is a delay in
        // milliseconds: CurrentTime is 0, so there is none.
        XTestFakeMotionEvent(m_pProbe, -1, p.x, p.y, CurrentTime);
        // Nothing on this connection waits for a reply here, so without the flush the request
        // could stay in Xlib's buffer while the test waits for its effect.
        XFlush(m_pProbe);
    }

    // Destroyed with the fixture, after TearDown has run, so the server outlives both the
    // presentation and the probe connection.
    std::unique_ptr<ombrix::test::CXvfb> m_spServer;
    Display* m_pProbe = nullptr;
};

// Records enter and leave as a hover control does: the first move starts
// leave tracking.
class CHoverProbe : public CFilledWindow {
public:
    using CFilledWindow::CFilledWindow;
    void OnMouseMove(WParam, Point) override
    {
        // An enter counts only once leave tracking has been started. Later moves inside find
        // m_bHover set and change nothing, which is what lets a test demand exactly one enter.
        if (!m_bHover && TrackMouseLeave()) {
            m_bHover = true;
            ++m_nEnters;
        }
    }
    void OnMouseLeave() override
    {
        // Cleared so that the next move over the control counts as a new enter and starts tracking
        // again.
        m_bHover = false;
        ++m_nLeaves;
    }
    bool m_bHover = false;
    int m_nEnters = 0;
    int m_nLeaves = 0;
};

}  // namespace

TEST_F(X11Windows, AWindowOnEachMonitorShowsItsPixelsAtItsRectangle)
{
    const auto monitors = GetPresentation().Monitors();
    // Fatal, because the monitors are indexed right after.
    ASSERT_EQ(monitors.size(), 2u);
    EXPECT_EQ(monitors[0].rect, (Rect{0, 0, 960, 1080}));
    EXPECT_EQ(monitors[1].rect, (Rect{960, 0, 1920, 1080}));
    EXPECT_EQ(monitors[0].dpi, 96u);

    // Owns the windows until the test body ends, so both are on screen during the checks and are
    // gone before TearDown changes the presentation.
    std::vector<std::unique_ptr<CFilledWindow>> windows;
    for (const auto& monitor : monitors) {
        auto w = std::make_unique<CFilledWindow>(kFill);
        // 200 by 150 pixels, 100 in from the monitor's corner: {100, 100, 300, 250} on the first
        // monitor and {1060, 100, 1260, 250} on the second.
        const Rect r{monitor.rect.left + 100, monitor.rect.top + 100, monitor.rect.left + 300,
                     monitor.rect.top + 250};
        ASSERT_TRUE(w->Create("Static", u"on a monitor", kWsPopup | kWsVisible, r, nullptr, 0, kWsExTopmost));
        windows.push_back(std::move(w));
    }
    auto shows = [&](Point p) {
        const Rgb rgb = ScreenPixel(m_pProbe, p);
        return rgb.red == 0x20 && rgb.green == 0x2A && rgb.blue == 0x35;
    };
    // 0x00BBGGRR 0x352A20 arrives as red 0x20, green 0x2A, blue 0x35.
    ASSERT_TRUE(PumpMessagesUntil([&] { return shows(Point{150, 150}) && shows(Point{1110, 150}); }, kDeadline));
    // Right and bottom edges are exclusive: (299, 249) is the last pixel of the first window, and
    // (300, 250) is already outside.
    EXPECT_TRUE(shows(Point{100, 100}));
    EXPECT_TRUE(shows(Point{299, 249}));
    EXPECT_FALSE(shows(Point{99, 99})) << "nothing outside the rectangle";
    EXPECT_FALSE(shows(Point{300, 250}));
    // The first pixel of the second window, 960 + 100, which shows that the monitor's offset is
    // applied exactly.
    EXPECT_TRUE(shows(Point{1060, 100}));
    EXPECT_EQ(windows[1]->GetDpi(), 96u);

    ombrix::test::CTempDir dir;
    // When set, the picture goes to that directory, which must already exist or the write fails
    // and the test with it. Otherwise it goes to the temporary directory.
    const char* keep = std::getenv("OMBRIX_SCREENSHOT_DIR");
    const std::string path = (keep ? std::string(keep) : dir.Path().string()) + "/two-monitors.png";
    EXPECT_TRUE(WriteScreenshot(m_pProbe, Rect{0, 0, 1920, 400}, path));
}

TEST_F(X11Windows, RealPointerMotionGivesOneEnterAndOneLeave)
{
    CFilledWindow top(MakeColorRef(0xFF, 0xFF, 0xFF));
    // Children are placed relative to this window's corner at (200, 200). On the screen the button
    // is {250, 250, 350, 300} and the sentinel {450, 250, 550, 300}.
    ASSERT_TRUE(top.Create("Static", u"hover", kWsPopup | kWsVisible, Rect{200, 200, 600, 400}, nullptr));
    CHoverProbe button(kFill);
    ASSERT_TRUE(button.Create("Static", u"", kWsChild | kWsVisible, Rect{50, 50, 150, 100}, &top, 1));
    CHoverProbe sentinel(MakeColorRef(0, 0xFF, 0));
    ASSERT_TRUE(sentinel.Create("Static", u"", kWsChild | kWsVisible, Rect{250, 50, 350, 100}, &top, 2));
    // The pointer must not move before the button is really on the screen. Blue tells them apart:
    // 0x35 on the button, 0xFF on the white parent.
    ASSERT_TRUE(PumpMessagesUntil([&] { return ScreenPixel(m_pProbe, Point{260, 260}).blue == 0x35; }, kDeadline));

    MovePointer(Point{200 + 60, 200 + 60});
    ASSERT_TRUE(PumpMessagesUntil([&] { return button.m_nEnters == 1; }, kDeadline));
    // Two more moves inside the button, (270, 270) and (280, 260), which must not count as further
    // enters.
    MovePointer(Point{200 + 70, 200 + 70});
    MovePointer(Point{200 + 80, 200 + 60});
    MovePointer(Point{200 + 20, 200 + 20});  // out, onto the parent
    MovePointer(Point{200 + 300, 200 + 60});  // onto the sentinel: everything before is handled
    // The moves are all sent on one connection and arrive in order, so the sentinel's enter shows
    // that the button has had its chance to count too much. Checking the button without this wait
    // could pass too early.
    ASSERT_TRUE(PumpMessagesUntil([&] { return sentinel.m_nEnters == 1; }, kDeadline));
    EXPECT_EQ(button.m_nEnters, 1);
    EXPECT_EQ(button.m_nLeaves, 1);

    // Off the window altogether.
    MovePointer(Point{10, 10});
    // Waits on the control the pointer was over last; the button's count must not change when the
    // pointer leaves the whole window.
    ASSERT_TRUE(PumpMessagesUntil([&] { return sentinel.m_nLeaves == 1; }, kDeadline));
    EXPECT_EQ(button.m_nLeaves, 1);
}

namespace {

// The top-level X window whose _NET_WM_NAME is name, or 0.
Window FindByName(Display* display, const std::string& name)
{
    Window root = 0;
    Window parent = 0;
    Window* children = nullptr;
    unsigned count = 0;
    Window found = 0;
    if (!XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count)) {
        return 0;
    }
    const Atom wmName = XInternAtom(display, "_NET_WM_NAME", False);
    for (unsigned i = 0; i < count && found == 0; ++i) {
        Atom type = 0;
        int format = 0;
        unsigned long items = 0;
        unsigned long after = 0;
        unsigned char* data = nullptr;
        // The length is in 32-bit units, so up to 1024 bytes of the title are read. A window
        // without the property gives no data and is passed over.
        if (XGetWindowProperty(display, children[i], wmName, 0, 256, False, AnyPropertyType, &type, &format, &items,
                               &after, &data) == Success &&
            data) {
            // Compared by the returned length, so the whole title has to match and not just its
            // start.
            if (std::string(reinterpret_cast<char*>(data), items) == name) {
                found = children[i];
            }
            XFree(data);
        }
    }
    // The list comes from Xlib and is ours to free; it is null when the root has no children.
    if (children) {
        XFree(children);
    }
    return found;
}

// The names in _NET_WM_STATE, in the order the property holds them. The result is empty when the
// property is missing, has no entries or cannot be read.
std::vector<std::string> StatesOf(Display* display, Window window)
{
    std::vector<std::string> states;
    Atom type = 0;
    int format = 0;
    unsigned long items = 0;
    unsigned long after = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(display, window, XInternAtom(display, "_NET_WM_STATE", False), 0, 64, False, XA_ATOM,
                           &type, &format, &items, &after, &data) == Success &&
        data) {
        // Xlib hands out 32-bit items as an array of long, whatever the size of long, so they can
        // be read as Atom, which is an unsigned long.
        const auto* atoms = reinterpret_cast<const Atom*>(data);
        for (unsigned long i = 0; i < items; ++i) {
            char* name = XGetAtomName(display, atoms[i]);
            // An atom without a name is kept as an empty string, so an unexpected state still
            // shows up in a comparison.
            states.emplace_back(name ? name : "");
            if (name) {
                XFree(name);
            }
        }
        XFree(data);
    }
    return states;
}

}  // namespace

// No window manager runs here, so nobody acts on the states: the test reads the properties and
// attributes that one would go by.
TEST_F(X11Windows, WindowManagerStatesAndCoveringWindowsAreAskedFor)
{
    CFilledWindow above(kFill);
    ASSERT_TRUE(above.Create("Static", u"above", kWsPopup, Rect{0, 0, 50, 50}, nullptr, 0, kWsExTopmost));
    CFilledWindow covering(kFill);
    // Exactly the second monitor's rectangle.
    ASSERT_TRUE(covering.Create("Static", u"covering", kWsPopup, Rect{960, 0, 1920, 1080}, nullptr, 0,
                                kWsExCovering));
    covering.SetFullscreen(true);
    PumpPendingMessages();
    const Window aboveWindow = FindByName(m_pProbe, "above");
    const Window coveringWindow = FindByName(m_pProbe, "covering");
    ASSERT_NE(aboveWindow, 0u);
    ASSERT_NE(coveringWindow, 0u);
    // A request flushed on the windows' connection is not yet served when
    // the probe's later request is: the server takes its clients in its own
    // order, so the probe looks until the states arrive.
    const std::vector<std::string> kAbove{"_NET_WM_STATE_ABOVE"};
    const std::vector<std::string> kFullscreen{"_NET_WM_STATE_FULLSCREEN"};
    // The results of these two waits are dropped on purpose: if one runs out, the comparisons
    // below fail and print the states that were found.
    PumpMessagesUntil([&] { return StatesOf(m_pProbe, aboveWindow) == kAbove; }, kDeadline);
    PumpMessagesUntil([&] { return StatesOf(m_pProbe, coveringWindow) == kFullscreen; }, kDeadline);
    EXPECT_EQ(StatesOf(m_pProbe, aboveWindow), kAbove);
    EXPECT_EQ(StatesOf(m_pProbe, coveringWindow), kFullscreen);
    XWindowAttributes attributes;
    ASSERT_TRUE(XGetWindowAttributes(m_pProbe, coveringWindow, &attributes));
    // With override_redirect the server maps and places the window without asking a window
    // manager, whereas the ordinary topmost window leaves that to it.
    EXPECT_TRUE(attributes.override_redirect) << "placed by us, not by a window manager";
    ASSERT_TRUE(XGetWindowAttributes(m_pProbe, aboveWindow, &attributes));
    EXPECT_FALSE(attributes.override_redirect);
    above.SetTopmost(false);
    // Holds both when the property is deleted and when it is left without entries.
    EXPECT_TRUE(PumpMessagesUntil([&] { return StatesOf(m_pProbe, aboveWindow).empty(); }, kDeadline));
}

TEST_F(X11Windows, TheWindowManagerIsToldTheSizesAWindowMayTake)
{
    // Smallest size first, then largest. Equal widths fix the width at 450, while the height may
    // go from 467 to 1000; the window starts at 450 by 500, inside both limits.
    CLimitedWindow limited(kFill, Size{450, 467}, Size{450, 1000});
    ASSERT_TRUE(limited.Create("Static", u"limited", kWsPopup | kWsVisible, Rect{40, 30, 490, 530}, nullptr));
    PumpPendingMessages();
    const Window window = FindByName(m_pProbe, "limited");
    ASSERT_NE(window, 0u);
    XSizeHints hints{};
    long supplied = 0;
    ASSERT_TRUE(XGetWMNormalHints(m_pProbe, window, &hints, &supplied));
    // The size fields mean something only where their flag is set, so the flags are checked first.
    EXPECT_EQ(hints.flags & (PMinSize | PMaxSize), PMinSize | PMaxSize);
    EXPECT_EQ(hints.min_width, 450);
    EXPECT_EQ(hints.min_height, 467);
    EXPECT_EQ(hints.max_width, 450);
    EXPECT_EQ(hints.max_height, 1000);
    // This flag marks the position as the user's choice, which window managers honour instead of
    // placing the window themselves.
    EXPECT_EQ(hints.flags & USPosition, USPosition) << "still placed where we put it";
    EXPECT_EQ(hints.x, 40);
    EXPECT_EQ(hints.y, 30);
}

TEST_F(X11Windows, TheCloseButtonOfTheWindowManagerIsACloseRequest)
{
    CFilledWindow closes(kFill);
    ASSERT_TRUE(closes.Create("Static", u"closes", kWsPopup | kWsVisible, Rect{0, 0, 50, 50}, nullptr));
    PumpPendingMessages();
    const Window window = FindByName(m_pProbe, "closes");
    ASSERT_NE(window, 0u);
    // What a window manager sends when its close button is pressed.
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(m_pProbe, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    // WM_PROTOCOLS is shared by several protocols; the first item says which one is meant and the
    // second carries the time.
    event.xclient.data.l[0] = static_cast<long>(XInternAtom(m_pProbe, "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    // With an empty event mask the server delivers the event to the client that created the
    // window, that is, to the presentation's connection.
    XSendEvent(m_pProbe, window, False, NoEventMask, &event);
    XFlush(m_pProbe);
    // The handle becomes 0 when the window is destroyed, but the object lives on, so its message
    // count can still be read: the request must have come through as one kWmClose.
    EXPECT_TRUE(PumpMessagesUntil([&] { return closes.GetSafeHwnd() == 0; }, kDeadline));
    EXPECT_EQ(closes.Count(kWmClose), 1);
}

// ---- how frames reach the server ---------------------------------------------

namespace {

// The System V shared-memory segments this process made that still exist,
// and whether each is already marked to go once nobody holds it.
struct OurSegment {
    int id;
    bool markedForRemoval;
};

// Reads the kernel's table of segments on Linux. If it cannot be opened, the list is empty.
std::vector<OurSegment> OurSegments()
{
    std::vector<OurSegment> found;
    std::ifstream table("/proc/sysvipc/shm");
    std::string line;
    std::getline(table, line);  // the column names
    while (std::getline(table, line)) {
        std::istringstream fields(line);
        long key = 0;
        int id = 0;
        unsigned perms = 0;
        unsigned long size = 0;
        long creator = 0;
        // The permissions are printed in octal, hence the switch of base and back before the size.
        // A row reading 1600 has the 01000 bit set and counts as marked, one reading 600 does not.
        // Comparing the creator leaves out segments made by other processes, the server among
        // them.
        if (fields >> key >> id >> std::oct >> perms >> std::dec >> size >> creator && creator == getpid()) {
            found.push_back(OurSegment{id, (perms & 01000) != 0});  // SHM_DEST
        }
    }
    return found;
}

// Every channel must match exactly, so a pixel that could not be read matches no colour.
bool Shows(Display* probe, Point p, ColorRef color)
{
    const Rgb rgb = ScreenPixel(probe, p);
    return rgb.red == RedOf(color) && rgb.green == GreenOf(color) && rgb.blue == BlueOf(color);
}

}  // namespace

// Where the server shares memory with us, a window's frame is put from a
// segment of its own, made again at a new size and gone with the window
// (marked for removal from the start, so that not even a crash leaves it);
// a server without MIT-SHM gets the same pixels through the connection.
TEST(X11Frames, AWindowsFrameComesFromItsOwnSegmentOrThroughTheConnection)
{
    struct Case {
        const char* name;
        std::vector<std::string> arguments;
        std::size_t segments;  // while the window is up
    } cases[] = {
        {"shared memory", {"-screen", "0", "640x480x24"}, 1},
        {"a server without MIT-SHM", {"-screen", "0", "640x480x24", "-extension", "MIT-SHM"}, 0},
    };
    constexpr ColorRef kFirst = 0x3366CC;
    constexpr ColorRef kSecond = 0x22AA44;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<ombrix::test::CXvfb> server;
        OMBRIX_START_XVFB(server, c.arguments);
        Display* probe = XOpenDisplay(server->Display().c_str());
        ASSERT_NE(probe, nullptr);
        ASSERT_NE(UsePresentation(CreateX11Presentation(server->Display())), nullptr);
        // The count covers the whole process, so a segment left by something earlier would spoil
        // every number below.
        ASSERT_TRUE(OurSegments().empty()) << "none before the first window";
        {
            // The inner scope ends the window while its server and presentation still run, so that
            // the release of its segment can be watched afterwards.
            CFilledWindow window(kFirst);
            ASSERT_TRUE(window.Create("Static", u"frames", kWsPopup | kWsVisible, Rect{10, 10, 210, 160}, nullptr));
            ASSERT_TRUE(PumpMessagesUntil([&] { return Shows(probe, Point{100, 100}, kFirst); }, kDeadline));
            EXPECT_TRUE(Shows(probe, Point{10, 10}, kFirst));
            // The window covers 10 to 209 across and 10 to 159 down, so this is its last pixel.
            EXPECT_TRUE(Shows(probe, Point{209, 159}, kFirst));
            EXPECT_FALSE(Shows(probe, Point{210, 160}, kFirst)) << "nothing outside the window";
            std::vector<OurSegment> segments = OurSegments();
            // Fatal, because segments[0] is read further down in the shared-memory case.
            ASSERT_EQ(segments.size(), c.segments);
            for (const auto& segment : segments) {
                EXPECT_TRUE(segment.markedForRemoval) << "segment " << segment.id;
            }

            // Larger, in another colour: a frame of the new size, the old one gone.
            window.m_color = kSecond;
            window.MoveWindow(Rect{20, 20, 620, 470});
            window.Invalidate();
            ASSERT_TRUE(PumpMessagesUntil(
                [&] {
                    // The last pixel of the new 600 by 450 window is (619, 469). The segment count
                    // belongs in the wait as well, since the old segment lasts until the server
                    // has let go of it too.
                    return Shows(probe, Point{20, 20}, kSecond) && Shows(probe, Point{619, 469}, kSecond) &&
                           OurSegments().size() == c.segments;
                },
                kDeadline));
            if (c.segments == 1) {
                // The list in segments was taken before the resize, so it still holds the old id.
                EXPECT_NE(OurSegments()[0].id, segments[0].id) << "made again at the new size";
            }

            // A part painted and shown alone, from its own place in the frame;
            // the rest keeps what it showed (unless the server asked for a
            // whole paint meanwhile, as it may after the resize).
            window.m_color = kFirst;
            // The part is in window coordinates: with the window at (20, 20) it covers 120 to 159
            // across and 120 to 149 down. If exactly one paint was added, it was this one and the
            // surroundings must still be kSecond. A whole paint in between would have filled them
            // with kFirst, so they are then not checked.
            const int paints = window.m_nPaints;
            EXPECT_TRUE(window.PaintPart(Rect{100, 100, 140, 130}));
            ASSERT_TRUE(PumpMessagesUntil([&] { return Shows(probe, Point{120, 120}, kFirst); }, kDeadline));
            EXPECT_TRUE(Shows(probe, Point{159, 149}, kFirst)) << "the part's last pixel";
            if (window.m_nPaints == paints + 1) {
                EXPECT_TRUE(Shows(probe, Point{160, 150}, kSecond)) << "just outside it";
                EXPECT_TRUE(Shows(probe, Point{119, 119}, kSecond));
                EXPECT_TRUE(Shows(probe, Point{400, 300}, kSecond));
            }
        }
        // A segment marked for removal goes when the last process detaches from it. The server
        // does so in its own time, hence the wait.
        EXPECT_TRUE(PumpMessagesUntil([&] { return OurSegments().empty(); }, kDeadline))
            << "the segment goes with its window";
        // Back to offscreen before the server goes.
        ReplacePresentation(std::make_unique<COffscreenPresentation>());
        // Closed in each round, before the round's server is destroyed at the end of the loop
        // body.
        XCloseDisplay(probe);
    }
}

// Paints follow each other faster than the server reads what the last one
// put: each draws on its window's frame only once the server is done with
// it, and two windows' puts are told apart, also when one goes while its
// last put is still on the way.
TEST(X11Frames, PaintsInQuickSuccessionEndShowingTheLastOfEachWindow)
{
    std::unique_ptr<ombrix::test::CXvfb> server;
    OMBRIX_START_XVFB(server, {"-screen", "0", "640x480x24"});
    Display* probe = XOpenDisplay(server->Display().c_str());
    ASSERT_NE(probe, nullptr);
    ASSERT_NE(UsePresentation(CreateX11Presentation(server->Display())), nullptr);
    constexpr ColorRef kColors[] = {0x3366CC, 0x22AA44, 0xCC4411};
    {
        CFilledWindow left(kColors[0]);
        CFilledWindow right(kColors[1]);
        ASSERT_TRUE(left.Create("Static", u"left", kWsPopup | kWsVisible, Rect{10, 10, 210, 160}, nullptr));
        ASSERT_TRUE(right.Create("Static", u"right", kWsPopup | kWsVisible, Rect{300, 10, 500, 160}, nullptr));
        ASSERT_TRUE(PumpMessagesUntil(
            [&] { return Shows(probe, Point{100, 100}, kColors[0]) && Shows(probe, Point{400, 100}, kColors[1]); },
            kDeadline));
        // The two indices differ by one modulo 3, so the windows have different colours in every
        // round and each window changes colour from round to round. A put that landed in the wrong
        // window or came late would show. The loop itself pumps no messages between the paints.
        for (int i = 1; i <= 41; ++i) {
            left.m_color = kColors[i % 3];
            right.m_color = kColors[(i + 1) % 3];
            // The whole 200 by 150 window, in its own coordinates.
            ASSERT_TRUE(left.PaintPart(Rect{0, 0, 200, 150}));
            ASSERT_TRUE(right.PaintPart(Rect{0, 0, 200, 150}));
        }
        // The colours of the last round, i = 41: 41 % 3 is 2, giving 0xCC4411 on the left, and 42
        // % 3 is 0, giving 0x3366CC on the right.
        const ColorRef lastLeft = kColors[41 % 3];
        const ColorRef lastRight = kColors[42 % 3];
        ASSERT_TRUE(PumpMessagesUntil(
            [&] { return Shows(probe, Point{100, 100}, lastLeft) && Shows(probe, Point{400, 100}, lastRight); },
            kDeadline));
        // First and last pixel of the window, so that a frame put only in part is noticed.
        for (const Point p : {Point{10, 10}, Point{209, 159}}) {
            EXPECT_TRUE(Shows(probe, p, lastLeft)) << p.x << "," << p.y;
        }
        for (const Point p : {Point{300, 10}, Point{499, 159}}) {
            EXPECT_TRUE(Shows(probe, p, lastRight)) << p.x << "," << p.y;
        }

        // One window gone right after its put: the other goes on as before.
        auto gone = std::make_unique<CFilledWindow>(kColors[0]);
        ASSERT_TRUE(gone->Create("Static", u"gone", kWsPopup | kWsVisible, Rect{10, 200, 210, 350}, nullptr));
        ASSERT_TRUE(gone->PaintPart(Rect{0, 0, 200, 150}));
        // Destroyed without pumping after the paint, so the server may still be reading the frame
        // that was just put.
        gone.reset();
        right.m_color = kColors[0];
        ASSERT_TRUE(right.PaintPart(Rect{0, 0, 200, 150}));
        ASSERT_TRUE(right.PaintPart(Rect{50, 50, 150, 100}));
        EXPECT_TRUE(PumpMessagesUntil([&] { return Shows(probe, Point{300, 10}, kColors[0]); }, kDeadline));
    }
    // Comes after the inner scope, when the windows are already destroyed, and before the server
    // goes at the end of the test.
    ReplacePresentation(std::make_unique<COffscreenPresentation>());
    XCloseDisplay(probe);
}
