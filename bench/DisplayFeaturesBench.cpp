// The display features on a private X server of two 1920 x 1080 monitors,
// each figure beside a baseline measured in the same run, in turns:
// - the demo display of a 1920 x 1080 frame (hand-over, fit, draw, pointer,
//   put on the window) against putting the same pixels with XShmPutImage;
// - the same for a frame that changed in one part of 192 x 192 pixels
//   against putting that part with XShmPutImage;
// - the live view's decode and draw of a 640 x 400 JPEG against
//   tjDecompress2 and the same put;
// - the attention screen from Begin to both windows painted (reported only);
// - the demo path end to end, from a demo receiver fed by the test peer to
//   the window: frames per second and CPU per frame.
// `ratio` is the figure over its baseline.
#include <benchmark/benchmark.h>
#include <sys/ipc.h>
#include <sys/shm.h>
#include <turbojpeg.h>

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <future>
#include <random>

#include "display_features/CAttentionDisplayFeature.h"
#include "display_features/CDemoDisplayFeature.h"
#include "display_features/CLiveViewDisplayFeature.h"
#include "session/sockets/COmbrixAsioLayer.h"
#include "session/engines/COmbrixDemoReceiverEngine.h"
#include "session/messages/COmbrixEvents.h"
#include "session/messages/COmbrixMessagesDemo.h"
#include "session/sockets/COmbrixSocketFactory.h"
#include "session/engines/IOmbrixGlobalEvents.h"
#include "tests/support/screen_peer/OmbrixDemoStream.h"
#include "session/messages/OmbrixChangedFrame.h"
#include "session/messages/OmbrixImage.h"
#include "platform/resources/OmbrixResourceChain.h"
#include "platform/screen/OmbrixScreen.h"
#include "tests/support/screen_peer/OmbrixScreenPeer.h"
#include "platform/window/OmbrixPresentation.h"
#include "platform/window/OmbrixWindow.h"
#include "tests/support/OmbrixXvfb.h"

// Last: Xlib's macros would break the headers above.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>

using ombrix::display_features::CAttentionDisplayFeature;
using ombrix::display_features::CDemoDisplayFeature;
using ombrix::display_features::CDisplayFeature;
using ombrix::display_features::CLiveViewDisplayFeature;
using ombrix::display_features::ImageFrameInfo;
using ombrix::engines::COmbrixDemoReceiverEngine;
using ombrix::engines::IOmbrixGlobalEvents;
using ombrix::uikit::CHwndRenderTarget;

using ombrix::sockets::COmbrixSocketFactory;
using ombrix::sockets::COmbrixAsioLayer;

using namespace ombrix::messages;

namespace {

using Clock = std::chrono::steady_clock;

// The server of the whole run, split into two monitors, and a connection of
// the benchmark's own with a shared-memory image to put.
class CServer {
public:
    static CServer* Get()
    {
        // Destroyed at exit, which ends the server.
        static CServer server;
        return server.m_pDisplay ? &server : nullptr;
    }

    const std::string& Name() const { return m_spXvfb->Display(); }
    Display* Probe() const { return m_pDisplay; }

    // XShmPutImage of width x height pixels onto a pixmap, finished.
    void Put(const std::uint8_t* pixels, int width, int height)
    {
        if (pixels) {
            std::memcpy(m_pImage->data, pixels, std::size_t(width) * height * 4);
        }
        XShmPutImage(m_pDisplay, m_pixmap, m_gc, m_pImage, 0, 0, 0, 0, static_cast<unsigned>(width),
                     static_cast<unsigned>(height), False);
        XSync(m_pDisplay, False);
    }
    std::uint8_t* ImageData() { return reinterpret_cast<std::uint8_t*>(m_pImage->data); }

private:
    CServer()
    {
        m_spXvfb = ombrix::test::CXvfb::StartScreen(3840, 1080);
        if (!m_spXvfb || !m_spXvfb->SplitIntoTwoMonitors(3840, 1080)) {
            return;
        }
        m_pDisplay = XOpenDisplay(Name().c_str());
        if (!m_pDisplay || !XShmQueryExtension(m_pDisplay)) {
            m_pDisplay = nullptr;
            return;
        }
        const int screen = DefaultScreen(m_pDisplay);
        m_pImage = XShmCreateImage(m_pDisplay, DefaultVisual(m_pDisplay, screen), 24, ZPixmap, nullptr, &m_shm,
                                   1920, 1080);
        m_shm.shmid = shmget(IPC_PRIVATE, std::size_t(m_pImage->bytes_per_line) * m_pImage->height, IPC_CREAT | 0600);
        m_shm.shmaddr = m_pImage->data = static_cast<char*>(shmat(m_shm.shmid, nullptr, 0));
        m_shm.readOnly = False;
        XShmAttach(m_pDisplay, &m_shm);
        XSync(m_pDisplay, False);
        shmctl(m_shm.shmid, IPC_RMID, nullptr);
        m_pixmap = XCreatePixmap(m_pDisplay, DefaultRootWindow(m_pDisplay), 1920, 1080, 24);
        m_gc = XCreateGC(m_pDisplay, m_pixmap, 0, nullptr);
        const std::string name = Name();
        ombrix::platform::window::SetPresentationFactory(
            [name] { return ombrix::platform::window::CreateX11Presentation(name); });
    }

