// The student manager as the host drives it, with discovery on loopback: the
// test teacher binds 127.0.0.2 on the pupil's discovery port.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <mutex>
#include <string>

#include "tests/support/OmbrixTestSockets.h"
#include "session/messages/COmbrixConnectionState.h"
#include "session/control/CStudentManager.h"
#include "session/factory/IOmbrixHelpers.h"
#include "session/repository/IOmbrixEntity.h"
#include "tests/support/OmbrixControlTestSupport.h"
#include "tests/support/OmbrixDiscoveryWire.h"
#include "tests/support/OmbrixFakeClassConnector.h"
#include "tests/support/OmbrixFakeStudentData.h"
#include "platform/logging/OmbrixLogCapture.h"
#include "tests/support/http_server/OmbrixLoopbackHttpServer.h"
#include "tests/support/OmbrixRecordingStudentEvents.h"
#include "tests/support/OmbrixTestLatch.h"
#include "tests/support/OmbrixUdpTestPeer.h"

using ombrix::control::CStudentManager;
using ombrix::control::CStudentSessionSettings;

using ombrix::repository::eRepositoryTransient;
using ombrix::repository::IOmbrixClassroomManager;
using ombrix::repository::IOmbrixEntityClassroom;

using ombrix::messages::COmbrixConnectionState;

using namespace std::chrono_literals;
using namespace ombrix::test;
using ombrix::platform::logging::CLogCapture;

namespace {

const std::uint32_t kPupil = LoopbackAddress(1);
const char kTeacherCode[] = "X00JZ6V3";  // 127.0.0.2

class StudentManager : public ::testing::Test {
protected:
    StudentManager()
    {
        m_spData->Update([&](CFakeStudentData::Values& v) { v.nDiscoveryPort = m_nPort; });
        m_settings.m_spSocketFactory = ombrix::test::TestSockets();
        m_settings.m_nBroadcastAddress = kTeacherAddress;
        m_settings.m_nAnnouncePeriod = 60;
        m_settings.m_fnCreateClassConnector = [spConnector = m_spConnector](const auto&) { return spConnector; };
    }

    std::shared_ptr<CStudentManager> MakeManager(int nKind = eRepositoryTransient)
    {
        return std::make_shared<CStudentManager>(m_spData, m_spEvents, nKind, m_spRepository, m_settings);
    }

    void Announce(const std::string& strClassroomId)
    {
        ASSERT_TRUE(m_teacher.SendTo(discovery::TeacherAnnounce(0x8000, strClassroomId), kPupil, m_nPort));
    }

    bool Shown(const std::string& strClassroomId)
    {
        return m_spEvents->WaitFor([&](const CRecordingStudentEvents::Events& events) {
            for (const CStudentEvent& event : events) {
                if (event.strSlot == "OnClassroomAvailable" && event.strClassroomId == strClassroomId) {
                    return true;
                }
            }
            return false;
        });
    }

