// The features on a private X server split into two monitors, each feature
// thread on a connection of its own, checked by reading the screen back:
// the attention screen over both monitors, and the demo display fed by a
// real demo receiver that the test peer plays a demo to.
#include <cairo.h>
#include <gtest/gtest.h>

#include <sys/resource.h>

#include <cstdlib>
#include <cstring>
#include <thread>

#include "tests/support/OmbrixTestSockets.h"
#include "display_features/CAttentionDisplayFeature.h"
#include "display_features/CDemoDisplayFeature.h"
#include "session/engines/COmbrixDemoReceiverEngine.h"
#include "session/messages/COmbrixEvents.h"
#include "session/messages/COmbrixMessagesDemo.h"
#include "session/sockets/COmbrixSocketFactory.h"
#include "tests/display_features/FeatureTestSupport.h"
#include "session/engines/IOmbrixGlobalEvents.h"
#include "tests/support/screen_peer/OmbrixDemoStream.h"
#include "session/messages/OmbrixMessageTypes.h"
#include "platform/screen/OmbrixScreen.h"
#include "tests/support/screen_peer/OmbrixScreenPeer.h"
#include "tests/support/OmbrixTempDir.h"
#include "tests/support/OmbrixXvfb.h"

// Last: Xlib's macros (None, Bool, ...) would break the headers above.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

using ombrix::engines::IOmbrixGlobalEvents;
using ombrix::engines::COmbrixDemoReceiverEngine;
using ombrix::display_features::CAttentionDisplayFeature;
using ombrix::display_features::CDemoDisplayFeature;

using ombrix::messages::COmbrixMessageBase;
using ombrix::messages::COmbrixEventUpdateFrame;
using ombrix::messages::COmbrixMessageDemoMoveCursor;

using namespace featuretest;
using ombrix::Point;
using ombrix::Rect;

namespace {

struct CNetworkLayer : ::testing::Environment {
    void TearDown() override { ombrix::test::TestSockets()->StopNetworkLayer(); }
};
::testing::Environment* const g_network = ::testing::AddGlobalTestEnvironment(new CNetworkLayer);

struct Rgb {
    int red, green, blue;
    bool operator==(const Rgb& o) const { return red == o.red && green == o.green && blue == o.blue; }
};

std::ostream& operator<<(std::ostream& out, const Rgb& c)
{
    return out << "rgb(" << c.red << ", " << c.green << ", " << c.blue << ")";
}

constexpr Rgb kBackground{0x20, 0x2A, 0x35};
constexpr Rgb kOrange{0xF0, 0xA0, 0x20};
constexpr Rgb kGreen{0x40, 0xC0, 0x80};
constexpr Rgb kDesktop{0x80, 0x80, 0x00};
constexpr Rgb kNewDesktop{0x00, 0x40, 0x80};
constexpr Rgb kDemo{0x30, 0x90, 0xD0};

bool Near(const Rgb& a, const Rgb& b, int by = 8)
{
    return std::abs(a.red - b.red) <= by && std::abs(a.green - b.green) <= by && std::abs(a.blue - b.blue) <= by;
}

int Channel(unsigned long pixel, unsigned long mask)
{
    int shift = 0;
    while (mask && !(mask & 1)) {
        mask >>= 1;
        ++shift;
    }
    return static_cast<int>((pixel >> shift) & mask);
}

// What the server shows at a point of the screen.
Rgb ScreenPixel(Display* display, Point p)
{
    XImage* image = XGetImage(display, DefaultRootWindow(display), p.x, p.y, 1, 1, AllPlanes, ZPixmap);
    if (!image) {
        return Rgb{-1, -1, -1};
    }
    const unsigned long pixel = XGetPixel(image, 0, 0);
    Rgb rgb{Channel(pixel, image->red_mask), Channel(pixel, image->green_mask), Channel(pixel, image->blue_mask)};
    XDestroyImage(image);
    return rgb;
}

// A screenshot of part of the screen, as a PNG a person can look at.
bool WriteScreenshot(Display* display, const Rect& r, const std::string& path)
{
    XImage* image = XGetImage(display, DefaultRootWindow(display), r.left, r.top, static_cast<unsigned>(r.Width()),
                              static_cast<unsigned>(r.Height()), AllPlanes, ZPixmap);
    if (!image) {
        return false;
    }
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, r.Width(), r.Height());
    auto* data = cairo_image_surface_get_data(surface);
    const int stride = cairo_image_surface_get_stride(surface);
    for (int y = 0; y < r.Height(); ++y) {
        for (int x = 0; x < r.Width(); ++x) {
            const unsigned long pixel = XGetPixel(image, x, y);
            const std::uint32_t rgb = static_cast<std::uint32_t>(Channel(pixel, image->red_mask) << 16 |
                                                                 Channel(pixel, image->green_mask) << 8 |
                                                                 Channel(pixel, image->blue_mask));
            std::memcpy(data + y * stride + x * 4, &rgb, 4);
        }
    }
    cairo_surface_mark_dirty(surface);
    const bool written = cairo_surface_write_to_png(surface, path.c_str()) == CAIRO_STATUS_SUCCESS;
    cairo_surface_destroy(surface);
    XDestroyImage(image);
    return written;
}

