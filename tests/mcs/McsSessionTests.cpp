// The pupil's node against the scripted teacher over loopback: every PDU is
// checked byte for byte on the teacher's side, and every indication that
// leaves the layer on the pupil's side.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/OmbrixTestSockets.h"
#include "session/messages/COmbrixEvents.h"
#include "session/messages/COmbrixMessageFactory.h"
#include "session/messages/OmbrixMCSMessages.h"
#include "tests/support/fake_teacher/OmbrixFakeTeacher.h"
#include "platform/logging/OmbrixLogCapture.h"
#include "session/mcs/OmbrixMCSNodeController.h"
#include "tests/support/OmbrixMessageList.h"
#include "tests/support/OmbrixProcessUsage.h"
#include "tests/support/OmbrixRecord.h"
#include "tests/support/OmbrixTestLatch.h"

using ombrix::mcs::IOmbrixMCSIndicationEvents;
using ombrix::mcs::COmbrixMCSNodeController;
using ombrix::mcs::MCSConnectionKey;

using ombrix::sockets::ErrorCode;

using namespace ombrix::messages;

using namespace ombrix::test;
using MessagePtr = std::shared_ptr<COmbrixMessageBase>;

namespace {

constexpr std::uint32_t kDomain = 0x5250454D;
constexpr std::int64_t kTeacherNode = 0x0000123400005678;
constexpr std::uint16_t kUser = 1005;
constexpr std::int32_t kOwnLeaveReason = static_cast<std::int32_t>(0xC065006C);
constexpr auto kWait = std::chrono::seconds(10);

// The session control's side of the sink: records what comes up.
class CIndicationRecorder : public IOmbrixMCSIndicationEvents {
public:
    bool OnIndication(const MessagePtr& message) override
    {
        m_record.Add(message);
        return true;
    }

    // Waits until count indications of this type have come; returns that one.
    MessagePtr WaitFor(std::uint32_t type, std::size_t count = 1)
    {
        MessagePtr found;
        WaitUntil([&](const MessageList& messages) {
            std::size_t seen = 0;
            for (const auto& m : messages) {
                if (static_cast<std::uint32_t>(m->m_nType) == type && ++seen == count) {
                    found = m;
                    return true;
                }
            }
            return false;
        });
        return found;
    }

    bool WaitUntil(const std::function<bool(const MessageList&)>& done) { return m_record.WaitUntil(done, kWait); }

    std::vector<MessagePtr> All() const { return m_record.All(); }
    std::vector<std::uint32_t> Types() const { return TypesOf(All()); }
    std::size_t Count(std::uint32_t type) const { return CountOfType(All(), type); }

private:
    CRecord<MessagePtr> m_record;
};

// A commands on the given channel that the teacher sends; the payload is a
// whole inner message.
Bytes Command(std::uint16_t channel, const Bytes& inner = pdu::LockKeyboard())
{
    return pdu::ChannelSend(kTeacherNode, kDomain, 1001, channel, inner);
}

// An admission with no users changes nothing on the pupil but always comes
// up; tests send it after a command to learn that the command was handled.
constexpr std::uint16_t kMarkerChannel = 0xBEEF;

Bytes Marker() { return pdu::ChannelAdmit(kDomain, 0, kMarkerChannel, {}); }

std::size_t CountMarkers(const std::vector<MessagePtr>& messages)
{
    std::size_t n = 0;
    for (const auto& m : messages) {
        auto admit = std::dynamic_pointer_cast<COmbrixMessageChannelAdmit>(m);
        n += admit && admit->m_Channel_id == kMarkerChannel ? 1 : 0;
    }
    return n;
}

// One pupil node and its scripted teacher, driven as the session control
// drives the layer.
class CPupilNode {
public:
    CPupilNode()
    {
        EXPECT_TRUE(teacher.IsListening());
        sink = std::make_shared<CIndicationRecorder>();
        node = std::make_shared<COmbrixMCSNodeController>(ombrix::test::TestSockets(), sink, false);
        EXPECT_TRUE(node->Initialize(60000, 10));
        nodeId = node->GetNodeId();
        EXPECT_TRUE(node->CreateDomain(kDomain));
    }

