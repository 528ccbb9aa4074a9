#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <vector>

#include "appmessages/OmbrixAppMessages.h"
#include "platform/threads/OmbrixWindowMessages.h"

using namespace ombrix::appmessages;

using namespace ombrix;

namespace {

// A demo frame stand-in: freed through its base's virtual destructor, as the
// image interface is.
struct CFrameBase {
    virtual ~CFrameBase() = default;
};
std::atomic<int> g_nFramesFreed{0};
struct CCountedFrame : CFrameBase {
    ~CCountedFrame() override { ++g_nFramesFreed; }
};

// A window that takes the payloads it receives, as the main dialog does.
class CReceiver : public IWindowProcedure {
public:
    LResult HandleMessage(WindowHandle, std::uint32_t message, WParam wParam, LParam lParam) override
    {
        if (message == WM_CLASSROOM_AVAILABLE || message == WM_CLASSROOM_UNAVAILABLE) {
            const auto item = ombrix::TakePayload<ClassroomItem>(lParam);
            m_items.push_back({wParam, *item});
        } else if (message == WM_URL_RECEIVED) {
            const auto address = ombrix::TakePayload<WebAddress>(lParam);
            m_addresses.push_back(*address);
        } else if (message == WM_DEMO_FRAME) {
            // No demo open: the frame is still the receiver's to free.
            ombrix::TakePayload<CFrameBase>(lParam);
        }
        return 0;
    }
    std::vector<std::pair<WParam, ClassroomItem>> m_items;
    std::vector<WebAddress> m_addresses;
};

void DispatchPending()
{
    ThreadMessage message;
    while (PeekMessage(&message, true)) {
        DispatchMessage(message);
    }
}

}  // namespace

TEST(AppMessages, ValuesAreTheInterfaceBetweenDeliverables)
{
    struct Case {
        std::uint32_t value;
        std::uint32_t expected;
    };
    const std::vector<Case> cases = {
        {WM_APP, 0x8000},
        {WM_CLASS_ITEM_HIGHLIGHT, 0x8001},
        {WM_CLASS_ITEM_UNHIGHLIGHT, 0x8002},
        {WM_PANEL_CLOSED, 0x8004},
        {WM_SEARCH_TEXT_CHANGED, 0x8006},
        {WM_EDIT_SET_TEXT, 0x8008},
        {WM_EDIT_CANCEL, 0x8009},
        {WM_PARENT_WINDOW_POS_CHANGED, 0x800A},
        {WM_PARENT_SHOW_WINDOW, 0x800B},
        {WM_AUTOCOMPLETE_ITEM_REMOVED, 0x800C},
        {WM_HIDE_WINDOW, 0x800D},
        {WM_CLASSROOM_AVAILABLE, 0x8015},
        {WM_CLASSROOM_UNAVAILABLE, 0x8016},
        {WM_CLASSROOM_CONNECT_REQUESTED, 0x8017},
        {WM_CLASSROOM_CONNECTED, 0x8018},
        {WM_CLASSROOM_CONNECTING, 0x8019},
        {WM_CLASSROOM_DISCONNECTED, 0x801A},
        {WM_STUDENT_DISMISSED, 0x801B},
        {WM_EDIT_NICKNAME, 0x801C},
        {WM_URL_RECEIVED, 0x801D},
        {WM_SIGN_OUT_CLICKED, 0x801E},
        {WM_SIGN_OUT, 0x801F},
        {WM_ATTENTION_START, 0x8020},
        {WM_ATTENTION_STOP, 0x8021},
        {WM_DEMO_START, 0x8022},
        {WM_DEMO_STOP, 0x8023},
        {WM_DEMO_CURSOR_POS, 0x8024},
        {WM_DEMO_FRAME, 0x8025},
        {WM_DISPLAY_MESSAGE, 0x8026},
        {WM_LIVE_VIEW_CLOSED, 0x802D},
        {WM_APP_DPICHANGED, 0x8030},
        {WM_DESKTOPSWITCH, 0x8004},
        {WM_SIGN_OUT_APP, 0x80C8},
        {WM_STOP_DISCOVERY, 0x80CA},
        {WM_START_POLLING, 0x80CB},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.value, c.expected);
    }
}

