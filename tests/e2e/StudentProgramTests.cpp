// The pupil program as a user starts it: its settings written with the
// settings tool into hives of its own, started without a window, joined to
// the scripted teacher by the teacher's code, and ended by quit, by the end
// of its input or by SIGTERM, leaving the classroom first each time.
#include <gtest/gtest.h>

#include <signal.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/OmbrixChildProcess.h"
#include "tests/support/fake_teacher/OmbrixFakeTeacher.h"
#include "tests/support/OmbrixLogFiles.h"
#include "tests/support/screen_peer/OmbrixScreenPeer.h"
#include "tests/support/OmbrixTeacherDiscovery.h"
#include "tests/support/fake_teacher/OmbrixTeacherSession.h"
#include "tests/support/OmbrixTempDir.h"
#include "tests/support/OmbrixUdpTestPeer.h"

using namespace ombrix::test;
namespace fs = std::filesystem;

namespace {

const std::uint32_t kTeacher = LoopbackAddress(2);
const char kTeacherCode[] = "X00JZ6V3";  // 127.0.0.2
const std::string kSettingsKey = "Software\\Zuvid\\OmbrixStudent\\Settings";

class StudentProgram : public ::testing::Test {
protected:
    StudentProgram()
    {
        Seed("machine", "ConnectorPort", m_teacher.Port());
        Seed("machine", "DiscoveryPort", m_nDiscoveryPort);
        Seed("machine", "ThumbnailPort", m_thumbnails.Port());
    }

    std::vector<std::string> Environment() const
    {
        return {"OMBRIX_MACHINE_HIVE=" + (m_dir.Path() / "machine").string(),
                "OMBRIX_USER_HIVE=" + (m_dir.Path() / "user").string(),
                "OMBRIX_LOG_DIR=" + (m_dir.Path() / "log").string()};
    }

    void Seed(const std::string& hive, const std::string& name, std::uint32_t value)
    {
        std::string output;
        ASSERT_EQ(RunProgram({OMBRIX_REG_TOOL, "add", hive, kSettingsKey, name, "REG_DWORD", std::to_string(value)},
                             &output, Environment()),
                  0)
            << output;
    }

    // Started as the README says, waited for until it runs.
    void StartProgram()
    {
        ASSERT_TRUE(m_program.Start({OMBRIX_STUDENT_PROGRAM, "--headless"}, Environment()));
        std::string line;
        ASSERT_TRUE(m_program.ReadUntil("{\"event\":\"started\"", line));
        EXPECT_NE(line.find("\"ok\":true"), std::string::npos) << line;
        EXPECT_NE(line.find("\"discoveryPort\":" + std::to_string(m_nDiscoveryPort)), std::string::npos) << line;
    }

    bool Expect(const std::string& strPrefix, std::string* pLine = nullptr)
    {
        std::string line;
        const bool bFound = m_program.ReadUntil(strPrefix, line);
        if (pLine != nullptr) {
            *pLine = line;
        }
        return bFound;
    }

    // A program of its own, for a teacher of its own: started, the teacher's
    // code typed, and invited.
    void StartInvited(CChildProcess& program, const CFakeTeacher& teacher, std::uint16_t nThumbnailPort)
    {
        Seed("machine", "ConnectorPort", teacher.Port());
        Seed("machine", "ThumbnailPort", nThumbnailPort);
        ASSERT_TRUE(program.Start({OMBRIX_STUDENT_PROGRAM, "--headless"}, Environment()));
        std::string line;
        ASSERT_TRUE(program.ReadUntil("{\"event\":\"started\"", line));
        ASSERT_TRUE(program.WriteInput(std::string("code ") + kTeacherCode + "\n"));
        Bytes request;
        ASSERT_TRUE(m_discovery.WaitConnectRequest(kTeacherCode, request));
        ASSERT_TRUE(m_discovery.Invite("ROOM", ""));
    }

    // The user types the teacher's code; the teacher invites every pupil
    // that asks; the session comes up.
    void JoinByCode()
    {
        ASSERT_TRUE(m_program.WriteInput(std::string("code ") + kTeacherCode + "\n"));
        Bytes request;
        ASSERT_TRUE(m_discovery.WaitConnectRequest(kTeacherCode, request));
        ASSERT_TRUE(Expect("{\"event\":\"reply\",\"command\":\"code\",\"ok\":true"));
        ASSERT_TRUE(m_discovery.Invite("ROOM", ""));
        ASSERT_TRUE(m_session.JoinReadingStudentData()) << m_session.Failure();
        ASSERT_TRUE(Expect("{\"event\":\"state\",\"state\":\"Connected\""));
    }

