// The live view on the test's own thread, offscreen: windows by key, the
// first frame's shape, the fall-back on a clock the test moves, the waiting
// picture, hostile frames and the last window's close notice.
#include <gtest/gtest.h>

#include <cstdlib>
#include <thread>

#include "display_features/CLiveViewDisplayFeature.h"
#include "tests/display_features/FeatureTestSupport.h"
#include "appmessages/OmbrixAppMessages.h"
#include "tests/support/OmbrixTestLatch.h"

using ombrix::appmessages::WM_LIVE_VIEW_CLOSED;
using ombrix::display_features::CLiveViewDisplayFeature;
using ombrix::display_features::ImageFrameInfo;
using ombrix::messages::OmbrixImage;
using ombrix::messages::eJPEG;
using ombrix::platform::window::CWindow;

using namespace featuretest;
using ombrix::ColorRef;
using ombrix::Point;
using ombrix::Rect;

namespace {

constexpr ColorRef kBackground = 0x352A20;
constexpr ColorRef kFrame = 0x1F7F3F;
constexpr ColorRef kWaiting = 0x7C6B5A;  // the waiting picture's fill
constexpr ColorRef kWhite = 0xFFFFFF;

class CFakeClock : public ombrix::IMessageClock {
public:
    std::chrono::steady_clock::time_point Now() const override
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_now;
    }
    void Advance(std::chrono::milliseconds by)
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_now += by;
        }
        ombrix::NotifyMessageClockMoved();
    }

private:
    mutable std::mutex m_mutex;
    std::chrono::steady_clock::time_point m_now = std::chrono::steady_clock::now();
};

std::vector<std::uint8_t> JpegOf(int width, int height, ColorRef color)
{
    auto raw = SolidFrame(width, height, color);
    OmbrixImage jpeg(eJPEG);
    EXPECT_TRUE(dynamic_cast<OmbrixImage&>(*raw).CompressJPEG(90, jpeg));
    const auto buffer = jpeg.GetBuffer();
    return std::vector<std::uint8_t>(buffer->GetData(), buffer->GetData() + buffer->GetSize());
}

std::unique_ptr<ImageFrameInfo> Frame(const std::u16string& key, std::vector<std::uint8_t> data, std::uint32_t width,
                                      std::uint32_t height)
{
    auto frame = std::make_unique<ImageFrameInfo>();
    frame->m_strKey = key;
    frame->m_vecData = std::move(data);
    frame->m_nWidth = width;
    frame->m_nHeight = height;
    return frame;
}

bool Near(ColorRef a, ColorRef b)
{
    return std::abs(int(ombrix::RedOf(a)) - int(ombrix::RedOf(b))) <= 6 &&
           std::abs(int(ombrix::GreenOf(a)) - int(ombrix::GreenOf(b))) <= 6 &&
           std::abs(int(ombrix::BlueOf(a)) - int(ombrix::BlueOf(b))) <= 6;
}

// Records the close notice the live view posts to the program's main window.
class CMainWindow : public ombrix::platform::window::CWindow {
public:
    ombrix::LResult WindowProc(std::uint32_t message, ombrix::WParam wParam, ombrix::LParam lParam) override
    {
        if (message == WM_LIVE_VIEW_CLOSED) {
            ++m_nClosed;
        }
        return CWindow::WindowProc(message, wParam, lParam);
    }
    int m_nClosed = 0;
};

class LiveView : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_pScreen = ombrix::platform::window::UsePresentation(
            std::make_unique<ombrix::platform::window::COffscreenPresentation>());
        ASSERT_NE(m_pScreen, nullptr);
        m_spFeature = std::make_shared<CLiveViewDisplayFeature>(1);
        ASSERT_TRUE(m_main.CreateMessageOnly());
        m_spFeature->SetMainWindow(m_main.GetSafeHwnd());
    }
    void TearDown() override
    {
        m_spFeature.reset();
        ombrix::SetMessageClock(nullptr);
        m_main.DestroyWindow();
        ombrix::platform::window::ReplacePresentation(
            std::make_unique<ombrix::platform::window::COffscreenPresentation>());
    }

    ombrix::WindowHandle Window(const std::u16string& key) { return m_spFeature->GetFeatureWindowHandle(key); }
    // Pumps until the key's window has been drawn again.
    bool Painted(const std::u16string& key)
    {
        const ombrix::WindowHandle h = Window(key);
        const int before = m_pScreen->PresentCount(h);
        return ombrix::platform::window::PumpMessagesUntil([&] { return m_pScreen->PresentCount(h) > before; },
                                                           kDeadline);
    }
    ColorRef Centre(const std::u16string& key)
    {
        const Rect r = m_pScreen->RectOf(Window(key));
        return m_pScreen->Pixel(Window(key), Point{r.Width() / 2, r.Height() / 2});
    }

    ombrix::platform::window::COffscreenPresentation* m_pScreen = nullptr;
    std::shared_ptr<CLiveViewDisplayFeature> m_spFeature;
    CMainWindow m_main;
};

}  // namespace

