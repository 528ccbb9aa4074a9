// The discovery engine over real UDP on loopback: the test teacher binds
// 127.0.0.2 on the pupil's discovery port, and the announces are pointed at it.
#include <gtest/gtest.h>

#include <chrono>
#include <cerrno>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <set>
#include <vector>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "tests/support/OmbrixTestSockets.h"
#include "session/sockets/COmbrixAsioLayer.h"
#include "session/sockets/COmbrixBaseSocket.h"
#include "session/messages/COmbrixEvents.h"
#include "session/messages/COmbrixMessageFactory.h"
#include "session/control/COmbrixStudentDiscoveryEngine.h"
#include "session/messages/OmbrixDiscoveryMessages.h"
#include "tests/support/OmbrixDiscoveryWire.h"
#include "tests/support/OmbrixFakeStudentData.h"
#include "platform/logging/OmbrixLogCapture.h"
#include "platform/network/OmbrixNetworkAdapters.h"
#include "platform/network/OmbrixNetworkHelpers.h"
#include "session/sockets/OmbrixStorageBytes.h"
#include "tests/support/OmbrixTestLatch.h"
#include "tests/support/OmbrixUdpTestPeer.h"
#include "tests/support/fake_teacher/OmbrixWireBytes.h"

using namespace ombrix::control;

using namespace ombrix::sockets;

using namespace ombrix::messages;

using namespace std::chrono_literals;
using ombrix::platform::logging::CLogCapture;
using ombrix::platform::network::NetworkAdapter;
using ombrix::test::Bytes;
using ombrix::test::CCounter;
using ombrix::test::CDatagram;
using ombrix::test::CFakeStudentData;
using ombrix::test::CUdpTestPeer;
using ombrix::test::LoopbackAddress;
namespace discovery = ombrix::test::discovery;

namespace {

const std::uint32_t kTeacher = LoopbackAddress(2);
const std::uint32_t kPupil = LoopbackAddress(1);
// Join codes: a free first character, then the address in base 36.
const char kTeacherCode[] = "X00JZ6V3";    // 127.0.0.2
const char kPublicCode[] = "X028816W";     // 8.8.8.8
const char kBroadcastCode[] = "A1Z141Z3";  // 255.255.255.255

const std::string kEngine = "COmbrixStudentDiscoveryEngine::";

// The fake provider's pupil, as its datagrams carry it.
const discovery::App kPupilApp{"1.2", 0x01020304, 1};

Bytes PupilAnnounce(const std::u16string& strMachineName = u"PC")
{
    return discovery::StudentAnnounce("PUPIL", strMachineName, kPupilApp);
}

using discovery::TeacherAnnounce;

// Records what the engine dispatches.
class CRecordingHandler : public IOmbrixClassroomEvents {
public:
    bool OnDiscoveryMessageReceived(const std::shared_ptr<COmbrixMessageBase>& spMessage) override
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_vMessages.push_back(spMessage);
        }
        m_received.Add();
        return m_bResult;
    }
    bool OnClassroomMessageReceived(const std::shared_ptr<COmbrixMessageBase>&) override { return false; }

    std::vector<std::shared_ptr<COmbrixMessageBase>> Messages()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_vMessages;
    }

    bool m_bResult = true;
    CCounter m_received;

private:
    std::mutex m_mutex;
    std::vector<std::shared_ptr<COmbrixMessageBase>> m_vMessages;
};

// "a.b.c.d" as the system's value.
std::uint32_t IPv4(unsigned a, unsigned b, unsigned c, unsigned d)
{
    return a | (b << 8) | (c << 16) | (d << 24);
}

// One network adapter with one IPv4 network; broadcast 0: none.
NetworkAdapter Link(const char* name, bool bRunning, std::uint32_t nAddress, std::uint32_t nNetmask,
                    std::uint32_t nBroadcast)
{
    NetworkAdapter adapter;
    adapter.strName = name;
    adapter.bRunning = bRunning;
    adapter.bUp = bRunning;
    adapter.vIPv4Addresses = {nAddress};
    adapter.vIPv4Netmasks = {nNetmask};
    if (nBroadcast != 0) {
        adapter.vIPv4Broadcasts = {nBroadcast};
    }
    return adapter;
}

const std::uint32_t kMask24 = IPv4(255, 255, 255, 0);

// This machine's adapters, and a school network on public addresses
// (198.51.100.0/24) beside them.
bool ListWithSchoolNetwork(std::vector<NetworkAdapter>& vAdapters)
{
    if (!ombrix::platform::network::ListNetworkAdapters(vAdapters)) {
        return false;
    }
    vAdapters.push_back(Link("school0", false, IPv4(198, 51, 100, 23), kMask24, IPv4(198, 51, 100, 255)));
    return true;
}