    std::unique_ptr<ombrix::test::CXvfb> m_spXvfb;
    Display* m_pDisplay = nullptr;
    XShmSegmentInfo m_shm{};
    XImage* m_pImage = nullptr;
    Pixmap m_pixmap = 0;
    GC m_gc = nullptr;
};

// A picture with the detail of a photograph: gradients and grain.
std::vector<std::uint8_t> Photo(int width, int height, unsigned seed)
{
    std::vector<std::uint8_t> pixels(std::size_t(width) * height * 4);
    std::mt19937 random(seed);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            std::uint8_t* p = &pixels[(std::size_t(y) * width + x) * 4];
            const int grain = static_cast<int>(random() % 24);
            p[0] = static_cast<std::uint8_t>((x * 255 / width + grain) & 0xFF);
            p[1] = static_cast<std::uint8_t>((y * 255 / height + grain) & 0xFF);
            p[2] = static_cast<std::uint8_t>(((x + y) * 127 / (width + height) + seed * 40 + grain) & 0xFF);
            p[3] = 0xFF;
        }
    }
    return pixels;
}

std::unique_ptr<IOmbrixImage> FrameOf(const std::vector<std::uint8_t>& pixels, int width, int height)
{
    auto frame = std::make_unique<OmbrixImage>();
    frame->SetWidth(static_cast<std::uint16_t>(width));
    frame->SetHeight(static_cast<std::uint16_t>(height));
    frame->SetPixelDepth(32);
    frame->SetData(pixels.data(), static_cast<std::uint32_t>(pixels.size()));
    return frame;
}

// Runs the feature thread's loop until nothing waits (its paints included).
// The server has then taken every frame put: a window's put from shared
// memory returns once the server has read it (only parts of a few pixels,
// a pointer that moved, go in the request without that wait).
bool Settle(CDisplayFeature& feature)
{
    auto done = std::make_shared<std::promise<void>>();
    std::future<void> finished = done->get_future();
    if (!feature.ExecuteFunction([done] {
            ombrix::platform::window::PumpPendingMessages();
            // The puts the paint sent count, as the baseline's XSync counts its own.
            ombrix::platform::window::GetPresentation().AwaitPresented();
            done->set_value();
        })) {
        return false;
    }
    return finished.wait_for(std::chrono::seconds(30)) == std::future_status::ready;
}

void Report(benchmark::State& state, double body, double limit)
{
    const double n = static_cast<double>(state.iterations());
    state.counters["ms"] = body * 1e3 / n;
    state.counters["limit_ms"] = limit * 1e3 / n;
    state.counters["ratio"] = limit > 0 ? body / limit : 0;
}

void BM_DemoDisplay(benchmark::State& state)
{
    CServer* server = CServer::Get();
    if (!server) {
        state.SkipWithError("no Xvfb with two monitors");
        return;
    }
    const std::vector<std::uint8_t> pictures[2] = {Photo(1920, 1080, 1), Photo(1920, 1080, 2)};
    auto feature = std::make_shared<CDemoDisplayFeature>(true, 1);
    feature->Begin();
    Settle(*feature);
    double body = 0;
    double limit = 0;
    std::size_t i = 0;
    for (auto _ : state) {
        auto frame = FrameOf(pictures[i % 2], 1920, 1080);  // made as the receiver would, not timed
        const auto start = Clock::now();
        feature->UpdateFrame(std::move(frame));
        feature->UpdateCursorPos(static_cast<std::int16_t>(i % 1900), 500);
        if (!Settle(*feature)) {
            state.SkipWithError("the feature thread did not answer");
            break;
        }
        const auto middle = Clock::now();
        server->Put(pictures[i % 2].data(), 1920, 1080);
        const auto end = Clock::now();
        body += std::chrono::duration<double>(middle - start).count();
        limit += std::chrono::duration<double>(end - middle).count();
        state.SetIterationTime(std::chrono::duration<double>(middle - start).count());
        ++i;
    }
    feature->CloseFeature();
    state.SetLabel("limit: XShmPutImage of the frame, target ratio <= 1.3");
    Report(state, body, limit);
}

