// Capture and cursor against real X servers: the shared test display for what
// only draws, private Xvfb servers for what resizes, rearranges or kills one.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <ostream>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "session/messages/OmbrixImage.h"
#include "platform/logging/OmbrixLogCapture.h"
#include "platform/screen/OmbrixScreen.h"
#include "tests/support/OmbrixTestLatch.h"
#include "tests/support/OmbrixXvfb.h"
#include "session/screen/PlatformDisplay.h"

// Last: Xlib's macros (None, Bool, Status...) would break the headers above.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/Xrandr.h>

using ombrix::messages::IOmbrixImage;
using ombrix::messages::eRaw;
using ombrix::messages::OmbrixImage;

using ombrix::platform::screen::OmbrixScreenRect;
using ombrix::test::CXvfb;

namespace {

constexpr char kXError[] = "COmbrixX11Connection - X error ";

// Pattern colours. The full-range pattern tests every byte; the binary one
// (each channel 0 or 255) survives screens with fewer bits a channel.
struct Colour {
    std::uint8_t blue, green, red;
};

Colour PatternAt(int x, int y, bool fullRange)
{
    if (fullRange) {
        return {static_cast<std::uint8_t>(x * 7 + y), static_cast<std::uint8_t>(y * 3),
                static_cast<std::uint8_t>((x >> 3) ^ (y >> 2))};
    }
    return {static_cast<std::uint8_t>(((x + y) & 1) * 255), static_cast<std::uint8_t>(((x >> 1) & 1) * 255),
            static_cast<std::uint8_t>(((y >> 1) & 1) * 255)};
}

unsigned long Pack(std::uint8_t value, unsigned long mask)
{
    int shift = 0;
    while (mask != 0 && ((mask >> shift) & 1) == 0) {
        ++shift;
    }
    const unsigned long top = mask >> shift;
    return ((value * top + 127) / 255) << shift;
}

// A test-side client of a display.
class CClient {
public:
    explicit CClient(const std::string& name) : m_pDisplay(XOpenDisplay(name.c_str())) {}
    ~CClient()
    {
        if (m_pDisplay != nullptr) {
            XCloseDisplay(m_pDisplay);
        }
    }
    ::Display* Get() const { return m_pDisplay; }
    Window Root() const { return DefaultRootWindow(m_pDisplay); }

    // Puts the pattern on the root window at (left, top) with XPutImage.
    void DrawPattern(int left, int top, int width, int height, bool fullRange)
    {
        const int screen = DefaultScreen(m_pDisplay);
        Visual* visual = DefaultVisual(m_pDisplay, screen);
        XImage* image =
            XCreateImage(m_pDisplay, visual, static_cast<unsigned>(DefaultDepth(m_pDisplay, screen)), ZPixmap, 0,
                         nullptr, static_cast<unsigned>(width), static_cast<unsigned>(height), 32, 0);
        image->data = static_cast<char*>(std::calloc(std::size_t(image->bytes_per_line) * height, 1));
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) {
                const Colour c = PatternAt(left + x, top + y, fullRange);
                XPutPixel(image, x, y,
                          Pack(c.red, visual->red_mask) | Pack(c.green, visual->green_mask) |
                              Pack(c.blue, visual->blue_mask));
            }
        }
        GC gc = XCreateGC(m_pDisplay, Root(), 0, nullptr);
        XPutImage(m_pDisplay, Root(), gc, image, 0, 0, left, top, static_cast<unsigned>(width),
                  static_cast<unsigned>(height));
        XFreeGC(m_pDisplay, gc);
        XSync(m_pDisplay, False);
        XDestroyImage(image);
    }

    // A new screen size through RandR: the CRTC off, the size, a mode of that size on.
    void Resize(int width, int height)
    {
        XRRScreenResources* resources = XRRGetScreenResources(m_pDisplay, Root());
        RRCrtc crtc = resources->crtcs[0];
        RROutput output = resources->outputs[0];
        XRRSetCrtcConfig(m_pDisplay, resources, crtc, CurrentTime, 0, 0, None, RR_Rotate_0, nullptr, 0);
        XRRSetScreenSize(m_pDisplay, Root(), width, height, width / 4, height / 4);
        XRRModeInfo mode{};
        std::string name = std::to_string(width) + "x" + std::to_string(height);
        mode.width = static_cast<unsigned>(width);
        mode.height = static_cast<unsigned>(height);
        mode.name = name.data();
        mode.nameLength = static_cast<unsigned>(name.size());
        const RRMode id = XRRCreateMode(m_pDisplay, Root(), &mode);
        XRRAddOutputMode(m_pDisplay, output, id);
        XRRSetCrtcConfig(m_pDisplay, resources, crtc, CurrentTime, 0, 0, id, RR_Rotate_0, &output, 1);
        XRRFreeScreenResources(resources);
        XSync(m_pDisplay, False);
    }

    // A monitor of the RandR 1.5 kind, with no outputs of its own.
    void AddMonitor(const char* name, int x, int y, int width, int height, bool primary)
    {
        XRRMonitorInfo monitor{};
        monitor.name = XInternAtom(m_pDisplay, name, False);
        monitor.primary = primary ? True : False;
        monitor.x = x;
        monitor.y = y;
        monitor.width = width;
        monitor.height = height;
        monitor.mwidth = width / 4;
        monitor.mheight = height / 4;
        XRRSetMonitor(m_pDisplay, Root(), &monitor);
        XSync(m_pDisplay, False);
    }

