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
#include <thread>

#include "OmbrixChildProcess.h"
#include "OmbrixPrivateBus.h"
#include "OmbrixTempDir.h"
#include "OmbrixTrayIcon.h"
#include "OmbrixWindowMessages.h"

using namespace ombrix;

namespace {

constexpr auto kDeadline = std::chrono::seconds(20);

using test::CPrivateBus;

// A connection to the private bus served on a thread of its own; work is
// handed to that thread and done there.
class CBusPeer {
public:
    explicit CBusPeer(const std::string& address)
    {
        sd_bus_new(&m_pBus);
        sd_bus_set_address(m_pBus, address.c_str());
        sd_bus_set_bus_client(m_pBus, 1);
        m_bStarted = sd_bus_start(m_pBus) >= 0;
        if (m_bStarted) {
            m_thread = std::thread([this] { Run(); });
        }
    }
    ~CBusPeer()
    {
        m_bStop = true;
        if (m_thread.joinable()) {
            m_thread.join();
        }
        for (sd_bus_slot* slot : m_slots) {
            sd_bus_slot_unref(slot);
        }
        sd_bus_flush_close_unref(m_pBus);
    }
    bool Started() const { return m_bStarted; }

    // Runs on the peer's thread and waits for it.
    void Do(std::function<void(sd_bus*)> work)
    {
        std::atomic<bool> done{false};
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_work.push_back([&] {
                work(m_pBus);
                done = true;
            });
        }
        while (!done) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }
    // Queues work without waiting (for calls whose answer needs the test's loop).
    void Post(std::function<void(sd_bus*)> work)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_work.push_back([this, work] { work(m_pBus); });
    }
    // Serves an object at path with the interface of this name, and takes
    // the same name on the bus, as the services played here do; false when
    // either is refused.
    bool Serve(const char* path, const char* name, const sd_bus_vtable* vtable, void* userdata)
    {
        bool served = false;
        Do([&](sd_bus* bus) {
            sd_bus_slot* slot = nullptr;
            if (sd_bus_add_object_vtable(bus, &slot, path, name, vtable, userdata) < 0) {
                return;
            }
            m_slots.push_back(slot);
            served = sd_bus_request_name(bus, name, 0) >= 0;
        });
        return served;
    }

private:
    void Run()
    {
        while (!m_bStop) {
            std::vector<std::function<void()>> work;
            {
                std::lock_guard<std::mutex> lock(m_mutex);
                work.swap(m_work);
            }
            for (auto& w : work) {
                w();
            }
            while (sd_bus_process(m_pBus, nullptr) > 0) {
            }
            sd_bus_wait(m_pBus, 10 * 1000);
        }
    }

    sd_bus* m_pBus = nullptr;
    bool m_bStarted = false;
    std::atomic<bool> m_bStop{false};
    std::mutex m_mutex;
    std::vector<std::function<void()>> m_work;
    std::vector<sd_bus_slot*> m_slots;
    std::thread m_thread;
};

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

const sd_bus_vtable kNotificationsVtable[] = {
    SD_BUS_VTABLE_START(0),
    SD_BUS_METHOD("Notify", "susssasa{sv}i", "u", OnNotify, SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_VTABLE_END,
};

// The private bus as this process's session bus.
class TrayOnTheBus : public ::testing::Test {
public:
    void SetUp() override
    {
        if (access("/usr/bin/dbus-daemon", X_OK) != 0) {
            GTEST_SKIP() << "no dbus-daemon (package dbus)";
        }
        ASSERT_TRUE(m_bus.Start()) << "the private dbus-daemon did not start";
        const char* old = std::getenv("DBUS_SESSION_BUS_ADDRESS");
        m_hadAddress = old != nullptr;
        m_oldAddress = old ? old : "";
        setenv("DBUS_SESSION_BUS_ADDRESS", m_bus.Address().c_str(), 1);
    }
    void TearDown() override
    {
        if (m_hadAddress) {
            setenv("DBUS_SESSION_BUS_ADDRESS", m_oldAddress.c_str(), 1);
        } else {
            unsetenv("DBUS_SESSION_BUS_ADDRESS");
        }
    }
    // Serves this thread's loop (the item's connection) until done().
    static bool LoopUntil(const std::function<bool()>& done)
    {
        // Wakes the loop now and then so that done() is looked at.
        class CTicker : public IWindowProcedure {
        public:
            LResult HandleMessage(WindowHandle, std::uint32_t, WParam, LParam) override { return 0; }
        };
        const WindowHandle ticker = CreateWindowHandle(std::make_shared<CTicker>());
        SetWindowTimer(ticker, 1, 10);
        const auto end = std::chrono::steady_clock::now() + kDeadline;
        const bool ended =
            RunModalLoop([&] { return done() || std::chrono::steady_clock::now() > end; }) && done();
        DestroyWindowHandle(ticker);
        return ended;
    }

    CPrivateBus m_bus;
    bool m_hadAddress = false;
    std::string m_oldAddress;
};

}  // namespace