TEST_F(LiveView, OneWindowPerKey)
{
    ASSERT_TRUE(m_spFeature->CreateFeatureWindow(u"pc-07", u"Ann"));
    const ombrix::WindowHandle first = Window(u"pc-07");
    EXPECT_TRUE(m_spFeature->CreateFeatureWindow(u"pc-07", u"Ann again"));
    EXPECT_EQ(Window(u"pc-07"), first);
    EXPECT_EQ(m_spFeature->GetWindowCount(), 1u);
    EXPECT_EQ(ombrix::GetWindowProperty(first, "pc-07"), first) << "the key names the window";
    ASSERT_TRUE(m_spFeature->CreateFeatureWindow(u"pc-08", u"Ben"));
    EXPECT_EQ(m_spFeature->GetWindowCount(), 2u);
    EXPECT_NE(Window(u"pc-08"), first);
    ASSERT_TRUE(Painted(u"pc-08") || m_pScreen->PresentCount(Window(u"pc-08")) > 0);
    EXPECT_EQ(Centre(u"pc-08"), kBackground);
}

// While a window is being made (its first messages handled), a frame for
// another window, from another thread, is not held up.
TEST_F(LiveView, AWindowIsMadeWithoutHoldingUpTheOtherWindowsFrames)
{
    ASSERT_TRUE(m_spFeature->CreateFeatureWindow(u"pc-07", u"Ann"));
    std::vector<std::uint8_t> jpeg = JpegOf(64, 64, kFrame);
    ombrix::test::CLatch handed;
    std::thread network;
    bool bHandedMeanwhile = false;
    const ombrix::HookId hook = ombrix::SetThreadCallWindowReturnHook([&](const ombrix::CallWindowReturn& call) {
        if (call.message != ombrix::kWmCreate || network.joinable()) {
            return;
        }
        network = std::thread([&] {
            m_spFeature->UpdateFrame(Frame(u"pc-07", jpeg, 64, 64));
            handed.Set();
        });
        bHandedMeanwhile = handed.Wait(kDeadline);
    });
    EXPECT_TRUE(m_spFeature->CreateFeatureWindow(u"pc-08", u"Ben"));
    ombrix::RemoveThreadHook(hook);
    ASSERT_TRUE(network.joinable());
    network.join();
    EXPECT_TRUE(bHandedMeanwhile) << "the frame waited for the other window to be made";
    EXPECT_EQ(m_spFeature->GetWindowCount(), 2u);
    EXPECT_NE(Window(u"pc-08"), 0u);
}

TEST_F(LiveView, TheFirstFrameShapesTheWindowAndLaterOnesDoNot)
{
    ASSERT_TRUE(m_spFeature->CreateFeatureWindow(u"pc-07", u"Ann"));
    const Rect before = m_pScreen->RectOf(Window(u"pc-07"));
    EXPECT_EQ(before.Width(), 640);
    EXPECT_EQ(before.Height(), 400);
    m_spFeature->UpdateFrame(Frame(u"pc-07", JpegOf(1280, 720, kFrame), 1280, 720));
    ASSERT_TRUE(Painted(u"pc-07"));
    Rect r = m_pScreen->RectOf(Window(u"pc-07"));
    EXPECT_EQ(r, (Rect{before.left, before.top, before.left + 640, before.top + 360}));
    EXPECT_TRUE(Near(Centre(u"pc-07"), kFrame));
    EXPECT_TRUE(Near(m_pScreen->Pixel(Window(u"pc-07"), Point{2, 2}), kFrame)) << "the frame fills the window";

    m_spFeature->UpdateFrame(Frame(u"pc-07", JpegOf(360, 640, kFrame), 360, 640));
    ASSERT_TRUE(Painted(u"pc-07"));
    EXPECT_EQ(m_pScreen->RectOf(Window(u"pc-07")), r);
    EXPECT_EQ(m_pScreen->Pixel(Window(u"pc-07"), Point{2, 2}), kBackground) << "a tall frame is fitted";
    EXPECT_TRUE(Near(Centre(u"pc-07"), kFrame));
    // A frame for a key without a window goes nowhere.
    m_spFeature->UpdateFrame(Frame(u"nobody", JpegOf(64, 64, kFrame), 64, 64));
    m_spFeature->UpdateFrame(nullptr);
}