// On the test program's I/O layer, or on the one given.
CStudentSessionSettings LoopbackSettings(std::shared_ptr<COmbrixSocketFactory> spSockets = nullptr)
{
    CStudentSessionSettings settings;
    settings.m_spSocketFactory = spSockets ? std::move(spSockets) : ombrix::test::TestSockets();
    settings.m_nAnnouncePeriod = 1;
    settings.m_nBroadcastAddress = kTeacher;
    settings.m_fnListAdapters = ListWithSchoolNetwork;
    return settings;
}

// The bytes a storage holds.
Bytes StorageBytes(const std::shared_ptr<IOmbrixStorage>& spStorage)
{
    const std::uint8_t* pData = nullptr;
    std::uint32_t nSize = 0;
    if (!ombrix::sockets::GetStorageBytes(spStorage, pData, nSize)) {
        return {};
    }
    return Bytes(pData, pData + nSize);
}

class DiscoveryEngine : public ::testing::Test {
protected:
    DiscoveryEngine()
    {
        m_spData->Update([&](CFakeStudentData::Values& v) { v.nDiscoveryPort = m_nPort; });
        m_spEngine->AddEventsHandler(m_spHandler);
    }
    ~DiscoveryEngine() override { m_spEngine->Stop(); }

    void Start()
    {
        ASSERT_TRUE(m_spEngine->Start());
        ASSERT_TRUE(m_teacher.IsBound());
    }

    void SendFromTeacher(const Bytes& bytes) { ASSERT_TRUE(m_teacher.SendTo(bytes, kPupil, m_nPort)); }

    std::uint16_t m_nPort = ombrix::test::FreeUdpPort();
    std::shared_ptr<CFakeStudentData> m_spData = std::make_shared<CFakeStudentData>();
    std::shared_ptr<COmbrixStudentDiscoveryEngine> m_spEngine =
        std::make_shared<COmbrixStudentDiscoveryEngine>(m_spData, LoopbackSettings());
    std::shared_ptr<CRecordingHandler> m_spHandler = std::make_shared<CRecordingHandler>();
    CUdpTestPeer m_teacher{kTeacher, m_nPort};
};

TEST(DiscoverySettings, DefaultsAreThoseOfTheNetwork)
{
    const CStudentSessionSettings settings;
    EXPECT_EQ(settings.m_nAnnouncePeriod, 5);
    EXPECT_EQ(settings.m_nBroadcastAddress, 0xFFFFFFFFu);
    EXPECT_EQ(settings.m_nClassroomAgeLimitMs, 10000u);
    EXPECT_EQ(settings.m_refreshPeriod, 10s);
    EXPECT_EQ(settings.m_rejoinStep, 1s);
}

TEST_F(DiscoveryEngine, AnnouncesThePupilByteForByteEveryPeriod)
{
    Start();
    CDatagram first;
    CDatagram second;
    ASSERT_TRUE(m_teacher.Receive(first));
    const auto firstAt = std::chrono::steady_clock::now();
    ASSERT_TRUE(m_teacher.Receive(second));
    const auto gap = std::chrono::steady_clock::now() - firstAt;

    const Bytes expected = PupilAnnounce();
    ASSERT_EQ(expected.size(), 35u);
    EXPECT_EQ(first.bytes, expected) << ombrix::test::HexDump(first.bytes);
    EXPECT_EQ(second.bytes, expected);
    EXPECT_EQ(first.nSourcePort, m_nPort);
    // Never sooner than the period (the lower bound only; a slow machine may
    // be later).
    EXPECT_GE(gap, 900ms);
}

TEST_F(DiscoveryEngine, TheAnnounceFollowsTheProvidersValuesAtEachTick)
{
    Start();
    CDatagram datagram;
    ASSERT_TRUE(m_teacher.Receive(datagram));
    m_spData->Update([](CFakeStudentData::Values& v) { v.strMachineName = u"PC2"; });
    const Bytes renamed = PupilAnnounce(u"PC2");
    bool bSeen = false;
    for (int i = 0; i < 3 && !bSeen; ++i) {
        ASSERT_TRUE(m_teacher.Receive(datagram));
        bSeen = datagram.bytes == renamed;
    }
    EXPECT_TRUE(bSeen);
}

TEST_F(DiscoveryEngine, ConnectRequestGoesToTheCodesAddressWithTheCodeFirst)
{
    Start();
    ASSERT_TRUE(m_spEngine->RequestConnection(kTeacherCode));
    CDatagram datagram;
    // Announces may come first; the request is the datagram of type 5.
    for (int i = 0; i < 3 && (datagram.bytes.size() < 11 || datagram.bytes[8] != 5); ++i) {
        ASSERT_TRUE(m_teacher.Receive(datagram));
    }
    const Bytes expected = discovery::StudentConnectRequest(kTeacherCode, "PUPIL", u"PC", kPupilApp);
    EXPECT_EQ(datagram.bytes, expected) << ombrix::test::HexDump(datagram.bytes);
    EXPECT_EQ(datagram.nSourcePort, m_nPort);
}