private:
    ::Display* m_pDisplay;
};

// True when image shows the pattern drawn at area, seen from a source at origin.
::testing::AssertionResult ShowsPattern(const IOmbrixImage& image, const OmbrixScreenRect& origin,
                                        const OmbrixScreenRect& area, bool fullRange)
{
    if (image.GetFormat() != eRaw || image.GetPixelDepth() != 32 ||
        image.GetBuffer()->GetSize() < std::uint64_t(image.GetWidth()) * image.GetHeight() * 4) {
        return ::testing::AssertionFailure() << "not a whole raw image";
    }
    const std::uint8_t* data = image.GetBuffer()->GetData();
    for (std::uint32_t y = 0; y < area.height; ++y) {
        for (std::uint32_t x = 0; x < area.width; ++x) {
            const int sx = area.x + static_cast<int>(x);
            const int sy = area.y + static_cast<int>(y);
            const std::uint32_t ix = static_cast<std::uint32_t>(sx - origin.x);
            const std::uint32_t iy = static_cast<std::uint32_t>(sy - origin.y);
            if (ix >= image.GetWidth() || iy >= image.GetHeight()) {
                return ::testing::AssertionFailure() << "the image does not reach " << sx << "," << sy;
            }
            const std::uint8_t* p = data + (std::uint64_t(iy) * image.GetWidth() + ix) * 4;
            const Colour c = PatternAt(sx, sy, fullRange);
            if (p[0] != c.blue || p[1] != c.green || p[2] != c.red || p[3] != 0xFF) {
                return ::testing::AssertionFailure()
                       << "pixel " << sx << "," << sy << " is " << int(p[0]) << "," << int(p[1]) << "," << int(p[2])
                       << "," << int(p[3]) << " instead of " << int(c.blue) << "," << int(c.green) << "," << int(c.red)
                       << ",255";
            }
        }
    }
    return ::testing::AssertionSuccess();
}

std::vector<OmbrixScreenRect> Sources(ombrix::platform::screen::IOmbrixScreen& screen)
{
    std::vector<OmbrixScreenRect> sources;
    EXPECT_EQ(screen.ReadSources(sources), ombrix::platform::screen::kScreenOk);
    return sources;
}

class SharedDisplay : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_strName = ombrix::test::SharedDisplay();
        if (!m_strName.empty()) {
            m_spScreen = ombrix::platform::screen::CreateX11Screen(m_strName);
        }
        if (!m_spScreen) {
            if (ombrix::test::DisplayRequired()) {
                FAIL() << "no display at DISPLAY=" << m_strName;
            }
            GTEST_SKIP() << "no X display (DISPLAY is unset or does not open)";
        }
    }

    std::string m_strName;
    std::shared_ptr<ombrix::platform::screen::IOmbrixScreen> m_spScreen;
};

