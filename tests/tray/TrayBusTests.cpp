// The tray icon and the notifications on the real D-Bus wire: a private
// dbus-daemon the test starts, with stand-ins for the StatusNotifierWatcher,
// a tray host and the notifications service, each on a connection and a
// thread of its own.
#include <gtest/gtest.h>
#include <systemd/sd-bus.h>

#include <signal.h>
#include <sys/wait.h>

#include <atomic>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

#include "platform/threads/OmbrixMessageQueue.h"
#include "platform/tray/OmbrixTrayIcon.h"
#include "tests/tray/OmbrixTrayTestBus.h"
#include "platform/threads/OmbrixWindowMessages.h"

using namespace ombrix;
using ombrix::test::CBusPeer;
using ombrix::test::CPrivateBus;
using ombrix::test::ServeUntil;

namespace {

// ---- the stand-in watcher ---------------------------------------------------

struct WatcherRecord {
    std::mutex mutex;
    std::vector<std::string> services;
};

int OnRegisterItem(sd_bus_message* m, void* userdata, sd_bus_error*)
{
    const char* service = nullptr;
    if (sd_bus_message_read(m, "s", &service) < 0) {
        return -EINVAL;
    }
    auto* record = static_cast<WatcherRecord*>(userdata);
    {
        std::lock_guard<std::mutex> lock(record->mutex);
        record->services.push_back(service);
    }
    return sd_bus_reply_method_return(m, "");
}

const sd_bus_vtable kWatcherVtable[] = {
    SD_BUS_VTABLE_START(0),
    SD_BUS_METHOD("RegisterStatusNotifierItem", "s", "", OnRegisterItem, SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_VTABLE_END,
};

// ---- the stand-in notifications service ------------------------------------------

struct NoteRecord {
    std::mutex mutex;
    std::optional<std::vector<std::string>> capabilities;  // none: the service does not say
    int count = 0;
    std::string app, summary, body, imagePath;
    int width = 0, height = 0, stride = 0, channels = 0;
    bool alpha = false;
    std::vector<std::uint8_t> pixels;
};

int OnNotify(sd_bus_message* m, void* userdata, sd_bus_error*)
{
    auto* record = static_cast<NoteRecord*>(userdata);
    const char *app = nullptr, *icon = nullptr, *summary = nullptr, *body = nullptr;
    std::uint32_t replaces = 0;
    if (sd_bus_message_read(m, "susss", &app, &replaces, &icon, &summary, &body) < 0 ||
        sd_bus_message_skip(m, "as") < 0 || sd_bus_message_enter_container(m, 'a', "{sv}") < 0) {
        return -EINVAL;
    }
    std::lock_guard<std::mutex> lock(record->mutex);
    while (sd_bus_message_enter_container(m, 'e', "sv") > 0) {
        const char* key = nullptr;
        sd_bus_message_read(m, "s", &key);
        if (std::string(key) == "image-data" && sd_bus_message_enter_container(m, 'v', "(iiibiiay)") > 0) {
            int alpha = 0, bits = 0;
            const void* data = nullptr;
            std::size_t size = 0;
            sd_bus_message_enter_container(m, 'r', "iiibiiay");
            sd_bus_message_read(m, "iiibii", &record->width, &record->height, &record->stride, &alpha, &bits,
                                &record->channels);
            sd_bus_message_read_array(m, 'y', &data, &size);
            record->alpha = alpha != 0;
            record->pixels.assign(static_cast<const std::uint8_t*>(data), static_cast<const std::uint8_t*>(data) + size);
            sd_bus_message_exit_container(m);
            sd_bus_message_exit_container(m);
        } else if (std::string(key) == "image-path" && sd_bus_message_enter_container(m, 'v', "s") > 0) {
            const char* path = nullptr;
            sd_bus_message_read(m, "s", &path);
            record->imagePath = path != nullptr ? path : "";
            sd_bus_message_exit_container(m);
        } else {
            sd_bus_message_skip(m, "v");
        }
        sd_bus_message_exit_container(m);
    }
    sd_bus_message_exit_container(m);
    record->app = app;
    record->summary = summary;
    record->body = body;
    ++record->count;
    return sd_bus_reply_method_return(m, "u", 7u);
}

int OnGetCapabilities(sd_bus_message* m, void* userdata, sd_bus_error* error)
{
    auto* record = static_cast<NoteRecord*>(userdata);
    std::lock_guard<std::mutex> lock(record->mutex);
    if (!record->capabilities) {
        return sd_bus_error_set(error, SD_BUS_ERROR_UNKNOWN_METHOD, "GetCapabilities");
    }
    std::vector<char*> list;
    for (std::string& capability : *record->capabilities) {
        list.push_back(capability.data());
    }
    list.push_back(nullptr);
    sd_bus_message* reply = nullptr;
    sd_bus_message_new_method_return(m, &reply);
    sd_bus_message_append_strv(reply, list.data());
    const int r = sd_bus_send(nullptr, reply, nullptr);
    sd_bus_message_unref(reply);
    return r;
}

const sd_bus_vtable kNotificationsVtable[] = {
    SD_BUS_VTABLE_START(0),
    SD_BUS_METHOD("Notify", "susssasa{sv}i", "u", OnNotify, SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_METHOD("GetCapabilities", "", "as", OnGetCapabilities, SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_VTABLE_END,
};

// The private bus as this process's session bus.
class TrayOnTheBus : public ::testing::Test {
public:
    void SetUp() override
    {
        if (!CPrivateBus::Installed()) {
            GTEST_SKIP() << "no dbus-daemon (package dbus)";
        }
        ASSERT_TRUE(m_bus.Start()) << "the private dbus-daemon did not start";
        m_spAddress = std::make_unique<test::CScopedVariable>("DBUS_SESSION_BUS_ADDRESS", m_bus.Address());
    }
    void TearDown() override { m_spAddress.reset(); }
    CPrivateBus m_bus;
    std::unique_ptr<test::CScopedVariable> m_spAddress;
};

}  // namespace

TEST_F(TrayOnTheBus, TheItemRegistersAndAnswersActivateAndContextMenu)
{
    CBusPeer watcher(m_bus.Address());
    ASSERT_TRUE(watcher.Started());
    WatcherRecord registered;
    ASSERT_TRUE(watcher.Serve("/StatusNotifierWatcher", "org.kde.StatusNotifierWatcher", kWatcherVtable, &registered));

    std::vector<ombrix::platform::tray::TrayEvent> events;
    ombrix::platform::tray::TrayIconOptions options;
    options.id = "OmbrixStudent";
    options.title = u"Ombrix Student";
    options.tooltip = u"Not in a class";
    options.icon.width = 1;
    options.icon.height = 1;
    options.icon.rgba = {0x10, 0x20, 0x30, 0xFF};
    std::string why;
    auto item = ombrix::platform::tray::CreateStatusNotifierItem(
        options, [&](const ombrix::platform::tray::TrayEvent& e) { events.push_back(e); }, &why);
    ASSERT_NE(item, nullptr) << why;
    EXPECT_STREQ(item->Name(), "StatusNotifierItem");
    std::string service;
    {
        std::lock_guard<std::mutex> lock(registered.mutex);
        ASSERT_EQ(registered.services.size(), 1u);
        service = registered.services[0];
    }
    EXPECT_EQ(service.rfind("org.kde.StatusNotifierItem-", 0), 0u) << service;

    // The host asks, as a panel does; the item answers from the test's loop.
    CBusPeer host(m_bus.Address());
    ASSERT_TRUE(host.Started());
    std::atomic<int> answered{0};
    std::string tooltip, status, id;
    std::vector<std::uint8_t> pixmap;
    host.Post([&](sd_bus* bus) {
        const char* path = "/StatusNotifierItem";
        const char* iface = "org.kde.StatusNotifierItem";
        answered += sd_bus_call_method(bus, service.c_str(), path, iface, "Activate", nullptr, nullptr, "ii", 11, 22) >= 0;
        answered += sd_bus_call_method(bus, service.c_str(), path, iface, "ContextMenu", nullptr, nullptr, "ii", 33, 44) >= 0;
        // A call without its arguments is refused, not a crash.
        answered += sd_bus_call_method(bus, service.c_str(), path, iface, "Activate", nullptr, nullptr, "") < 0;
        char* text = nullptr;
        if (sd_bus_get_property_string(bus, service.c_str(), path, iface, "Id", nullptr, &text) >= 0) {
            id = text;
            free(text);
        }
        sd_bus_message* reply = nullptr;
        if (sd_bus_get_property(bus, service.c_str(), path, iface, "ToolTip", nullptr, &reply, "(sa(iiay)ss)") >= 0) {
            const char *name = nullptr, *title = nullptr, *description = nullptr;
            sd_bus_message_enter_container(reply, 'r', "sa(iiay)ss");
            sd_bus_message_read(reply, "s", &name);
            sd_bus_message_skip(reply, "a(iiay)");
            sd_bus_message_read(reply, "ss", &title, &description);
            tooltip = title ? title : "";
            sd_bus_message_unref(reply);
        }
        reply = nullptr;
        if (sd_bus_get_property(bus, service.c_str(), path, iface, "IconPixmap", nullptr, &reply, "a(iiay)") >= 0) {
            int w = 0, h = 0;
            const void* data = nullptr;
            std::size_t size = 0;
            sd_bus_message_enter_container(reply, 'a', "(iiay)");
            sd_bus_message_enter_container(reply, 'r', "iiay");
            sd_bus_message_read(reply, "ii", &w, &h);
            sd_bus_message_read_array(reply, 'y', &data, &size);
            pixmap.assign(static_cast<const std::uint8_t*>(data), static_cast<const std::uint8_t*>(data) + size);
            sd_bus_message_unref(reply);
        }
        ++answered;
    });
    ASSERT_TRUE(ServeUntil([&] { return answered == 4; })) << answered;
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0].kind, ombrix::platform::tray::TrayEvent::Kind::Select);
    EXPECT_EQ(events[0].x, 11);
    EXPECT_EQ(events[0].y, 22);
    EXPECT_EQ(events[1].kind, ombrix::platform::tray::TrayEvent::Kind::ContextMenu);
    EXPECT_EQ(events[1].x, 33);
    EXPECT_EQ(events[1].y, 44);
    EXPECT_EQ(id, "OmbrixStudent");
    EXPECT_EQ(tooltip, "Not in a class");
    EXPECT_EQ(pixmap, (std::vector<std::uint8_t>{0xFF, 0x10, 0x20, 0x30})) << "ARGB in network order";

    // Hidden and a new tooltip: what the host reads next.
    EXPECT_TRUE(item->SetVisible(false));
    EXPECT_TRUE(item->SetTooltip(u"In Physics \u2013 room 4"));
    std::atomic<bool> read{false};
    host.Post([&](sd_bus* bus) {
        char* text = nullptr;
        if (sd_bus_get_property_string(bus, service.c_str(), "/StatusNotifierItem", "org.kde.StatusNotifierItem",
                                       "Status", nullptr, &text) >= 0) {
            status = text;
            free(text);
        }
        sd_bus_message* reply = nullptr;
        if (sd_bus_get_property(bus, service.c_str(), "/StatusNotifierItem", "org.kde.StatusNotifierItem", "ToolTip",
                                nullptr, &reply, "(sa(iiay)ss)") >= 0) {
            const char *name = nullptr, *title = nullptr, *description = nullptr;
            sd_bus_message_enter_container(reply, 'r', "sa(iiay)ss");
            sd_bus_message_read(reply, "s", &name);
            sd_bus_message_skip(reply, "a(iiay)");
            sd_bus_message_read(reply, "ss", &title, &description);
            tooltip = title ? title : "";
            sd_bus_message_unref(reply);
        }
        read = true;
    });
    ASSERT_TRUE(ServeUntil([&] { return read.load(); }));
    EXPECT_EQ(status, "Passive");
    EXPECT_EQ(tooltip, "In Physics \xE2\x80\x93 room 4");
}

// A closed connection stays readable: it must leave the loop instead of
// waking it without end.
TEST_F(TrayOnTheBus, TheConnectionsLeaveTheLoopWhenTheBusEnds)
{
    CBusPeer watcher(m_bus.Address());
    ASSERT_TRUE(watcher.Started());
    WatcherRecord registered;
    ASSERT_TRUE(watcher.Serve("/StatusNotifierWatcher", "org.kde.StatusNotifierWatcher", kWatcherVtable, &registered));
    const std::size_t served = ombrix::platform::threads::detail::ThreadLoopDescriptors().size();
    std::string why;
    auto item =
        ombrix::platform::tray::CreateStatusNotifierItem(ombrix::platform::tray::TrayIconOptions(), nullptr, &why);
    ASSERT_NE(item, nullptr) << why;
    auto notifier = ombrix::platform::tray::CreateDbusNotifier("OmbrixStudent", &why);
    ASSERT_NE(notifier, nullptr) << why;
    ASSERT_EQ(ombrix::platform::threads::detail::ThreadLoopDescriptors().size(), served + 2);

    m_bus.Stop();
    EXPECT_TRUE(ServeUntil([&] { return ombrix::platform::threads::detail::ThreadLoopDescriptors().size() == served; }))
        << "a closed connection is still served";
    EXPECT_FALSE(notifier->Notify(ombrix::platform::tray::Notification())) << "the desktop is gone and it says so";
}

TEST_F(TrayOnTheBus, WithoutAWatcherThereIsNoItem)
{
    std::string why;
    auto item =
        ombrix::platform::tray::CreateStatusNotifierItem(ombrix::platform::tray::TrayIconOptions(), nullptr, &why);
    EXPECT_EQ(item, nullptr);
    EXPECT_NE(why.find("StatusNotifierWatcher"), std::string::npos) << why;
}

namespace {

// A notifications service on the private bus that records the note it is sent.
class NotificationsOnTheBus : public TrayOnTheBus {
public:
    void TearDown() override
    {
        m_notifier.reset();
        m_service.reset();
        TrayOnTheBus::TearDown();
    }
    // Sends the note as the program does, from a notifier made for it, and
    // waits until the service has it.
    void Send(const ombrix::platform::tray::Notification& note)
    {
        if (!m_service) {
            m_service = std::make_unique<CBusPeer>(m_bus.Address());
            ASSERT_TRUE(m_service->Started());
            ASSERT_TRUE(m_service->Serve("/org/freedesktop/Notifications", "org.freedesktop.Notifications",
                                         kNotificationsVtable, &m_record));
        }
        std::string why;
        m_notifier = ombrix::platform::tray::CreateDbusNotifier("OmbrixStudent", &why);
        ASSERT_NE(m_notifier, nullptr) << why;
        int before = 0;
        {
            std::lock_guard<std::mutex> lock(m_record.mutex);
            before = m_record.count;
        }
        ASSERT_TRUE(m_notifier->Notify(note));
        ASSERT_TRUE(ServeUntil([&] {
            std::lock_guard<std::mutex> lock(m_record.mutex);
            return m_record.count == before + 1;
        }));
    }