TEST_F(DiscoveryEngine, ConnectRequestsForCodesThatNameNoTeacherAreRefused)
{
    std::vector<std::uint32_t> vAddresses;
    std::vector<std::uint32_t> vBroadcasts;
    ASSERT_TRUE(ombrix::platform::network::GetLocalIPv4Addresses(vAddresses, vBroadcasts));

    struct Case {
        std::string code;
        std::string line;  // level 3
    };
    std::vector<Case> cases = {
        {"X00JZ6V", kEngine + "RequestConnection - failed to decode IP address from X00JZ6V"},
        {"X0000000", kEngine + "RequestConnection - failed to decode IP address from X0000000"},
        {kPublicCode, kEngine + "RequestConnection - refusing address 8.8.8.8 decoded from X028816W: not a teacher "
                                "on the local network."},
        {kBroadcastCode, kEngine + "RequestConnection - refusing address 255.255.255.255 decoded from A1Z141Z3: not "
                                   "a teacher on the local network."},
        {"X009ZLK0", kEngine + "RequestConnection - refusing address 224.0.0.1 decoded from X009ZLK0: not a teacher "
                               "on the local network."},
        {"X1YV17LY", kEngine + "RequestConnection - refusing address 198.51.100.255 decoded from X1YV17LY: not a "
                               "teacher on the local network."},
    };
    // The directed broadcast of a network this machine is on.
    for (std::uint32_t nBroadcast : vBroadcasts) {
        std::string digits;
        for (std::uint32_t v = nBroadcast; v != 0; v /= 36) {
            digits.insert(digits.begin(), "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ"[v % 36]);
        }
        const std::string code = "X" + std::string(7 - digits.size(), '0') + digits;
        cases.push_back({code, kEngine + "RequestConnection - refusing address " +
                                   ombrix::platform::network::FormatIPv4Address(nBroadcast) + " decoded from " + code +
                                   ": not a teacher on the local network."});
        break;
    }

    Start();
    for (const Case& c : cases) {
        CLogCapture log;
        EXPECT_FALSE(m_spEngine->RequestConnection(c.code)) << c.code;
        EXPECT_TRUE(log.Has(c.line, 3)) << c.code;
    }
    CLogCapture log;
    EXPECT_FALSE(m_spEngine->RequestConnection("X00JZ6V"));
    EXPECT_TRUE(log.Has("ombrix::Base36IPDecode - invalid code parameter", 3));
}

TEST_F(DiscoveryEngine, StartStopAndRequestAreRefusedInTheWrongState)
{
    {
        CLogCapture log;
        EXPECT_FALSE(m_spEngine->Stop());
        EXPECT_TRUE(log.Has(kEngine + "Stop - no running socket", 2));
        EXPECT_FALSE(m_spEngine->RequestConnection(kTeacherCode));
        EXPECT_TRUE(log.Has(kEngine + "RequestConnection - no running socket", 2));
    }
    Start();
    CLogCapture log;
    EXPECT_FALSE(m_spEngine->Start());
    EXPECT_TRUE(log.Has(kEngine + "Start - connection is still alive; stop it first", 2));
    // The first binding still receives.
    SendFromTeacher(TeacherAnnounce(0x8000, "ROOM-1"));
    EXPECT_TRUE(m_spHandler->m_received.WaitFor(1));
}

TEST_F(DiscoveryEngine, PortZeroIsRefusedAndALaterStartWithAPortBinds)
{
    m_spData->Update([](CFakeStudentData::Values& v) { v.nDiscoveryPort = 0; });
    {
        CLogCapture log;
        EXPECT_FALSE(m_spEngine->Start());
        EXPECT_TRUE(log.Has(kEngine + "Start - cannot start without a valid port.", 3));
        EXPECT_FALSE(m_spEngine->IsRunning());
    }
    m_spData->Update([&](CFakeStudentData::Values& v) { v.nDiscoveryPort = m_nPort; });
    Start();
    CDatagram datagram;
    EXPECT_TRUE(m_teacher.Receive(datagram));
}

TEST_F(DiscoveryEngine, StopThenStartBindsAgain)
{
    Start();
    ASSERT_TRUE(m_spEngine->Stop());
    // The close completes on the socket's own strand; the same socket binds
    // again once it has.
    ASSERT_TRUE(ombrix::test::WaitUntil([&] { return m_spEngine->Start(); }));
    SendFromTeacher(TeacherAnnounce(0, "ROOM-1"));
    EXPECT_TRUE(m_spHandler->m_received.WaitFor(1));
}

TEST_F(DiscoveryEngine, TeacherMessagesAreDispatchedWithTheSendersAddress)
{
    Start();
    SendFromTeacher(TeacherAnnounce(0x8000, "ROOM-1"));
    ASSERT_TRUE(m_spHandler->m_received.WaitFor(1));
    auto spAnnounce = std::dynamic_pointer_cast<COmbrixMessageTeacherAnnounce>(m_spHandler->Messages().at(0));
    ASSERT_TRUE(spAnnounce);
    EXPECT_EQ(spAnnounce->m_strClassroomId, "ROOM-1");
    EXPECT_EQ(spAnnounce->m_nConnectionFlag, 0x8000u);
    EXPECT_EQ(spAnnounce->m_nSenderIPAddress, kTeacher);
}