// Tests that change or kill their server run it privately.
class PrivateServer : public ::testing::Test {};

}  // namespace

TEST_F(SharedDisplay, APatternDrawnWithXPutImageIsCapturedByteForByte)
{
    ombrix::platform::logging::CLogCapture log;
    CClient client(m_strName);
    ASSERT_NE(client.Get(), nullptr);
    const OmbrixScreenRect area{40, 30, 257, 131};
    client.DrawPattern(area.x, area.y, static_cast<int>(area.width), static_cast<int>(area.height), true);

    const auto sources = Sources(*m_spScreen);
    ASSERT_FALSE(sources.empty());
    ombrix::screen::Display display(ombrix::screen::Display::kCapture, m_spScreen);
    const auto images = display.CaptureSources({0});
    ASSERT_EQ(images.size(), 1u);
    EXPECT_EQ(images[0]->GetWidth(), sources[0].width);
    EXPECT_EQ(images[0]->GetHeight(), sources[0].height);
    EXPECT_TRUE(ShowsPattern(*images[0], sources[0], area, true));

    OmbrixImage frame;
    ASSERT_EQ(display.CaptureComposed({0}, frame), 1);
    EXPECT_TRUE(ShowsPattern(frame, sources[0], area, true));
    EXPECT_FALSE(log.HasPrefix(kXError));
}

TEST_F(SharedDisplay, CursorPositionAndPairedHides)
{
    ombrix::platform::logging::CLogCapture log;
    CClient client(m_strName);
    ASSERT_NE(client.Get(), nullptr);
    XWarpPointer(client.Get(), None, client.Root(), 0, 0, 0, 0, 123, 45);
    XSync(client.Get(), False);
    std::int32_t x = 0;
    std::int32_t y = 0;
    ASSERT_TRUE(m_spScreen->GetCursorPosition(x, y));
    EXPECT_EQ(x, 123);
    EXPECT_EQ(y, 45);

    // One XFixes hide for the hidden state and one show to leave it; a show
    // without its hide would be answered with an X error.
    EXPECT_EQ(m_spScreen->ShowCursor(false), -1);
    EXPECT_EQ(m_spScreen->ShowCursor(false), -2);
    EXPECT_EQ(m_spScreen->ShowCursor(true), -1);
    EXPECT_EQ(m_spScreen->ShowCursor(true), 0);
    EXPECT_EQ(m_spScreen->ShowCursor(true), 1);
    EXPECT_EQ(m_spScreen->ShowCursor(false), 0);
    EXPECT_TRUE(m_spScreen->GetCursorPosition(x, y));  // a round trip: any error has arrived
    EXPECT_FALSE(log.HasPrefix(kXError));
}

// Producers on several threads (thumbnails, live view, tiles) share the one
// connection; each keeps its own Display, the screen its blocks.
TEST_F(SharedDisplay, CapturesFromSeveralThreadsShareTheConnection)
{
    ombrix::platform::logging::CLogCapture log;
    CClient client(m_strName);
    ASSERT_NE(client.Get(), nullptr);
    const OmbrixScreenRect area{500, 400, 64, 48};
    client.DrawPattern(area.x, area.y, static_cast<int>(area.width), static_cast<int>(area.height), true);
    const auto sources = Sources(*m_spScreen);
    ASSERT_FALSE(sources.empty());

    std::vector<std::thread> threads;
    std::vector<int> good(4, 0);
    for (std::size_t t = 0; t < good.size(); ++t) {
        threads.emplace_back([&, t] {
            ombrix::screen::Display display(ombrix::screen::Display::kCapture, m_spScreen);
            OmbrixImage frame;
            for (int round = 0; round < 5; ++round) {
                if (t % 2 == 0) {
                    good[t] += display.CaptureComposed({0}, frame) == 1 && ShowsPattern(frame, sources[0], area, true);
                } else {
                    const auto images = display.CaptureSourcesFit(300, 170, {0});
                    good[t] += images.size() == 1 && images[0]->GetWidth() <= 300 && images[0]->GetWidth() > 1;
                    std::int32_t x = 0;
                    std::int32_t y = 0;
                    m_spScreen->GetCursorPosition(x, y);
                }
            }
        });
    }
    for (auto& thread : threads) {
        thread.join();
    }
    EXPECT_EQ(good, std::vector<int>(good.size(), 5));
    EXPECT_FALSE(log.HasPrefix(kXError));
}

