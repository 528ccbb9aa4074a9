// Discovery datagrams from the local network against the pupil's discovery
// engine and the student controller behind it. The datagrams go in where the
// UDP socket hands them over (the engine's socket events, with a stand-in
// socket that names the sender); the controller runs as in use, its discovery
// queue adding, joining and dropping classrooms in the in-memory repository,
// with a stand-in class connector and a recording host. Each input ends once
// the queue has handled everything the datagrams left on it.
//
// Input: records of one byte choosing the sender, two bytes (little-endian)
// giving the datagram's length, and the datagram; a short last record takes
// what is left. The seeds (discovery_fuzzer_seeds writes them) are teachers'
// announces, connect requests and leaves.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "tests/fuzz/FuzzHarness.h"
#include "tests/support/OmbrixTestSockets.h"
#include "session/sockets/COmbrixBaseSocket.h"
#include "session/sockets/COmbrixSocketFactory.h"
#include "session/control/COmbrixStudentDiscoveryEngine.h"
#include "session/control/CStudentController.h"
#include "tests/support/OmbrixControlTestSupport.h"
#include "tests/support/OmbrixFakeClassConnector.h"
#include "tests/support/OmbrixFakeStudentData.h"
#include "tests/support/OmbrixRecordingStudentEvents.h"

using namespace ombrix::control;

using ombrix::sockets::COmbrixBaseSocket;
using ombrix::messages::IOmbrixStorage;

using namespace ombrix::test;

using fuzzing::Require;

namespace {

// The senders a record may choose, first octet in the lowest-order byte:
// loopback other than this machine, the private ranges, link-local, and
// routed public, broadcast and multicast sources.
constexpr std::uint32_t kSenders[] = {
    0x0200007F, 0x0100007F, 0x0302010A, 0x050510AC, 0x0900A8C0,
    0x0102FEA9, 0x08080808, 0xFFFFFFFF, 0x010000E0,
};

// A socket that names the datagram's sender and sends nothing.
class CStandInSocket : public COmbrixBaseSocket {
public:
    bool IsConnected() override { return true; }
    bool SendTo(const std::shared_ptr<IOmbrixStorage>&, std::uint32_t) override { return true; }
    std::uint32_t GetIPAddress(bool) override { return m_nSender; }

    std::uint32_t m_nSender = 0;
};

std::string Marker()
{
    // Unknown to any input, so that its announce is always a new classroom.
    static std::mt19937_64 random{std::random_device{}()};
    return "~drained-" + std::to_string(random());
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    // Every engine takes a share of the socket layer's I/O service; one held
    // for the whole run spares starting it for each input.
    static std::shared_ptr<void> s_spNetworkLayer = ombrix::test::TestSockets()->AcquireNetworkLayer();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    auto spData = std::make_shared<CFakeStudentData>();
    // No discovery port: the controller's own engine stays unbound; the
    // datagrams come through the engine below.
    spData->Update([](CFakeStudentData::Values& v) {
        v.nDiscoveryPort = 0;
        v.nRejoinTimeout = 60000;
        v.nRejoinNoInternetTimeout = 60000;
    });
    auto spEvents = std::make_shared<CRecordingStudentEvents>();
    auto spRepository = std::make_shared<CAgedRepository>();
    auto spConnector = std::make_shared<CFakeClassConnector>();
    CStudentSessionSettings settings;
    settings.m_spSocketFactory = ombrix::test::TestSockets();
    settings.m_nBroadcastAddress = kTeacherAddress;
    settings.m_fnCreateClassConnector = [spConnector](const auto&) { return spConnector; };
    auto spController = std::make_shared<CStudentController>(spData, spEvents, spRepository, settings);
    spController->Start();

    auto spEngine = std::make_shared<COmbrixStudentDiscoveryEngine>(spData, settings);
    spEngine->AddEventsHandler(std::weak_ptr<IOmbrixClassroomEvents>(spController));
    auto spSocket = std::make_shared<CStandInSocket>();

    std::size_t nOffset = 0;
    while (nOffset < size) {
        spSocket->m_nSender = kSenders[data[nOffset] % (sizeof(kSenders) / sizeof(kSenders[0]))];
        ++nOffset;
        std::size_t nLength = size - nOffset;
        if (nLength >= 2) {
            nLength = std::min<std::size_t>(data[nOffset] | (data[nOffset + 1] << 8), nLength - 2);
            nOffset += 2;
        }
        // Exactly the datagram, so that reading past it is caught.
        std::vector<std::uint8_t> vDatagram(data + nOffset, data + nOffset + nLength);
        nOffset += nLength;
        spEngine->OnDataReceived(static_cast<std::uint32_t>(vDatagram.size()), vDatagram, spSocket);
    }

    // The queue handles in order: once the marker's classroom shows, every
    // datagram before it has been handled.
    const std::string strMarker = Marker();
    Require(spController->OnDiscoveryMessageReceived(TeacherAnnounce(0x8000, strMarker)));
    Require(spEvents->WaitFor([&](const CRecordingStudentEvents::Events& events) {
        for (const CStudentEvent& event : events) {
            if (event.strClassroomId == strMarker) {
                return true;
            }
        }
        return false;
    }));
    spController->Stop();
    return 0;
}
