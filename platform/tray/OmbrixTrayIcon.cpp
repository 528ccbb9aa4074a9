#include "OmbrixTrayIcon.h"

#include <mutex>

#include "OmbrixLog.h"

namespace ombrix::tray {

namespace {

struct CFactories {
    std::mutex mutex;
    TrayIconFactory tray;
    NotifierFactory notifier;
};

CFactories& Factories()
{
    static auto* const factories = new CFactories();
    return *factories;
}

}  // namespace

void SetTrayIconFactory(TrayIconFactory factory)
{
    std::lock_guard<std::mutex> lock(Factories().mutex);
    Factories().tray = std::move(factory);
}

void SetNotifierFactory(NotifierFactory factory)
{
    std::lock_guard<std::mutex> lock(Factories().mutex);
    Factories().notifier = std::move(factory);
}

std::unique_ptr<ITrayIcon> CreateTrayIcon(const TrayIconOptions& options, TrayEventSink sink)
{
    TrayIconFactory factory;
    {
        std::lock_guard<std::mutex> lock(Factories().mutex);
        factory = Factories().tray;
    }
    if (factory) {
        return factory(options, std::move(sink));
    }
    std::string whyBus;
    if (auto item = CreateStatusNotifierItem(options, sink, &whyBus)) {
        return item;
    }
    std::string whyX;
    if (auto icon = CreateXEmbedTrayIcon("", options, sink, &whyX)) {
        return icon;
    }
    static std::once_flag once;
    std::call_once(once, [&] {
        OMBRIX_LOG(2, "ombrix::tray::CreateTrayIcon - no notification area (" << whyBus << "; " << whyX
                                                                            << "): the icon is only recorded");
    });
    return std::make_unique<CTrayRecorder>(options, std::move(sink));
}

std::unique_ptr<INotifier> CreateNotifier(const std::string& appName)
{
    NotifierFactory factory;
    {
        std::lock_guard<std::mutex> lock(Factories().mutex);
        factory = Factories().notifier;
    }
    if (factory) {
        return factory(appName);
    }
    std::string why;
    if (auto notifier = CreateDbusNotifier(appName, &why)) {
        return notifier;
    }
    static std::once_flag once;
    std::call_once(once, [&] {
        OMBRIX_LOG(2, "ombrix::tray::CreateNotifier - no session bus (" << why << "): notifications are only recorded");
    });
    return std::make_unique<CNotificationRecorder>();
}

}  // namespace ombrix::tray
