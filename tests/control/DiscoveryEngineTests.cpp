// The discovery engine over real UDP on loopback: the test teacher binds
// 127.0.0.2 on the pupil's discovery port, and the announces are pointed at it.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <mutex>
#include <vector>

#include "COmbrixAsioLayer.h"
#include "COmbrixBaseSocket.h"
#include "COmbrixEvents.h"
#include "COmbrixMessageFactory.h"
#include "COmbrixStudentDiscoveryEngine.h"
#include "OmbrixDiscoveryMessages.h"
#include "OmbrixDiscoveryWire.h"
#include "OmbrixFakeStudentData.h"
#include "OmbrixLogCapture.h"
#include "OmbrixNetworkHelpers.h"
#include "OmbrixTestLatch.h"
#include "OmbrixUdpTestPeer.h"
#include "OmbrixWireBytes.h"

using namespace std::chrono_literals;
using ombrix::CLogCapture;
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

CStudentSessionSettings LoopbackSettings()
{
    CStudentSessionSettings settings;
    settings.m_nAnnouncePeriod = 1;
    settings.m_nBroadcastAddress = kTeacher;
    return settings;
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
    ASSERT_TRUE(ombrix::GetLocalIPv4Addresses(vAddresses, vBroadcasts));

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
    };
    // The directed broadcast of a private network this machine is on.
    for (std::uint32_t nBroadcast : vBroadcasts) {
        if (!ombrix::IsPrivateIPv4Address(nBroadcast)) {
            continue;
        }
        std::string digits;
        for (std::uint32_t v = nBroadcast; v != 0; v /= 36) {
            digits.insert(digits.begin(), "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ"[v % 36]);
        }
        const std::string code = "X" + std::string(7 - digits.size(), '0') + digits;
        cases.push_back({code, kEngine + "RequestConnection - refusing address " +
                                   ombrix::FormatIPv4Address(nBroadcast) + " decoded from " + code +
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

TEST_F(DiscoveryEngine, DatagramsFromThisMachinesOwnAddressAreIgnored)
{
    Start();
    CUdpTestPeer self(kPupil, 0);
    ASSERT_TRUE(self.SendTo(TeacherAnnounce(0x8000, "SELF"), kPupil, m_nPort));
    ASSERT_TRUE(self.SendTo(TeacherAnnounce(0x8000, "SELF"), kPupil, m_nPort));
    SendFromTeacher(TeacherAnnounce(0x8000, "ROOM-1"));
    // Loopback delivers in sending order to the one receiving socket: once
    // the teacher's is in, this machine's own have been handled.
    ASSERT_TRUE(m_spHandler->m_received.WaitFor(1));
    for (const auto& spMessage : m_spHandler->Messages()) {
        auto spAnnounce = std::dynamic_pointer_cast<COmbrixMessageTeacherAnnounce>(spMessage);
        ASSERT_TRUE(spAnnounce);
        EXPECT_EQ(spAnnounce->m_strClassroomId, "ROOM-1");
    }
}

// A socket that says a datagram came from a given address.
class CSourceSocket : public COmbrixBaseSocket {
public:
    explicit CSourceSocket(std::uint32_t nSource) : m_nSource(nSource) {}
    std::uint32_t GetIPAddress(bool) override { return m_nSource; }

private:
    std::uint32_t m_nSource;
};

TEST_F(DiscoveryEngine, OnlyPrivateAndLoopbackSourcesReachTheHandler)
{
    struct Case {
        const char* source;
        std::uint32_t nSource;
        bool bDispatched;
    };
    const Case cases[] = {
        {"8.8.8.8", 0x08080808u, false},         {"172.32.0.1", 0x010020ACu, false}, {"0.0.0.0", 0u, false},
        {"255.255.255.255", 0xFFFFFFFFu, false}, {"10.1.2.3", 0x0302010Au, true},    {"172.16.0.9", 0x090010ACu, true},
        {"192.168.1.10", 0x0A01A8C0u, true},     {"127.0.0.2", kTeacher, true},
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

TEST(DiscoveryEngineLifetime, TheLastEngineStopsTheIOServiceAndANewOneStartsIt)
{
    auto spData = std::make_shared<CFakeStudentData>();
    // Never started: no I/O callback can hold it, so it ends here.
    auto spEngine = std::make_shared<COmbrixStudentDiscoveryEngine>(spData, LoopbackSettings());
    EXPECT_FALSE(COmbrixAsioLayer::GetInstance().GetIOService().stopped());
    spEngine.reset();
    EXPECT_TRUE(COmbrixAsioLayer::GetInstance().GetIOService().stopped());

    spData->Update([](CFakeStudentData::Values& v) { v.nDiscoveryPort = ombrix::test::FreeUdpPort(); });
    spEngine = std::make_shared<COmbrixStudentDiscoveryEngine>(spData, LoopbackSettings());
    auto spHandler = std::make_shared<CRecordingHandler>();
    spEngine->AddEventsHandler(spHandler);
    ASSERT_TRUE(spEngine->Start());
    CUdpTestPeer teacher(kTeacher, 0);
    ASSERT_TRUE(teacher.SendTo(TeacherAnnounce(0, "ROOM-1"), kPupil, spData->GetDiscoveryPort()));
    EXPECT_TRUE(spHandler->m_received.WaitFor(1));
    spEngine->Stop();
}

}  // namespace
