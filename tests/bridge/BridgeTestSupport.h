#pragma once
// What the bridge's tests share: a broker pipe server of this login with an
// owner that records every request and answers from a script, and a host
// window on a message-loop thread of its own that records what reaches it.
#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "pipes/CServerNamedPipe.h"
#include "session/messages/IOmbrixImage.h"
#include "appmessages/OmbrixAppMessages.h"
#include "platform/base/OmbrixLittleEndian.h"
#include "platform/localpipe/OmbrixLocalPipe.h"
#include "tests/support/OmbrixTempDir.h"
#include "tests/support/OmbrixTestLatch.h"
#include "platform/threads/OmbrixWindowMessages.h"

namespace ombrix::test {

struct BrokerRequest {
    std::uint32_t id = 0;
    std::uint32_t size = 0;
    std::vector<std::uint8_t> payload;
    // The 32-bit mode the payload carries (0 when it has fewer bytes).
    std::uint32_t Mode() const { return payload.size() >= 4 ? ombrix::platform::base::GetU32(payload.data()) : 0; }
    bool operator==(const BrokerRequest& other) const
    {
        return id == other.id && size == other.size && payload == other.payload;
    }
};

inline BrokerRequest Request(std::uint32_t id, std::uint32_t mode)
{
    BrokerRequest request{id, 4, std::vector<std::uint8_t>(4)};
    ombrix::platform::base::PutU32(request.payload.data(), mode);
    return request;
}

inline std::ostream& operator<<(std::ostream& out, const BrokerRequest& request)
{
    return out << "{id " << request.id << ", size " << request.size << ", mode " << request.Mode() << "}";
}

// Records each request and answers the scripted results in turn, then 0.
class CRecordingBrokerOwner : public ombrix::pipes::IPipeMessageCallback {
public:
    std::uint32_t OnMessage(std::uint32_t id, std::uint32_t size, const std::uint8_t* data,
                            std::uint32_t received) override
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_requests.push_back({id, size, std::vector<std::uint8_t>(data, data + received)});
        }
        if (m_bHold.exchange(false)) {
            m_entered.Set();
            m_release.Wait();
        }
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_replies.empty()) {
            return 0;
        }
        const std::uint32_t reply = m_replies.front();
        m_replies.pop_front();
        return reply;
    }
    void ScriptReplies(std::vector<std::uint32_t> replies)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_replies.assign(replies.begin(), replies.end());
    }
    std::vector<BrokerRequest> Requests()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_requests;
    }

    // Holds the next request until released.
    std::atomic<bool> m_bHold{false};
    CLatch m_entered;
    CLatch m_release;

private:
    std::mutex m_mutex;
    std::deque<std::uint32_t> m_replies;
    std::vector<BrokerRequest> m_requests;
};

// The pipes of a test in a private run-time folder; the test's own user
// stands for the broker's.
class CPipeFolderFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        namespace fs = std::filesystem;
        fs::permissions(m_dir.Path(), fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                          fs::perms::others_read | fs::perms::others_exec);
        ombrix::platform::localpipe::SetPipeRuntimeDirectory(m_dir.Path().string());
        ombrix::platform::localpipe::SetPipeServerUser(::geteuid());
    }
    void TearDown() override
    {
        ombrix::platform::localpipe::SetPipeRuntimeDirectory("");
        ombrix::platform::localpipe::SetPipeServerUser(std::nullopt);
    }

    CTempDir m_dir;
};

// The broker's pipe ("S" of this login), served by the real pipe server.
class CBrokerServer {
public:
    CBrokerServer() { m_bListening = m_server.Listen(u"S", nullptr); }
    ~CBrokerServer() { m_server.Close(); }
    bool IsListening() const { return m_bListening; }
    CRecordingBrokerOwner& Owner() { return *m_spOwner; }

private:
    std::shared_ptr<CRecordingBrokerOwner> m_spOwner = std::make_shared<CRecordingBrokerOwner>();
    ombrix::pipes::CServerNamedPipe m_server{m_spOwner, true, 512, 512};
    bool m_bListening = false;
};