TEST_F(TrayOnTheBus, TheItemRegistersAndAnswersActivateAndContextMenu)
{
    CBusPeer watcher(m_bus.Address());
    ASSERT_TRUE(watcher.Started());
    WatcherRecord registered;
    ASSERT_TRUE(watcher.Serve("/StatusNotifierWatcher", "org.kde.StatusNotifierWatcher", kWatcherVtable, &registered));

    std::vector<tray::TrayEvent> events;
    tray::TrayIconOptions options;
    options.id = "OmbrixStudent";
    options.title = u"Ombrix Student";
    options.tooltip = u"Not in a class";
    options.icon.width = 1;
    options.icon.height = 1;
    options.icon.rgba = {0x10, 0x20, 0x30, 0xFF};
    std::string why;
    auto item = tray::CreateStatusNotifierItem(options, [&](const tray::TrayEvent& e) { events.push_back(e); }, &why);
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
    ASSERT_TRUE(LoopUntil([&] { return answered == 4; })) << answered;
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0].kind, tray::TrayEvent::Kind::Select);
    EXPECT_EQ(events[0].x, 11);
    EXPECT_EQ(events[0].y, 22);
    EXPECT_EQ(events[1].kind, tray::TrayEvent::Kind::ContextMenu);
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
    ASSERT_TRUE(LoopUntil([&] { return read.load(); }));
    EXPECT_EQ(status, "Passive");
    EXPECT_EQ(tooltip, "In Physics \xE2\x80\x93 room 4");
}

TEST_F(TrayOnTheBus, WithoutAWatcherThereIsNoItem)
{
    std::string why;
    auto item = tray::CreateStatusNotifierItem(tray::TrayIconOptions(), nullptr, &why);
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
    // Sends the note as the program does and waits until the service has it.
    void Send(const tray::Notification& note)
    {
        m_service = std::make_unique<CBusPeer>(m_bus.Address());
        ASSERT_TRUE(m_service->Started());
        ASSERT_TRUE(m_service->Serve("/org/freedesktop/Notifications", "org.freedesktop.Notifications",
                                     kNotificationsVtable, &m_record));
        std::string why;
        m_notifier = tray::CreateDbusNotifier("OmbrixStudent", &why);
        ASSERT_NE(m_notifier, nullptr) << why;
        ASSERT_TRUE(m_notifier->Notify(note));
        ASSERT_TRUE(LoopUntil([&] {
            std::lock_guard<std::mutex> lock(m_record.mutex);
            return m_record.count == 1;
        }));
    }

    NoteRecord m_record;
    std::unique_ptr<CBusPeer> m_service;
    std::unique_ptr<tray::INotifier> m_notifier;
};

}  // namespace

TEST_F(NotificationsOnTheBus, ANotificationArrivesWithTitleTextAndImage)
{
    tray::Notification note;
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
    tray::Notification note;
    note.title = u"Ombrix Student";
    note.text = u"You left the class.";
    note.imagePath = "/opt/ombrix/OmbrixStudent.png";
    ASSERT_NO_FATAL_FAILURE(Send(note));
    std::lock_guard<std::mutex> lock(m_record.mutex);
    EXPECT_EQ(m_record.summary, "Ombrix Student");
    EXPECT_EQ(m_record.imagePath, "/opt/ombrix/OmbrixStudent.png");
    EXPECT_TRUE(m_record.pixels.empty());
}
