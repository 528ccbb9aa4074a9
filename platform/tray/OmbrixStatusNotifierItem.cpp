// The tray icon as a StatusNotifierItem with its menu, and notifications, on
// the session bus through sd-bus.
#include <systemd/sd-bus.h>
#include <unistd.h>

#include <atomic>
#include <cstring>

#include "platform/tray/OmbrixDbusMenu.h"
#include "platform/logging/OmbrixLog.h"
#include "platform/graphics/OmbrixTextRanges.h"
#include "platform/tray/OmbrixTrayBackends.h"
#include "platform/tray/OmbrixTrayIcon.h"
#include "platform/threads/OmbrixWindowMessages.h"

using ombrix::platform::graphics::Utf16ToDisplayUtf8;

namespace ombrix::platform::tray {

namespace {

const char* const kItemPath = "/StatusNotifierItem";
const char* const kItemInterface = "org.kde.StatusNotifierItem";
const char* const kMenuPath = "/MenuBar";
const char* const kWatcherName = "org.kde.StatusNotifierWatcher";
const char* const kWatcherPath = "/StatusNotifierWatcher";
const char* const kWatcherInterface = "org.kde.StatusNotifierWatcher";
const char* const kNotificationsName = "org.freedesktop.Notifications";
const char* const kNotificationsPath = "/org/freedesktop/Notifications";
constexpr std::uint64_t kCallTimeoutUsec = 2 * 1000 * 1000;

std::string ErrorText(int r, const sd_bus_error* error = nullptr)
{
    if (error && sd_bus_error_is_set(error) && error->name) {
        return std::string(error->name) + (error->message ? std::string(": ") + error->message : std::string());
    }
    return std::strerror(r < 0 ? -r : r);
}

// A session-bus connection served by the calling thread's message loop.
class CBusConnection {
public:
    ~CBusConnection()
    {
        if (m_nFd >= 0) {
            RemoveLoopDescriptor(m_nFd);
        }
        if (m_pBus) {
            sd_bus_flush_close_unref(m_pBus);
        }
    }
    bool Open(std::string* why)
    {
        const int r = sd_bus_open_user(&m_pBus);
        if (r < 0) {
            m_pBus = nullptr;
            if (why) {
                *why = "no session bus: " + ErrorText(r);
            }
            return false;
        }
        sd_bus_set_method_call_timeout(m_pBus, kCallTimeoutUsec);
        return true;
    }
    // From now on the loop reads the bus.
    void Serve()
    {
        m_nFd = sd_bus_get_fd(m_pBus);
        if (m_nFd >= 0) {
            AddLoopDescriptor(m_nFd, [this] { Process(); });
        }
    }
    sd_bus* Get() const { return m_pBus; }

private:
    void Process()
    {
        int r = 0;
        while ((r = sd_bus_process(m_pBus, nullptr)) > 0) {
        }
        if (r < 0 && sd_bus_is_open(m_pBus) <= 0 && m_nFd >= 0) {
            // A closed connection stays readable: left in the loop's poll it
            // would wake the loop for ever.
            RemoveLoopDescriptor(m_nFd);
            m_nFd = -1;
            OMBRIX_LOG(2, "ombrix::tray - the connection to the session bus was lost: " << ErrorText(r));
        }
    }

