#pragma once
// The two kinds of icon as the tray layer makes them: each may be made
// before its notification area exists and tells when one has taken it, so
// that an icon made before the panel shows once the panel is up.
#include <functional>
#include <memory>
#include <string>

#include "platform/tray/OmbrixTrayIcon.h"

namespace ombrix::platform::tray::detail {

// Called on the icon's thread each time a notification area takes the icon.
using TrayShownSink = std::function<void()>;

// With waitForHost false these fail (why says it) where no host exists now,
// as CreateStatusNotifierItem and CreateXEmbedTrayIcon do; with it true they
// fail only without a session bus or a display.
std::unique_ptr<ITrayIcon> StartStatusNotifierItem(const TrayIconOptions& options, TrayEventSink sink,
                                                   TrayShownSink shown, bool waitForHost, std::string* why);
std::unique_ptr<ITrayIcon> StartXEmbedTrayIcon(const std::string& display, const TrayIconOptions& options,
                                               TrayEventSink sink, TrayShownSink shown, bool waitForHost,
                                               std::string* why);

}  // namespace ombrix::platform::tray::detail