TEST_F(DiscoveryEngine, BrokenDatagramsReachNoHandler)
{
    Start();
    const Bytes good = TeacherAnnounce(0, "ROOM-1");
    Bytes badMagic = good;
    badMagic[0] = 'X';
    const Bytes shortHeader(good.begin(), good.begin() + 10);
    const Bytes shortBody(good.begin(), good.end() - 3);
    for (const Bytes& bytes : {badMagic, shortHeader, shortBody, Bytes{}}) {
        SendFromTeacher(bytes);
    }
    // Datagrams from one sender arrive in order: once the good one is in,
    // the broken ones have been handled.
    SendFromTeacher(good);
    ASSERT_TRUE(m_spHandler->m_received.WaitFor(1));
    EXPECT_EQ(m_spHandler->Messages().size(), 1u);
}

// A teacher may run on the pupil's own machine.
TEST_F(DiscoveryEngine, DatagramsFromThisMachinesOwnAddressReachTheHandler)
{
    Start();
    CUdpTestPeer self(kPupil, 0);
    ASSERT_TRUE(self.SendTo(TeacherAnnounce(0x8000, "SELF"), kPupil, m_nPort));
    ASSERT_TRUE(m_spHandler->m_received.WaitFor(1));
    auto spAnnounce = std::dynamic_pointer_cast<COmbrixMessageTeacherAnnounce>(m_spHandler->Messages().at(0));
    ASSERT_TRUE(spAnnounce);
    EXPECT_EQ(spAnnounce->m_strClassroomId, "SELF");
    EXPECT_EQ(spAnnounce->m_nSenderIPAddress, kPupil);
}

// A socket that says a datagram came from a given address.
class CSourceSocket : public COmbrixBaseSocket {
public:
    explicit CSourceSocket(std::uint32_t nSource) : m_nSource(nSource) {}
    std::uint32_t GetIPAddress(bool) override { return m_nSource; }

private:
    std::uint32_t m_nSource;
};

TEST_F(DiscoveryEngine, OnlyLocalNetworkSourcesReachTheHandler)
{
    struct Case {
        const char* source;
        std::uint32_t nSource;
        bool bDispatched;
    };
    const Case cases[] = {
        {"8.8.8.8", 0x08080808u, false},
        {"172.32.0.1", 0x010020ACu, false},
        {"0.0.0.0", 0u, false},
        {"255.255.255.255", 0xFFFFFFFFu, false},
        {"224.0.0.1", IPv4(224, 0, 0, 1), false},
        {"198.51.101.7", IPv4(198, 51, 101, 7), false},
        {"198.51.100.255", IPv4(198, 51, 100, 255), false},
        {"10.1.2.3", 0x0302010Au, true},
        {"172.16.0.9", 0x090010ACu, true},
        {"192.168.1.10", 0x0A01A8C0u, true},
        {"169.254.3.3", IPv4(169, 254, 3, 3), true},
        {"100.64.0.9", IPv4(100, 64, 0, 9), true},
        {"127.0.0.2", kTeacher, true},
        {"127.0.0.1", kPupil, true},
        // The school on public addresses this machine is on.
        {"198.51.100.7", IPv4(198, 51, 100, 7), true},
    };
    Start();
    Bytes bytes = TeacherAnnounce(0x8000, "ROOM-1");
    const auto nBytes = static_cast<std::uint32_t>(bytes.size());
    int nExpected = 0;
    for (const Case& c : cases) {
        CLogCapture log;
        const bool bResult = m_spEngine->OnDataReceived(nBytes, bytes, std::make_shared<CSourceSocket>(c.nSource));
        nExpected += c.bDispatched ? 1 : 0;
        EXPECT_EQ(bResult, c.bDispatched) << c.source;
        EXPECT_EQ(static_cast<int>(m_spHandler->Messages().size()), nExpected) << c.source;
        EXPECT_EQ(
            log.Has(kEngine + "OnDataReceived - ignoring a datagram from " + c.source + ", outside the local network.",
                    2),
            !c.bDispatched)
            << c.source;
    }
}

TEST_F(DiscoveryEngine, TicksWithoutAProviderLogAndSendNothing)
{
    Start();
    m_spData.reset();
    CLogCapture log;
    const std::string line = kEngine + "OnTimer - student data interface not found.";
    ASSERT_TRUE(ombrix::test::WaitUntil([&] { return log.Count(line, 3) >= 1; }));
    // Anything sent before the release has arrived by now; drain it.
    CDatagram datagram;
    while (m_teacher.HasPending()) {
        m_teacher.Receive(datagram);
    }
    ASSERT_TRUE(ombrix::test::WaitUntil([&] { return log.Count(line, 3) >= 2; }));
    EXPECT_FALSE(m_teacher.HasPending());
}

