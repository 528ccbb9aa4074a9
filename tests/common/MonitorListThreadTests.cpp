#include <gtest/gtest.h>

#include <atomic>
#include <set>
#include <thread>

#include "common/OmbrixUtilsHelpers.h"

using ombrix::platform::system::OmbrixRect;

// The display layer replaces the list on its own thread while the settings
// object reads it: every reading is one whole list, never a mixture.
TEST(MonitorListThreads, ReadersSeeWholeListsWhileTheDisplayLayerReplacesThem)
{
    const std::vector<OmbrixRect> one = {{0, 0, 1920, 1080}};
    const std::vector<OmbrixRect> two = {{0, 0, 1280, 1024}, {1280, 0, 2560, 1024}};
    const std::set<ombrix::wstring> valid = {u"1920x1080", u"1280x1024-1280x1024"};
    ombrix::platform::system::SetMonitors(one);

    std::atomic<bool> bStop{false};
    std::thread writer([&] {
        for (int i = 0; i < 2000; ++i) {
            ombrix::platform::system::SetMonitors(i % 2 == 0 ? two : one);
        }
        bStop = true;
    });
    std::size_t nRead = 0;
    std::size_t nInvalid = 0;
    while (!bStop || nRead < 100) {
        if (valid.count(ombrix::common::GetMonitorsResolution()) == 0) {
            ++nInvalid;
        }
        ++nRead;
    }
    writer.join();
    ombrix::platform::system::ForgetMonitors();
    EXPECT_EQ(nInvalid, 0u);
}
