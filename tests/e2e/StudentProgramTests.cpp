// The pupil program as a user starts it: its settings written with the
// settings tool into hives of its own, started without a window, joined to
// the scripted teacher by the teacher's code, and ended by quit, by the end
// of its input or by SIGTERM, leaving the classroom first each time.
#include <gtest/gtest.h>

#include <signal.h>

#include <filesystem>
#include <string>
#include <vector>

#include "OmbrixChildProcess.h"
#include "OmbrixFakeTeacher.h"
#include "OmbrixScreenPeer.h"
#include "OmbrixTeacherDiscovery.h"
#include "OmbrixTeacherSession.h"
#include "OmbrixTempDir.h"
#include "OmbrixUdpTestPeer.h"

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
        Seed("machine", "ConnectorPort", teacher.Port());
        Seed("machine", "ThumbnailPort", thumbnails.Port());
        ASSERT_TRUE(program.Start({OMBRIX_STUDENT_PROGRAM, "--headless"}, Environment()));
        std::string line;
        ASSERT_TRUE(program.ReadUntil("{\"event\":\"started\"", line));
        ASSERT_TRUE(program.WriteInput(std::string("code ") + kTeacherCode + "\n"));
        Bytes request;
        ASSERT_TRUE(m_discovery.WaitConnectRequest(kTeacherCode, request));
        ASSERT_TRUE(m_discovery.Invite("ROOM", ""));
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
}

TEST(StudentProgramUsage, HelpAndUnknownArguments)
{
    std::string output;
    EXPECT_EQ(RunProgram({OMBRIX_STUDENT_PROGRAM, "--help"}, &output), 0);
    EXPECT_NE(output.find("code CODE"), std::string::npos) << output;
    EXPECT_EQ(RunProgram({OMBRIX_STUDENT_PROGRAM, "--frobnicate"}, &output), 2);
}

}  // namespace