    std::uint16_t m_nPort = FreeUdpPort();
    std::shared_ptr<CFakeStudentData> m_spData = std::make_shared<CFakeStudentData>();
    std::shared_ptr<CRecordingStudentEvents> m_spEvents = std::make_shared<CRecordingStudentEvents>();
    std::shared_ptr<CFakeClassConnector> m_spConnector = std::make_shared<CFakeClassConnector>();
    std::shared_ptr<IOmbrixClassroomManager> m_spRepository;
    CStudentSessionSettings m_settings;
    CUdpTestPeer m_teacher{kTeacherAddress, m_nPort};
};

TEST_F(StudentManager, CallsBeforeStartAreRefused)
{
    auto spManager = MakeManager();
    CLogCapture log;
    const std::uint8_t byte = 1;
    EXPECT_FALSE(spManager->JoinClassroom("ROOM"));
    EXPECT_FALSE(spManager->LeaveClassroom());
    EXPECT_FALSE(spManager->RequestConnection(kTeacherCode));
    EXPECT_FALSE(spManager->SendData(1, &byte, 1));
    for (const char* op : {"JoinClassroom", "LeaveClassroom", "RequestConnection", "SendData"}) {
        EXPECT_TRUE(log.Has(std::string("CStudentManager::") + op + " - invalid student controller.", 3)) << op;
    }
    EXPECT_TRUE(spManager->Stop());
    EXPECT_FALSE(m_teacher.HasPending());
}

TEST_F(StudentManager, TheHostGetsTheRepository)
{
    auto spManager = MakeManager();
    ASSERT_TRUE(m_spRepository);
    ASSERT_TRUE(spManager->Start());
    Announce("ROOM");
    ASSERT_TRUE(Shown("ROOM"));
    std::shared_ptr<IOmbrixEntityClassroom> spClassroom;
    EXPECT_TRUE(m_spRepository->GetClassroom("ROOM", spClassroom));
}

TEST_F(StudentManager, AnUnknownRepositoryKindStillGivesAManager)
{
    auto spKept = ombrix::factory::CreateClassroomManager(eRepositoryTransient);
    m_spRepository = spKept;
    CLogCapture log;
    auto spManager = MakeManager(2);
    EXPECT_TRUE(log.Has("CStudentManager - can't create entity manager.", 3));
    EXPECT_EQ(m_spRepository, spKept);
    ASSERT_TRUE(spManager->Start());
    EXPECT_FALSE(spManager->JoinClassroom("ROOM"));
    EXPECT_TRUE(log.Has("CStudentController::Connect - null classroom manager object.", 3));
}

TEST_F(StudentManager, StartTwiceKeepsOneSession)
{
    auto spManager = MakeManager();
    ASSERT_TRUE(spManager->Start());
    CLogCapture log;
    EXPECT_TRUE(spManager->Start());
    EXPECT_FALSE(log.HasPrefix("CStudentController::Start"));
    Announce("ROOM");
    EXPECT_TRUE(Shown("ROOM"));
}

TEST_F(StudentManager, StartStopStartBindsTheDiscoveryPortAgain)
{
    auto spManager = MakeManager();
    ASSERT_TRUE(spManager->Start());
    Announce("FIRST");
    ASSERT_TRUE(Shown("FIRST"));
    CLogCapture log;
    ASSERT_TRUE(spManager->Stop());
    EXPECT_TRUE(log.Has("StudentController stopped successfully.", 1));
    ASSERT_TRUE(spManager->Start());
    Announce("SECOND");
    EXPECT_TRUE(Shown("SECOND"));
}

TEST_F(StudentManager, AStartWithoutAProviderFails)
{
    m_spData.reset();
    auto spManager = MakeManager();
    CLogCapture log;
    EXPECT_FALSE(spManager->Start());
    EXPECT_TRUE(log.Has("CStudentController::Start - null student data.", 3));
    EXPECT_TRUE(spManager->Stop());
}

TEST_F(StudentManager, AClassroomAnnouncedOnceIsDroppedByTheRefresh)
{
    m_settings.m_nClassroomAgeLimitMs = 50;
    m_settings.m_refreshPeriod = 10ms;
    auto spManager = MakeManager();
    ASSERT_TRUE(spManager->Start());
    Announce("ROOM");
    ASSERT_TRUE(Shown("ROOM"));
    EXPECT_TRUE(m_spEvents->WaitForCount("OnClassroomUnavailable", 1));
    std::shared_ptr<IOmbrixEntityClassroom> spClassroom;
    EXPECT_FALSE(m_spRepository->GetClassroom("ROOM", spClassroom));
}

TEST_F(StudentManager, JoinByCodeOverLoopback)
{
    auto spManager = MakeManager();
    ASSERT_TRUE(spManager->Start());
    ASSERT_TRUE(spManager->RequestConnection(kTeacherCode));
    CDatagram request;
    ASSERT_TRUE(m_teacher.Receive(request));
    ASSERT_GE(request.bytes.size(), 11u);
    EXPECT_EQ(request.bytes[8], 5);
    // The teacher invites this machine by its id.
    ASSERT_TRUE(m_teacher.SendTo(discovery::TeacherConnectRequest("ROOM", "PUPIL"), kPupil, m_nPort));
    ASSERT_TRUE(m_spConnector->m_joins.WaitFor(1));
    EXPECT_EQ(m_spConnector->Joins()[0].nIPAddress, kTeacherAddress);
    EXPECT_TRUE(m_spEvents->WaitForState(COmbrixConnectionState::Connecting));
    m_spConnector->ReportConnected();
    EXPECT_TRUE(m_spEvents->WaitForState(COmbrixConnectionState::Connected));
    // Leaving, as the host's exit does it.
    EXPECT_TRUE(spManager->LeaveClassroom());
    EXPECT_TRUE(m_spEvents->WaitForState(COmbrixConnectionState::Disconnected));
}

TEST_F(StudentManager, RequestConnectionRefusesCodesThatNameNoTeacher)
{
    auto spManager = MakeManager();
    ASSERT_TRUE(spManager->Start());
    CLogCapture log;
    for (const char* code : {"X00JZ6V", "X0000000", "X028816W", "A1Z141Z3"}) {
        EXPECT_FALSE(spManager->RequestConnection(code)) << code;
    }
    EXPECT_EQ(log.CountPrefix("COmbrixStudentDiscoveryEngine::RequestConnection - ", 3), 4u);
    EXPECT_FALSE(m_teacher.HasPending());
}

TEST_F(StudentManager, AnalyticsHitsGoOutOnlyWhileTheProviderAllowsThem)
{
    CLoopbackHttpServer server;
    ASSERT_TRUE(server.IsListening());
    m_settings.m_analytics.strServerUri = server.Origin();
    m_spData->Update([](CFakeStudentData::Values& v) {
        v.bAnalyticsEnabled = true;
        v.strAnalyticsTrackingId = "UA-000000-1";
        v.strAnalyticsClientId = "6F9619FF-8B86-D011-B42D-00C04FC964FF";
    });
    {
        auto spManager = MakeManager();
        m_spData->Update([](CFakeStudentData::Values& v) { v.bAnalyticsEnabled = false; });
        EXPECT_TRUE(spManager->RecordHitEvent(u"MainWindow", u"Off", u"", 0));
        m_spData->Update([](CFakeStudentData::Values& v) { v.bAnalyticsEnabled = true; });
        EXPECT_TRUE(spManager->RecordHitEvent(u"MainWindow", u"JoinClassWithCode", u"", 0));
    }
    // The manager is gone, and with it the hit in flight.
    ASSERT_EQ(server.RequestCount(), 1u);
    const std::string body = server.Requests()[0].body;
    EXPECT_EQ(server.Requests()[0].requestLine, "POST /collect HTTP/1.1");
    EXPECT_NE(body.find("&ec=MainWindow&ea=JoinClassWithCode"), std::string::npos) << body;
}

TEST_F(StudentManager, AProviderWithoutAnalyticsSendsNothing)
{
    CLoopbackHttpServer server;
    m_settings.m_analytics.strServerUri = server.Origin();
    {
        auto spManager = MakeManager();
        EXPECT_TRUE(spManager->RecordHitEvent(u"MainWindow", u"Join", u"", 0));
    }
    EXPECT_EQ(server.RequestCount(), 0u);
}

TEST_F(StudentManager, EachCallForHelpersMakesNewOnes)
{
    auto spManager = MakeManager();
    auto spFirst = spManager->GetHelpers();
    auto spSecond = spManager->GetHelpers();
    ASSERT_TRUE(spFirst);
    ASSERT_TRUE(spSecond);
    EXPECT_NE(spFirst, spSecond);
    EXPECT_TRUE(spFirst->CreateStorage(0));
}

// A host that lets go of the session from inside one of its events: the
// session ends on that thread without waiting for itself.
class HostReleasingTheSession : public StudentManager {
protected:
    void ReleaseOn(const std::function<bool(const CStudentEvent&)>& when)
    {
        m_nBaseline = m_spConnector.use_count();
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_spManager = MakeManager();
        }
        m_spEvents->SetHook([this, when](const CStudentEvent& event) {
            if (!when(event)) {
                return;
            }
            std::shared_ptr<CStudentManager> spManager;
            {
                std::lock_guard<std::mutex> lock(m_mutex);
                spManager.swap(m_spManager);
            }
            spManager.reset();
            m_released.Set();
        });
        std::shared_ptr<CStudentManager> spManager;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            spManager = m_spManager;
        }
        ASSERT_TRUE(spManager->Start());
    }

    std::shared_ptr<CStudentManager> Manager()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_spManager;
    }

    // The released session let go of everything it held.
    bool Ended()
    {
        return WaitUntil([&] { return m_spConnector.use_count() == m_nBaseline; });
    }

    std::mutex m_mutex;
    std::shared_ptr<CStudentManager> m_spManager;
    CLatch m_released;
    long m_nBaseline = 0;
};

