#pragma once
// The display features' own resources, compiled into the library.
#include "platform/resources/OmbrixResourceBundle.h"
#include "platform/resources/OmbrixResourceUse.h"

namespace ombrix::display_features {

// Loaded once; null only if the build put a broken bundle in.
ombrix::platform::resources::BundlePtr OwnBundle();

// What the features ask of the bundles (checked by the bundle lint).
constexpr ombrix::platform::resources::ResourceUse kDisplayFeaturesResourceUses[] = {
    // The picture a live-view window shows while it waits for frames.
    {"OmbrixDisplayFeatures", "PNG", "6004", nullptr},
};

}  // namespace ombrix::display_features
