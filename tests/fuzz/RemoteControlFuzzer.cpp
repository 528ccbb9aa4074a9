// Byte streams from the teacher against the pupil's remote-control screen
// source. The teacher's connections are accepted as the listener hands them
// over, through stand-in sockets, and the TCP socket's read loop is replayed
// over the input into the accepted connection's transport object (its framing
// questions, its growing buffer, its cap), on this thread in place of an I/O
// thread. The engine's worker runs as in use: a screen connection starts its
// frame cycle, which captures a small synthetic screen. Whatever comes up must
// be a whole message; the engine ends with the input.
//
// Input: the first byte bounds each receive (0: a receive gets all that is
// asked for; n: at most n bytes); in the second, bit 0 accepts a second
// (screen) connection after the first and bit 1 sends the stream on it in
// place of the first; the rest is the stream. The seeds
// (remote_control_fuzzer_seeds writes them) are every message the codec
// knows, and the teacher's hook commands in a row.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "tests/support/OmbrixTestSockets.h"
#include "session/sockets/COmbrixBaseSocket.h"
#include "session/messages/COmbrixMessageBase.h"
#include "session/engines/COmbrixRemoteControlEngine.h"
#include "session/engines/COmbrixTransportObject.h"
#include "tests/fuzz/FuzzHarness.h"
#include "tests/fuzz/FuzzReadLoop.h"
#include "session/engines/IOmbrixGlobalEvents.h"
#include "platform/screen/OmbrixScreen.h"
#include "platform/screen/OmbrixSyntheticScreen.h"

using ombrix::engines::IOmbrixGlobalEvents;
using ombrix::engines::COmbrixRemoteControlEngine;
using ombrix::engines::COmbrixTransportObject;

using ombrix::messages::COmbrixMessageBase;

namespace {

constexpr std::uint32_t kTeacher = 0x0100007F;
constexpr std::uint8_t kScreenConnection = 1;
constexpr std::uint8_t kStreamOnScreen = 2;

using fuzzing::Require;

// An accepted connection from the teacher that keeps nothing it is sent.
class CStandInSocket : public fuzzing::CStandInStream {
public:
    CStandInSocket() : CStandInStream(kTeacher) {}
};

// What comes up must be a message that can describe itself.
class CCheckingHandler : public IOmbrixGlobalEvents {
public:
    bool OnGlobalEvent(const std::shared_ptr<COmbrixMessageBase>& spMessage) override
    {
        Require(spMessage != nullptr);
        std::string text;
        spMessage->ToString(text);
        return true;
    }
};

// Accepts a stand-in connection; its transport object is the socket's sink.
std::shared_ptr<CStandInSocket> Accept(COmbrixRemoteControlEngine& engine)
{
    auto spSocket = std::make_shared<CStandInSocket>();
    engine.OnAccept(spSocket);
    return spSocket;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    // A screen connection's frame cycle captures from here, never from a display.
    ombrix::platform::screen::SetScreen(std::make_shared<ombrix::platform::screen::COmbrixSyntheticScreen>(16, 16));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 2) {
        return 0;
    }
    const std::size_t nReceiveBound = fuzzing::ReceiveBound(data[0]);
    const std::uint8_t nShape = data[1];

    auto spEngine = std::make_shared<COmbrixRemoteControlEngine>(ombrix::test::TestSockets(), 1);
    spEngine->SetAllowedPeer(kTeacher);
    spEngine->SetFrameInterval(std::chrono::milliseconds(1));
    auto spHandler = std::make_shared<CCheckingHandler>();
    spEngine->AddEventsHandler(spHandler);
    // The worker without the listener: the connections come from here.
    spEngine->StartQueue();

    std::shared_ptr<CStandInSocket> spSocket = Accept(*spEngine);
    if (nShape & kScreenConnection) {
        std::shared_ptr<CStandInSocket> spScreen = Accept(*spEngine);
        if (nShape & kStreamOnScreen) {
            spSocket = spScreen;
        }
    }
    auto spObject = std::dynamic_pointer_cast<COmbrixTransportObject>(spSocket->GetEventsHandler());
    Require(spObject != nullptr);

    fuzzing::ReplayReads(data + 2, size - 2, nReceiveBound, *spObject, spSocket, [] {});

    // Stopped first, so that the worker has ended when the input does and
    // the engine never ends on it.
    Require(spEngine->Stop());
    spEngine.reset();
    return 0;
}