// Two monitors side by side are read in one grab and cut out of it, each row
// of a monitor half the grab's pitch; the fitted capture reads at that pitch too.
TEST_F(PrivateServer, MonitorsAreCutFromOneGrabAtItsPitch)
{
    std::unique_ptr<CXvfb> server;
    OMBRIX_START_XVFB(server, {"-screen", "0", "1280x480x24"});
    CClient client(server->Display());
    client.AddMonitor("LEFT", 0, 0, 640, 480, true);
    client.AddMonitor("RIGHT", 640, 0, 640, 480, false);
    client.DrawPattern(0, 0, 1280, 480, true);

    auto screen = ombrix::platform::screen::CreateX11Screen(server->Display());
    ASSERT_TRUE(screen);
    const auto sources = Sources(*screen);
    std::vector<std::uint32_t> halves;
    for (std::uint32_t i = 0; i < sources.size(); ++i) {
        if (sources[i].width == 640) {
            halves.push_back(i);
        }
    }
    ASSERT_EQ(halves.size(), 2u);
    EXPECT_EQ(halves[0], 0u);  // the primary first
    ombrix::screen::Display display(ombrix::screen::Display::kCapture, screen);
    const auto images = display.CaptureSources(halves);
    ASSERT_EQ(images.size(), 2u);
    EXPECT_TRUE(ShowsPattern(*images[0], {0, 0, 640, 480}, {0, 0, 640, 480}, true));
    EXPECT_TRUE(ShowsPattern(*images[1], {640, 0, 640, 480}, {640, 0, 640, 480}, true));

    const auto fitted = display.CaptureSourcesFit(300, 170, halves);
    ASSERT_EQ(fitted.size(), 2u);
    OmbrixImage expected;
    std::uint16_t width = 300;
    std::uint16_t height = 170;
    ombrix::messages::FitSize(640, 480, width, height);
    ombrix::messages::FitSize(640, 480, width, height);
    ASSERT_TRUE(images[1]->Resample(width, height, false, 2, expected));
    EXPECT_TRUE(fitted[1]->IsEqual(expected));
}

TEST_F(PrivateServer, AScreenSizeChangeAndANewPrimaryAreSeenAtTheNextCapture)
{
    std::unique_ptr<CXvfb> server;
    OMBRIX_START_XVFB(server, {"-screen", "0", "1280x1024x24"});
    auto screen = ombrix::platform::screen::CreateX11Screen(server->Display());
    ASSERT_TRUE(screen);
    ombrix::screen::Display display(ombrix::screen::Display::kCapture, screen);
    OmbrixImage frame;
    ASSERT_EQ(display.CaptureComposed({0}, frame), 1);
    EXPECT_EQ(frame.GetWidth(), 1280);
    EXPECT_EQ(frame.GetHeight(), 1024);

    CClient client(server->Display());
    client.Resize(1024, 768);
    client.DrawPattern(0, 0, 1024, 768, true);
    ASSERT_EQ(display.CaptureComposed({0}, frame), 1);
    EXPECT_EQ(frame.GetWidth(), 1024);
    EXPECT_EQ(frame.GetHeight(), 768);
    EXPECT_TRUE(ShowsPattern(frame, {0, 0, 1024, 768}, {0, 0, 1024, 768}, true));

    client.AddMonitor("SMALL", 0, 0, 512, 384, true);
    EXPECT_EQ(display.GetSourcesCount(), 2);
    const auto images = display.CaptureAll();
    ASSERT_EQ(images.size(), 2u);
    EXPECT_EQ(images[0]->GetWidth(), 512);
    EXPECT_EQ(images[0]->GetHeight(), 384);
    EXPECT_EQ(images[1]->GetWidth(), 1024);
}