    NoteRecord m_record;
    std::unique_ptr<CBusPeer> m_service;
    std::unique_ptr<ombrix::platform::tray::INotifier> m_notifier;
};

}  // namespace

TEST_F(NotificationsOnTheBus, ANotificationArrivesWithTitleTextAndImage)
{
    ombrix::platform::tray::Notification note;
    note.title = u"Connected";
    note.text = u"You joined Physics \u00E9";
    note.image.width = 2;
    note.image.height = 1;
    note.image.rgba = {1, 2, 3, 255, 4, 5, 6, 128};
    ASSERT_NO_FATAL_FAILURE(Send(note));
    std::lock_guard<std::mutex> lock(m_record.mutex);
    EXPECT_EQ(m_record.app, "OmbrixStudent");
    EXPECT_EQ(m_record.summary, "Connected");
    EXPECT_EQ(m_record.body, "You joined Physics \xC3\xA9");
    EXPECT_EQ(m_record.width, 2);
    EXPECT_EQ(m_record.height, 1);
    EXPECT_EQ(m_record.stride, 8);
    EXPECT_EQ(m_record.channels, 4);
    EXPECT_TRUE(m_record.alpha);
    EXPECT_EQ(m_record.pixels, note.image.rgba);
    EXPECT_EQ(m_record.imagePath, "");
}

TEST_F(NotificationsOnTheBus, ANotificationWithoutPixelsNamesItsPictureFile)
{
    ombrix::platform::tray::Notification note;
    note.title = u"Ombrix Student";
    note.text = u"You left the class.";
    note.imagePath = "/opt/ombrix/OmbrixStudent.png";
    ASSERT_NO_FATAL_FAILURE(Send(note));
    std::lock_guard<std::mutex> lock(m_record.mutex);
    EXPECT_EQ(m_record.summary, "Ombrix Student");
    EXPECT_EQ(m_record.imagePath, "/opt/ombrix/OmbrixStudent.png");
    EXPECT_TRUE(m_record.pixels.empty());
}

// A class name comes from the teacher: on a server that reads markup in the
// body, its '&', '<' and '>' must arrive as text.
TEST_F(NotificationsOnTheBus, TheBodyIsMarkupOnlyWhereTheServerReadsIt)
{
    const std::u16string text = u"Physics <b>1</b> & <a href='https://example.org/'>2</a> > 3 &amp;";
    const std::string escaped =
        "Physics &lt;b&gt;1&lt;/b&gt; &amp; &lt;a href='https://example.org/'&gt;2&lt;/a&gt; &gt; 3 &amp;amp;";
    const std::string plain = "Physics <b>1</b> & <a href='https://example.org/'>2</a> > 3 &amp;";
    struct Case {
        const char* name;
        std::optional<std::vector<std::string>> capabilities;
        std::string body;
    };
    const Case cases[] = {
        {"reads markup", std::vector<std::string>{"body", "body-markup", "body-hyperlinks"}, escaped},
        {"plain text only", std::vector<std::string>{"body", "actions"}, plain},
        {"does not say", std::nullopt, escaped},
    };
    for (const Case& c : cases) {
        {
            std::lock_guard<std::mutex> lock(m_record.mutex);
            m_record.capabilities = c.capabilities;
        }
        ombrix::platform::tray::Notification note;
        note.title = u"Ombrix Student";
        note.text = text;
        ASSERT_NO_FATAL_FAILURE(Send(note)) << c.name;
        std::lock_guard<std::mutex> lock(m_record.mutex);
        EXPECT_EQ(m_record.body, c.body) << c.name;
        EXPECT_EQ(m_record.summary, "Ombrix Student") << c.name;
    }
}

namespace {

// The layout a host reads, as text: id{name=value,...}[children].
std::string ReadLayout(sd_bus_message* m)
{
    std::int32_t id = 0;
    std::string text;
    if (sd_bus_message_enter_container(m, 'r', "ia{sv}av") <= 0 || sd_bus_message_read(m, "i", &id) < 0 ||
        sd_bus_message_enter_container(m, 'a', "{sv}") <= 0) {
        return "?";
    }
    text = std::to_string(id) + "{";
    bool first = true;
    while (sd_bus_message_enter_container(m, 'e', "sv") > 0) {
        const char* name = nullptr;
        const char* value = nullptr;
        sd_bus_message_read(m, "s", &name);
        if (sd_bus_message_read(m, "v", "s", &value) < 0) {
            value = "?";
            sd_bus_message_skip(m, "v");
        }
        text += std::string(first ? "" : ",") + name + "=" + value;
        first = false;
        sd_bus_message_exit_container(m);
    }
    sd_bus_message_exit_container(m);
    text += "}[";
    sd_bus_message_enter_container(m, 'a', "v");
    first = true;
    while (sd_bus_message_enter_container(m, 'v', "(ia{sv}av)") > 0) {
        text += (first ? "" : " ") + ReadLayout(m);
        first = false;
        sd_bus_message_exit_container(m);
    }
    sd_bus_message_exit_container(m);
    sd_bus_message_exit_container(m);
    return text + "]";
}

ombrix::platform::tray::TrayMenuItem MenuItem(std::uint32_t command, const char16_t* text,
                                              std::vector<ombrix::platform::tray::TrayMenuItem> items = {})
{
    ombrix::platform::tray::TrayMenuItem item;
    item.command = command;
    item.text = text;
    item.items = std::move(items);
    return item;
}

}  // namespace

// The host reads the menu the item names and draws it itself; the item a
// person clicks there becomes its command. A call about an item the menu
// does not have is refused.
TEST_F(TrayOnTheBus, TheMenuIsADbusmenuWhoseClicksBecomeCommands)
{
    CBusPeer watcher(m_bus.Address());
    ASSERT_TRUE(watcher.Started());
    WatcherRecord registered;
    ASSERT_TRUE(watcher.Serve("/StatusNotifierWatcher", "org.kde.StatusNotifierWatcher", kWatcherVtable, &registered));
    ombrix::platform::tray::TrayMenuItem separator;
    separator.separator = true;
    ombrix::platform::tray::TrayIconOptions options;
    options.id = "OmbrixStudent";
    options.menu = {MenuItem(100, u"&Open Ombrix"), separator,
                    MenuItem(0, u"More", {MenuItem(101, u"Sub &one")}), MenuItem(102, u"Save && quit"),
                    MenuItem(103, u"snake_case")};
    std::vector<ombrix::platform::tray::TrayEvent> events;
    std::string why;
    auto item = ombrix::platform::tray::CreateStatusNotifierItem(
        options, [&](const ombrix::platform::tray::TrayEvent& e) { events.push_back(e); }, &why);
    ASSERT_NE(item, nullptr) << why;
    std::string service;
    {
        std::lock_guard<std::mutex> lock(registered.mutex);
        ASSERT_EQ(registered.services.size(), 1u);
        service = registered.services[0];
    }

    struct Call {
        const char* name;
        std::function<std::string(sd_bus*, const char* menu)> call;
        std::string answer;
    };
    const char* iface = "com.canonical.dbusmenu";
    const auto layout = [&](std::int32_t parent, std::int32_t depth, std::vector<const char*> names) {
        return [=, &service](sd_bus* bus, const char* menu) -> std::string {
            sd_bus_message* call = nullptr;
            sd_bus_message* reply = nullptr;
            sd_bus_message_new_method_call(bus, &call, service.c_str(), menu, iface, "GetLayout");
            sd_bus_message_append(call, "ii", parent, depth);
            std::vector<const char*> list = names;
            list.push_back(nullptr);
            sd_bus_message_append_strv(call, const_cast<char**>(list.data()));
            std::string text = "error";
            if (sd_bus_call(bus, call, 0, nullptr, &reply) >= 0) {
                std::uint32_t revision = 0;
                sd_bus_message_read(reply, "u", &revision);
                text = ReadLayout(reply);
            }
            sd_bus_message_unref(call);
            sd_bus_message_unref(reply);
            return text;
        };
    };
    const auto event = [&](std::int32_t id, const char* name) {
        return [=, &service](sd_bus* bus, const char* menu) -> std::string {
            return sd_bus_call_method(bus, service.c_str(), menu, iface, "Event", nullptr, nullptr, "isvu", id, name,
                                      "s", "", 0u) >= 0
                       ? "ok"
                       : "error";
        };
    };
    const Call calls[] = {
        {"the whole menu",
         layout(0, -1, {}),
         "0{children-display=submenu}[1{label=_Open Ombrix}[] 2{type=separator}[] "
         "3{label=More,children-display=submenu}[4{label=Sub _one}[]] 5{label=Save & quit}[] 6{label=snake__case}[]]"},
        {"the root alone, labels only", layout(0, 0, {"label"}), "0{}[]"},
        {"one level of a sub-menu", layout(3, 1, {"label"}), "3{label=More}[4{label=Sub _one}[]]"},
        {"an item it does not have", layout(7, -1, {}), "error"},
        {"a click on an item in a sub-menu", event(4, "clicked"), "ok"},
        {"a pointer over an item", event(1, "hovered"), "ok"},
        {"a click on a separator", event(2, "clicked"), "ok"},
        {"a click on an item it does not have", event(-1, "clicked"), "error"},
        {"clicks in a group, one unknown",
         [&](sd_bus* bus, const char* menu) -> std::string {
             sd_bus_message* reply = nullptr;
             std::string text = "error";
             if (sd_bus_call_method(bus, service.c_str(), menu, iface, "EventGroup", nullptr, &reply, "a(isvu)", 2, 1,
                                    "clicked", "s", "", 0u, 42, "clicked", "s", "", 0u) >= 0) {
                 const void* ids = nullptr;
                 std::size_t size = 0;
                 sd_bus_message_read_array(reply, 'i', &ids, &size);
                 text = "unknown:";
                 for (std::size_t i = 0; i < size / 4; ++i) {
                     text += " " + std::to_string(static_cast<const std::int32_t*>(ids)[i]);
                 }
             }
             sd_bus_message_unref(reply);
             return text;
         },
         "unknown: 42"},
        {"about to show",
         [&](sd_bus* bus, const char* menu) -> std::string {
             sd_bus_message* reply = nullptr;
             int update = -1;
             if (sd_bus_call_method(bus, service.c_str(), menu, iface, "AboutToShow", nullptr, &reply, "i", 0) >= 0) {
                 sd_bus_message_read(reply, "b", &update);
             }
             sd_bus_message_unref(reply);
             const bool refused = sd_bus_call_method(bus, service.c_str(), menu, iface, "AboutToShow", nullptr,
                                                     nullptr, "i", 9) < 0;
             return std::to_string(update) + (refused ? " refused" : " taken");
         },
         "0 refused"},
        {"the version",
         [&](sd_bus* bus, const char* menu) -> std::string {
             std::uint32_t version = 0;
             sd_bus_get_property_trivial(bus, service.c_str(), menu, iface, "Version", nullptr, 'u', &version);
             return std::to_string(version);
         },
         "3"},
    };
    std::string menu;
    std::vector<std::string> answers;
    std::atomic<bool> done{false};
    CBusPeer host(m_bus.Address());
    ASSERT_TRUE(host.Started());
    host.Post([&](sd_bus* bus) {
        sd_bus_message* reply = nullptr;
        const char* path = nullptr;
        if (sd_bus_get_property(bus, service.c_str(), "/StatusNotifierItem", "org.kde.StatusNotifierItem", "Menu",
                                nullptr, &reply, "o") >= 0 &&
            sd_bus_message_read(reply, "o", &path) >= 0) {
            menu = path;
        }
        sd_bus_message_unref(reply);
        for (const Call& c : calls) {
            answers.push_back(c.call(bus, menu.c_str()));
        }
        done = true;
    });
    ASSERT_TRUE(ServeUntil([&] { return done.load(); }));
    EXPECT_EQ(menu, "/MenuBar") << "a menu the host can read, not /NO_DBUSMENU";
    ASSERT_EQ(answers.size(), std::size(calls));
    for (std::size_t i = 0; i < answers.size(); ++i) {
        EXPECT_EQ(answers[i], calls[i].answer) << calls[i].name;
    }
    std::vector<std::uint32_t> chosen;
    for (const ombrix::platform::tray::TrayEvent& e : events) {
        EXPECT_EQ(e.kind, ombrix::platform::tray::TrayEvent::Kind::Command);
        chosen.push_back(e.command);
    }
    EXPECT_EQ(chosen, (std::vector<std::uint32_t>{101, 100})) << "the clicks on items with a command, in order";

    // A new menu: the hosts are told, and read it.
    std::atomic<int> updates{0};
    host.Do([&](sd_bus* bus) {
        sd_bus_match_signal(
            bus, nullptr, nullptr, "/MenuBar", iface, "LayoutUpdated",
            [](sd_bus_message*, void* userdata, sd_bus_error*) {
                ++*static_cast<std::atomic<int>*>(userdata);
                return 0;
            },
            &updates);
    });
    EXPECT_TRUE(item->SetMenu({MenuItem(40002, u"&About")}));
    ASSERT_TRUE(ServeUntil([&] { return updates.load() == 1; }));
    std::string after;
    done = false;
    host.Post([&](sd_bus* bus) {
        after = layout(0, -1, {"label"})(bus, "/MenuBar");
        done = true;
    });
    ASSERT_TRUE(ServeUntil([&] { return done.load(); }));
    EXPECT_EQ(after, "0{}[1{label=_About}[]]");
}
