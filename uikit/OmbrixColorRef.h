#pragma once
// Colours as the toolkit's callers give them: 0x00BBGGRR, the window system's
// own colour type.
#include "platform/graphics/OmbrixColor.h"

namespace ombrix::uikit {

using COLORREF = ombrix::ColorRef;

}  // namespace ombrix::uikit
