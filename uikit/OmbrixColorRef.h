#pragma once
// Colours as the toolkit's callers give them: 0x00BBGGRR, the window system's
// own colour type.
#include "OmbrixColor.h"

using COLORREF = ombrix::ColorRef;
