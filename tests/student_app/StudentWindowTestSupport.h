#pragma once
// What the tests of the pupil program's windows share: its resource bundles,
// where their pictures go, and a main window offscreen over the English
// bundle for a panel to sit in.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "platform/window/OmbrixOffscreenPresentation.h"
#include "platform/resources/OmbrixResourceBundle.h"
#include "platform/resources/OmbrixResourceChain.h"
#include "platform/window/OmbrixWindow.h"

namespace ombrix::student_app::test {

// The folder of one of the program's resource bundles.
inline std::string Bundle(const std::string& name)
{
    return std::string(OMBRIX_SOURCE_ROOT) + "/student_app/resources/" + name;
}

// The program's own bundle and one language's (English behind it) as the
// process's resources; false when one does not load.
inline bool UseProgramBundles(const std::string& language)
{
    auto own = ombrix::platform::resources::CResourceBundle::LoadFromFolder(Bundle("OmbrixStudent"));
    auto english = ombrix::platform::resources::CResourceBundle::LoadFromFolder(Bundle("OmbrixStudentResEn"));
    auto chosen = ombrix::platform::resources::CResourceBundle::LoadFromFolder(Bundle("OmbrixStudentRes" + language));
    if (!own || !english || !chosen) {
        return false;
    }
    ombrix::platform::resources::CResourceChain::Process().SetApplication(own);
    ombrix::platform::resources::CResourceChain::Process().SetLanguage(chosen, english);
    return true;
}

// Where a picture of that name goes: $OMBRIX_SCREENSHOT_DIR, else /tmp.
inline std::string ScreenshotPath(const std::string& name)
{
    const char* out = std::getenv("OMBRIX_SCREENSHOT_DIR");
    return std::string(out ? out : "/tmp") + "/" + name + ".png";
}

// The English bundle on an offscreen screen, with a main window of the kind
// given; the resources are set back at the end.
template <class MainWindow>
class EnglishMainWindow : public ::testing::Test {
public:
    void SetUp() override
    {
        m_pScreen = ombrix::platform::window::UsePresentation(
            std::make_unique<ombrix::platform::window::COffscreenPresentation>());
        ASSERT_NE(m_pScreen, nullptr);
        auto english = ombrix::platform::resources::CResourceBundle::LoadFromFolder(Bundle("OmbrixStudentResEn"));
        ASSERT_TRUE(english);
        ombrix::platform::resources::CResourceChain::Process().SetLanguage(english, english);
        ASSERT_TRUE(m_main.Create("Static", u"Main", kWsPopup | kWsVisible, Rect{100, 100, 460, 660}, nullptr));
    }
    void TearDown() override { ombrix::platform::resources::CResourceChain::Process().Reset(); }

    // The main window cut down to its top part of that height, as a picture.
    void Screenshot(const std::string& name, int height)
    {
        const Rect whole = m_main.GetWindowRect();
        m_main.MoveWindow(Rect{whole.left, whole.top, whole.right, whole.top + height});
        ombrix::platform::window::PumpPendingMessages();
        m_pScreen->WritePng(m_main.GetSafeHwnd(), ScreenshotPath(name));
        m_main.MoveWindow(whole);
        ombrix::platform::window::PumpPendingMessages();
    }

    ombrix::platform::window::COffscreenPresentation* m_pScreen = nullptr;
    MainWindow m_main;
};

}  // namespace ombrix::student_app::test
