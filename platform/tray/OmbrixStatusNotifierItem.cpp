// The tray icon as a StatusNotifierItem, and notifications, on the session
// bus through sd-bus.
#include <systemd/sd-bus.h>
#include <unistd.h>

#include <atomic>
#include <cstring>

#include "OmbrixLog.h"
#include "OmbrixTextRanges.h"
#include "OmbrixTrayIcon.h"
#include "OmbrixWindowMessages.h"

namespace ombrix::tray {

namespace {

const char* const kItemPath = "/StatusNotifierItem";
const char* const kItemInterface = "org.kde.StatusNotifierItem";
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
            sd_bus* bus = m_pBus;
            AddLoopDescriptor(m_nFd, [bus] {
                while (sd_bus_process(bus, nullptr) > 0) {
                }
            });
        }
    }
    sd_bus* Get() const { return m_pBus; }

private:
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

class CStatusNotifierItem : public ITrayIcon {
public:
    CStatusNotifierItem(TrayIconOptions options, TrayEventSink sink)
        : m_options(std::move(options)), m_sink(std::move(sink)), m_strTooltip(Utf16ToDisplayUtf8(m_options.tooltip))
    {
    }
    ~CStatusNotifierItem() override
    {
        sd_bus_slot_unref(m_pWatcherSlot);
        sd_bus_slot_unref(m_pObjectSlot);
    }

    bool Start(std::string* why)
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
        if (r < 0) {
            if (why) {
                *why = "the item's object was refused: " + ErrorText(r);
            }
            return false;
        }
        if (!Register(why)) {
            return false;
        }
        // A watcher that starts again (a restarted panel) is told again.
        sd_bus_match_signal(m_bus.Get(), &m_pWatcherSlot, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                            "org.freedesktop.DBus", "NameOwnerChanged", &CStatusNotifierItem::OnNameOwnerChanged, this);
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

private:
    const char* Status() const { return m_bVisible ? "Active" : "Passive"; }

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

    static int OnNameOwnerChanged(sd_bus_message* message, void* userdata, sd_bus_error*)
    {
        const char* name = nullptr;
        const char* oldOwner = nullptr;
        const char* newOwner = nullptr;
        if (sd_bus_message_read(message, "sss", &name, &oldOwner, &newOwner) < 0 || !name || !newOwner) {
            return 0;
        }
        if (std::strcmp(name, kWatcherName) == 0 && newOwner[0] != '\0') {
            auto* self = static_cast<CStatusNotifierItem*>(userdata);
            sd_bus_call_method_async(self->m_bus.Get(), nullptr, kWatcherName, kWatcherPath, kWatcherInterface,
                                     "RegisterStatusNotifierItem", nullptr, nullptr, "s", self->m_strService.c_str());
        }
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
            return sd_bus_message_append(reply, "o", "/NO_DBUSMENU");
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
    std::string m_strTooltip;
    std::string m_strService;
    bool m_bVisible = true;
    sd_bus_slot* m_pObjectSlot = nullptr;
    sd_bus_slot* m_pWatcherSlot = nullptr;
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
    int Fill(sd_bus_message* m, const Notification& n)
    {
        const std::string title = Utf16ToDisplayUtf8(n.title);
        const std::string text = Utf16ToDisplayUtf8(n.text);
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
};

}  // namespace

std::unique_ptr<ITrayIcon> CreateStatusNotifierItem(const TrayIconOptions& options, TrayEventSink sink,
                                                    std::string* why)
{
    auto item = std::make_unique<CStatusNotifierItem>(options, std::move(sink));
    if (!item->Start(why)) {
        return nullptr;
    }
    return item;
}

std::unique_ptr<INotifier> CreateDbusNotifier(const std::string& appName, std::string* why)
{
    auto notifier = std::make_unique<CDbusNotifier>(appName);
    if (!notifier->Start(why)) {
        return nullptr;
    }
    return notifier;
}

}  // namespace ombrix::tray