TEST_F(DiscoveryEngine, StartAndRequestWithoutAProviderFail)
{
    auto spEngine = std::make_shared<COmbrixStudentDiscoveryEngine>(nullptr, LoopbackSettings());
    CLogCapture log;
    EXPECT_FALSE(spEngine->Start());
    EXPECT_TRUE(log.Has(kEngine + "Start - student data interface not found.", 3));
}

TEST_F(DiscoveryEngine, OnlyASendThatReachedNoNetworkRaisesAnError)
{
    struct Case {
        NetworkErrorCategory eCategory;
        ErrorCode eCode;
        bool bRaised;
    };
    const Case cases[] = {
        {NetworkErrorCategory::eSend, ErrorCode::eHostUnreachable, true},
        {NetworkErrorCategory::eSend, ErrorCode::eNetworkUnreachable, true},
        {NetworkErrorCategory::eSend, ErrorCode::eConnectionRefused, false},
        {NetworkErrorCategory::eReceive, ErrorCode::eHostUnreachable, false},
        {NetworkErrorCategory::eBind, ErrorCode::eAddressInUse, false},
    };
    std::size_t nExpected = 0;
    for (const Case& c : cases) {
        std::string text = "no route";
        EXPECT_EQ(m_spEngine->OnNetworkError(c.eCategory, c.eCode, text), c.bRaised);
        nExpected += c.bRaised ? 1 : 0;
        ASSERT_EQ(m_spHandler->Messages().size(), nExpected);
        if (!c.bRaised) {
            continue;
        }
        auto spError = std::dynamic_pointer_cast<COmbrixEventNetworkError>(m_spHandler->Messages().back());
        ASSERT_TRUE(spError);
        EXPECT_EQ(spError->m_eErrorSource, NetworkErrorSource::eDiscoveryEngine);
        EXPECT_EQ(spError->m_eErrorCategory, NetworkErrorCategory::eSend);
        EXPECT_EQ(spError->m_nErrorCode, static_cast<std::int32_t>(c.eCode));
        EXPECT_EQ(spError->m_strErrorDescription, "no route");
        EXPECT_EQ(spError->m_nGeneratorUserId, 0);
    }
}

// ---------------------------------------------------------------------------
// Where the announce goes, and what a failed one does

// The adapters the engine sees, which a test changes between ticks.
class CAdapterList {
public:
    void Set(std::vector<NetworkAdapter> vAdapters)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_vAdapters = std::move(vAdapters);
    }
    bool List(std::vector<NetworkAdapter>& vAdapters)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        vAdapters = m_vAdapters;
        return true;
    }

private:
    std::mutex m_mutex;
    std::vector<NetworkAdapter> m_vAdapters;
};

// Ticks are driven by hand: the socket's own timer waits a minute.
class DiscoveryAnnounce : public ::testing::Test {
protected:
    DiscoveryAnnounce()
    {
        m_spData->Update([&](CFakeStudentData::Values& v) { v.nDiscoveryPort = m_nPort; });
        m_settings.m_spSocketFactory = ombrix::test::TestSockets();
        m_settings.m_nAnnouncePeriod = 60;
        m_settings.m_fnListAdapters = [spList = m_spAdapters](std::vector<NetworkAdapter>& vAdapters) {
            return spList->List(vAdapters);
        };
    }
    ~DiscoveryAnnounce() override
    {
        if (m_spEngine) {
            m_spEngine->Stop();
        }
    }

    void MakeEngine()
    {
        m_spEngine = std::make_shared<COmbrixStudentDiscoveryEngine>(m_spData, m_settings);
        m_spEngine->AddEventsHandler(m_spHandler);
    }

    std::uint16_t m_nPort = ombrix::test::FreeUdpPort();
    std::shared_ptr<CFakeStudentData> m_spData = std::make_shared<CFakeStudentData>();
    std::shared_ptr<CAdapterList> m_spAdapters = std::make_shared<CAdapterList>();
    CStudentSessionSettings m_settings;
    std::shared_ptr<COmbrixStudentDiscoveryEngine> m_spEngine;
    std::shared_ptr<CRecordingHandler> m_spHandler = std::make_shared<CRecordingHandler>();
};