TEST_F(HostReleasingTheSession, OnTheDiscoveryWorker)
{
    CLogCapture log;
    ReleaseOn([](const CStudentEvent& event) { return event.strSlot == "OnClassroomAvailable"; });
    Announce("ROOM");
    ASSERT_TRUE(m_released.Wait());
    EXPECT_TRUE(Ended());
    EXPECT_TRUE(log.Has("StudentController stopped successfully.", 1));
}

TEST_F(HostReleasingTheSession, OnTheClassroomWorker)
{
    CLogCapture log;
    ReleaseOn([](const CStudentEvent& event) {
        return event.strSlot == "OnStateChanged" && event.nValue == COmbrixConnectionState::Connected;
    });
    Announce("ROOM");
    ASSERT_TRUE(Shown("ROOM"));
    ASSERT_TRUE(Manager()->JoinClassroom("ROOM"));
    m_spConnector->ReportConnected();
    ASSERT_TRUE(m_released.Wait());
    EXPECT_TRUE(Ended());
    EXPECT_TRUE(log.Has("StudentController stopped successfully.", 1));
}

TEST_F(HostReleasingTheSession, OnTheRefreshThread)
{
    m_settings.m_nClassroomAgeLimitMs = 20;
    m_settings.m_refreshPeriod = 10ms;
    ReleaseOn([](const CStudentEvent& event) { return event.strSlot == "OnClassroomUnavailable"; });
    Announce("ROOM");
    ASSERT_TRUE(m_released.Wait());
    EXPECT_TRUE(Ended());
}

}  // namespace