// A 1 % change: frames that say they changed only in one part of 192 x 192
// pixels (the cells a 144 x 144 change touches), somewhere new each time.
void BM_DemoDisplayChange(benchmark::State& state)
{
    CServer* server = CServer::Get();
    if (!server) {
        state.SkipWithError("no Xvfb with two monitors");
        return;
    }
    constexpr int kPart = 192;
    const std::vector<std::uint8_t> pictures[2] = {Photo(1920, 1080, 1), Photo(1920, 1080, 2)};
    auto feature = std::make_shared<CDemoDisplayFeature>(true, 1);
    feature->Begin();
    std::vector<std::uint8_t> shown = pictures[0];
    auto frameOf = [&](std::uint64_t base, const ombrix::Rect& part) {
        auto frame = std::make_unique<OmbrixChangedFrame>();
        frame->SetWidth(1920);
        frame->SetHeight(1080);
        frame->SetPixelDepth(32);
        frame->SetData(shown.data(), static_cast<std::uint32_t>(shown.size()));
        COmbrixFrameChanges changes;
        changes.Add(part);
        frame->SetChanges(base, changes);
        return frame;
    };
    auto first = frameOf(0, {});
    std::uint64_t nLast = first->GetSerial();
    feature->UpdateFrame(std::move(first));
    Settle(*feature);
    std::vector<std::uint8_t> part(std::size_t(kPart) * kPart * 4);
    double body = 0;
    double limit = 0;
    std::size_t i = 0;
    for (auto _ : state) {
        // Made as the receiver would, not timed.
        const int x = static_cast<int>((i * 5 % 9) * kPart);
        const int y = static_cast<int>((i * 2 % 5) * kPart);
        const std::vector<std::uint8_t>& from = pictures[(i + 1) % 2];
        for (int row = 0; row < kPart; ++row) {
            const std::size_t at = (std::size_t(y + row) * 1920 + x) * 4;
            std::memcpy(&shown[at], &from[at], kPart * 4);
            std::memcpy(&part[std::size_t(row) * kPart * 4], &from[at], kPart * 4);
        }
        auto frame = frameOf(nLast, ombrix::Rect{x, y, x + kPart, y + kPart});
        nLast = frame->GetSerial();
        const auto start = Clock::now();
        feature->UpdateFrame(std::move(frame));
        if (!Settle(*feature)) {
            state.SkipWithError("the feature thread did not answer");
            break;
        }
        const auto middle = Clock::now();
        server->Put(part.data(), kPart, kPart);
        const auto end = Clock::now();
        body += std::chrono::duration<double>(middle - start).count();
        limit += std::chrono::duration<double>(end - middle).count();
        state.SetIterationTime(std::chrono::duration<double>(middle - start).count());
        ++i;
    }
    feature->CloseFeature();
    state.SetLabel("limit: XShmPutImage of the changed part, reported");
    Report(state, body, limit);
}

