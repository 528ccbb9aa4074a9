// The watcher's part in a sign-out: the pipe thread only posts it to the main
// thread, and a main thread that is gone refuses it.
#include <gtest/gtest.h>

#include <thread>

#include "appmessages/OmbrixAppMessages.h"
#include "broker/COmbrixStudentWatcherWnd.h"
#include "platform/base/OmbrixWin32Errors.h"
#include "platform/threads/OmbrixThreads.h"

namespace {

std::shared_ptr<COmbrixStudentWatcherWnd> NewWatcher()
{
    return std::make_shared<COmbrixStudentWatcherWnd>("/nonexistent", OmbrixBrokerSession{65534, {}}, nullptr);
}

TEST(WatcherSignOut, IsPostedToTheMainThreadWithTheProcessId)
{
    ombrix::ThreadMessage message;
    while (ombrix::PeekMessage(&message, true)) {
    }
    const auto watcher = NewWatcher();
    std::uint32_t answer = 0xFFFFFFFFu;
    std::thread pipe([&] { answer = watcher->OnSignOutApp(4321); });
    pipe.join();
    EXPECT_EQ(answer, ombrix::win32::kErrorSuccess);
    ASSERT_TRUE(ombrix::PeekMessage(&message, true));
    EXPECT_EQ(message.window, 0u);
    EXPECT_EQ(message.message, ombrix::WM_SIGN_OUT_APP);
    EXPECT_EQ(message.wParam, 4321u);
    // Not one of its own: left to the loop.
    EXPECT_FALSE(watcher->HandleThreadMessage({0, ombrix::kWmTimer, 6, 0, nullptr}));
    EXPECT_FALSE(watcher->HandleThreadMessage({7, ombrix::WM_SIGN_OUT_APP, 4321, 0, nullptr}));
}

TEST(WatcherSignOut, IsRefusedOnceTheMainThreadHasEnded)
{
    std::shared_ptr<COmbrixStudentWatcherWnd> watcher;
    ombrix::ThreadId id = 0;
    const ombrix::ThreadHandle main = ombrix::CreateOmbrixThread(
        [&] {
            watcher = NewWatcher();
            return 0u;
        },
        0, &id);
    ASSERT_NE(main, 0u);
    ASSERT_EQ(ombrix::WaitForOmbrixThread(main, ombrix::kInfinite), ombrix::WaitResult::Signaled);
    ombrix::CloseOmbrixThreadHandle(main);
    ASSERT_NE(watcher, nullptr);
    EXPECT_EQ(watcher->OnSignOutApp(4321), ombrix::win32::kErrorInvalidThreadId);
}

}  // namespace
