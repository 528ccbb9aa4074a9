#pragma once
// The controls' own bundle (compiled in) and what they take from it: the
// pictures of each DPI class, checked by the bundle lint.
#include <cstdint>

#include "platform/resources/OmbrixResourceBundle.h"
#include "platform/resources/OmbrixResourceUse.h"

namespace ombrix::uikit::controls {

// The bundle of OmbrixControls, loaded once.
ombrix::platform::resources::BundlePtr ControlsBundle();

// The error a picture missing from a bundle is logged with, as the resource
// loader it replaces would name it.
constexpr int kResourceNameNotFound = 1814;

// The picture type of the icons.
constexpr const char* kIconType = "PNG";

// One icon id per DPI class: up to 96, up to 120, up to 144, above.
struct DpiIcons {
    std::uint32_t ids[4];
};

constexpr DpiIcons kClearIcons{{4004, 4005, 4007, 4006}};  // the 36-pixel one is 4007, the 48-pixel one 4006
constexpr DpiIcons kSearchIcons{{4014, 4015, 4016, 4017}};
constexpr DpiIcons kTrashIcons{{4022, 4023, 4024, 4025}};
constexpr std::uint32_t kDefaultPageIcon = 4026;  // 32 x 32 at every DPI

// The DPI class of a DPI: 0 up to 96, 1 up to 120, 2 up to 144, 3 above.
int DpiClass(double dpi);
// The icon edge of each class: 24, 30, 36, 48.
int IconSizeForDpi(double dpi);
inline std::uint32_t IconForDpi(const DpiIcons& icons, double dpi) { return icons.ids[DpiClass(dpi)]; }

constexpr ombrix::platform::resources::ResourceUse kControlsResourceUses[] = {
    {"OmbrixControls", "PNG", "4004", nullptr}, {"OmbrixControls", "PNG", "4005", nullptr},
    {"OmbrixControls", "PNG", "4006", nullptr}, {"OmbrixControls", "PNG", "4007", nullptr},
    {"OmbrixControls", "PNG", "4014", nullptr}, {"OmbrixControls", "PNG", "4015", nullptr},
    {"OmbrixControls", "PNG", "4016", nullptr}, {"OmbrixControls", "PNG", "4017", nullptr},
    {"OmbrixControls", "PNG", "4022", nullptr}, {"OmbrixControls", "PNG", "4023", nullptr},
    {"OmbrixControls", "PNG", "4024", nullptr}, {"OmbrixControls", "PNG", "4025", nullptr},
    {"OmbrixControls", "PNG", "4026", nullptr},
};

}  // namespace ombrix::uikit::controls