void BM_LiveView(benchmark::State& state)
{
    CServer* server = CServer::Get();
    if (!server) {
        state.SkipWithError("no Xvfb with two monitors");
        return;
    }
    ombrix::platform::window::UsePresentation(ombrix::platform::window::CreateX11Presentation(server->Name()));
    std::vector<std::uint8_t> jpegs[2];
    for (int k = 0; k < 2; ++k) {
        auto raw = FrameOf(Photo(640, 400, static_cast<unsigned>(k + 3)), 640, 400);
        OmbrixImage jpeg(eJPEG);
        dynamic_cast<OmbrixImage&>(*raw).CompressJPEG(75, jpeg);
        jpegs[k].assign(jpeg.GetBuffer()->GetData(), jpeg.GetBuffer()->GetData() + jpeg.GetBuffer()->GetSize());
    }
    auto feature = std::make_shared<CLiveViewDisplayFeature>(1);
    feature->CreateFeatureWindow(u"bench", u"Live view");
    ombrix::platform::window::PumpPendingMessages();
    tjhandle decompressor = tjInitDecompress();
    double body = 0;
    double limit = 0;
    std::size_t i = 0;
    for (auto _ : state) {
        auto frame = std::make_unique<ImageFrameInfo>();
        frame->m_strKey = u"bench";
        frame->m_vecData = jpegs[i % 2];
        frame->m_nWidth = 640;
        frame->m_nHeight = 400;
        const auto start = Clock::now();
        feature->UpdateFrame(std::move(frame));
        ombrix::platform::window::PumpPendingMessages();
        XSync(server->Probe(), False);
        const auto middle = Clock::now();
        tjDecompress2(decompressor, jpegs[i % 2].data(), static_cast<unsigned long>(jpegs[i % 2].size()),
                      server->ImageData(), 640, 640 * 4, 400, TJPF_BGRX, TJFLAG_ACCURATEDCT);
        server->Put(nullptr, 640, 400);
        const auto end = Clock::now();
        body += std::chrono::duration<double>(middle - start).count();
        limit += std::chrono::duration<double>(end - middle).count();
        state.SetIterationTime(std::chrono::duration<double>(middle - start).count());
        ++i;
    }
    tjDestroy(decompressor);
    feature->CloseFeatureWindow(u"bench");
    ombrix::platform::window::PumpPendingMessages();
    feature.reset();
    state.SetLabel("limit: tjDecompress2 and XShmPutImage, target ratio <= 1.2");
    Report(state, body, limit);
}

void BM_AttentionBegin(benchmark::State& state)
{
    CServer* server = CServer::Get();
    if (!server) {
        state.SkipWithError("no Xvfb with two monitors");
        return;
    }
    auto bundle = ombrix::platform::resources::CResourceBundle::LoadFromFolder(std::string(OMBRIX_TEST_BUNDLES) +
                                                                               "/OmbrixDisplayFeaturesTestApp");
    ombrix::platform::resources::CResourceChain::Process().SetApplication(bundle);
    auto screen = ombrix::platform::screen::CreateX11Screen(server->Name());
    double total = 0;
    for (auto _ : state) {
        auto feature = std::make_shared<CAttentionDisplayFeature>(1, 130, u"Pens down, please",
                                                                  u"Look at the board: the lesson goes on in a moment.");
        feature->SetCaptureFunction(
            [screen] { return ombrix::screen::Display(ombrix::screen::Display::kCapture, screen).CaptureAll(); });
        const auto start = Clock::now();
        feature->Begin();
        const bool painted = Settle(*feature);
        const auto end = Clock::now();
        if (!painted || feature->GetWindowHandles().size() != 2) {
            state.SkipWithError("the attention screen did not come up on two monitors");
            break;
        }
        total += std::chrono::duration<double>(end - start).count();
        state.SetIterationTime(std::chrono::duration<double>(end - start).count());
        feature->CloseFeature();
    }
    ombrix::platform::resources::CResourceChain::Process().Reset();
    state.SetLabel("Begin to both windows painted, reported only");
    state.counters["ms"] = total * 1e3 / static_cast<double>(state.iterations());
}

// A demo display that counts the frames it has drawn.
class CCountingDemo : public CDemoDisplayFeature {
public:
    CCountingDemo() : CDemoDisplayFeature(true, 1) {}
    ~CCountingDemo() override { End(ombrix::kInfinite); }
    bool WaitDrawn(std::size_t n)
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        return m_cv.wait_for(lock, std::chrono::seconds(30), [&] { return m_nDrawn >= n; });
    }
    std::size_t Drawn()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_nDrawn;
    }

protected:
    bool Draw(CHwndRenderTarget* target, const ombrix::Rect& client, std::uint32_t index) override
    {
        const bool drawn = CDemoDisplayFeature::Draw(target, client, index);
        if (drawn && index == 0) {
            std::lock_guard<std::mutex> lock(m_mutex);
            ++m_nDrawn;
            m_cv.notify_all();
        }
        return drawn;
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_cv;
    std::size_t m_nDrawn = 0;
};