// Xlib's own handlers would end the process here.
TEST_F(PrivateServer, AKilledServerGivesPlaceholdersAndIsOpenedAgain)
{
    ombrix::platform::logging::CLogCapture log;
    std::unique_ptr<CXvfb> server = CXvfb::StartAboveOthers({"-screen", "0", "640x480x24"});
    if (!server) {
        OMBRIX_END_TEST_WITHOUT_DISPLAY("Xvfb did not start");
    }
    const std::string name = server->Display();
    auto screen = ombrix::platform::screen::CreateX11Screen(name);
    ASSERT_TRUE(screen);
    ombrix::screen::Display display(ombrix::screen::Display::kCapture, screen);
    ASSERT_EQ(display.CaptureAll().size(), 1u);
    EXPECT_EQ(screen->ShowCursor(false), -1);

    server->Kill();
    auto images = display.CaptureSources({0});
    ASSERT_EQ(images.size(), 1u);
    EXPECT_EQ(images[0]->GetWidth(), 1);
    EXPECT_EQ(images[0]->GetHeight(), 1);
    EXPECT_TRUE(log.HasPrefix("Platform::Display::Capture - PrepareGrabbingForSource failed with ", 1));
    EXPECT_TRUE(display.CaptureAll().empty());
    EXPECT_TRUE(log.Has("COmbrixX11Screen::Connect - the connection to the display was lost", 3));
    std::int32_t x = 0;
    std::int32_t y = 0;
    EXPECT_FALSE(screen->GetCursorPosition(x, y));

    server = CXvfb::Start({"-screen", "0", "800x600x24"}, name);
    ASSERT_TRUE(server);
    CClient client(name);
    client.DrawPattern(0, 0, 800, 600, true);
    images = display.CaptureAll();
    ASSERT_EQ(images.size(), 1u);
    EXPECT_TRUE(ShowsPattern(*images[0], {0, 0, 800, 600}, {0, 0, 800, 600}, true));
    EXPECT_TRUE(log.Has("COmbrixX11Screen::Connect - the display was opened again", 2));
    // The hide was made again on the new connection: showing pairs with it.
    EXPECT_EQ(screen->ShowCursor(true), 0);
    EXPECT_TRUE(screen->GetCursorPosition(x, y));
    EXPECT_FALSE(log.HasPrefix(kXError));
}

// Layouts other than 32-bit BGRX are converted: a 16-bit screen whose odd
// width pads each row, and a server without MIT-SHM read through XGetImage.
TEST_F(PrivateServer, OtherPixelLayoutsAndServersWithoutSharedMemory)
{
    struct Case {
        const char* what;
        std::vector<std::string> arguments;
        int width, height;
        bool fullRange;
    };
    const Case cases[] = {
        {"16 bits, odd width", {"-screen", "0", "101x40x16"}, 101, 40, false},
        {"no MIT-SHM", {"-screen", "0", "333x50x24", "-extension", "MIT-SHM"}, 333, 50, true},
    };
    for (const auto& c : cases) {
        std::unique_ptr<CXvfb> server;
        OMBRIX_START_XVFB(server, c.arguments);
        CClient client(server->Display());
        client.DrawPattern(0, 0, c.width, c.height, c.fullRange);
        auto screen = ombrix::platform::screen::CreateX11Screen(server->Display());
        ASSERT_TRUE(screen) << c.what;
        ombrix::screen::Display display(ombrix::screen::Display::kCapture, screen);
        const auto images = display.CaptureAll();
        ASSERT_EQ(images.size(), 1u) << c.what;
        const OmbrixScreenRect whole{0, 0, static_cast<std::uint32_t>(c.width), static_cast<std::uint32_t>(c.height)};
        EXPECT_TRUE(ShowsPattern(*images[0], whole, whole, c.fullRange)) << c.what;
    }
}