// Real datagrams on loopback, each "network" played by a loopback address
// as its broadcast address.
TEST_F(DiscoveryAnnounce, GoesOutOfEveryRunningBroadcastCapableAdapter)
{
    CUdpTestPeer eth0(LoopbackAddress(2), m_nPort);
    CUdpTestPeer eth1(LoopbackAddress(3), m_nPort);
    CUdpTestPeer eth2(LoopbackAddress(4), m_nPort);
    ASSERT_TRUE(eth0.IsBound() && eth1.IsBound() && eth2.IsBound());
    m_spAdapters->Set({
        Link("lo", true, kPupil, IPv4(255, 0, 0, 0), 0),  // no broadcast
        Link("eth0", true, IPv4(10, 9, 0, 1), kMask24, LoopbackAddress(2)),
        Link("eth1", false, IPv4(10, 8, 0, 1), kMask24, LoopbackAddress(3)),  // down
        Link("eth2", true, IPv4(192, 168, 5, 7), kMask24, LoopbackAddress(4)),
    });
    MakeEngine();
    CLogCapture log;
    ASSERT_TRUE(m_spEngine->Start());
    for (int nTick = 0; nTick < 2; ++nTick) {
        m_spEngine->OnTimer();
        for (CUdpTestPeer* pPeer : {&eth0, &eth2}) {
            CDatagram datagram;
            ASSERT_TRUE(pPeer->Receive(datagram));
            EXPECT_EQ(datagram.bytes, PupilAnnounce()) << ombrix::test::HexDump(datagram.bytes);
            EXPECT_EQ(datagram.nSourcePort, m_nPort);
        }
        // Sent in the adapters' order, and loopback delivers at once.
        EXPECT_FALSE(eth1.HasPending());
        EXPECT_FALSE(eth0.HasPending());
    }
    EXPECT_EQ(log.Count(kEngine + "OnTimer - announcing to 127.0.0.2, 127.0.0.4.", 1), 1u);
    EXPECT_TRUE(m_spHandler->Messages().empty());
}

TEST_F(DiscoveryAnnounce, AFailedAnnounceReachesNoHandlerAndIsLoggedOncePerChange)
{
    const std::uint32_t kLab = IPv4(10, 9, 0, 255);
    const std::uint32_t kWifi = IPv4(192, 168, 5, 255);
    const NetworkAdapter lab = Link("eth0", true, IPv4(10, 9, 0, 1), kMask24, kLab);
    const NetworkAdapter wifi = Link("wlan0", true, IPv4(192, 168, 5, 7), kMask24, kWifi);
    NetworkAdapter wifiDown = wifi;
    wifiDown.bRunning = false;

    struct Attempt {
        std::uint32_t nAddress;
        Bytes bytes;
    };
    struct Sends {
        std::mutex mutex;
        std::set<std::uint32_t> failing;
        std::vector<Attempt> attempts;
    };
    auto spSends = std::make_shared<Sends>();
    m_settings.m_fnSendAnnounce = [spSends](const std::shared_ptr<IOmbrixStorage>& spStorage, std::uint32_t nAddress,
                                            std::string& strText) {
        std::lock_guard<std::mutex> lock(spSends->mutex);
        spSends->attempts.push_back({nAddress, StorageBytes(spStorage)});
        if (spSends->failing.count(nAddress) == 0) {
            return ErrorCode::eSuccess;
        }
        strText = "Network is unreachable";
        return ErrorCode::eNetworkUnreachable;
    };
    MakeEngine();

    const std::string kTick = kEngine + "OnTimer - ";
    const std::string kAllFail = kTick + "the announce reached no network: ";
    struct Step {
        const char* what;
        std::vector<NetworkAdapter> adapters;
        std::set<std::uint32_t> failing;
        std::vector<std::uint32_t> targets;  // of each tick
        int nLevel;                          // 0: no line
        std::string line;
    };
    // clang-format off
    const Step steps[] = {
        {"both networks take it", {lab, wifi}, {}, {kLab, kWifi}, 1,
         kTick + "announcing to 10.9.0.255, 192.168.5.255."},
        {"one fails", {lab, wifi}, {kLab}, {kLab, kWifi}, 2,
         kTick + "the announce did not go out to 10.9.0.255 (Network is unreachable)."},
        {"both fail", {lab, wifi}, {kLab, kWifi}, {kLab, kWifi}, 3,
         kAllFail + "10.9.0.255 (Network is unreachable), 192.168.5.255 (Network is unreachable)."},
        {"both still fail", {lab, wifi}, {kLab, kWifi}, {kLab, kWifi}, 0, ""},
        {"the one left fails", {lab, wifiDown}, {kLab, kWifi}, {kLab}, 3,
         kAllFail + "10.9.0.255 (Network is unreachable)."},
        {"no network at all", {}, {}, {}, 3,
         kTick + "no network to announce on: no broadcast-capable IPv4 interface is up."},
        {"both back", {lab, wifi}, {}, {kLab, kWifi}, 1,
         kTick + "announcing to 10.9.0.255, 192.168.5.255."},
    };
    // clang-format on
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        m_spAdapters->Set(step.adapters);
        {
            std::lock_guard<std::mutex> lock(spSends->mutex);
            spSends->failing = step.failing;
            spSends->attempts.clear();
        }
        CLogCapture log;
        for (int nTick = 0; nTick < 3; ++nTick) {
            m_spEngine->OnTimer();
        }
        EXPECT_EQ(log.CountPrefix(kTick), step.nLevel == 0 ? 0u : 1u);
        if (step.nLevel != 0) {
            EXPECT_EQ(log.Count(step.line, step.nLevel), 1u);
        }
        std::lock_guard<std::mutex> lock(spSends->mutex);
        ASSERT_EQ(spSends->attempts.size(), 3 * step.targets.size());
        for (std::size_t i = 0; i < spSends->attempts.size(); ++i) {
            EXPECT_EQ(spSends->attempts[i].nAddress, step.targets[i % step.targets.size()]);
            EXPECT_EQ(spSends->attempts[i].bytes, PupilAnnounce());
        }
    }
    // Nothing reached the handlers, for whom a discovery error ends the
    // session.
    EXPECT_TRUE(m_spHandler->Messages().empty());
}

