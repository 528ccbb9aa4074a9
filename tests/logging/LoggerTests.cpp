#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <stdexcept>
#include <thread>
#include <vector>

#include "platform/logging/OmbrixLog.h"
#include "platform/logging/OmbrixLogCapture.h"
#include "tests/support/OmbrixTempDir.h"

using ombrix::platform::logging::GetOmbrixLogger;
using ombrix::platform::logging::kOmbrixDefaultLogLevel;
using ombrix::platform::logging::kOmbrixLogFileSize;
using ombrix::platform::logging::kOmbrixLogMinFreeSpace;
using ombrix::platform::logging::kOmbrixLogTotalSize;

namespace fs = std::filesystem;
using ombrix::platform::logging::CLogCapture;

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

TEST_F(LoggerFile, NoLineIsLostWhileManyThreadsWriteAcrossRotations)
{
    constexpr int kThreads = 16;
    constexpr int kLinesEach = 3000;
    const std::uint64_t rotateAt = 64 * 1024;
    // Nothing pruned: every line written must be found.
    ASSERT_TRUE(GetOmbrixLogger()->Init(2, m_dir.Path().string(), rotateAt, 0, 0));
    std::vector<std::thread> writers;
    for (int t = 0; t < kThreads; ++t) {
        writers.emplace_back([t] {
            for (int i = 0; i < kLinesEach; ++i) {
                OMBRIX_LOG(2, "CWriter::Run - t" << t << " n" << i << " " << std::string(40, 'p'));
            }
        });
    }
    for (auto& w : writers) {
        w.join();
    }
    GetOmbrixLogger()->Shutdown();

    // Rotated files are named by time, so in name order, then the active file,
    // they hold every thread's lines in the order it wrote them.
    std::vector<fs::path> files = FilesIn(m_dir.Path());
    std::sort(files.begin(), files.end(), [](const fs::path& a, const fs::path& b) {
        const bool aActive = a.filename() == "ombrix.log";
        const bool bActive = b.filename() == "ombrix.log";
        return aActive != bActive ? bActive : a < b;
    });
    EXPECT_GE(files.size(), 50u) << "the lines span many rotations";
    std::vector<int> next(kThreads, 0);
    int outOfOrder = 0;
    for (const auto& file : files) {
        std::ifstream in(file);
        std::string line;
        while (std::getline(in, line)) {
            const auto at = line.find("CWriter::Run - t");
            ASSERT_NE(at, std::string::npos) << line;
            int t = -1;
            int n = -1;
            ASSERT_EQ(std::sscanf(line.c_str() + at, "CWriter::Run - t%d n%d", &t, &n), 2) << line;
            ASSERT_TRUE(t >= 0 && t < kThreads) << line;
            outOfOrder += n != next[t] ? 1 : 0;
            next[t] = n + 1;
        }
    }
    EXPECT_EQ(outOfOrder, 0);
    for (int t = 0; t < kThreads; ++t) {
        EXPECT_EQ(next[t], kLinesEach) << "thread " << t;
    }
}

TEST_F(LoggerFile, InitFailsWhenTheFolderCannotBeMade)
{
    const fs::path blocker = m_dir.Path() / "file";
    std::ofstream(blocker) << "x";
    EXPECT_FALSE(GetOmbrixLogger()->Init(2, (blocker / "Log").string(), 1 << 20, 1 << 22, 0));
}

// As the programs start it: the three standard sizes, and a folder given with
// a trailing separator whose parents do not exist yet; lines come from
// several threads at once.
TEST_F(LoggerFile, ProgramStartMakesTheMissingFolderTreeAndTakesLinesFromAnyThread)
{
    const fs::path folder = m_dir.Path() / "Zuvid" / "OmbrixStudent" / "Log";
    ASSERT_TRUE(GetOmbrixLogger()->Init(1, folder.string() + "/", kOmbrixLogFileSize, kOmbrixLogTotalSize,
                                        kOmbrixLogMinFreeSpace));
    EXPECT_TRUE(fs::is_directory(folder));
    constexpr int kThreads = 4;
    constexpr int kLinesEach = 50;
    {
        std::vector<std::thread> threads;
        for (int t = 0; t < kThreads; ++t) {
            threads.emplace_back([t] {
                for (int i = 0; i < kLinesEach; ++i) {
                    OMBRIX_LOG(1, "CWriter::Run - thread " << t << " line " << i);
                }
            });
        }
        for (auto& thread : threads) {
            thread.join();
        }
    }
    GetOmbrixLogger()->Shutdown();
    const std::string text = ReadAll(folder / "ombrix.log");
    EXPECT_EQ(static_cast<int>(std::count(text.begin(), text.end(), '\n')), kThreads * kLinesEach);
    EXPECT_NE(text.find("<1> CWriter::Run - thread 3 line 49"), std::string::npos);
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
    EXPECT_EQ(records[0], (ombrix::platform::logging::LogRecord{"verbose", 0}));
    EXPECT_EQ(records[1], (ombrix::platform::logging::LogRecord{
                              "Exception caught: {LoggerTests:" + std::to_string(line) + "} boom", 3}));
}

// What the exception says follows the unit and line, on that one line and
// bounded, whatever it holds; a catch-all line written outside a handler
// (the unit table below) has none.
TEST(LoggerCapture, TheCatchAllLineCarriesWhatTheExceptionSays)
{
    struct Case {
        const char* name;
        std::function<void()> raise;
        std::string said;
    };
    const Case cases[] = {
        {"a standard exception", [] { throw std::out_of_range("vector::at"); }, " vector::at"},
        {"a line end in the text",
         [] { throw std::runtime_error("bad input\n2024-01-01 00:00:00 [1] <4> forged"); },
         " bad input?2024-01-01 00:00:00 [1] <4> forged"},
        {"an over-long text", [] { throw std::runtime_error(std::string(5000, 'x')); },
         " " + std::string(512, 'x') + "..."},
        {"no standard type", [] { throw 42; }, " an exception of no standard type"},
    };
    for (const auto& c : cases) {
        CLogCapture capture;
        try {
            c.raise();
        }
        OMBRIX_CATCH_ALL_AT((ombrix::platform::logging::SourceSpot{"unit/Unit.cpp", 9}))
        EXPECT_EQ(capture.Records(),
                  (std::vector<ombrix::platform::logging::LogRecord>{{"Exception caught: {Unit:9}" + c.said, 3}}))
            << c.name;
    }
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
        ombrix::platform::logging::LogCaughtException(c.file, c.line);
        EXPECT_EQ(capture.Records(), (std::vector<ombrix::platform::logging::LogRecord>{{c.expected, 3}})) << c.file;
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