    ~CPupilNode()
    {
        node->DeleteDomain(kDomain);
        node->Uninitialize();
    }

    // The whole join, checked on both sides; the granted id also names the
    // channel the pupil joins.
    void Join(std::uint16_t grantedId = kUser)
    {
        userId = grantedId;
        teacher.Expect(pdu::DomainConnectRequest(nodeId, kDomain), "domain connect request")
            .Send(pdu::DomainConnectResponse(kTeacherNode, kDomain), "domain connect response")
            .Expect(pdu::ListNodes(kDomain, {nodeId}), "list nodes");
        ASSERT_TRUE(node->ConnectProvider(kDomain, CFakeTeacher::Address(), teacher.Port(), 10));
        ASSERT_TRUE(sink->WaitFor(11)) << teacher.Failure();

        teacher.Expect(pdu::UserIdRequest(nodeId, kDomain), "user id request")
            .Send(pdu::UserIdResponse(nodeId, kDomain, userId), "user id response")
            .Expect(pdu::ChannelJoinRequest(kDomain, nodeId, userId, userId), "channel join request")
            .Send(pdu::ChannelJoinResponse(kDomain, nodeId, userId, userId), "channel join response");
        ASSERT_TRUE(node->AttachUser(kDomain, nodeId));
        ASSERT_TRUE(sink->WaitFor(16)) << teacher.Failure();
        ASSERT_TRUE(teacher.WaitDone()) << teacher.Failure();
    }

    // The pupil's own leave, checked on both sides: DeleteListUsers, then
    // DomainDisconnect with the reason, then the close, which comes up as the
    // global event.
    void Leave(std::int32_t reason)
    {
        teacher.Expect(pdu::DeleteListUsers(kDomain, {{userId, nodeId}}), "delete list users")
            .Expect(pdu::DomainDisconnect(nodeId, kDomain, reason), "domain disconnect with the reason")
            .ExpectClosed();
        EXPECT_TRUE(node->DetachUserIndication(kDomain, userId, nodeId));
        EXPECT_TRUE(node->DetachUser(kDomain, userId));
        EXPECT_TRUE(node->DisconnectProvider(kDomain, userId, reason));
        auto closed = std::dynamic_pointer_cast<COmbrixEventGlobal>(sink->WaitFor(200));
        ASSERT_TRUE(closed);
        EXPECT_EQ(closed->nType, 1u);
        EXPECT_TRUE(teacher.WaitDone()) << teacher.Failure();
    }

    // Sends the command and then a marker; as a
    // connection's PDUs are handled in order, whether the command came up is
    // settled once the marker has.
    bool CommandTaken(const Bytes& command)
    {
        const std::size_t before = sink->Count(205);
        const std::size_t markers = CountMarkers(sink->All()) + 1;
        teacher.Send(command, "command").Send(Marker(), "marker");
        EXPECT_TRUE(WaitForMarkers(markers)) << teacher.Failure();
        return sink->Count(205) - before == 1;
    }

    bool WaitForMarkers(std::size_t count)
    {
        return sink->WaitUntil([&](const std::vector<MessagePtr>& m) { return CountMarkers(m) >= count; });
    }

    MCSConnectionKey OwnKey() const { return MCSConnectionKey{nodeId, 0xFFFF}; }

