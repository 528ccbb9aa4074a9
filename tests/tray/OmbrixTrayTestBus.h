#pragma once
// Connections to a session bus of the test's own (OmbrixPrivateBus.h) that
// the test plays peers on (a watcher, a notifications service, a host), for
// the tray tests, and the loop that serves the tray's own connections while a
// test waits.
#include <systemd/sd-bus.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/OmbrixPrivateBus.h"
#include "platform/threads/OmbrixWindowMessages.h"

namespace ombrix::test {

constexpr auto kBusDeadline = std::chrono::seconds(20);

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

// Sets an environment variable for the scope, and puts back what was there.
class CScopedVariable {
public:
    CScopedVariable(const char* name, const std::string& value) : m_strName(name)
    {
        const char* old = std::getenv(name);
        m_bHad = old != nullptr;
        m_strOld = old ? old : "";
        setenv(name, value.c_str(), 1);
    }
    ~CScopedVariable()
    {
        if (m_bHad) {
            setenv(m_strName.c_str(), m_strOld.c_str(), 1);
        } else {
            unsetenv(m_strName.c_str());
        }
    }
    CScopedVariable(const CScopedVariable&) = delete;
    CScopedVariable& operator=(const CScopedVariable&) = delete;

private:
    std::string m_strName;
    bool m_bHad = false;
    std::string m_strOld;
};

// Serves this thread's loop (the tray's connections are served there) until
// done() holds; false when the deadline passed first.
inline bool ServeUntil(const std::function<bool()>& done, std::chrono::milliseconds deadline = kBusDeadline)
{
    // Wakes the loop now and then so that done() is looked at.
    class CTicker : public IWindowProcedure {
    public:
        LResult HandleMessage(WindowHandle, std::uint32_t, WParam, LParam) override { return 0; }
    };
    const WindowHandle ticker = CreateWindowHandle(std::make_shared<CTicker>());
    SetWindowTimer(ticker, 1, 10);
    const auto end = std::chrono::steady_clock::now() + deadline;
    const bool ended = RunModalLoop([&] { return done() || std::chrono::steady_clock::now() > end; }) && done();
    DestroyWindowHandle(ticker);
    return ended;
}

}  // namespace ombrix::test
