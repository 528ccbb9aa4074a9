#include "display_features/OmbrixDisplayFeaturesBundle.h"

#include "platform/logging/OmbrixLog.h"

OMBRIX_DECLARE_EMBEDDED_BUNDLE(OmbrixDisplayFeatures);

namespace ombrix::display_features {

ombrix::platform::resources::BundlePtr OwnBundle()
{
    static const ombrix::platform::resources::BundlePtr bundle = [] {
        std::string why;
        ombrix::platform::resources::BundlePtr loaded = ombrix::platform::resources::CResourceBundle::LoadEmbedded(
            OmbrixEmbeddedBundle_OmbrixDisplayFeatures(), &why);
        if (!loaded) {
            OMBRIX_LOG(3, "ombrix::features::OwnBundle - the library's own bundle does not load: " << why);
        }
        return loaded;
    }();
    return bundle;
}

}  // namespace ombrix::display_features