    CFakeTeacher teacher;
    std::shared_ptr<CIndicationRecorder> sink;
    std::shared_ptr<COmbrixMCSNodeController> node;
    std::int64_t nodeId = 0;
    std::uint16_t userId = 0;
};

TEST(PupilSession, JoinsTheTeachersDomainByteForByte)
{
    CPupilNode p;
    const int listenersBefore = CountOwnListeningTcpSockets();
    p.Join();

    // Node id: the process id in the high half.
    EXPECT_EQ(static_cast<std::uint64_t>(p.nodeId) >> 32, static_cast<std::uint64_t>(::getpid()));
    // Up went the response, the granted id and the join, in that order.
    EXPECT_EQ(p.sink->Types(), (std::vector<std::uint32_t>{11, 14, 16}));
    auto granted = std::dynamic_pointer_cast<COmbrixMessageUserIdResponse>(p.sink->WaitFor(14));
    ASSERT_TRUE(granted);
    EXPECT_EQ(granted->m_userId, kUser);

    // The bottom node never listens: only the teacher's own socket does.
    EXPECT_EQ(CountOwnListeningTcpSockets(), listenersBefore);

    std::uint32_t local = 0;
    EXPECT_TRUE(p.node->GetConnectionInfo(kDomain, p.OwnKey(), local));
    EXPECT_EQ(local, CFakeTeacher::Address());

    // Data for the teacher rides whole in a channel-send on the class channel.
    p.teacher.Expect(pdu::ChannelSend(p.nodeId, kDomain, kUser, 1001, pdu::LockKeyboard()), "data request");
    EXPECT_TRUE(p.node->SendDataRequest(kDomain, p.OwnKey(), p.nodeId, kUser, 1001,
                                        COmbrixMessageFactory::Create(30)));
    EXPECT_TRUE(p.teacher.WaitDone()) << p.teacher.Failure();
}

TEST(PupilSession, TakesCommandsOnlyWhereTheChannelRulesAllow)
{
    CPupilNode p;
    p.Join();
    struct Step {
        const char* name;
        std::function<void()> before;
        Bytes command;
        bool taken;
    };
    const Step steps[] = {
        {"channel 0", nullptr, Command(0), false},
        {"own channel", nullptr, Command(kUser), true},
        {"other user's channel", nullptr, Command(kUser + 1), false},
        {"class channel before admission", nullptr, Command(1001), false},
        {"class channel after admission of others",
         [&] { p.teacher.Send(pdu::ChannelAdmit(kDomain, 1001, 1001, {1006, 1007}), "admit others"); },
         Command(1001), false},
        {"class channel after admission listing the user",
         [&] {
             p.teacher.Send(pdu::ChannelAdmit(kDomain, 1001, 1001, {kUser}), "admit the user")
                 .Expect(pdu::ChannelJoinRequest(kDomain, p.nodeId, kUser, 1001), "join the class channel")
                 .Send(pdu::ChannelJoinResponse(kDomain, p.nodeId, kUser, 1001), "joined the class channel");
         },
         Command(1001), true},
        {"own channel still the joined one", nullptr, Command(kUser), true},
        {"class channel after expulsion",
         [&] { p.teacher.Send(pdu::ChannelExpel(kDomain, 1001, 1001, {kUser, 1006, 1007}), "expel"); },
         Command(1001), false},
    };
    for (const auto& step : steps) {
        if (step.before) {
            step.before();
        }
        EXPECT_EQ(p.CommandTaken(step.command), step.taken) << step.name;
    }
    EXPECT_TRUE(p.teacher.WaitDone()) << p.teacher.Failure();
    EXPECT_EQ(p.sink->Count(21) - CountMarkers(p.sink->All()), 2u);  // both admissions went up

    // An accepted command carries the PDU's fields and its inner message.
    MessagePtr first;
    for (const auto& m : p.sink->All()) {
        if (m->m_nType == 205) {
            first = m;
            break;
        }
    }
    auto data = std::dynamic_pointer_cast<COmbrixEventMCSSendData>(first);
    ASSERT_TRUE(data);
    EXPECT_EQ(data->m_nSendingNode, kTeacherNode);
    EXPECT_EQ(data->m_nDomain, kDomain);
    EXPECT_EQ(data->m_nSenderId, 1001);
    EXPECT_EQ(data->m_nChannelId, kUser);
    EXPECT_EQ(data->m_nSegmentation, 0xC0);
    ASSERT_TRUE(data->m_spInnerMessage);
    EXPECT_EQ(data->m_spInnerMessage->m_nType, 30);
}

// The own channel counts only from 1001 to 32767, the granted id read as a
// signed 16-bit number.
TEST(PupilChannelLimits, OwnChannelTakenOnlyWithinTheUserRange)
{
    const struct {
        std::uint16_t granted;
        bool taken;
    } cases[] = {{1000, false}, {1001, true}, {1002, true}, {32767, true}, {32768, false}, {65534, false}};
    for (const auto& c : cases) {
        CPupilNode session;
        session.Join(c.granted);
        EXPECT_EQ(session.CommandTaken(Command(c.granted)), c.taken) << "granted " << c.granted;
    }
}

TEST(PupilSession, DismissalSendsTheTeachersReasonBack)
{
    CPupilNode p;
    p.Join();
    const std::int32_t teacherReason = 0x0000002A;
    p.teacher.Send(pdu::DomainDisconnect(kTeacherNode, kDomain, teacherReason), "dismissal");
    auto dismissal = std::dynamic_pointer_cast<COmbrixMessageDomainDisconnect>(p.sink->WaitFor(19));
    ASSERT_TRUE(dismissal);
    EXPECT_EQ(dismissal->m_nReason, teacherReason);
    // The bottom node closes nothing on the teacher's disconnect.
    std::uint32_t local = 0;
    EXPECT_TRUE(p.node->GetConnectionInfo(kDomain, p.OwnKey(), local));
    EXPECT_NE(local, 0u);

    p.Leave(teacherReason);
}

TEST(PupilSession, OwnLeaveDeletesUserThenDisconnectsThenCloses)
{
    CPupilNode p;
    p.Join();
    p.Leave(kOwnLeaveReason);

    // The connection is gone from the domain.
    std::uint32_t local = 0;
    EXPECT_FALSE(p.node->GetConnectionInfo(kDomain, p.OwnKey(), local));
    // Without a user nothing is found and nothing is sent.
    EXPECT_FALSE(p.node->DisconnectProvider(kDomain, 0xFFFF, kOwnLeaveReason));
}

TEST(PupilSession, TeachersAbruptCloseComesUpAsNetworkErrors)
{
    CPupilNode p;
    p.Join();
    p.teacher.Close();
    ASSERT_TRUE(p.sink->WaitFor(203, 2));
    std::vector<std::uint8_t> categories;
    for (const auto& m : p.sink->All()) {
        if (auto error = std::dynamic_pointer_cast<COmbrixEventNetworkError>(m)) {
            EXPECT_EQ(error->m_eErrorSource, NetworkErrorSource::eMCSConnection);
            EXPECT_EQ(error->m_nErrorCode, static_cast<std::int32_t>(ErrorCode::eEOF));
            EXPECT_EQ(error->m_strErrorDescription, "End of file");
            EXPECT_EQ(error->m_nGeneratorUserId, kUser);
            categories.push_back(static_cast<std::uint8_t>(error->m_eErrorCategory));
        }
    }
    EXPECT_EQ(categories, (std::vector<std::uint8_t>{3, 2}));  // receive completion, then receive
    EXPECT_TRUE(p.teacher.WaitDone()) << p.teacher.Failure();
    // The connection does not close itself: the session above decides.
    std::uint32_t local = 0;
    EXPECT_TRUE(p.node->GetConnectionInfo(kDomain, p.OwnKey(), local));
}

TEST(PupilSession, FramesSharingOneSegmentAreDeliveredApart)
{
    CPupilNode p;
    p.Join();
    p.teacher.Send(Concat({Command(kUser, pdu::LockKeyboard()), Command(kUser, pdu::DemoStop()),
                           pdu::ChannelAdmit(kDomain, 1001, 1001, {2000})}),
                   "three frames in one write");
    ASSERT_TRUE(p.sink->WaitFor(21)) << p.teacher.Failure();
    std::vector<std::int32_t> inner;
    for (const auto& m : p.sink->All()) {
        if (auto data = std::dynamic_pointer_cast<COmbrixEventMCSSendData>(m)) {
            inner.push_back(data->m_spInnerMessage->m_nType);
        }
    }
    EXPECT_EQ(inner, (std::vector<std::int32_t>{30, 51}));
}

TEST(PupilSession, UnknownTypeIsSkippedAndTheNextFrameStillArrives)
{
    CPupilNode p;
    p.Join();
    ombrix::platform::logging::CLogCapture log;
    const Bytes unknown = CWireWriter().U32(0xDEADBEEF).U16(7).Frame(7);
    p.teacher.Send(Concat({unknown, Marker()}), "unknown type, then a marker");
    ASSERT_TRUE(p.WaitForMarkers(1)) << p.teacher.Failure();
    EXPECT_TRUE(log.Has("COmbrixMessageFactory::CreateMessage - failed to create message with type=7", 3));
    EXPECT_TRUE(log.Has("COmbrixMCSUtils::ReceivePacket - failed to create message from storage.", 3));
    EXPECT_TRUE(log.Has("COmbrixMCSConnection::OnDataReceived - failed to read message.", 3));
    EXPECT_EQ(p.sink->Count(203), 0u);
}

// A header that cannot be framed would leave the stream out of step for good:
// the pupil reports it once and closes, so the session above can rejoin.
TEST(PupilBrokenStream, UnframableHeaderClosesTheConnection)
{
    const struct {
        const char* name;
        Bytes header;
    } cases[] = {
        {"size below a header", CWireWriter().FrameWithSize(30, 5)},
        {"size zero", CWireWriter().FrameWithSize(30, 0)},
        {"wrong magic", Bytes{'X', 'M', 'B', 'M', 11, 0, 0, 0, 30, 0, 1}},
        {"larger than the read buffer", CWireWriter().FrameWithSize(30, 2 * 1024 * 1024 + 1)},
    };
    for (const auto& c : cases) {
        CPupilNode session;
        session.Join();
        session.teacher.Send(Concat({c.header, Command(kUser)}), c.name).ExpectClosed();
        EXPECT_TRUE(session.teacher.WaitDone()) << c.name << ": " << session.teacher.Failure();
        auto error = std::dynamic_pointer_cast<COmbrixEventNetworkError>(session.sink->WaitFor(203));
        ASSERT_TRUE(error) << c.name;
        EXPECT_EQ(error->m_eErrorSource, NetworkErrorSource::eMCSConnection) << c.name;
        EXPECT_EQ(error->m_eErrorCategory, NetworkErrorCategory::eReceive) << c.name;
        EXPECT_EQ(error->m_nErrorCode, static_cast<std::int32_t>(ErrorCode::eMessageSize)) << c.name;
        EXPECT_EQ(error->m_nGeneratorUserId, kUser) << c.name;
        EXPECT_EQ(session.sink->Count(203), 1u) << c.name;
        EXPECT_EQ(session.sink->Count(205), 0u) << c.name;  // nothing after the bad header was taken
    }
}

TEST(PupilSession, TeachersLeaveListComesUpForOneUserOnly)
{
    CPupilNode p;
    p.Join();
    ombrix::platform::logging::CLogCapture log;
    const struct {
        const char* name;
        std::vector<std::pair<std::uint16_t, std::int64_t>> users;
        bool comesUp;
    } cases[] = {
        {"one user", {{1006, 77}}, true},
        {"nobody", {}, false},
        {"two users", {{1006, 77}, {1007, 78}}, false},
    };
    for (const auto& c : cases) {
        const std::size_t before = p.sink->Count(206);
        const std::size_t markers = CountMarkers(p.sink->All()) + 1;
        p.teacher.Send(pdu::DeleteListUsers(kDomain, c.users), c.name).Send(Marker(), "marker");
        ASSERT_TRUE(p.WaitForMarkers(markers)) << c.name;
        EXPECT_EQ(p.sink->Count(206) - before, c.comesUp ? 1u : 0u) << c.name;
    }
    EXPECT_EQ(log.Count("COmbrixMCSDomain::OnDeleteListUsers - can handle only one userId .", 3), 2u);
    auto leave = std::dynamic_pointer_cast<COmbrixEventStudentLeave>(p.sink->WaitFor(206));
    ASSERT_TRUE(leave);
    EXPECT_EQ(leave->m_domain, kDomain);
    EXPECT_EQ(leave->m_userId, 1006);
    EXPECT_EQ(leave->m_nodeId, 77);
}

TEST(PupilSession, WhatArrivesOutsideTheTableIsDroppedSilently)
{
    CPupilNode p;
    p.Join();
    ombrix::platform::logging::CLogCapture log;
    // A command outside a channel-send.
    p.teacher.Send(Concat({pdu::LockKeyboard(), Marker()}), "stray command");
    ASSERT_TRUE(p.WaitForMarkers(1));
    EXPECT_EQ(p.sink->Types(), (std::vector<std::uint32_t>{11, 14, 16, 21}));
    EXPECT_FALSE(log.HasPrefix("COmbrixMCS"));
}

TEST(PupilSession, DeletingTheDomainClosesItsConnection)
{
    CPupilNode p;
    p.Join();
    ombrix::platform::logging::CLogCapture log;
    p.teacher.ExpectClosed();
    EXPECT_TRUE(p.node->DeleteDomain(kDomain));
    EXPECT_TRUE(p.teacher.WaitDone()) << p.teacher.Failure();
    EXPECT_FALSE(p.node->DeleteDomain(kDomain));
    EXPECT_TRUE(log.Has("COmbrixMCSProvider::DeleteDomain - domain doesn't exist.", 3));
    EXPECT_FALSE(p.node->SendDataRequest(kDomain, p.OwnKey(), p.nodeId, kUser, 1001,
                                         COmbrixMessageFactory::Create(30)));
    EXPECT_TRUE(log.Has("COmbrixMCSProvider::SendDataRequest - domain doesn't exist.", 3));
}

TEST(PupilProvider, RefusalsOfTheSessionControlsCalls)
{
    ombrix::platform::logging::CLogCapture log;
    CPupilNode p;
    const MCSConnectionKey key = p.OwnKey();
    std::uint32_t address = 0;

    // The domain exists (the fixture made it); a second one with the id does not.
    EXPECT_FALSE(p.node->CreateDomain(kDomain));
    EXPECT_TRUE(log.Has("COmbrixMCSProvider::CreateDomain - domain already exists.", 3));

    // No connection registered yet.
    EXPECT_FALSE(p.node->SendDataRequest(kDomain, key, p.nodeId, kUser, 1001, COmbrixMessageFactory::Create(30)));
    EXPECT_TRUE(log.Has("COmbrixMCSConnectionManager::Send - invalid connection.", 3));
    // A message that cannot be written is refused before anything is sent.
    EXPECT_FALSE(p.node->SendDataRequest(kDomain, key, p.nodeId, kUser, 1001, COmbrixMessageFactory::Create(200)));
    EXPECT_TRUE(log.Has("COmbrixMCSProvider::SendDataRequest - failed to save message.", 3));

    const std::uint32_t missing = 1;
    EXPECT_FALSE(p.node->AttachUser(missing, p.nodeId));
    EXPECT_FALSE(p.node->DetachUser(missing, kUser));
    EXPECT_FALSE(p.node->DetachUserIndication(missing, kUser, p.nodeId));
    EXPECT_FALSE(p.node->GetConnectionInfo(missing, key, address));
    EXPECT_FALSE(p.node->DisconnectProvider(missing, kUser, kOwnLeaveReason));
    for (const char* op : {"AttachUser", "DetachUser", "DetachUserIndication", "GetConnectionInfo", "Disconnect"}) {
        EXPECT_TRUE(log.Has(std::string("COmbrixMCSProvider::") + op + " - domain doesn't exist.", 3)) << op;
    }
    // On the pupil, detaching a user of an existing domain changes nothing.
    EXPECT_TRUE(p.node->DetachUser(kDomain, kUser));

    EXPECT_FALSE(p.node->DispatchIndicationEvent(nullptr));
    EXPECT_TRUE(log.Has("COmbrixMCSProvider::DispatchIndicationEvent - null message.", 2));
}

TEST(PupilProvider, ConnectBeforeTheDomainExistsStillAsksToConnect)
{
    ombrix::platform::logging::CLogCapture log;
    CPupilNode p;
    ASSERT_TRUE(p.node->DeleteDomain(kDomain));
    p.teacher.Expect(pdu::DomainConnectRequest(p.nodeId, kDomain), "domain connect request");
    ASSERT_TRUE(p.node->ConnectProvider(kDomain, CFakeTeacher::Address(), p.teacher.Port(), 10));
    EXPECT_TRUE(p.teacher.WaitDone()) << p.teacher.Failure();
    EXPECT_TRUE(log.Has("COmbrixMCSProvider::CreateConnection - domain doesn't exist.", 3));
    p.node->CreateDomain(kDomain);  // for the fixture's clean-up
}

// A misbehaving teacher sends down what only a top node answers. The pupil
// once answered: a DomainConnectRequest registered its connection again under
// the teacher's node, after which its own leave found no user and never
// closed; a UserIdRequest got a UserIdResponse back; a ChannelJoinRequest
// naming the pupil moved the channel it takes commands on, or admitted it to
// a private channel of others.
TEST(PupilSession, RequestsOnlyTheTopAnswersAreIgnoredFromAbove)
{
    constexpr std::uint16_t kOthers = 2000;
    const struct {
        const char* name;
        bool privateChannelFirst;
        std::function<Bytes(std::int64_t)> request;  // given the pupil's node id
    } cases[] = {
        {"DomainConnectRequest", false, [](std::int64_t) { return pdu::DomainConnectRequest(kTeacherNode, kDomain); }},
        {"UserIdRequest", false, [](std::int64_t node) { return pdu::UserIdRequest(node, kDomain); }},
        {"ChannelJoinRequest", false,
         [](std::int64_t node) { return pdu::ChannelJoinRequest(kDomain, node, kUser, kOthers); }},
        {"ChannelJoinRequest", true,
         [](std::int64_t node) { return pdu::ChannelJoinRequest(kDomain, node, kUser, kOthers); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.name) + (c.privateChannelFirst ? " for a private channel" : ""));
        CPupilNode p;
        p.Join();
        ombrix::platform::logging::CLogCapture log;
        if (c.privateChannelFirst) {
            p.teacher.Send(pdu::ChannelAdmit(kDomain, 1001, kOthers, {1006}), "private channel of others");
        }
        p.teacher.Send(c.request(p.nodeId), c.name);
        EXPECT_TRUE(p.CommandTaken(Command(kUser)));
        EXPECT_FALSE(p.CommandTaken(Command(kOthers)));
        EXPECT_EQ(log.Count(std::string("COmbrixMCSProvider::OnReceiveEvent - ") + c.name +
                                " ignored: a bottom node does not answer it on its upward connection.",
                            2),
                  1u);
        // Nothing went back to the teacher: the leave's PDUs are the next
        // bytes it reads, and the leave still closes.
        p.Leave(kOwnLeaveReason);
    }
}

// A port on 127.0.0.1 where nothing listens: a connect there is refused at
// once.
std::uint16_t ClosedPort()
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof(address);
    ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address));
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    ::close(fd);
    return ntohs(address.sin_port);
}

