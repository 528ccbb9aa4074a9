#include <gtest/gtest.h>

#include "uikit/Direct2DWnd.h"
#include "platform/window/OmbrixOffscreenPresentation.h"

using ombrix::platform::graphics::CCanvas;
using ombrix::platform::window::COffscreenPresentation;
using ombrix::platform::window::PumpPendingMessages;
using ombrix::platform::window::UsePresentation;
using ombrix::uikit::CDirect2DWnd;
using ombrix::uikit::CHwndRenderTarget;
using namespace ombrix;

namespace {

constexpr ColorRef kDrawn = MakeColorRef(0x20, 0x2A, 0x35);

class CCountingWnd : public CDirect2DWnd {
public:
    LResult Draw2D(CHwndRenderTarget* target) override
    {
        ++m_nDraws;
        target->GetCanvas()->FillRect(GetClientRect(), kDrawn);
        return 1;
    }
    int m_nDraws = 0;
};

class Direct2DWindows : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_pScreen = UsePresentation(std::make_unique<COffscreenPresentation>());
        ASSERT_NE(m_pScreen, nullptr);
    }
    COffscreenPresentation* m_pScreen = nullptr;
};

}  // namespace

TEST_F(Direct2DWindows, AShownWindowDrawsThroughItsHook)
{
    CCountingWnd w;
    ASSERT_TRUE(w.Create("Static", u"", kWsPopup | kWsVisible, Rect{0, 0, 64, 48}, nullptr));
    EXPECT_TRUE(w.IsDirect2DSupportEnabled()) << "switched on at creation";
    PumpPendingMessages();
    EXPECT_EQ(w.m_nDraws, 1);
    EXPECT_EQ(m_pScreen->Pixel(w.GetSafeHwnd(), Point{32, 24}), kDrawn);
}

TEST_F(Direct2DWindows, HiddenOrMinimisedWindowsAnswerDrawRequestsWithoutDrawing)
{
    CCountingWnd w;
    ASSERT_TRUE(w.Create("Static", u"", kWsPopup, Rect{0, 0, 64, 48}, nullptr));
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, 64, 48);
    cairo_t* cr = cairo_create(surface);
    {
        CCanvas canvas(cr);
        CHwndRenderTarget target(&canvas, false);
        CHwndRenderTarget occluded(&canvas, true);
        CHwndRenderTarget empty(nullptr, false);
        const auto draw = [&](CHwndRenderTarget* t) {
            return w.SendMessage(CDirect2DWnd::DrawMessage(), 0, reinterpret_cast<LParam>(t));
        };
        struct Case {
            const char* name;
            int show;
            CHwndRenderTarget* target;
            LResult result;
            int draws;
        };
        const std::vector<Case> cases = {
            {"hidden", kSwHide, &target, 1, 0},
            {"minimised", kSwMinimize, &target, 1, 0},
            {"no render target", kSwShow, nullptr, 0, 0},
            {"a target without a context", kSwShow, &empty, 0, 0},
            {"occluded", kSwShow, &occluded, 1, 0},
            {"shown", kSwShow, &target, 1, 1},
        };
        for (const auto& c : cases) {
            w.ShowWindow(c.show);
            w.m_nDraws = 0;
            EXPECT_EQ(draw(c.target), c.result) << c.name;
            EXPECT_EQ(w.m_nDraws, c.draws) << c.name;
        }
        // Paints of a hidden or minimised window never reach the hook.
        w.ShowWindow(kSwMinimize);
        w.m_nDraws = 0;
        w.Invalidate();
        PumpPendingMessages();
        w.ShowWindow(kSwHide);
        w.Invalidate();
        PumpPendingMessages();
        EXPECT_EQ(w.m_nDraws, 0);
    }
    EXPECT_EQ(w.SendMessage(CDirect2DWnd::RecreatedResourcesMessage()), 1);
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
}