    CTempDir m_dir;
    CFakeTeacher m_teacher{kTeacher};
    CTeacherSession m_session{m_teacher};
    std::uint16_t m_nDiscoveryPort = FreeUdpPort();
    CTeacherDiscovery m_discovery{kTeacher, m_nDiscoveryPort};
    screen::CScreenPeerListener m_thumbnails{kTeacher};
    CChildProcess m_program;
};

TEST_F(StudentProgram, JoinsByCodeShowsTheTeachersCommandsAndQuits)
{
    StartProgram();
    JoinByCode();

    cmd::TextScreen text;
    text.text = u"Pens down";
    m_teacher.Send(m_session.Command(cmd::BlankScreenText(text)), "attention")
        .Expect(m_session.Confirm(32), "its confirmation");
    std::string line;
    ASSERT_TRUE(Expect("{\"event\":\"attentionStart\"", &line));
    EXPECT_NE(line.find("\"text\":\"Pens down\""), std::string::npos) << line;

    // A web address is shown, escaped, and never opened.
    m_teacher.Send(m_session.Command(cmd::DataContainer(2, cmd::Utf16(u"https://example.org/?q=\"x\"\n"))),
                   "web address");
    ASSERT_TRUE(Expect("{\"event\":\"webAddress\"", &line));
    EXPECT_EQ(line, "{\"event\":\"webAddress\",\"address\":\"https://example.org/?q=\\\"x\\\"\\n\"}");

    // A new nickname reaches the teacher at once.
    m_teacher.Expect(m_session.FromPupil(kClassChannel, cmd::DataContainer(1, cmd::Utf16(u"Zo\u00e9"))), "nickname");
    ASSERT_TRUE(m_program.WriteInput("nick Zo\xC3\xA9\n"));
    ASSERT_TRUE(Expect("{\"event\":\"reply\",\"command\":\"nick\",\"ok\":true", &line));
    EXPECT_TRUE(m_teacher.WaitDone()) << m_teacher.Failure();

    // Quit leaves the classroom and ends once the teacher has let go.
    m_session.ExpectLeave(kOwnLeaveReason);
    ASSERT_TRUE(m_program.WriteInput("quit\n"));
    EXPECT_TRUE(m_teacher.WaitDone()) << m_teacher.Failure();
    EXPECT_TRUE(Expect("{\"event\":\"state\",\"state\":\"Disconnected\""));
    EXPECT_TRUE(Expect("{\"event\":\"stopped\"}"));
    EXPECT_EQ(m_program.Wait(), 0);
    // A day in class is no failure; that no broker runs (none is started
    // here) is said once.
    const std::string noBroker = "ombrix::bridge::SendBrokerRequest - no broker runs for this session";
    EXPECT_EQ(WarningsAndErrors(m_dir.Path() / "log", {noBroker}), std::vector<std::string>());
    EXPECT_EQ(WarningsAndErrors(m_dir.Path() / "log").size(), 1u);
}

TEST_F(StudentProgram, SigtermAndTheEndOfInputLeaveCleanlyToo)
{
    const struct {
        const char* name;
        bool bSignal;
    } cases[] = {{"SIGTERM", true}, {"end of input", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CFakeTeacher teacher(kTeacher);
        CTeacherSession session(teacher);
        screen::CScreenPeerListener thumbnails(kTeacher);
        CChildProcess program;
        ASSERT_NO_FATAL_FAILURE(StartInvited(program, teacher, thumbnails.Port()));
        std::string line;
        ASSERT_TRUE(session.JoinReadingStudentData()) << session.Failure();
        ASSERT_TRUE(program.ReadUntil("{\"event\":\"state\",\"state\":\"Connected\"", line));

        session.ExpectLeave(kOwnLeaveReason);
        if (c.bSignal) {
            ASSERT_EQ(::kill(program.Pid(), SIGTERM), 0);
        } else {
            program.CloseInput();
        }
        EXPECT_TRUE(teacher.WaitDone()) << teacher.Failure();
        EXPECT_TRUE(program.ReadUntil("{\"event\":\"stopped\"}", line));
        EXPECT_EQ(program.Wait(), 0);
    }
}

// The teacher's handshake is done but the pupil may not have reported
// Connected yet: quit and SIGTERM leave all the same, with the user's removal
// and the domain disconnect the teacher waits for.
TEST_F(StudentProgram, QuitRightAfterTheJoinStillLeavesAsTheTeacherExpects)
{
    const struct {
        const char* name;
        bool bSignal;
    } cases[] = {{"quit", false}, {"SIGTERM", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CFakeTeacher teacher(kTeacher);
        CTeacherSession session(teacher);
        screen::CScreenPeerListener thumbnails(kTeacher);
        CChildProcess program;
        ASSERT_NO_FATAL_FAILURE(StartInvited(program, teacher, thumbnails.Port()));
        std::string line;
        ASSERT_TRUE(session.ReadConnectRequest()) << session.Failure();
        const std::int64_t node = session.PupilNode();
        teacher.Send(pdu::DomainConnectResponse(kTeacherNodeId, kClassDomain), "domain connect response")
            .Expect(pdu::ListNodes(kClassDomain, {node}), "list nodes")
            .Expect(pdu::UserIdRequest(node, kClassDomain), "user id request")
            .Send(pdu::UserIdResponse(node, kClassDomain, session.UserId()), "user id response");
        ASSERT_TRUE(teacher.WaitDone()) << teacher.Failure();
        if (c.bSignal) {
            ASSERT_EQ(::kill(program.Pid(), SIGTERM), 0);
        } else {
            ASSERT_TRUE(program.WriteInput("quit\n"));
        }
        teacher
            .Expect(pdu::ChannelJoinRequest(kClassDomain, node, session.UserId(), session.UserId()),
                    "channel join request")
            .ReadFrame("student data");
        session.ExpectLeave(kOwnLeaveReason);
        EXPECT_TRUE(teacher.WaitDone()) << teacher.Failure();
        // The program waited for the teacher to let go before it ended.
        EXPECT_TRUE(program.ReadUntil("{\"event\":\"state\",\"state\":\"Disconnected\"", line));
        EXPECT_TRUE(program.ReadUntil("{\"event\":\"stopped\"}", line));
        EXPECT_EQ(program.Wait(), 0);
    }
}

// The teacher drops the join of an invited classroom: the pupil waits to
// rejoin, and the user can end that wait and ask again at once.
TEST_F(StudentProgram, LeaveEndsTheRejoinWaitOfAFailedJoin)
{
    StartProgram();
    ASSERT_TRUE(m_program.WriteInput(std::string("code ") + kTeacherCode + "\n"));
    Bytes request;
    ASSERT_TRUE(m_discovery.WaitConnectRequest(kTeacherCode, request));
    ASSERT_TRUE(m_discovery.Invite("ROOM", ""));
    ASSERT_TRUE(m_session.ReadConnectRequest()) << m_session.Failure();
    ASSERT_TRUE(Expect("{\"event\":\"state\",\"state\":\"Connecting\""));
    m_teacher.Close();
    ASSERT_TRUE(m_teacher.WaitDone()) << m_teacher.Failure();

    // The pupil stays Connecting through the close: it is never told it left
    // before it asks to.
    ASSERT_TRUE(m_program.WriteInput("leave\n"));
    std::string line;
    while (m_program.ReadLine(line) && line.rfind("{\"event\":\"reply\",\"command\":\"leave\"", 0) != 0) {
        EXPECT_EQ(line.find("\"state\":\"Disconnected\""), std::string::npos) << line;
    }
    EXPECT_EQ(line, "{\"event\":\"reply\",\"command\":\"leave\",\"ok\":true}");
    ASSERT_TRUE(Expect("{\"event\":\"state\",\"state\":\"Disconnected\""));
    ASSERT_TRUE(m_program.WriteInput(std::string("code ") + kTeacherCode + "\n"));
    ASSERT_TRUE(Expect("{\"event\":\"reply\",\"command\":\"code\"", &line));
    EXPECT_EQ(line, "{\"event\":\"reply\",\"command\":\"code\",\"ok\":true}");
    ASSERT_TRUE(m_discovery.WaitConnectRequest(kTeacherCode, request));
    m_program.CloseInput();
    EXPECT_EQ(m_program.Wait(), 0);
}

// A teacher that takes the connection and never answers: leave and quit end
// the join at once, well before the join's own time limit (20 seconds) would.
TEST_F(StudentProgram, LeaveAndQuitEndAJoinToASilentTeacherAtOnce)
{
    for (const char* command : {"leave", "quit"}) {
        SCOPED_TRACE(command);
        CFakeTeacher teacher(kTeacher);
        CTeacherSession session(teacher);
        CChildProcess program;
        ASSERT_NO_FATAL_FAILURE(StartInvited(program, teacher, m_thumbnails.Port()));
        std::string line;
        ASSERT_TRUE(session.ReadConnectRequest()) << session.Failure();
        teacher.ExpectClosed();

        ASSERT_TRUE(program.WriteInput(std::string(command) + "\n"));
        EXPECT_TRUE(program.ReadUntil("{\"event\":\"state\",\"state\":\"Disconnected\"", line));
        EXPECT_TRUE(teacher.WaitDone()) << teacher.Failure();
        if (std::string(command) == "quit") {
            EXPECT_TRUE(program.ReadUntil("{\"event\":\"stopped\"}", line));
        } else {
            program.CloseInput();
        }
        EXPECT_EQ(program.Wait(), 0);
    }
}

// Each refusal says why; the reply keeps the command as typed.
TEST_F(StudentProgram, ARefusedCommandsReplySaysWhy)
{
    StartProgram();
    const struct {
        std::string input;
        std::string reply;
    } cases[] = {
        {"join", R"({"event":"reply","command":"join","ok":false,"detail":"a classroom id is needed: join ID"})"},
        {"join NOPE",
         R"({"event":"reply","command":"join","ok":false,"detail":"no classroom has this id; list shows the classrooms"})"},
        {"code", R"({"event":"reply","command":"code","ok":false,"detail":"a join code is needed: code CODE"})"},
        {"code !!", R"({"event":"reply","command":"code","ok":false,"detail":"not a join code"})"},
        {"nick", R"({"event":"reply","command":"nick","ok":false,"detail":"a nickname is needed: nick NAME"})"},
        {"nick Zo\xE9", R"({"event":"reply","command":"nick","ok":false,"detail":"the nickname is not valid UTF-8"})"},
        {"leave", R"({"event":"reply","command":"leave","ok":false,"detail":"not in a classroom"})"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.input);
        ASSERT_TRUE(m_program.WriteInput(c.input + "\n"));
        std::string line;
        ASSERT_TRUE(Expect("{\"event\":\"reply\"", &line));
        EXPECT_EQ(line, c.reply);
    }
    m_program.CloseInput();
    EXPECT_EQ(m_program.Wait(), 0);
}

// However the reads fall, an over-long line is dropped whole: no tail of it
// runs as a command, and the next line is read as usual.
TEST_F(StudentProgram, AnOverLongLineIsDroppedWhole)
{
    StartProgram();
    ASSERT_TRUE(m_program.WriteInput(std::string(5120, 'A') + "quit\nlist\n"));
    std::string line;
    ASSERT_TRUE(Expect("{\"event\":\"error\"", &line));
    EXPECT_EQ(line, R"({"event":"error","message":"a line longer than 4096 bytes was dropped"})");
    ASSERT_TRUE(m_program.ReadLine(line));
    EXPECT_EQ(line.rfind("{\"event\":\"classrooms\"", 0), 0u) << line;
    m_program.CloseInput();
    EXPECT_TRUE(Expect("{\"event\":\"stopped\"}"));
    EXPECT_EQ(m_program.Wait(), 0);
}

TEST_F(StudentProgram, ListsClassroomsAndAnswersWhatItDoesNotKnow)
{
    StartProgram();
    ASSERT_TRUE(m_discovery.Announce(0x8000, "OPEN-ROOM", u"Chemistry"));
    std::string line;
    ASSERT_TRUE(Expect("{\"event\":\"classroomAvailable\"", &line));
    ASSERT_TRUE(m_program.WriteInput("list\nfly away\n"));
    ASSERT_TRUE(Expect("{\"event\":\"classrooms\"", &line));
    EXPECT_NE(line.find("\"id\":\"OPEN-ROOM\",\"name\":\"Chemistry\",\"open\":true,\"joined\":false"),
              std::string::npos)
        << line;
    EXPECT_NE(line.find("\"address\":\"127.0.0.2\""), std::string::npos) << line;
    ASSERT_TRUE(Expect("{\"event\":\"error\""));
    m_program.CloseInput();
    EXPECT_EQ(m_program.Wait(), 0);
    // Ending out of a classroom leaves none: nothing to refuse.
    EXPECT_EQ(WarningsAndErrors(m_dir.Path() / "log"), std::vector<std::string>());
}

TEST(StudentProgramUsage, HelpAndUnknownArguments)
{
    std::string output;
    EXPECT_EQ(RunProgram({OMBRIX_STUDENT_PROGRAM, "--help"}, &output), 0);
    EXPECT_NE(output.find("code CODE"), std::string::npos) << output;
    EXPECT_EQ(RunProgram({OMBRIX_STUDENT_PROGRAM, "--frobnicate"}, &output), 2);
}

}  // namespace