// One message as the host window received it, with a copy of its payload.
struct HostMessage {
    std::uint32_t message = 0;
    WParam wParam = 0;
    LParam lParam = 0;
    ombrix::appmessages::ClassroomItem item;
    ombrix::appmessages::WebAddress address;
};

// A window on its own message-loop thread, as the tray program's main dialog
// is: it takes every payload it receives and frees it.
class CHostWindow {
public:
    static constexpr std::uint32_t kMarker = kWmUser + 77;
    static constexpr std::uint32_t kQuit = kWmUser + 78;

    CHostWindow()
    {
        m_thread = std::thread([this] {
            const WindowHandle window = CreateWindowHandle(std::make_shared<CProcedure>(this));
            {
                std::lock_guard<std::mutex> lock(m_mutex);
                m_hWindow = window;
                m_changed.notify_all();
            }
            RunMessageLoop();
            DestroyWindowHandle(window);
        });
        std::unique_lock<std::mutex> lock(m_mutex);
        m_changed.wait(lock, [this] { return m_hWindow != 0; });
    }
    ~CHostWindow()
    {
        PostMessage(m_hWindow, kQuit, 0, 0);
        m_thread.join();
    }
    WindowHandle Handle() const { return m_hWindow; }

    // Everything posted before this call, once the window has handled it.
    std::vector<HostMessage> Drain()
    {
        std::uint32_t nMarker = 0;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            nMarker = ++m_nMarkersPosted;
        }
        PostMessage(m_hWindow, kMarker, nMarker, 0);
        std::unique_lock<std::mutex> lock(m_mutex);
        m_changed.wait_for(lock, kTestDeadline, [&] { return m_nMarkersSeen >= nMarker; });
        std::vector<HostMessage> received;
        received.swap(m_received);
        return received;
    }

    // Frames the window received and freed.
    int FramesFreed() const { return m_nFramesFreed.load(); }

private:
    class CProcedure : public IWindowProcedure {
    public:
        explicit CProcedure(CHostWindow* pOwner) : m_pOwner(pOwner) {}
        LResult HandleMessage(WindowHandle, std::uint32_t message, WParam wParam, LParam lParam) override
        {
            m_pOwner->Receive(message, wParam, lParam);
            return 0;
        }

    private:
        CHostWindow* m_pOwner;
    };

    void Receive(std::uint32_t message, WParam wParam, LParam lParam)
    {
        if (message == kQuit) {
            PostQuitMessage(0);
            return;
        }
        std::lock_guard<std::mutex> lock(m_mutex);
        if (message == kMarker) {
            m_nMarkersSeen = static_cast<std::uint32_t>(wParam);
            m_changed.notify_all();
            return;
        }
        HostMessage received{message, wParam, lParam, {}, {}};
        if (message == ombrix::appmessages::WM_CLASSROOM_AVAILABLE ||
            message == ombrix::appmessages::WM_CLASSROOM_UNAVAILABLE) {
            const auto item = ombrix::TakePayload<ombrix::appmessages::ClassroomItem>(lParam);
            received.item = *item;
        } else if (message == ombrix::appmessages::WM_URL_RECEIVED) {
            const auto address = ombrix::TakePayload<ombrix::appmessages::WebAddress>(lParam);
            received.address = *address;
        } else if (message == ombrix::appmessages::WM_DEMO_FRAME) {
            ombrix::TakePayload<ombrix::messages::IOmbrixImage>(lParam);
            ++m_nFramesFreed;
        }
        m_received.push_back(received);
    }

    std::thread m_thread;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    WindowHandle m_hWindow = 0;
    std::uint32_t m_nMarkersPosted = 0;
    std::uint32_t m_nMarkersSeen = 0;
    std::vector<HostMessage> m_received;
    std::atomic<int> m_nFramesFreed{0};
};

}  // namespace ombrix::test
