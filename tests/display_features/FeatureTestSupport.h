#pragma once
// What the display-feature tests share: feature threads on offscreen
// presentations the test can read, calls run on a feature's thread, frames
// of one colour, and the test program's own bundle.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "display_features/CDisplayFeature.h"
#include "session/messages/OmbrixImage.h"
#include "platform/window/OmbrixOffscreenPresentation.h"
#include "platform/resources/OmbrixResourceChain.h"
#include "platform/window/OmbrixWindow.h"

namespace featuretest {

constexpr auto kDeadline = std::chrono::seconds(20);
constexpr std::uint32_t kPictureId = 130;

// A raw 32-bit frame of one colour (COLORREF).
inline std::unique_ptr<ombrix::messages::IOmbrixImage> SolidFrame(int width, int height, ombrix::ColorRef color)
{
    auto frame = std::make_unique<ombrix::messages::OmbrixImage>(ombrix::messages::OmbrixImage::Create(static_cast<std::uint16_t>(width),
                                                                   static_cast<std::uint16_t>(height), 32));
    std::uint8_t* p = frame->GetBuffer()->GetData();
    for (int i = 0; i < width * height; ++i) {
        p[i * 4 + 0] = ombrix::BlueOf(color);
        p[i * 4 + 1] = ombrix::GreenOf(color);
        p[i * 4 + 2] = ombrix::RedOf(color);
        p[i * 4 + 3] = 0xFF;
    }
    return frame;
}

// Every feature thread made from now on draws offscreen on these monitors;
// the test reads what they show through Presentations().
class COffscreenFeatures {
public:
    explicit COffscreenFeatures(std::vector<ombrix::platform::window::MonitorInfo> monitors)
        : m_monitors(std::move(monitors))
    {
        ombrix::platform::window::SetPresentationFactory(
            [this]() -> std::unique_ptr<ombrix::platform::window::IPresentationBackend> {
                auto presentation = std::make_unique<ombrix::platform::window::COffscreenPresentation>();
                presentation->SetMonitors(m_monitors);
                std::lock_guard<std::mutex> lock(m_mutex);
                m_made.push_back(presentation.get());
                return presentation;
            });
    }
    ~COffscreenFeatures() { ombrix::platform::window::SetPresentationFactory(nullptr); }

    // The presentation of the feature thread made last.
    ombrix::platform::window::COffscreenPresentation* Last()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_made.empty() ? nullptr : m_made.back();
    }

private:
    std::vector<ombrix::platform::window::MonitorInfo> m_monitors;
    std::mutex m_mutex;
    std::vector<ombrix::platform::window::COffscreenPresentation*> m_made;
};

inline ombrix::platform::window::MonitorInfo Monitor(ombrix::Rect rect)
{
    return ombrix::platform::window::MonitorInfo{rect, 96, false, "test"};
}

// Runs fn on the feature's thread and answers what it gave (R{} when the
// thread did not run it in time).
template <typename R, typename F>
R OnFeatureThread(ombrix::display_features::CDisplayFeature& feature, F fn)
{
    auto done = std::make_shared<std::promise<R>>();
    std::future<R> result = done->get_future();
    if (!feature.ExecuteFunction([done, fn]() { done->set_value(fn()); })) {
        return R{};
    }
    if (result.wait_for(kDeadline) != std::future_status::ready) {
        return R{};
    }
    return result.get();
}

// Waits until pred (run on the feature's thread) holds.
template <typename F>
bool WaitOnFeatureThread(ombrix::display_features::CDisplayFeature& feature, F pred)
{
    const auto until = std::chrono::steady_clock::now() + kDeadline;
    while (std::chrono::steady_clock::now() < until) {
        if (OnFeatureThread<bool>(feature, pred)) {
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
}

// The test program's own bundle (the attention picture) as the process's
// application bundle, for the life of the object.
class CTestApplicationBundle {
public:
    CTestApplicationBundle()
    {
        m_bundle = ombrix::platform::resources::CResourceBundle::LoadFromFolder(std::string(OMBRIX_TEST_BUNDLES) +
                                                                                "/OmbrixDisplayFeaturesTestApp");
        ombrix::platform::resources::CResourceChain::Process().SetApplication(m_bundle);
    }
    ~CTestApplicationBundle() { ombrix::platform::resources::CResourceChain::Process().Reset(); }
    bool Loaded() const { return m_bundle != nullptr; }

private:
    ombrix::platform::resources::BundlePtr m_bundle;
};

}  // namespace featuretest
