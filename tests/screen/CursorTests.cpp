// The local cursor calls and the choice of screen.
#include <gtest/gtest.h>

#include <memory>

#include "session/screen/OmbrixCursor.h"
#include "platform/logging/OmbrixLogCapture.h"
#include "platform/screen/OmbrixScreen.h"
#include "platform/screen/OmbrixSyntheticScreen.h"

using ombrix::platform::screen::COmbrixSyntheticScreen;
using ombrix::screen::GetCursorPosition;
using ombrix::screen::ShowLocalCursor;

// The flag is process-wide: one test walks it through its states and leaves
// it shown.
TEST(LocalCursor, FollowsTheDisplayCounterAndSkipsRepeats)
{
    auto screen = std::make_shared<COmbrixSyntheticScreen>(64, 64);
    ombrix::platform::screen::SetScreen(screen);

    EXPECT_TRUE(ShowLocalCursor(true));  // shown at start: the counter is not touched
    EXPECT_EQ(screen->GetShowCursorCalls(), 0u);

    EXPECT_TRUE(ShowLocalCursor(false));
    EXPECT_EQ(screen->GetCursorCount(), -1);
    EXPECT_TRUE(ShowLocalCursor(false));  // already hidden
    EXPECT_EQ(screen->GetShowCursorCalls(), 1u);
    EXPECT_TRUE(ShowLocalCursor(true));
    EXPECT_EQ(screen->GetCursorCount(), 0);
    EXPECT_EQ(screen->GetShowCursorCalls(), 2u);

    // Other code holds the cursor hidden twice over: showing takes as many
    // calls, each answering false until the counter reaches 0.
    screen->SetCursorCount(-2);
    EXPECT_TRUE(ShowLocalCursor(false));
    EXPECT_EQ(screen->GetCursorCount(), -3);
    EXPECT_FALSE(ShowLocalCursor(true));
    EXPECT_FALSE(ShowLocalCursor(true));
    EXPECT_TRUE(ShowLocalCursor(true));
    EXPECT_EQ(screen->GetCursorCount(), 0);
    EXPECT_EQ(screen->GetShowCursorCalls(), 6u);

    std::int32_t x = 0;
    std::int32_t y = 0;
    screen->SetCursorPosition(-1900, 40000);
    ASSERT_TRUE(GetCursorPosition(x, y));
    EXPECT_EQ(x, -1900);
    EXPECT_EQ(y, 40000);

    ombrix::platform::screen::SetScreen(ombrix::platform::screen::CreateNoScreen());
    EXPECT_FALSE(GetCursorPosition(x, y));
}

TEST(ScreenChoice, TheSyntheticScreenOnlyByNameAndSaidSo)
{
    ombrix::platform::logging::CLogCapture log;
    auto synthetic = ombrix::platform::screen::ChooseScreen("synthetic");
    EXPECT_EQ(synthetic->GetName(), "synthetic");
    EXPECT_TRUE(
        log.Has("ombrix::platform::ChooseScreen - the synthetic screen was chosen: nothing real is captured", 2));
    std::vector<ombrix::platform::screen::OmbrixScreenRect> sources;
    EXPECT_EQ(synthetic->ReadSources(sources), ombrix::platform::screen::kScreenOk);
    ASSERT_EQ(sources.size(), 1u);
    EXPECT_EQ(sources[0].width, 1920u);

    EXPECT_EQ(ombrix::platform::screen::ChooseScreen("none")->GetName(), "none");
    // A display that does not exist gives no X11 screen.
    EXPECT_EQ(ombrix::platform::screen::CreateX11Screen(":65000"), nullptr);
}
