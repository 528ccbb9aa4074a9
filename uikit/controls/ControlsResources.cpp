#include "uikit/controls/ControlsResources.h"

#include "platform/logging/OmbrixLog.h"

OMBRIX_DECLARE_EMBEDDED_BUNDLE(OmbrixControls);

namespace ombrix::uikit::controls {

ombrix::platform::resources::BundlePtr ControlsBundle()
{
    static const ombrix::platform::resources::BundlePtr bundle = [] {
        std::string why;
        ombrix::platform::resources::BundlePtr loaded =
            ombrix::platform::resources::CResourceBundle::LoadEmbedded(OmbrixEmbeddedBundle_OmbrixControls(), &why);
        if (!loaded) {
            OMBRIX_LOG(3, "ombrix::controls::ControlsBundle - the controls' own bundle does not load: " << why);
        }
        return loaded;
    }();
    return bundle;
}

int DpiClass(double dpi)
{
    if (dpi <= 96) {
        return 0;
    }
    if (dpi <= 120) {
        return 1;
    }
    if (dpi <= 144) {
        return 2;
    }
    return 3;
}

int IconSizeForDpi(double dpi)
{
    static constexpr int kSizes[] = {24, 30, 36, 48};
    return kSizes[DpiClass(dpi)];
}

}  // namespace ombrix::uikit::controls