    sd_bus* m_pBus = nullptr;
    int m_nFd = -1;
};

int AppendPixmaps(sd_bus_message* reply, const TrayImage& image)
{
    int r = sd_bus_message_open_container(reply, 'a', "(iiay)");
    if (r < 0 || !image.Valid()) {
        return r < 0 ? r : sd_bus_message_close_container(reply);
    }
    // ARGB32 in network byte order.
    std::vector<std::uint8_t> argb(image.rgba.size());
    for (std::size_t i = 0; i + 3 < image.rgba.size(); i += 4) {
        argb[i] = image.rgba[i + 3];
        argb[i + 1] = image.rgba[i];
        argb[i + 2] = image.rgba[i + 1];
        argb[i + 3] = image.rgba[i + 2];
    }
    if ((r = sd_bus_message_open_container(reply, 'r', "iiay")) < 0 ||
        (r = sd_bus_message_append(reply, "ii", image.width, image.height)) < 0 ||
        (r = sd_bus_message_append_array(reply, 'y', argb.data(), argb.size())) < 0 ||
        (r = sd_bus_message_close_container(reply)) < 0) {
        return r;
    }
    return sd_bus_message_close_container(reply);
}

// Text as markup that shows it as it is.
std::string EscapeMarkup(const std::string& text)
{
    std::string escaped;
    escaped.reserve(text.size());
    for (const char c : text) {
        switch (c) {
        case '&':
            escaped += "&amp;";
            break;
        case '<':
            escaped += "&lt;";
            break;
        case '>':
            escaped += "&gt;";
            break;
        default:
            escaped += c;
        }
    }
    return escaped;
}

class CStatusNotifierItem : public ITrayIcon {
public:
    CStatusNotifierItem(TrayIconOptions options, TrayEventSink sink, detail::TrayShownSink shown)
        : m_options(std::move(options)),
          m_sink(std::move(sink)),
          m_shown(std::move(shown)),
          m_strTooltip(Utf16ToDisplayUtf8(m_options.tooltip)),
          m_menu([this](std::uint32_t command) {
              if (m_sink) {
                  m_sink(TrayEvent{TrayEvent::Kind::Command, 0, 0, command});
              }
          })
    {
    }
    ~CStatusNotifierItem() override
    {
        sd_bus_slot_unref(m_pRegisterSlot);
        sd_bus_slot_unref(m_pHostSlot);
        sd_bus_slot_unref(m_pWatcherSlot);
        sd_bus_slot_unref(m_pObjectSlot);
    }

    bool Start(bool waitForWatcher, std::string* why)
    {
        if (!m_bus.Open(why)) {
            return false;
        }
        static std::atomic<unsigned> counter{0};
        m_strService = "org.kde.StatusNotifierItem-" + std::to_string(getpid()) + "-" + std::to_string(++counter);
        int r = sd_bus_request_name(m_bus.Get(), m_strService.c_str(), 0);
        if (r < 0) {
            if (why) {
                *why = "the item's name was refused: " + ErrorText(r);
            }
            return false;
        }
        r = sd_bus_add_object_vtable(m_bus.Get(), &m_pObjectSlot, kItemPath, kItemInterface, kVtable, this);
        if (r >= 0) {
            m_menu.SetItems(m_options.menu);
            r = m_menu.Export(m_bus.Get(), kMenuPath);
        }
        if (r < 0) {
            if (why) {
                *why = "the item's objects were refused: " + ErrorText(r);
            }
            return false;
        }
        // Every watcher that comes, the first one or a panel started again, is
        // told, once it has a host (see AskForHost).
        r = sd_bus_add_match(m_bus.Get(), &m_pWatcherSlot,
                             "type='signal',sender='org.freedesktop.DBus',path='/org/freedesktop/DBus',"
                             "interface='org.freedesktop.DBus',member='NameOwnerChanged',"
                             "arg0='org.kde.StatusNotifierWatcher'",
                             &CStatusNotifierItem::OnWatcherOwnerChanged, this);
        if (r >= 0) {
            r = sd_bus_add_match(m_bus.Get(), &m_pHostSlot,
                                 "type='signal',path='/StatusNotifierWatcher',"
                                 "interface='org.kde.StatusNotifierWatcher',member='StatusNotifierHostRegistered'",
                                 &CStatusNotifierItem::OnHostRegistered, this);
        }
        if (r < 0) {
            if (why) {
                *why = "the watcher cannot be followed: " + ErrorText(r);
            }
            return false;
        }
        m_bRegistered = Register(why);
        if (m_bRegistered) {
            Shown();
        } else if (!waitForWatcher) {
            return false;
        }
        m_bus.Serve();
        return true;
    }

    const char* Name() const override { return "StatusNotifierItem"; }

    bool SetVisible(bool visible) override
    {
        m_bVisible = visible;
        return sd_bus_emit_signal(m_bus.Get(), kItemPath, kItemInterface, "NewStatus", "s", Status()) >= 0 &&
               sd_bus_flush(m_bus.Get()) >= 0;
    }

    bool SetTooltip(const wstring& text) override
    {
        m_strTooltip = Utf16ToDisplayUtf8(text);
        return sd_bus_emit_signal(m_bus.Get(), kItemPath, kItemInterface, "NewToolTip", "") >= 0 &&
               sd_bus_flush(m_bus.Get()) >= 0;
    }

