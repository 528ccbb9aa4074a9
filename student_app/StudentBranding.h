#pragma once
// What the branding gives the pupil program's windows: colours by name and
// pictures by id, the program's own where no application object or no
// branding has them.
#include <cstdint>
#include <memory>

#include "uikit/CGdiplusWrapper.h"
#include "platform/graphics/OmbrixColor.h"
#include "platform/base/OmbrixText.h"

namespace ombrix::student_app {

ColorRef BrandedColor(const wstring& name, ColorRef fallback);
// Null when neither the branding nor the program has the picture. width and
// height are the size it will be drawn at.
std::unique_ptr<ombrix::uikit::CGdiplusWrapper> BrandedIcon(std::uint32_t id, int width, int height);

}  // namespace ombrix::student_app
