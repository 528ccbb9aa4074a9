#pragma once
// What the toolkit asks of the bundles (checked by the bundle lint).
#include "platform/resources/OmbrixResourceUse.h"

namespace ombrix::uikit {

constexpr ombrix::platform::resources::ResourceUse kUikitResourceUses[] = {
    // The branding text the application base reads into CBrandedAttributes.
    {"Branding", "BRANDS", "BRAND_INI", nullptr},
};

}  // namespace ombrix::uikit