// The engine stopped while a tick was announcing: the socket's closing cut
// the announce off, which says nothing of the networks.
TEST_F(DiscoveryAnnounce, AnAnnounceTheStopCutsOffIsNoFailure)
{
    m_spAdapters->Set({Link("eth0", true, IPv4(10, 9, 0, 1), kMask24, IPv4(10, 9, 0, 255))});
    m_settings.m_fnSendAnnounce = [this](const std::shared_ptr<IOmbrixStorage>&, std::uint32_t, std::string& strText) {
        m_spEngine->Stop();
        strText = "the socket is not open";
        return ErrorCode::eNotConnected;
    };
    MakeEngine();
    CLogCapture log;
    m_spEngine->OnTimer();
    EXPECT_EQ(log.CountPrefix(kEngine + "OnTimer - "), 0u);
}

// A network namespace whose one network, 10.9.0.0/24, has no default
// gateway: the limited broadcast finds no route there. The namespace is
// made by tests/control/in_link_namespace.sh, which the test
// DiscoveryWithoutAGateway of ctest runs this under.
TEST(DiscoveryWithoutAGateway, TheAnnounceReachesTheLinkAndNoErrorIsRaised)
{
    const char* pLink = std::getenv("OMBRIX_LINK_NAMESPACE");
    if (pLink == nullptr) {
        GTEST_SKIP() << "runs only in the network namespace of the ctest test DiscoveryWithoutAGateway";
    }
    const std::uint16_t nPort = ombrix::test::FreeUdpPort();
    // The fault as it was: the limited broadcast cannot be sent at all.
    {
        const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        ASSERT_GE(fd, 0);
        const int on = 1;
        ::setsockopt(fd, SOL_SOCKET, SO_BROADCAST, &on, sizeof(on));
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(nPort);
        address.sin_addr.s_addr = INADDR_BROADCAST;
        const char byte = 0;
        const ssize_t nSent = ::sendto(fd, &byte, 1, 0, reinterpret_cast<sockaddr*>(&address), sizeof(address));
        const int nError = errno;
        EXPECT_LT(nSent, 0);
        EXPECT_EQ(nError, ENETUNREACH);
        ::close(fd);
    }
    // A teacher on the link, bound to any address as teachers are.
    CUdpTestPeer teacher(0, nPort);
    ASSERT_TRUE(teacher.IsBound());
    auto spData = std::make_shared<CFakeStudentData>();
    spData->Update([&](CFakeStudentData::Values& v) { v.nDiscoveryPort = nPort; });
    CStudentSessionSettings settings;
    settings.m_spSocketFactory = ombrix::test::TestSockets();
    settings.m_nAnnouncePeriod = 1;
    auto spHandler = std::make_shared<CRecordingHandler>();
    auto spEngine = std::make_shared<COmbrixStudentDiscoveryEngine>(spData, settings);
    spEngine->AddEventsHandler(spHandler);
    CLogCapture log;
    ASSERT_TRUE(spEngine->Start());
    const auto logged = [&] {
        std::string text;
        for (const auto& record : log.Records()) {
            text += record.line + "\n";
        }
        return text;
    };
    for (int i = 0; i < 2; ++i) {
        CDatagram datagram;
        ASSERT_TRUE(teacher.Receive(datagram)) << logged();
        EXPECT_EQ(datagram.bytes, PupilAnnounce());
    }
    EXPECT_TRUE(log.Has(kEngine + "OnTimer - announcing to 10.9.0.255.", 1)) << pLink;
    spEngine->Stop();
    // The pupil hears its own announces; no error is among what it passed on.
    for (const auto& spMessage : spHandler->Messages()) {
        EXPECT_FALSE(std::dynamic_pointer_cast<COmbrixEventNetworkError>(spMessage));
    }
}

// A handler list seen from inside.
class CHandlerList : public COmbrixClassroomDispatcher {
public:
    std::size_t Size() { return CountEntries(); }
};