class CDemoForwarder : public IOmbrixGlobalEvents {
public:
    explicit CDemoForwarder(std::shared_ptr<CDemoDisplayFeature> feature) : m_spFeature(std::move(feature)) {}
    bool OnGlobalEvent(const std::shared_ptr<COmbrixMessageBase>& spMessage) override
    {
        if (auto spFrame = std::dynamic_pointer_cast<COmbrixEventUpdateFrame>(spMessage)) {
            return m_spFeature->UpdateFrame(spFrame->TakeFrame());
        }
        if (auto spCursor = std::dynamic_pointer_cast<COmbrixMessageDemoMoveCursor>(spMessage)) {
            m_spFeature->UpdateCursorPos(spCursor->m_nXPosition, spCursor->m_nYPosition);
        }
        return true;
    }

private:
    std::shared_ptr<CDemoDisplayFeature> m_spFeature;
};

double CpuSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

// Whole 1920 x 1080 updates (two photographs in turn, every tile new), each
// sent when the one before is on the window: the frames a second the path
// sustains, and the process's CPU per frame less the test peer's sending.
void BM_DemoEndToEnd(benchmark::State& state)
{
    CServer* server = CServer::Get();
    if (!server) {
        state.SkipWithError("no Xvfb with two monitors");
        return;
    }
    const auto spSockets = std::make_shared<COmbrixSocketFactory>(std::make_shared<COmbrixAsioLayer>());
    using namespace ombrix::test::screen;
    ombrix::test::Bytes updates[2];
    for (int k = 0; k < 2; ++k) {
        CPixels picture(1920, 1080);
        picture.bgra = Photo(1920, 1080, static_cast<unsigned>(k + 5));
        updates[k] = DemoUpdate(picture, CDemoMoveCursor{static_cast<std::int16_t>(100 + k), 200}, 75);
    }
    auto feature = std::make_shared<CCountingDemo>();
    feature->Begin();
    Settle(*feature);
    auto forwarder = std::make_shared<CDemoForwarder>(feature);
    CScreenPeerListener sender;
    auto receiver =
        std::make_shared<COmbrixDemoReceiverEngine>(spSockets, 2, CScreenPeerListener::Address(), sender.Port(), 42);
    receiver->AddEventsHandler(forwarder);
    receiver->SetTimeout(10);
    std::unique_ptr<CScreenPeerConnection> conn;
    std::size_t index = 0;
    if (!receiver->Start() || !(conn = sender.Accept()) || !conn->WaitType(type::ConnectRequest, 0, index)) {
        state.SkipWithError("the demo receiver did not connect");
        return;
    }
    constexpr std::size_t kFramesPerRound = 20;
    double cpu = 0;
    double wall = 0;
    std::size_t frames = 0;
    std::size_t sent = 0;
    for (auto _ : state) {
        const double cpuStart = CpuSeconds();
        const auto wallStart = Clock::now();
        const std::size_t first = feature->Drawn();
        double sending = 0;
        for (std::size_t n = 1; n <= kFramesPerRound; ++n) {
            const double before = CpuSeconds();
            conn->Send(updates[sent++ % 2]);
            sending += CpuSeconds() - before;
            if (!feature->WaitDrawn(first + n)) {
                state.SkipWithError("frames stopped");
                break;
            }
        }
        const double roundWall = std::chrono::duration<double>(Clock::now() - wallStart).count();
        cpu += CpuSeconds() - cpuStart - sending;
        wall += roundWall;
        frames += feature->Drawn() - first;
        state.SetIterationTime(roundWall);
    }
    receiver->Stop();
    feature->CloseFeature();
    state.SetLabel("receiver to window, reported");
    state.counters["fps"] = wall > 0 ? static_cast<double>(frames) / wall : 0;
    state.counters["cpu_ms_per_frame"] = frames ? cpu * 1e3 / static_cast<double>(frames) : 0;
}

}  // namespace

BENCHMARK(BM_DemoDisplay)->Unit(benchmark::kMillisecond)->UseManualTime()->MinTime(2.0);
BENCHMARK(BM_DemoDisplayChange)->Unit(benchmark::kMillisecond)->UseManualTime()->MinTime(2.0);
BENCHMARK(BM_LiveView)->Unit(benchmark::kMillisecond)->UseManualTime()->MinTime(2.0);
BENCHMARK(BM_AttentionBegin)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(10);
BENCHMARK(BM_DemoEndToEnd)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);

BENCHMARK_MAIN();