namespace {

OmbrixScreenRect Around(const std::vector<OmbrixScreenRect>& rects)
{
    if (rects.empty()) {
        return {};
    }
    int left = rects[0].x, top = rects[0].y;
    int right = left + static_cast<int>(rects[0].width), bottom = top + static_cast<int>(rects[0].height);
    for (const auto& r : rects) {
        left = std::min(left, r.x);
        top = std::min(top, r.y);
        right = std::max(right, r.x + static_cast<int>(r.width));
        bottom = std::max(bottom, r.y + static_cast<int>(r.height));
    }
    return {left, top, static_cast<std::uint32_t>(right - left), static_cast<std::uint32_t>(bottom - top)};
}

}  // namespace

// Found by argument lookup from the assertions.
namespace ombrix::platform::screen {

bool operator==(const OmbrixScreenRect& a, const OmbrixScreenRect& b)
{
    return a.x == b.x && a.y == b.y && a.width == b.width && a.height == b.height;
}

std::ostream& operator<<(std::ostream& out, const OmbrixScreenRect& r)
{
    return out << r.width << "x" << r.height << "+" << r.x << "+" << r.y;
}

}  // namespace ombrix::platform::screen

// Each watch hears of every drawing, XPutImage and XFillRectangle alike, as
// the rectangle drawn; a still screen reports nothing; the first take asks
// for everything.
TEST_F(PrivateServer, DamageReportsWhatIsDrawnToEveryWatch)
{
    ombrix::platform::logging::CLogCapture log;
    std::unique_ptr<CXvfb> server;
    OMBRIX_START_XVFB(server, {"-screen", "0", "640x480x24"});
    auto screen = ombrix::platform::screen::CreateX11Screen(server->Display());
    ASSERT_TRUE(screen);
    auto first = screen->WatchDamage();
    auto second = screen->WatchDamage();
    ASSERT_TRUE(first && second);
    std::vector<OmbrixScreenRect> rects;
    for (auto* watch : {first.get(), second.get()}) {
        EXPECT_TRUE(watch->Wait(std::chrono::milliseconds(0)));
        EXPECT_FALSE(watch->Take(rects)) << "everything, at first";
        EXPECT_TRUE(rects.empty());
        EXPECT_TRUE(watch->Take(rects));
        EXPECT_TRUE(rects.empty()) << "a still screen";
        EXPECT_FALSE(watch->Wait(std::chrono::milliseconds(0)));
    }

    CClient client(server->Display());
    const OmbrixScreenRect put{40, 30, 100, 50};
    client.DrawPattern(put.x, put.y, static_cast<int>(put.width), static_cast<int>(put.height), true);
    EXPECT_TRUE(first->Wait(ombrix::test::kTestDeadline));
    ASSERT_TRUE(first->Take(rects));
    EXPECT_EQ(Around(rects), put);

    const OmbrixScreenRect filled{200, 100, 30, 20};
    GC gc = XCreateGC(client.Get(), client.Root(), 0, nullptr);
    XSetForeground(client.Get(), gc, 0x123456);
    XFillRectangle(client.Get(), client.Root(), gc, filled.x, filled.y, filled.width, filled.height);
    XFreeGC(client.Get(), gc);
    XSync(client.Get(), False);
    ASSERT_TRUE(first->Take(rects));
    EXPECT_EQ(Around(rects), filled);
    ASSERT_TRUE(first->Take(rects));
    EXPECT_TRUE(rects.empty());

    // The second watch kept both.
    EXPECT_TRUE(second->Wait(std::chrono::milliseconds(0)));
    ASSERT_TRUE(second->Take(rects));
    EXPECT_EQ(Around(rects), (OmbrixScreenRect{40, 30, 190, 90}));

    // A wait sleeps until drawing comes, however long, and is woken by it
    // on another thread; an interrupt ends a wait with nothing drawn.
    std::thread waiter([&] { EXPECT_TRUE(first->Wait(std::chrono::hours(1))); });
    client.DrawPattern(put.x, put.y, static_cast<int>(put.width), static_cast<int>(put.height), false);
    waiter.join();
    ASSERT_TRUE(first->Take(rects));
    std::thread interrupted([&] { EXPECT_FALSE(first->Wait(std::chrono::hours(1))); });
    first->Interrupt();
    interrupted.join();
    EXPECT_FALSE(log.HasPrefix(kXError));
}