// The session control rejoins by connecting again and again while the
// teacher is away. Each failed connect once kept its connection, its socket
// and the socket's descriptor in the provider until the provider went.
TEST(PupilProvider, FailedConnectsLeaveNothingBehind)
{
    struct CErrorCounter : IOmbrixMCSIndicationEvents {
        bool OnIndication(const MessagePtr& message) override
        {
            errors.Add(message->m_nType == 203 ? 1 : 0);
            return true;
        }
        CCounter errors;
    };
    auto sink = std::make_shared<CErrorCounter>();
    auto node = std::make_shared<COmbrixMCSNodeController>(ombrix::test::TestSockets(), sink, false);
    ASSERT_TRUE(node->Initialize(60000, 10));
    ASSERT_TRUE(node->CreateDomain(kDomain));
    const std::uint16_t port = ClosedPort();
    int connects = 0;
    const auto connectAndFail = [&](int n) {
        for (int i = 0; i < n; ++i) {
            ASSERT_TRUE(node->ConnectProvider(kDomain, CFakeTeacher::Address(), port, 10));
            ASSERT_TRUE(sink->errors.WaitFor(++connects)) << "connect " << connects;
        }
    };
    // Pools of the allocator and the I/O layer fill first.
    connectAndFail(100);
    const std::size_t descriptors = OpenDescriptors();
    const std::size_t heap = LiveHeapBytes();

    connectAndFail(1000);
    const std::size_t kSlack = 256 * 1024;
    EXPECT_TRUE(WaitUntil([&] { return OpenDescriptors() <= descriptors && LiveHeapBytes() < heap + kSlack; }))
        << OpenDescriptors() << " descriptors, " << descriptors << " before; " << LiveHeapBytes() << " heap bytes, "
        << heap << " before";
    EXPECT_EQ(sink->errors.Get(), connects);  // each failure came up once
    node->DeleteDomain(kDomain);
    node->Uninitialize();
}

}  // namespace
