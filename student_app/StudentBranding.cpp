#include "student_app/StudentBranding.h"

#include "uikit/OmbrixWinApp.h"

using ombrix::uikit::CGdiplusWrapper;
using ombrix::uikit::COmbrixWinApp;

namespace ombrix::student_app {

ColorRef BrandedColor(const wstring& name, ColorRef fallback)
{
    const COmbrixWinApp* app = COmbrixWinApp::GetApp();
    return app ? app->GetBrandedColor(name, fallback) : fallback;
}

std::unique_ptr<CGdiplusWrapper> BrandedIcon(std::uint32_t id, int width, int height)
{
    if (const COmbrixWinApp* app = COmbrixWinApp::GetApp()) {
        return app->LoadBrandedIcon(id, width, height);
    }
    auto picture = std::make_unique<CGdiplusWrapper>();
    if (!picture->LoadBitmapFromResource(id, nullptr, "ICON")) {
        return nullptr;
    }
    return picture;
}

}  // namespace ombrix::student_app