TEST_F(LiveView, WithoutFramesFor3300MsItFallsBackToTheBackground)
{
    auto clock = std::make_shared<CFakeClock>();
    ombrix::SetMessageClock(clock);
    ASSERT_TRUE(m_spFeature->CreateFeatureWindow(u"pc-07", u"Ann"));
    m_spFeature->UpdateFrame(Frame(u"pc-07", JpegOf(640, 400, kFrame), 640, 400));
    ASSERT_TRUE(Painted(u"pc-07"));
    ASSERT_TRUE(Near(Centre(u"pc-07"), kFrame));
    clock->Advance(std::chrono::milliseconds(3299));
    ombrix::platform::window::PumpPendingMessages();
    EXPECT_TRUE(Near(Centre(u"pc-07"), kFrame));
    // A frame restarts the wait.
    m_spFeature->UpdateFrame(Frame(u"pc-07", JpegOf(640, 400, kFrame), 640, 400));
    clock->Advance(std::chrono::milliseconds(3299));
    ombrix::platform::window::PumpPendingMessages();
    EXPECT_TRUE(Near(Centre(u"pc-07"), kFrame));
    clock->Advance(std::chrono::milliseconds(1));
    ASSERT_TRUE(Painted(u"pc-07"));
    EXPECT_EQ(Centre(u"pc-07"), kBackground);
}

TEST_F(LiveView, AFrameNarrowerThanTwoPixelsShowsTheWaitingPictureAtFourFifths)
{
    ASSERT_TRUE(m_spFeature->CreateFeatureWindow(u"pc-07", u"Ann"));
    m_spFeature->UpdateFrame(Frame(u"pc-07", {}, 1, 0));
    ASSERT_TRUE(Painted(u"pc-07"));
    const ombrix::WindowHandle h = Window(u"pc-07");
    ASSERT_EQ(m_pScreen->RectOf(h).Width(), 640);
    // 240 x 160 fitted into 640 x 400 is 600 x 400 from x = 20; four fifths of
    // it, centred, run from (80, 40) to (560, 360).
    EXPECT_EQ(m_pScreen->Pixel(h, Point{82, 200}), kWaiting);
    EXPECT_EQ(m_pScreen->Pixel(h, Point{78, 200}), kBackground);
    EXPECT_EQ(m_pScreen->Pixel(h, Point{320, 42}), kWaiting);
    EXPECT_EQ(m_pScreen->Pixel(h, Point{320, 37}), kBackground);
    EXPECT_EQ(m_pScreen->Pixel(h, Point{320, 200}), kWhite) << "the middle dot";
    // Kept for the README when OMBRIX_SCREENSHOT_DIR names a folder.
    if (const char* keep = std::getenv("OMBRIX_SCREENSHOT_DIR")) {
        EXPECT_TRUE(m_pScreen->WritePng(h, std::string(keep) + "/liveview-waiting.png"));
    }
}