    bool SetMenu(const std::vector<TrayMenuItem>& menu) override
    {
        m_menu.SetItems(menu);
        return sd_bus_flush(m_bus.Get()) >= 0;
    }

private:
    const char* Status() const { return m_bVisible ? "Active" : "Passive"; }

    void Shown()
    {
        if (m_shown) {
            m_shown();
        }
    }

    bool Register(std::string* why)
    {
        sd_bus_error error = SD_BUS_ERROR_NULL;
        const int r = sd_bus_call_method(m_bus.Get(), kWatcherName, kWatcherPath, kWatcherInterface,
                                         "RegisterStatusNotifierItem", &error, nullptr, "s", m_strService.c_str());
        if (r < 0) {
            if (why) {
                *why = "no StatusNotifierWatcher took the item: " + ErrorText(r, &error);
            }
            sd_bus_error_free(&error);
            return false;
        }
        return true;
    }

    // A new watcher: the item is registered once a host is there to show it.
    // A host that starts with the watcher and reads its items while one
    // registers may show that item twice; one that has registered itself
    // takes later items from the watcher's signal alone.
    void AskForHost()
    {
        m_pRegisterSlot = sd_bus_slot_unref(m_pRegisterSlot);
        const int r = sd_bus_call_method_async(
            m_bus.Get(), &m_pRegisterSlot, kWatcherName, kWatcherPath, "org.freedesktop.DBus.Properties", "Get",
            &CStatusNotifierItem::OnHostAnswer, this, "ss", kWatcherInterface, "IsStatusNotifierHostRegistered");
        if (r < 0) {
            OMBRIX_LOG(2, "CStatusNotifierItem - the new watcher could not be asked for its hosts: " << ErrorText(r));
        }
    }

    // Asks the watcher for a place.
    void RegisterLater()
    {
        m_pRegisterSlot = sd_bus_slot_unref(m_pRegisterSlot);
        m_bRegistering = true;
        const int r = sd_bus_call_method_async(m_bus.Get(), &m_pRegisterSlot, kWatcherName, kWatcherPath,
                                               kWatcherInterface, "RegisterStatusNotifierItem",
                                               &CStatusNotifierItem::OnRegistered, this, "s", m_strService.c_str());
        if (r < 0) {
            OMBRIX_LOG(2, "CStatusNotifierItem - the watcher could not be asked to take the item: " << ErrorText(r));
        }
    }

    static int OnWatcherOwnerChanged(sd_bus_message* message, void* userdata, sd_bus_error*)
    {
        const char* name = nullptr;
        const char* oldOwner = nullptr;
        const char* newOwner = nullptr;
        if (sd_bus_message_read(message, "sss", &name, &oldOwner, &newOwner) < 0 || !newOwner) {
            return 0;
        }
        auto* self = static_cast<CStatusNotifierItem*>(userdata);
        self->m_bRegistered = false;
        self->m_bRegistering = false;
        self->m_pRegisterSlot = sd_bus_slot_unref(self->m_pRegisterSlot);
        if (newOwner[0] != '\0') {
            self->AskForHost();
        }
        return 0;
    }

    // Without an answer, or with no host yet, the host's own registration
    // (the signal below) is waited for.
    static int OnHostAnswer(sd_bus_message* reply, void* userdata, sd_bus_error*)
    {
        auto* self = static_cast<CStatusNotifierItem*>(userdata);
        self->m_pRegisterSlot = sd_bus_slot_unref(self->m_pRegisterSlot);
        int hosted = 0;
        if (!sd_bus_message_get_error(reply) && sd_bus_message_read(reply, "v", "b", &hosted) >= 0 && hosted) {
            self->RegisterLater();
        }
        return 0;
    }

    static int OnHostRegistered(sd_bus_message*, void* userdata, sd_bus_error*)
    {
        auto* self = static_cast<CStatusNotifierItem*>(userdata);
        // A second request would put the item in the hosts twice.
        if (!self->m_bRegistered && !self->m_bRegistering) {
            self->RegisterLater();
        }
        return 0;
    }