TEST(AppMessages, CursorCoordinatesAreSignExtended)
{
    struct Case {
        std::int16_t x, y;
    };
    for (const Case& c : {Case{-5, 7}, Case{0, -1}, Case{32767, -32768}}) {
        const WParam w = DemoCursorWParam(c.x);
        const LParam l = DemoCursorLParam(c.y);
        EXPECT_EQ(DemoCursorX(w), c.x);
        EXPECT_EQ(DemoCursorY(l), c.y);
        EXPECT_EQ(static_cast<std::int32_t>(w), static_cast<std::int32_t>(c.x)) << "not 65531 for -5";
    }
    EXPECT_EQ(DpiFromWParam(static_cast<WParam>(144) << 16), 144u);
}

TEST(AppMessages, PayloadsReachTheReceiverWhichOwnsThem)
{
    auto receiver = std::make_shared<CReceiver>();
    const WindowHandle host = CreateWindowHandle(receiver);
    auto available = std::make_unique<ClassroomItem>();
    available->m_strId = "c1";
    available->m_strName = u"Physics";
    available->m_strInfo = u"TEACHER-PC";
    auto unavailable = std::make_unique<ClassroomItem>();
    unavailable->m_strId = "c1";
    ASSERT_TRUE(PostMessageWithPayload(host, WM_CLASSROOM_AVAILABLE, 0, std::move(available)));
    ASSERT_TRUE(PostMessageWithPayload(host, WM_CLASSROOM_UNAVAILABLE, 1, std::move(unavailable)));
    ASSERT_TRUE(PostMessageWithPayload(host, WM_URL_RECEIVED, 0, std::make_unique<WebAddress>(u"https://example.org/")));
    const int before = g_nFramesFreed;
    ASSERT_TRUE(PostMessageWithPayload<CFrameBase>(host, WM_DEMO_FRAME, 0, std::make_unique<CCountedFrame>()));
    DispatchPending();
    ASSERT_EQ(receiver->m_items.size(), 2u);
    EXPECT_EQ(receiver->m_items[0].second.m_strName, u"Physics");
    EXPECT_EQ(receiver->m_items[1].first, 1u);
    EXPECT_TRUE(receiver->m_items[1].second.m_strName.empty());
    EXPECT_TRUE(receiver->m_items[1].second.m_strInfo.empty());
    EXPECT_EQ(receiver->m_addresses, std::vector<WebAddress>{u"https://example.org/"});
    EXPECT_EQ(g_nFramesFreed, before + 1);
    DestroyWindowHandle(host);
}

TEST(AppMessages, EveryPostToAHostThatIsGoneFreesItsPayload)
{
    const WindowHandle host = CreateWindowHandle(std::make_shared<CReceiver>());
    // One frame queued when the host goes, one posted after: both freed, no
    // leak (LeakSanitizer checks the classroom items and addresses).
    const int before = g_nFramesFreed;
    ASSERT_TRUE(PostMessageWithPayload<CFrameBase>(host, WM_DEMO_FRAME, 0, std::make_unique<CCountedFrame>()));
    ASSERT_TRUE(PostMessageWithPayload(host, WM_CLASSROOM_AVAILABLE, 0, std::make_unique<ClassroomItem>()));
    DestroyWindowHandle(host);
    EXPECT_FALSE(PostMessageWithPayload<CFrameBase>(host, WM_DEMO_FRAME, 0, std::make_unique<CCountedFrame>()));
    EXPECT_FALSE(PostMessageWithPayload(host, WM_CLASSROOM_AVAILABLE, 0, std::make_unique<ClassroomItem>()));
    EXPECT_FALSE(PostMessageWithPayload(host, WM_URL_RECEIVED, 0, std::make_unique<WebAddress>(u"http://a/")));
    EXPECT_FALSE(PostMessage(host, WM_CLASSROOM_CONNECTED, 0, 0));
    EXPECT_EQ(g_nFramesFreed, before + 2);
}