// A server without DAMAGE gives no watch: callers compare the whole screen.
TEST_F(PrivateServer, NoDamageExtensionGivesNoWatch)
{
    ombrix::platform::logging::CLogCapture log;
    std::unique_ptr<CXvfb> server;
    OMBRIX_START_XVFB(server, {"-screen", "0", "320x200x24", "-extension", "DAMAGE"});
    auto screen = ombrix::platform::screen::CreateX11Screen(server->Display());
    ASSERT_TRUE(screen);
    EXPECT_FALSE(screen->WatchDamage());
    EXPECT_TRUE(log.Has("COmbrixX11Screen::ProbeExtensions - no DAMAGE: every capture compares the whole screen", 1));
    ombrix::screen::Display display(ombrix::screen::Display::kCapture, screen);
    EXPECT_FALSE(display.WatchDamage());
    EXPECT_EQ(display.CaptureAll().size(), 1u);
}

// Only the damaged parts are read into the frame, which then equals a whole
// capture; a frame whose sources lie otherwise is refused.
TEST_F(PrivateServer, CaptureDamagedReadsOnlyTheDrawnParts)
{
    ombrix::platform::logging::CLogCapture log;
    std::unique_ptr<CXvfb> server;
    OMBRIX_START_XVFB(server, {"-screen", "0", "640x480x24"});
    auto screen = ombrix::platform::screen::CreateX11Screen(server->Display());
    ASSERT_TRUE(screen);
    CClient client(server->Display());
    client.DrawPattern(0, 0, 640, 480, false);
    ombrix::screen::Display display(ombrix::screen::Display::kCapture, screen);
    auto watch = display.WatchDamage();
    ASSERT_TRUE(watch);
    std::vector<OmbrixScreenRect> damage;
    watch->Take(damage);
    OmbrixImage frame;
    ASSERT_EQ(display.CaptureComposed({0}, frame), 1);

    const OmbrixScreenRect area{70, 90, 130, 77};
    client.DrawPattern(area.x, area.y, static_cast<int>(area.width), static_cast<int>(area.height), true);
    ASSERT_TRUE(watch->Take(damage));
    std::vector<OmbrixScreenRect> changed;
    ASSERT_TRUE(display.CaptureDamaged({0}, damage, frame, changed));
    EXPECT_EQ(Around(changed), area);
    OmbrixImage whole;
    ASSERT_EQ(display.CaptureComposed({0}, whole), 1);
    ASSERT_EQ(frame.GetBuffer()->GetSize(), whole.GetBuffer()->GetSize());
    EXPECT_EQ(std::memcmp(frame.GetBuffer()->GetData(), whole.GetBuffer()->GetData(), whole.GetBuffer()->GetSize()),
              0);
    EXPECT_TRUE(ShowsPattern(frame, {0, 0, 640, 480}, area, true));

    OmbrixImage smaller = OmbrixImage::Create(320, 480, 32);
    EXPECT_FALSE(display.CaptureDamaged({0}, damage, smaller, changed));
    EXPECT_FALSE(log.HasPrefix(kXError));
}