TEST(ClassroomDispatcher, EveryHandlerIsCalledAndTheResultIsTheirAnd)
{
    CHandlerList list;
    auto spMessage = COmbrixMessageFactory::Create(1);
    EXPECT_TRUE(list.DispatchMessage(spMessage));
    EXPECT_FALSE(list.DispatchMessage(nullptr));

    auto spFirst = std::make_shared<CRecordingHandler>();
    auto spSecond = std::make_shared<CRecordingHandler>();
    spFirst->m_bResult = false;
    list.AddEventsHandler(spFirst);
    list.AddEventsHandler(spSecond);
    EXPECT_FALSE(list.DispatchMessage(spMessage));
    EXPECT_EQ(spFirst->Messages().size(), 1u);
    EXPECT_EQ(spSecond->Messages().size(), 1u);
}

TEST(ClassroomDispatcher, ExpiredHandlersLeaveTheListAndRemovalTakesTheFirstEntry)
{
    CHandlerList list;
    auto spKept = std::make_shared<CRecordingHandler>();
    {
        auto spGone = std::make_shared<CRecordingHandler>();
        list.AddEventsHandler(spGone);
    }
    list.AddEventsHandler(spKept);
    list.AddEventsHandler(spKept);
    EXPECT_EQ(list.Size(), 3u);
    EXPECT_TRUE(list.DispatchMessage(COmbrixMessageFactory::Create(1)));
    EXPECT_EQ(list.Size(), 2u);
    EXPECT_EQ(spKept->Messages().size(), 2u);
    list.RemoveEventsHandler(spKept);
    EXPECT_EQ(list.Size(), 1u);
}

TEST(DiscoveryEngineLifetime, OneEngineGoingLeavesTheIOServiceToTheOther)
{
    const std::uint16_t nPortA = ombrix::test::FreeUdpPort();
    const std::uint16_t nPortB = ombrix::test::FreeUdpPort();
    auto spDataA = std::make_shared<CFakeStudentData>();
    auto spDataB = std::make_shared<CFakeStudentData>();
    spDataA->Update([&](CFakeStudentData::Values& v) { v.nDiscoveryPort = nPortA; });
    spDataB->Update([&](CFakeStudentData::Values& v) { v.nDiscoveryPort = nPortB; });
    auto spHandler = std::make_shared<CRecordingHandler>();
    auto spEngineB = std::make_shared<COmbrixStudentDiscoveryEngine>(spDataB, LoopbackSettings());
    spEngineB->AddEventsHandler(spHandler);
    {
        auto spEngineA = std::make_shared<COmbrixStudentDiscoveryEngine>(spDataA, LoopbackSettings());
        ASSERT_TRUE(spEngineA->Start());
        ASSERT_TRUE(spEngineB->Start());
        spEngineA->Stop();
    }
    CUdpTestPeer teacher(kTeacher, 0);
    ASSERT_TRUE(teacher.SendTo(TeacherAnnounce(0, "ROOM-1"), kPupil, nPortB));
    EXPECT_TRUE(spHandler->m_received.WaitFor(1));
}

// On a layer of its own, the only one in the process: the engine's share
// runs it, and the layer's own holder keeps it for the next engine.
TEST(DiscoveryEngineLifetime, TheLastEngineStopsTheIOServiceAndANewOneStartsIt)
{
    auto spLayer = std::make_shared<COmbrixAsioLayer>();
    const CStudentSessionSettings settings = LoopbackSettings(std::make_shared<COmbrixSocketFactory>(spLayer));
    auto spData = std::make_shared<CFakeStudentData>();
    // Never started: no I/O callback can hold it, so it ends here.
    auto spEngine = std::make_shared<COmbrixStudentDiscoveryEngine>(spData, settings);
    EXPECT_FALSE(spLayer->GetIOService().stopped());
    spEngine.reset();
    EXPECT_TRUE(spLayer->GetIOService().stopped());

    spData->Update([](CFakeStudentData::Values& v) { v.nDiscoveryPort = ombrix::test::FreeUdpPort(); });
    spEngine = std::make_shared<COmbrixStudentDiscoveryEngine>(spData, settings);
    auto spHandler = std::make_shared<CRecordingHandler>();
    spEngine->AddEventsHandler(spHandler);
    ASSERT_TRUE(spEngine->Start());
    CUdpTestPeer teacher(kTeacher, 0);
    ASSERT_TRUE(teacher.SendTo(TeacherAnnounce(0, "ROOM-1"), kPupil, spData->GetDiscoveryPort()));
    EXPECT_TRUE(spHandler->m_received.WaitFor(1));
    spEngine->Stop();
    // A handler of the stopped engine's may hold it a moment longer on an
    // I/O thread, and the engine's end there lets go of the layer's last
    // share: the layer would end there too, handing its threads to the
    // retirer while the process exits. As the program does, its owner stops
    // it before letting it go, here, once nothing of the engine's waits to
    // run on it.
    const std::weak_ptr<COmbrixStudentDiscoveryEngine> wpEngine = spEngine;
    spEngine.reset();
    EXPECT_TRUE(ombrix::test::WaitUntil([&] { return wpEngine.expired(); }));
    EXPECT_TRUE(spLayer->Stop());
}

}  // namespace