    static int OnRegistered(sd_bus_message* reply, void* userdata, sd_bus_error*)
    {
        auto* self = static_cast<CStatusNotifierItem*>(userdata);
        self->m_pRegisterSlot = sd_bus_slot_unref(self->m_pRegisterSlot);
        self->m_bRegistering = false;
        if (const sd_bus_error* error = sd_bus_message_get_error(reply)) {
            OMBRIX_LOG(2, "CStatusNotifierItem - the watcher did not take the item (yet): " << ErrorText(0, error));
            return 0;
        }
        self->m_bRegistered = true;
        self->Shown();
        return 0;
    }

    static int GetProperty(sd_bus*, const char*, const char*, const char* property, sd_bus_message* reply,
                           void* userdata, sd_bus_error*)
    {
        auto* self = static_cast<CStatusNotifierItem*>(userdata);
        const std::string name = property;
        if (name == "Category") {
            return sd_bus_message_append(reply, "s", "ApplicationStatus");
        }
        if (name == "Id") {
            return sd_bus_message_append(reply, "s", self->m_options.id.c_str());
        }
        if (name == "Title") {
            return sd_bus_message_append(reply, "s", Utf16ToDisplayUtf8(self->m_options.title).c_str());
        }
        if (name == "Status") {
            return sd_bus_message_append(reply, "s", self->Status());
        }
        if (name == "WindowId") {
            return sd_bus_message_append(reply, "i", 0);
        }
        if (name == "ItemIsMenu") {
            return sd_bus_message_append(reply, "b", 0);
        }
        if (name == "Menu") {
            return sd_bus_message_append(reply, "o", kMenuPath);
        }
        if (name == "IconPixmap") {
            return AppendPixmaps(reply, self->m_options.icon);
        }
        if (name == "OverlayIconPixmap" || name == "AttentionIconPixmap") {
            return AppendPixmaps(reply, TrayImage());
        }
        if (name == "ToolTip") {
            int r = sd_bus_message_open_container(reply, 'r', "sa(iiay)ss");
            if (r < 0 || (r = sd_bus_message_append(reply, "s", "")) < 0 ||
                (r = AppendPixmaps(reply, TrayImage())) < 0 ||
                (r = sd_bus_message_append(reply, "ss", self->m_strTooltip.c_str(), "")) < 0) {
                return r;
            }
            return sd_bus_message_close_container(reply);
        }
        // IconName, OverlayIconName, AttentionIconName, AttentionMovieName: none.
        return sd_bus_message_append(reply, "s", "");
    }

    static int OnPointMethod(sd_bus_message* message, void* userdata, TrayEvent::Kind kind)
    {
        std::int32_t x = 0;
        std::int32_t y = 0;
        const int r = sd_bus_message_read(message, "ii", &x, &y);
        if (r < 0) {
            OMBRIX_LOG(2, "CStatusNotifierItem - refused a call without its two coordinates");
            return r;
        }
        auto* self = static_cast<CStatusNotifierItem*>(userdata);
        if (self->m_sink) {
            self->m_sink(TrayEvent{kind, x, y});
        }
        return sd_bus_reply_method_return(message, "");
    }
    static int OnActivate(sd_bus_message* m, void* userdata, sd_bus_error*)
    {
        return OnPointMethod(m, userdata, TrayEvent::Kind::Select);
    }
    static int OnContextMenu(sd_bus_message* m, void* userdata, sd_bus_error*)
    {
        return OnPointMethod(m, userdata, TrayEvent::Kind::ContextMenu);
    }
    static int OnIgnored(sd_bus_message* m, void*, sd_bus_error*) { return sd_bus_reply_method_return(m, ""); }

    static const sd_bus_vtable kVtable[];

