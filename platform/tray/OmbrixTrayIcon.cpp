#include "platform/tray/OmbrixTrayIcon.h"

#include <mutex>

#include "platform/logging/OmbrixLog.h"
#include "platform/tray/OmbrixTrayBackends.h"
#include "platform/threads/OmbrixWindowMessages.h"

namespace ombrix::platform::tray {

namespace {

// The icon of a program started before its notification area (at login the
// panel may well come later): a StatusNotifierItem waits for a watcher and
// an XEmbed icon for a tray manager, and the first one a notification area
// takes stays while the other ends. Until then it shows nothing, and each
// waiting icon keeps what is asked of it.
class CWaitingTrayIcon : public ITrayIcon {
public:
    ~CWaitingTrayIcon() override
    {
        if (m_settler != 0) {
            DestroyWindowHandle(m_settler);
        }
    }

    // False when neither kind can wait here (no session bus, no display).
    bool Start(const TrayIconOptions& options, const TrayEventSink& sink, std::string* whyBus, std::string* whyX)
    {
        m_settler = CreateWindowHandle(std::make_shared<CSettler>(*this));
        m_icons[kItem] = detail::StartStatusNotifierItem(options, sink, Shown(kItem), true, whyBus);
        m_icons[kXEmbed] = detail::StartXEmbedTrayIcon("", options, sink, Shown(kXEmbed), true, whyX);
        return m_icons[kItem] || m_icons[kXEmbed];
    }

    const char* Name() const override { return m_pShown ? m_pShown->Name() : "waiting"; }
    bool SetVisible(bool visible) override
    {
        return Each([visible](ITrayIcon& icon) { return icon.SetVisible(visible); });
    }
    bool SetTooltip(const wstring& text) override
    {
        return Each([&text](ITrayIcon& icon) { return icon.SetTooltip(text); });
    }
    bool SetMenu(const std::vector<TrayMenuItem>& menu) override
    {
        return Each([&menu](ITrayIcon& icon) { return icon.SetMenu(menu); });
    }

private:
    enum { kItem, kXEmbed, kKinds };
    static constexpr std::uint32_t kSettle = kWmUser + 1;

    // A waiting icon says it was taken while the loop serves its connection,
    // where no icon may end: the choice is made from a message.
    class CSettler : public IWindowProcedure {
    public:
        explicit CSettler(CWaitingTrayIcon& owner) : m_owner(owner) {}
        LResult HandleMessage(WindowHandle, std::uint32_t message, WParam wParam, LParam) override
        {
            if (message == kSettle) {
                m_owner.Settle(static_cast<int>(wParam));
            }
            return 0;
        }

    private:
        CWaitingTrayIcon& m_owner;
    };

    detail::TrayShownSink Shown(int kind)
    {
        const WindowHandle settler = m_settler;
        return [settler, kind] { PostMessage(settler, kSettle, static_cast<WParam>(kind), 0); };
    }

    void Settle(int kind)
    {
        if (m_pShown || kind < 0 || kind >= kKinds || !m_icons[kind]) {
            return;  // settled already; a later notice is a tray started again
        }
        m_pShown = m_icons[kind].get();
        m_icons[kind == kItem ? kXEmbed : kItem].reset();
        OMBRIX_LOG(4, "ombrix::tray - a notification area appeared: the icon shows as " << m_pShown->Name());
    }

    // Asks the icon shown, else every waiting one; true when all agree.
    bool Each(const std::function<bool(ITrayIcon&)>& call)
    {
        bool done = true;
        for (auto& icon : m_icons) {
            if (icon) {
                done = call(*icon) && done;
            }
        }
        return done;
    }

    WindowHandle m_settler = 0;
    std::unique_ptr<ITrayIcon> m_icons[kKinds];
    ITrayIcon* m_pShown = nullptr;  // the one kept, once a notification area took it
};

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
    auto waiting = std::make_unique<CWaitingTrayIcon>();
    const bool waits = waiting->Start(options, sink, &whyBus, &whyX);
    // At login the program often starts before the panel: waiting for one
    // is the normal way, and no warning. Only an icon that can never show is.
    static std::once_flag once;
    std::call_once(once, [&] {
        OMBRIX_LOG(waits ? 1 : 2, "ombrix::tray::CreateTrayIcon - no notification area ("
                          << whyBus << "; " << whyX
                          << (waits ? "): the icon shows once one starts" : "): the icon is only recorded"));
    });
    if (waits) {
        return waiting;
    }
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

}  // namespace ombrix::platform::tray