// The monitors are kept between reads; every way of changing the layout is
// still seen at the very next read, each step after a read that kept the list.
TEST_F(PrivateServer, MonitorsAreReadAgainAfterEveryKindOfLayoutChange)
{
    ombrix::platform::logging::CLogCapture log;
    std::unique_ptr<CXvfb> server;
    OMBRIX_START_XVFB(server, {"-screen", "0", "1280x1024x24"});
    auto screen = ombrix::platform::screen::CreateX11Screen(server->Display());
    ASSERT_TRUE(screen);
    CClient client(server->Display());
    using Rects = std::vector<OmbrixScreenRect>;
    struct Step {
        const char* what;
        std::function<void()> change;
        Rects expected;
    };
    const Step steps[] = {
        {"as started", [] {}, {{0, 0, 1280, 1024}}},
        {"a monitor added", [&] { client.AddMonitor("LEFT", 0, 0, 640, 1024, false); },
         {{0, 0, 640, 1024}, {0, 0, 1280, 1024}}},
        {"a new primary", [&] { client.AddMonitor("RIGHT", 640, 0, 640, 1024, true); },
         {{640, 0, 640, 1024}, {0, 0, 640, 1024}, {0, 0, 1280, 1024}}},
        {"a monitor deleted",
         [&] {
             XRRDeleteMonitor(client.Get(), client.Root(), XInternAtom(client.Get(), "LEFT", False));
             XSync(client.Get(), False);
         },
         {{640, 0, 640, 1024}, {0, 0, 1280, 1024}}},
        {"the screen resized", [&] { client.Resize(1024, 768); }, {{640, 0, 384, 768}, {0, 0, 1024, 768}}},
        {"the CRTC turned off",
         [&] {
             XRRScreenResources* resources = XRRGetScreenResources(client.Get(), client.Root());
             XRRSetCrtcConfig(client.Get(), resources, resources->crtcs[0], CurrentTime, 0, 0, None, RR_Rotate_0,
                              nullptr, 0);
             XRRFreeScreenResources(resources);
             XSync(client.Get(), False);
         },
         {{640, 0, 384, 768}}},
    };
    for (const auto& step : steps) {
        step.change();
        EXPECT_EQ(Sources(*screen), step.expected) << step.what;
        EXPECT_EQ(Sources(*screen), step.expected) << step.what << ", kept";
    }
    EXPECT_FALSE(log.HasPrefix(kXError));
}

// A part reported, taken and read is reported again when drawn over again,
// at once and after a take that found nothing; parts drawn before one take
// all come with it.
TEST_F(PrivateServer, APartDrawnAgainAfterATakeIsReportedAgain)
{
    ombrix::platform::logging::CLogCapture log;
    std::unique_ptr<CXvfb> server;
    OMBRIX_START_XVFB(server, {"-screen", "0", "640x480x24"});
    auto screen = ombrix::platform::screen::CreateX11Screen(server->Display());
    ASSERT_TRUE(screen);
    auto watch = screen->WatchDamage();
    ASSERT_TRUE(watch);
    std::vector<OmbrixScreenRect> rects;
    watch->Take(rects);
    ASSERT_EQ(screen->Grab({0, 0, 640, 480}, [](const ombrix::platform::screen::OmbrixScreenPixels&) {}),
              ombrix::platform::screen::kScreenOk);
    CClient client(server->Display());
    const OmbrixScreenRect a{10, 20, 50, 40};
    const OmbrixScreenRect b{300, 200, 20, 30};
    struct Step {
        const char* what;
        std::vector<OmbrixScreenRect> drawn;
        OmbrixScreenRect expected;
    };
    const Step steps[] = {
        {"first drawing", {a}, a},
        {"the same part again", {a}, a},
        {"nothing", {}, {}},
        {"the same part after a still take", {a}, a},
        {"two parts, one drawn twice", {a, b, a}, {10, 20, 310, 210}},
        {"a part inside the last", {{20, 30, 5, 5}}, {20, 30, 5, 5}},
    };
    for (const auto& step : steps) {
        for (const auto& part : step.drawn) {
            client.DrawPattern(part.x, part.y, static_cast<int>(part.width), static_cast<int>(part.height), true);
        }
        ASSERT_TRUE(watch->Take(rects)) << step.what;
        EXPECT_EQ(Around(rects), step.expected) << step.what;
        // As a capture does: what is drawn from the read on is reported.
        const OmbrixScreenRect read = rects.empty() ? OmbrixScreenRect{0, 0, 1, 1} : Around(rects);
        EXPECT_EQ(screen->Grab(read, [](const ombrix::platform::screen::OmbrixScreenPixels&) {}),
                  ombrix::platform::screen::kScreenOk);
    }
    EXPECT_FALSE(log.HasPrefix(kXError));
}