TEST_F(LiveView, HostileFramesDrawNothingAndShapeNothing)
{
    std::vector<std::uint8_t> huge = JpegOf(64, 64, kFrame);
    // The frame header says 20000 x 20000.
    for (std::size_t i = 0; i + 8 < huge.size(); ++i) {
        if (huge[i] == 0xFF && huge[i + 1] == 0xC0) {
            huge[i + 5] = 0x4E;
            huge[i + 6] = 0x20;
            huge[i + 7] = 0x4E;
            huge[i + 8] = 0x20;
            break;
        }
    }
    std::vector<std::uint8_t> cut = JpegOf(640, 400, kFrame);
    cut.resize(cut.size() / 3);
    struct Case {
        const char* name;
        std::vector<std::uint8_t> data;
        std::uint32_t width, height;
    } cases[] = {
        {"garbage", std::vector<std::uint8_t>(4096, 0xA5), 640, 400},
        {"a header of 20000 x 20000", huge, 64, 64},
        {"sizes past any picture", JpegOf(8, 8, 0x0000FF), 100000, 100000},
        {"no bytes", {}, 640, 400},
        {"half a picture", cut, 640, 400},
    };
    ASSERT_TRUE(m_spFeature->CreateFeatureWindow(u"pc-07", u"Ann"));
    const Rect before = m_pScreen->RectOf(Window(u"pc-07"));
    for (auto& c : cases) {
        m_spFeature->UpdateFrame(Frame(u"pc-07", c.data, c.width, c.height));
        ASSERT_TRUE(Painted(u"pc-07")) << c.name;
        if (std::string(c.name) == "sizes past any picture") {
            EXPECT_EQ(m_pScreen->RectOf(Window(u"pc-07")), before) << c.name;
            continue;  // a real picture: it is drawn, fitted
        }
        if (std::string(c.name) != "half a picture") {
            EXPECT_EQ(Centre(u"pc-07"), kBackground) << c.name;
        }
    }
}

TEST_F(LiveView, ClosingTheLastWindowTellsTheMainWindow)
{
    ASSERT_TRUE(m_spFeature->CreateFeatureWindow(u"pc-07", u"Ann"));
    ASSERT_TRUE(m_spFeature->CreateFeatureWindow(u"pc-08", u"Ben"));
    const ombrix::WindowHandle first = Window(u"pc-07");
    const ombrix::WindowHandle second = Window(u"pc-08");
    m_spFeature->CloseFeatureWindow(u"pc-07");
    ASSERT_TRUE(ombrix::platform::window::PumpMessagesUntil([&] { return !ombrix::IsWindowHandle(first); }, kDeadline));
    EXPECT_EQ(m_spFeature->GetWindowCount(), 1u);
    EXPECT_EQ(m_main.m_nClosed, 0);
    // The window manager's close button closes it the same way.
    m_pScreen->RequestClose(second);
    ASSERT_TRUE(ombrix::platform::window::PumpMessagesUntil([&] { return m_main.m_nClosed == 1; }, kDeadline));
    EXPECT_FALSE(ombrix::IsWindowHandle(second));
    EXPECT_EQ(m_spFeature->GetWindowCount(), 0u);
    // Closing a key that has no window does nothing.
    m_spFeature->CloseFeatureWindow(u"pc-07");
    ombrix::platform::window::PumpPendingMessages();
    EXPECT_EQ(m_main.m_nClosed, 1);
}

TEST_F(LiveView, FramesFromAnotherThreadAreTakenOnTheWindowsThread)
{
    ASSERT_TRUE(m_spFeature->CreateFeatureWindow(u"pc-07", u"Ann"));
    const ombrix::WindowHandle h = Window(u"pc-07");
    ombrix::platform::window::PumpPendingMessages();
    const int before = m_pScreen->PresentCount(h);
    std::thread sender([&] {
        for (int i = 0; i < 20; ++i) {
            m_spFeature->UpdateFrame(Frame(u"pc-07", JpegOf(1280, 720, kFrame), 1280, 720));
        }
    });
    sender.join();
    // Taken and drawn here, well within the fall-back time.
    ASSERT_TRUE(ombrix::platform::window::PumpMessagesUntil(
        [&] { return m_pScreen->RectOf(h).Height() == 360 && m_pScreen->PresentCount(h) > before; }, kDeadline));
    EXPECT_TRUE(Near(Centre(u"pc-07"), kFrame));
    // Frames still queued for a window that closes are freed with it.
    std::thread late([&] { m_spFeature->UpdateFrame(Frame(u"pc-07", JpegOf(64, 64, kFrame), 64, 64)); });
    late.join();
    m_spFeature->CloseFeatureWindow(u"pc-07");
    ASSERT_TRUE(ombrix::platform::window::PumpMessagesUntil([&] { return !ombrix::IsWindowHandle(h); }, kDeadline));
}