// The mapped top-level windows with this name.
std::vector<Window> WindowsNamed(Display* display, const std::string& name)
{
    std::vector<Window> found;
    Window root = 0;
    Window parent = 0;
    Window* children = nullptr;
    unsigned count = 0;
    if (!XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count)) {
        return found;
    }
    for (unsigned i = 0; i < count; ++i) {
        XWindowAttributes attributes;
        char* title = nullptr;
        if (XGetWindowAttributes(display, children[i], &attributes) && attributes.map_state == IsViewable &&
            XFetchName(display, children[i], &title) && title) {
            if (name == title) {
                found.push_back(children[i]);
            }
        }
        if (title) {
            XFree(title);
        }
    }
    if (children) {
        XFree(children);
    }
    return found;
}

class X11Features : public ::testing::Test {
protected:
    void SetUp() override
    {
        OMBRIX_START_XVFB_TWO_MONITORS(m_spServer, 1920, 1080);
        m_strName = m_spServer->Display();
        m_pProbe = XOpenDisplay(m_strName.c_str());
        ASSERT_NE(m_pProbe, nullptr);
        SetDesktop(kDesktop);
        // Each feature thread opens its own connection to this server.
        const std::string name = m_strName;
        ombrix::platform::window::SetPresentationFactory(
            [name] { return ombrix::platform::window::CreateX11Presentation(name); });
    }
    void TearDown() override
    {
        ombrix::platform::window::SetPresentationFactory(nullptr);
        if (m_pProbe) {
            XCloseDisplay(m_pProbe);
        }
    }

    void SetDesktop(const Rgb& color)
    {
        const unsigned long pixel = static_cast<unsigned long>(color.red) << 16 |
                                    static_cast<unsigned long>(color.green) << 8 | color.blue;
        XSetWindowBackground(m_pProbe, DefaultRootWindow(m_pProbe), pixel);
        XClearWindow(m_pProbe, DefaultRootWindow(m_pProbe));
        XSync(m_pProbe, False);
    }

