// Byte streams from a demo sender against the pupil's demo receiver. The
// engine runs as in use, its worker decoding and joining what arrives, but
// connects through a stand-in connection: the TCP socket's read loop is
// replayed over the input into the connection's transport object (its
// framing questions, its growing buffer, its cap), on this thread in place of
// an I/O thread. Every frame that comes up must be a whole raw picture within
// the limits; the engine stops at the end, after the worker has handled
// everything the stream left queued.
//
// Input: the first byte bounds each receive (0: a receive gets all that is
// asked for; n: at most n bytes), the rest is the stream. The seeds
// (demo_receiver_fuzzer_seeds writes them) are demo streams of the test peer.
#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "tests/support/OmbrixTestSockets.h"
#include "session/sockets/COmbrixBaseSocket.h"
#include "session/engines/COmbrixDemoReceiverEngine.h"
#include "session/messages/COmbrixEvents.h"
#include "session/messages/COmbrixMessageFactory.h"
#include "session/engines/COmbrixTransportObject.h"
#include "tests/fuzz/FuzzHarness.h"
#include "tests/fuzz/FuzzReadLoop.h"
#include "session/engines/IOmbrixGlobalEvents.h"
#include "session/messages/OmbrixImage.h"
#include "platform/screen/OmbrixScreen.h"
#include "platform/screen/OmbrixSyntheticScreen.h"

using ombrix::engines::COmbrixDemoReceiverEngine;
using ombrix::engines::COmbrixTransportObject;
using ombrix::engines::IOmbrixGlobalEvents;

using namespace ombrix::messages;

namespace {

constexpr std::uint16_t kOwnId = 7;
constexpr std::uint32_t kDemoId = 0x00C0FFEE;
// The connect request the receiver must send: header, its id, the demo.
// clang-format off
constexpr std::uint8_t kConnectRequest[] = {'O', 'M', 'B', 'M', 19, 0, 0, 0, 94, 0, 1,
                                            kOwnId, 0, 0, 0, 0xEE, 0xFF, 0xC0, 0};
// clang-format on

using fuzzing::Require;

// A connection that keeps what is written to it.
class CStandInSocket : public fuzzing::CStandInStream {
public:
    std::vector<std::uint8_t> m_vWritten;

protected:
    bool Take(const std::shared_ptr<IOmbrixStorage>&, const std::uint8_t* pData, std::uint32_t nSize) override
    {
        m_vWritten.insert(m_vWritten.end(), pData, pData + nSize);
        return true;
    }
};

// The receiver connecting through the stand-in.
class CStandInReceiver : public COmbrixDemoReceiverEngine {
public:
    CStandInReceiver() : COmbrixDemoReceiverEngine(ombrix::test::TestSockets(), kOwnId, 0x0100007F, 1, kDemoId) {}
    ~CStandInReceiver() override { ShutdownEngine(); }

    // The connection once the worker has opened it.
    std::shared_ptr<COmbrixTransportObject> WaitConnection(std::shared_ptr<CStandInSocket>& spSocket)
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        if (!m_cv.wait_for(lock, std::chrono::seconds(30), [this] { return m_spObject != nullptr; })) {
            return nullptr;
        }
        spSocket = m_spSocket;
        return m_spObject;
    }

protected:
    bool ConnectToSender(std::uint32_t, std::uint16_t) override
    {
        auto spSocket = std::make_shared<CStandInSocket>();
        std::shared_ptr<COmbrixTransportObject> spObject = MakeTransportObject(spSocket);
        spSocket->SetEventsHandler(spObject);
        AddTransportObject(eOutgoing, spObject);
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_spSocket = spSocket;
            m_spObject = spObject;
        }
        m_cv.notify_all();
        return true;
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_cv;
    std::shared_ptr<CStandInSocket> m_spSocket;
    std::shared_ptr<COmbrixTransportObject> m_spObject;
};

// What comes up: frames must be whole raw pictures within the limits.
class CCheckingHandler : public IOmbrixGlobalEvents {
public:
    bool OnGlobalEvent(const std::shared_ptr<COmbrixMessageBase>& spMessage) override
    {
        Require(spMessage != nullptr);
        if (auto spEvent = std::dynamic_pointer_cast<COmbrixEventUpdateFrame>(spMessage)) {
            std::unique_ptr<IOmbrixImage> pFrame = spEvent->TakeFrame();
            if (pFrame) {
                const std::uint64_t nBytes = std::uint64_t(pFrame->GetWidth()) * pFrame->GetHeight() * 4;
                Require(pFrame->GetFormat() == eRaw && pFrame->GetPixelDepth() == 32);
                Require(pFrame->GetWidth() > 0 && pFrame->GetHeight() > 0);
                Require(pFrame->GetWidth() <= ombrix::messages::kMaxPictureSide &&
                        pFrame->GetHeight() <= ombrix::messages::kMaxPictureSide);
                Require(nBytes <= ombrix::messages::kMaxPictureBytes && pFrame->GetBuffer()->GetSize() == nBytes);
            }
        }
        std::string text;
        spMessage->ToString(text);
        return true;
    }
};

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    // The cursor calls stay inside the process.
    ombrix::platform::screen::SetScreen(std::make_shared<ombrix::platform::screen::COmbrixSyntheticScreen>(16, 16));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0) {
        return 0;
    }
    const std::size_t nReceiveBound = fuzzing::ReceiveBound(data[0]);

    auto spEngine = std::make_shared<CStandInReceiver>();
    auto spHandler = std::make_shared<CCheckingHandler>();
    spEngine->AddEventsHandler(spHandler);
    spEngine->SetDisplayOption(data[0] & 1);
    Require(spEngine->Start());
    std::shared_ptr<CStandInSocket> spSocket;
    std::shared_ptr<COmbrixTransportObject> spObject = spEngine->WaitConnection(spSocket);
    Require(spObject != nullptr);
    bool bKeepReceiving = true;
    spObject->OnConnected(bKeepReceiving);
    Require(spEngine->GetState() == COmbrixConnectionState::Connected);
    Require(spSocket->m_vWritten == std::vector<std::uint8_t>(std::begin(kConnectRequest), std::end(kConnectRequest)));

    fuzzing::ReplayReads(data + 1, size - 1, nReceiveBound, *spObject, spSocket, [] {});

    Require(spEngine->Stop());
    Require(!spSocket->m_bOpen);
    return 0;
}
