#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>
#include <vector>

#include "OmbrixLog.h"
#include "OmbrixLogCapture.h"
#include "OmbrixTempDir.h"

namespace fs = std::filesystem;
using ombrix::CLogCapture;

namespace {

std::string ReadAll(const fs::path& p)
{
    std::ifstream in(p);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

std::vector<fs::path> FilesIn(const fs::path& dir)
{
    std::vector<fs::path> files;
    for (const auto& e : fs::directory_iterator(dir)) {
        files.push_back(e.path());
    }
    return files;
}

// Each test owns the process logger while it runs and shuts it down after.
class LoggerFile : public ::testing::Test {
protected:
    void TearDown() override
    {
        GetOmbrixLogger()->Shutdown();
        GetOmbrixLogger()->SetLevel(kOmbrixDefaultLogLevel);
    }
    ombrix::test::CTempDir m_dir;
};

}  // namespace

TEST_F(LoggerFile, WritesTimeStampedSeverityTaggedLinesAtOrAboveTheLevel)
{
    ASSERT_TRUE(GetOmbrixLogger()->Init(2, (m_dir.Path() / "Log").string(), 1 << 20, 1 << 22, 0));
    GetOmbrixLogger()->Write("CThing::Do - dropped verbose line", 1);
    GetOmbrixLogger()->Write("CThing::Do - refused", 2);
    GetOmbrixLogger()->Write("CThing::Do - failed", 3);
    GetOmbrixLogger()->Shutdown();

    const std::string text = ReadAll(m_dir.Path() / "Log" / "ombrix.log");
    EXPECT_EQ(text.find("dropped verbose line"), std::string::npos);
    EXPECT_NE(text.find("<2> CThing::Do - refused\n"), std::string::npos);
    EXPECT_NE(text.find("<3> CThing::Do - failed\n"), std::string::npos);
    // Lines start with a date and time.
    ASSERT_GE(text.size(), 20u);
    EXPECT_EQ(text[4], '-');
    EXPECT_EQ(text[10], ' ');
    EXPECT_EQ(text[13], ':');
}

TEST_F(LoggerFile, RotatesAtTheSizeLimitAndPrunesOldFiles)
{
    const std::uint64_t rotateAt = 4096;
    const std::uint64_t keepAtMost = 3 * rotateAt;
    ASSERT_TRUE(GetOmbrixLogger()->Init(0, m_dir.Path().string(), rotateAt, keepAtMost, 0));
    const std::string line(200, 'x');
    for (int i = 0; i < 400; ++i) {
        GetOmbrixLogger()->Write(line, 2);
    }
    GetOmbrixLogger()->Shutdown();

    std::uint64_t rotatedTotal = 0;
    int rotatedFiles = 0;
    for (const auto& p : FilesIn(m_dir.Path())) {
        const auto size = fs::file_size(p);
        if (p.filename() == "ombrix.log") {
            EXPECT_LT(size, rotateAt);
        } else {
            ++rotatedFiles;
            rotatedTotal += size;
            EXPECT_LT(size, rotateAt + 400);
        }
    }
    EXPECT_GE(rotatedFiles, 2);
    EXPECT_LE(rotatedTotal, keepAtMost);
}

TEST_F(LoggerFile, InitFailsWhenTheFolderCannotBeMade)
{
    const fs::path blocker = m_dir.Path() / "file";
    std::ofstream(blocker) << "x";
    EXPECT_FALSE(GetOmbrixLogger()->Init(2, (blocker / "Log").string(), 1 << 20, 1 << 22, 0));
}

TEST(LoggerCapture, SeesEveryLevelAndTheCatchAllLine)
{
    CLogCapture capture;
    GetOmbrixLogger()->Write("verbose", 0);
    const int line = __LINE__ + 3;
    try {
        throw std::runtime_error("boom");
    } OMBRIX_CATCH_ALL()
    const auto records = capture.Records();
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0], (ombrix::LogRecord{"verbose", 0}));
    // The exception's own text is not part of the line.
    EXPECT_EQ(records[1], (ombrix::LogRecord{"Exception caught: {LoggerTests:" + std::to_string(line) + "}", 3}));
}

TEST(LoggerCapture, TheCatchAllLineNamesTheUnitWithoutFolderOrExtension)
{
    struct Case {
        const char* file;
        int line;
        const char* expected;
    };
    const Case cases[] = {
        {"session/messages/OmbrixStringHelpers.cpp", 134, "Exception caught: {OmbrixStringHelpers:134}"},
        {"/abs/path/session/messages/COmbrixBaseQueue.h", 7, "Exception caught: {COmbrixBaseQueue:7}"},
        {"OmbrixLogger.cpp", 1, "Exception caught: {OmbrixLogger:1}"},
        {"C:\\src\\StudentBridge.cpp", 20, "Exception caught: {StudentBridge:20}"},
        {"dir.with.dots/Unit", 3, "Exception caught: {Unit:3}"},
        {"folder/Unit.test.cpp", 4, "Exception caught: {Unit.test:4}"},
    };
    for (const auto& c : cases) {
        CLogCapture capture;
        ombrix::LogCaughtException(c.file, c.line);
        EXPECT_EQ(capture.Records(), (std::vector<ombrix::LogRecord>{{c.expected, 3}})) << c.file;
    }
}

TEST(LoggerCapture, AcceptsWritesFromManyThreadsBeforeInit)
{
    CLogCapture capture;
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([] {
            for (int i = 0; i < 250; ++i) {
                OMBRIX_LOG(2, "CWorker::Run - line " << i);
            }
        });
    }
    for (auto& th : threads) {
        th.join();
    }
    EXPECT_EQ(capture.Records().size(), 1000u);
    EXPECT_EQ(capture.Count("CWorker::Run - line 7", 2), 4u);
}