    bool WaitScreen(const std::function<bool()>& done)
    {
        const auto until = std::chrono::steady_clock::now() + kDeadline;
        while (std::chrono::steady_clock::now() < until) {
            if (done()) {
                return true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return false;
    }

    Rgb At(Point p) { return ScreenPixel(m_pProbe, p); }

    // Kept for the README when OMBRIX_SCREENSHOT_DIR names a folder.
    void Screenshot(const std::string& file)
    {
        ombrix::test::CTempDir dir;
        const char* keep = std::getenv("OMBRIX_SCREENSHOT_DIR");
        const std::string path = (keep ? std::string(keep) : dir.Path().string()) + "/" + file;
        EXPECT_TRUE(WriteScreenshot(m_pProbe, Rect{0, 0, 1920, 1080}, path));
    }

    std::unique_ptr<ombrix::test::CXvfb> m_spServer;
    std::string m_strName;
    Display* m_pProbe = nullptr;
};

// Passes what the demo receiver raises to the demo display, as the program
// does with the bridge's messages.
class CDemoForwarder : public IOmbrixGlobalEvents {
public:
    explicit CDemoForwarder(std::shared_ptr<CDemoDisplayFeature> feature) : m_spFeature(std::move(feature)) {}
    bool OnGlobalEvent(const std::shared_ptr<COmbrixMessageBase>& spMessage) override
    {
        if (auto spFrame = std::dynamic_pointer_cast<COmbrixEventUpdateFrame>(spMessage)) {
            ++m_nFrames;
            return m_spFeature->UpdateFrame(spFrame->TakeFrame());
        }
        if (auto spCursor = std::dynamic_pointer_cast<COmbrixMessageDemoMoveCursor>(spMessage)) {
            m_spFeature->UpdateCursorPos(spCursor->m_nXPosition, spCursor->m_nYPosition);
            return true;
        }
        return false;
    }
    std::atomic<int> m_nFrames{0};

private:
    std::shared_ptr<CDemoDisplayFeature> m_spFeature;
};

}  // namespace

TEST_F(X11Features, TheAttentionScreenCoversBothMonitorsUntilClosed)
{
    CTestApplicationBundle bundle;
    ASSERT_TRUE(bundle.Loaded());
    auto feature = std::make_shared<CAttentionDisplayFeature>(1, kPictureId, u"Pens down, please",
                                                              u"Look at the board: the lesson goes on in a moment.");
    // The screens of this server, captured before the windows cover them.
    auto screen = ombrix::platform::screen::CreateX11Screen(m_strName);
    ASSERT_NE(screen, nullptr);
    feature->SetCaptureFunction(
        [screen] { return ombrix::screen::Display(ombrix::screen::Display::kCapture, screen).CaptureAll(); });
    ASSERT_TRUE(feature->Begin());

    // A 400 x 300 picture covering 960 x 1080: 1440 wide from x = -480.
    ASSERT_TRUE(WaitScreen([&] { return At({600, 792}) == kOrange && At({960 + 600, 792}) == kOrange; }))
        << At({600, 792}) << " " << At({1560, 792});
    EXPECT_EQ(At({50, 300}), kGreen) << "cut on the left";
    EXPECT_EQ(At({960 + 50, 300}), kGreen);
    EXPECT_EQ(At({800, 100}), kDesktop) << "the captured desktop where the picture is clear";
    EXPECT_EQ(At({960 + 800, 100}), kDesktop);

    // The desktop beneath changes; the covering windows still show what was captured.
    SetDesktop(kNewDesktop);
    EXPECT_EQ(At({800, 100}), kDesktop);
    EXPECT_EQ(At({960 + 800, 100}), kDesktop);
    const std::vector<Window> windows = WindowsNamed(m_pProbe, "Ombrix Attention");
    ASSERT_EQ(windows.size(), 2u);
    for (Window w : windows) {
        XWindowAttributes attributes;
        ASSERT_TRUE(XGetWindowAttributes(m_pProbe, w, &attributes));
        EXPECT_TRUE(attributes.override_redirect) << "placed by the feature, not a window manager";
    }
    Screenshot("attention-two-monitors.png");

    // A window manager's close request leaves both up.
    for (Window w : windows) {
        XEvent event{};
        event.xclient.type = ClientMessage;
        event.xclient.window = w;
        event.xclient.message_type = XInternAtom(m_pProbe, "WM_PROTOCOLS", False);
        event.xclient.format = 32;
        event.xclient.data.l[0] = static_cast<long>(XInternAtom(m_pProbe, "WM_DELETE_WINDOW", False));
        XSendEvent(m_pProbe, w, False, NoEventMask, &event);
    }
    XSync(m_pProbe, False);
    // The feature thread reads the requests, then handles what they became.
    EXPECT_TRUE(OnFeatureThread<bool>(*feature, [] {
        ombrix::platform::window::GetPresentation().ProcessEvents();
        return true;
    }));
    EXPECT_TRUE(OnFeatureThread<bool>(*feature, [] { return true; }));
    EXPECT_EQ(WindowsNamed(m_pProbe, "Ombrix Attention").size(), 2u);
    for (ombrix::WindowHandle h : feature->GetWindowHandles()) {
        EXPECT_TRUE(ombrix::IsWindowHandle(h));
    }
    EXPECT_EQ(At({600, 792}), kOrange);

    EXPECT_TRUE(feature->CloseFeature());
    // Destroyed on the feature's own connection: the server may answer this
    // one's question first.
    EXPECT_TRUE(WaitScreen([&] { return WindowsNamed(m_pProbe, "Ombrix Attention").empty(); }));
    EXPECT_TRUE(WaitScreen([&] { return At({800, 100}) == kNewDesktop && At({1760, 100}) == kNewDesktop; }));
}

TEST_F(X11Features, TheDemoDisplayShowsWhatARealDemoReceiverRebuilt)
{
    ombrix::test::TestSockets()->CreateSocket(0);  // the I/O threads run from here on
    auto feature = std::make_shared<CDemoDisplayFeature>(true, 1);
    ASSERT_TRUE(feature->Begin());
    ASSERT_TRUE(WaitScreen([&] { return At({480, 540}) == kBackground && At({1440, 540}) == kBackground; }));

    auto forwarder = std::make_shared<CDemoForwarder>(feature);
    ombrix::test::screen::CScreenPeerListener sender;
    auto engine = std::make_shared<COmbrixDemoReceiverEngine>(ombrix::test::TestSockets(), 0x0107,
                                                              ombrix::test::screen::CScreenPeerListener::Address(),
                                                              sender.Port(), 0x00C0FFEE);
    engine->AddEventsHandler(forwarder);
    engine->SetTimeout(10);
    ASSERT_TRUE(engine->Start());
    auto conn = sender.Accept();
    ASSERT_TRUE(conn);
    std::size_t index = 0;
    ASSERT_TRUE(conn->WaitType(ombrix::test::screen::type::ConnectRequest, 0, index));

    // The teacher's 640 x 360 desktop: one colour, a lighter band down its middle.
    ombrix::test::screen::CPixels picture(640, 360);
    for (int y = 0; y < picture.nHeight; ++y) {
        for (int x = 0; x < picture.nWidth; ++x) {
            const bool band = x >= 300 && x < 340;
            std::uint8_t* p = picture.At(x, y);
            p[0] = static_cast<std::uint8_t>(band ? 0xF0 : kDemo.blue);
            p[1] = static_cast<std::uint8_t>(band ? 0xF0 : kDemo.green);
            p[2] = static_cast<std::uint8_t>(band ? 0xF0 : kDemo.red);
            p[3] = 0xFF;
        }
    }
    ASSERT_TRUE(conn->Send(ombrix::test::screen::DemoUpdate(picture, {100, 50}, 90)));

    // Fitted into the left monitor: 960 x 540 from y = 270; the right one stays plain.
    ASSERT_TRUE(WaitScreen([&] { return Near(At({200, 540}), kDemo); })) << At({200, 540});
    EXPECT_TRUE(Near(At({950, 805}), kDemo)) << At({950, 805});
    EXPECT_TRUE(Near(At({480, 540}), Rgb{0xF0, 0xF0, 0xF0})) << "the band, scaled 1.5 times";
    EXPECT_EQ(At({200, 260}), kBackground) << "above the fitted frame";
    EXPECT_EQ(At({200, 820}), kBackground) << "below it";
    EXPECT_EQ(At({1440, 540}), kBackground);
    EXPECT_GT(forwarder->m_nFrames.load(), 0);
    Screenshot("demo-two-monitors.png");

    EXPECT_TRUE(engine->Stop());
    EXPECT_TRUE(feature->CloseFeature());
    EXPECT_TRUE(WaitScreen([&] { return At({200, 540}) == kDesktop; }));
}

// A session without a window manager: nothing else keeps the covering
// windows on top of a window mapped or raised after them.
TEST_F(X11Features, CoveringWindowsStayAboveWindowsMappedOrRaisedAfterThem)
{
    auto feature = std::make_shared<CDemoDisplayFeature>(true, 1);
    ASSERT_TRUE(feature->Begin());
    ASSERT_TRUE(WaitScreen([&] { return At({200, 200}) == kBackground && At({1160, 200}) == kBackground; }));

    // Another program's window over both monitors.
    XSetWindowAttributes attributes{};
    attributes.background_pixel = WhitePixel(m_pProbe, DefaultScreen(m_pProbe));
    const Window other = XCreateWindow(m_pProbe, DefaultRootWindow(m_pProbe), 100, 100, 1600, 400, 0, CopyFromParent,
                                       InputOutput, CopyFromParent, CWBackPixel, &attributes);
    auto coveredByFeature = [&] {
        XWindowAttributes seen{};
        Window root = 0;
        Window parent = 0;
        Window* children = nullptr;
        unsigned count = 0;
        if (!XQueryTree(m_pProbe, DefaultRootWindow(m_pProbe), &root, &parent, &children, &count)) {
            return false;
        }
        // Bottom to top: both covering windows after the other one.
        int above = -1;
        for (unsigned i = 0; i < count; ++i) {
            above = children[i] == other ? 0 : above;
            if (above >= 0 && XGetWindowAttributes(m_pProbe, children[i], &seen) &&
                seen.override_redirect && seen.map_state == IsViewable) {
                ++above;
            }
        }
        if (children) {
            XFree(children);
        }
        return above == 2 && At({200, 200}) == kBackground && At({1160, 200}) == kBackground;
    };
    XMapRaised(m_pProbe, other);
    XSync(m_pProbe, False);
    EXPECT_TRUE(WaitScreen(coveredByFeature)) << "mapped: " << At({200, 200});
    XRaiseWindow(m_pProbe, other);
    XSync(m_pProbe, False);
    EXPECT_TRUE(WaitScreen(coveredByFeature)) << "raised: " << At({200, 200});

    EXPECT_TRUE(feature->CloseFeature());
    XDestroyWindow(m_pProbe, other);
    XSync(m_pProbe, False);
}

// The server goes: the feature's thread ends its feature instead of waking
// for ever on its dead connection.
TEST_F(X11Features, ALostServerEndsTheFeatureWithoutSpinning)
{
    auto feature = std::make_shared<CDemoDisplayFeature>(true, 1);
    ASSERT_TRUE(feature->Begin());
    ASSERT_TRUE(WaitScreen([&] { return At({200, 200}) == kBackground && At({1160, 200}) == kBackground; }));
    const std::vector<ombrix::WindowHandle> handles = feature->GetWindowHandles();
    ASSERT_FALSE(handles.empty());
    // The test's own connection goes first: Xlib would end the process on its loss.
    XCloseDisplay(m_pProbe);
    m_pProbe = nullptr;

    const auto cpu = [] {
        rusage usage{};
        getrusage(RUSAGE_SELF, &usage);
        return (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1000LL +
               (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1000;
    };
    const long long before = cpu();
    const auto lost = std::chrono::steady_clock::now();
    m_spServer->Kill();
    bool ended = false;
    while (!ended && std::chrono::steady_clock::now() - lost < std::chrono::seconds(3)) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        ended = !ombrix::IsWindowHandle(handles[0]);
    }
    EXPECT_TRUE(ended) << "the feature's windows outlive its display";
    std::this_thread::sleep_until(lost + std::chrono::seconds(1));
    EXPECT_LT(cpu() - before, 200) << "milliseconds of CPU in the second after the loss";
    EXPECT_TRUE(feature->CloseFeature());
}