    CBusConnection m_bus;
    TrayIconOptions m_options;
    TrayEventSink m_sink;
    detail::TrayShownSink m_shown;
    std::string m_strTooltip;
    std::string m_strService;
    bool m_bVisible = true;
    bool m_bRegistered = false;   // with the watcher there now
    bool m_bRegistering = false;  // a request is on its way
    CDbusMenu m_menu;
    sd_bus_slot* m_pObjectSlot = nullptr;
    sd_bus_slot* m_pWatcherSlot = nullptr;
    sd_bus_slot* m_pHostSlot = nullptr;
    sd_bus_slot* m_pRegisterSlot = nullptr;  // the question or request waiting for its answer
};

const sd_bus_vtable CStatusNotifierItem::kVtable[] = {
    SD_BUS_VTABLE_START(0),
    SD_BUS_PROPERTY("Category", "s", GetProperty, 0, SD_BUS_VTABLE_PROPERTY_CONST),
    SD_BUS_PROPERTY("Id", "s", GetProperty, 0, SD_BUS_VTABLE_PROPERTY_CONST),
    SD_BUS_PROPERTY("Title", "s", GetProperty, 0, SD_BUS_VTABLE_PROPERTY_CONST),
    SD_BUS_PROPERTY("Status", "s", GetProperty, 0, SD_BUS_VTABLE_PROPERTY_EMITS_CHANGE),
    SD_BUS_PROPERTY("WindowId", "i", GetProperty, 0, SD_BUS_VTABLE_PROPERTY_CONST),
    SD_BUS_PROPERTY("IconName", "s", GetProperty, 0, SD_BUS_VTABLE_PROPERTY_CONST),
    SD_BUS_PROPERTY("IconPixmap", "a(iiay)", GetProperty, 0, SD_BUS_VTABLE_PROPERTY_CONST),
    SD_BUS_PROPERTY("OverlayIconName", "s", GetProperty, 0, SD_BUS_VTABLE_PROPERTY_CONST),
    SD_BUS_PROPERTY("OverlayIconPixmap", "a(iiay)", GetProperty, 0, SD_BUS_VTABLE_PROPERTY_CONST),
    SD_BUS_PROPERTY("AttentionIconName", "s", GetProperty, 0, SD_BUS_VTABLE_PROPERTY_CONST),
    SD_BUS_PROPERTY("AttentionIconPixmap", "a(iiay)", GetProperty, 0, SD_BUS_VTABLE_PROPERTY_CONST),
    SD_BUS_PROPERTY("AttentionMovieName", "s", GetProperty, 0, SD_BUS_VTABLE_PROPERTY_CONST),
    SD_BUS_PROPERTY("ToolTip", "(sa(iiay)ss)", GetProperty, 0, SD_BUS_VTABLE_PROPERTY_EMITS_INVALIDATION),
    SD_BUS_PROPERTY("ItemIsMenu", "b", GetProperty, 0, SD_BUS_VTABLE_PROPERTY_CONST),
    SD_BUS_PROPERTY("Menu", "o", GetProperty, 0, SD_BUS_VTABLE_PROPERTY_CONST),
    SD_BUS_METHOD("Activate", "ii", "", OnActivate, SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_METHOD("ContextMenu", "ii", "", OnContextMenu, SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_METHOD("SecondaryActivate", "ii", "", OnIgnored, SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_METHOD("Scroll", "is", "", OnIgnored, SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_SIGNAL("NewTitle", "", 0),
    SD_BUS_SIGNAL("NewIcon", "", 0),
    SD_BUS_SIGNAL("NewToolTip", "", 0),
    SD_BUS_SIGNAL("NewStatus", "s", 0),
    SD_BUS_VTABLE_END,
};

class CDbusNotifier : public INotifier {
public:
    explicit CDbusNotifier(std::string appName) : m_strAppName(std::move(appName)) {}

    bool Start(std::string* why)
    {
        if (!m_bus.Open(why)) {
            return false;
        }
        m_bMarkup = ServerReadsMarkup();
        m_bus.Serve();
        return true;
    }

    const char* Name() const override { return "org.freedesktop.Notifications"; }

    bool Notify(const Notification& notification) override
    {
        sd_bus_message* message = nullptr;
        int r = sd_bus_message_new_method_call(m_bus.Get(), &message, kNotificationsName, kNotificationsPath,
                                               kNotificationsName, "Notify");
        if (r >= 0) {
            r = Fill(message, notification);
        }
        if (r >= 0) {
            // The answer (the notification's id) is not needed; a refusal is logged.
            r = sd_bus_call_async(m_bus.Get(), nullptr, message, &CDbusNotifier::OnReply, nullptr, 0);
        }
        sd_bus_message_unref(message);
        if (r >= 0) {
            r = sd_bus_flush(m_bus.Get());
        }
        if (r < 0) {
            OMBRIX_LOG(3, "CDbusNotifier::Notify - failed : " << -r);
            return false;
        }
        return true;
    }

private:
    // Whether the server takes the body as markup; assumed where it does not
    // say, as nearly every server does.
    bool ServerReadsMarkup()
    {
        sd_bus_error error = SD_BUS_ERROR_NULL;
        sd_bus_message* reply = nullptr;
        char** capabilities = nullptr;
        bool markup = true;
        if (sd_bus_call_method(m_bus.Get(), kNotificationsName, kNotificationsPath, kNotificationsName,
                               "GetCapabilities", &error, &reply, "") >= 0 &&
            sd_bus_message_read_strv(reply, &capabilities) >= 0) {
            markup = false;
            for (char** c = capabilities; c != nullptr && *c != nullptr; ++c) {
                markup = markup || std::strcmp(*c, "body-markup") == 0;
                free(*c);
            }
            free(capabilities);
        }
        sd_bus_message_unref(reply);
        sd_bus_error_free(&error);
        return markup;
    }

    int Fill(sd_bus_message* m, const Notification& n)
    {
        const std::string title = Utf16ToDisplayUtf8(n.title);
        // Texts such as a class name come from the teacher: on a server that
        // reads markup, their own '&', '<' and '>' must never become bold
        // text, links or pictures.
        const std::string text = m_bMarkup ? EscapeMarkup(Utf16ToDisplayUtf8(n.text)) : Utf16ToDisplayUtf8(n.text);
        int r = sd_bus_message_append(m, "susssas", m_strAppName.c_str(), 0u, "", title.c_str(), text.c_str(), 0);
        if (r < 0 || (r = sd_bus_message_open_container(m, 'a', "{sv}")) < 0) {
            return r;
        }
        if (n.image.Valid()) {
            if ((r = sd_bus_message_open_container(m, 'e', "sv")) < 0 ||
                (r = sd_bus_message_append(m, "s", "image-data")) < 0 ||
                (r = sd_bus_message_open_container(m, 'v', "(iiibiiay)")) < 0 ||
                (r = sd_bus_message_open_container(m, 'r', "iiibiiay")) < 0 ||
                (r = sd_bus_message_append(m, "iiibii", n.image.width, n.image.height, n.image.width * 4, 1, 8, 4)) <
                    0 ||
                (r = sd_bus_message_append_array(m, 'y', n.image.rgba.data(), n.image.rgba.size())) < 0 ||
                (r = sd_bus_message_close_container(m)) < 0 || (r = sd_bus_message_close_container(m)) < 0 ||
                (r = sd_bus_message_close_container(m)) < 0) {
                return r;
            }
        }
        if (!n.image.Valid() && !n.imagePath.empty()) {
            if ((r = sd_bus_message_append(m, "{sv}", "image-path", "s", n.imagePath.c_str())) < 0) {
                return r;
            }
        }
        if ((r = sd_bus_message_close_container(m)) < 0) {
            return r;
        }
        return sd_bus_message_append(m, "i", -1);
    }

    static int OnReply(sd_bus_message* reply, void*, sd_bus_error*)
    {
        if (const sd_bus_error* error = sd_bus_message_get_error(reply)) {
            OMBRIX_LOG(2, "CDbusNotifier::Notify - the notification was refused: " << ErrorText(0, error));
        }
        return 0;
    }

    CBusConnection m_bus;
    std::string m_strAppName;
    bool m_bMarkup = true;
};

}  // namespace

std::unique_ptr<ITrayIcon> detail::StartStatusNotifierItem(const TrayIconOptions& options, TrayEventSink sink,
                                                           TrayShownSink shown, bool waitForHost, std::string* why)
{
    auto item = std::make_unique<CStatusNotifierItem>(options, std::move(sink), std::move(shown));
    if (!item->Start(waitForHost, why)) {
        return nullptr;
    }
    return item;
}

std::unique_ptr<ITrayIcon> CreateStatusNotifierItem(const TrayIconOptions& options, TrayEventSink sink,
                                                    std::string* why)
{
    return detail::StartStatusNotifierItem(options, std::move(sink), nullptr, false, why);
}

std::unique_ptr<INotifier> CreateDbusNotifier(const std::string& appName, std::string* why)
{
    auto notifier = std::make_unique<CDbusNotifier>(appName);
    if (!notifier->Start(why)) {
        return nullptr;
    }
    return notifier;
}

}  // namespace ombrix::platform::tray
