/*
 * Checks replacing file writes on a real file system: the contents and mode the target ends up
 * with, the errno given on refusal, and what else remains in the folder. The tests build their
 * scene in a fresh temporary folder, call the writer once or more, then read the result back
 * through small helpers that don't use the writer. A leftover temporary file would show up as an
 * extra folder entry.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "tests/support/OmbrixFileSizeLimit.h"
#include "platform/files/OmbrixFileWriter.h"
#include "tests/support/OmbrixTempDir.h"

namespace fs = std::filesystem;

namespace {

// A file that can't be opened also reads as empty, so for empty contents it is the mode and entry
// count that prove the file exists.
std::string Contents(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void Put(const fs::path& path, const std::string& text)
{
    std::ofstream(path, std::ios::binary) << text;
}

std::size_t EntriesIn(const fs::path& folder)
{
    return static_cast<std::size_t>(std::distance(fs::directory_iterator(folder), fs::directory_iterator()));
}

unsigned ModeOf(const fs::path& path)
{
    // Zeroed so that a failed stat gives mode 0, which matches no expected mode.
    struct stat st {};
    ::stat(path.c_str(), &st);
    // Drops the file type bits: 0100644 becomes 0644.
    return st.st_mode & 07777;
}

}  // namespace

TEST(FileWriter, WritesOrReplacesWithExactlyTheGivenMode)
{
    struct Case {
        const char* name;
        const char* before;  // nullptr: no file yet
        // A string with its own length, since a case holds a zero byte in the middle.
        std::string bytes;
        unsigned mode;
    };
    const Case cases[] = {
        {"new file", nullptr, "new", 0644},
        {"new private file", nullptr, "secret", 0600},
        {"replaces a longer file", "a much longer old text", "short", 0644},
        {"empty contents", "old", "", 0640},
        {"bytes taken as they are", nullptr, std::string("a\0b\xff", 4), 0644},
    };
    // This mask would cut a plain create with 0644 down to 0600, so the 0644 and 0640 cases pass
    // only if the writer gets past it.
    const mode_t oldMask = ::umask(077);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ombrix::test::CTempDir dir;
        const fs::path target = dir.Path() / "doc.json";
        if (c.before != nullptr) {
            // Created under the mask, the old file has mode 0600, so a mode carried over from it
            // would fail the check too.
            Put(target, c.before);
        }
        ASSERT_TRUE(ombrix::platform::files::WriteFileReplacing(target.string(), c.bytes, c.mode));
        EXPECT_EQ(Contents(target), c.bytes);
        EXPECT_EQ(ModeOf(target), c.mode);
        EXPECT_EQ(EntriesIn(dir.Path()), 1u) << "no temporary file is left";
    }
    ::umask(oldMask);
}

TEST(FileWriter, ALinkAtThePathIsReplacedNotWrittenThrough)
{
    ombrix::test::CTempDir dir;
    const fs::path elsewhere = dir.Path() / "elsewhere";
    Put(elsewhere, "untouched");
    const fs::path target = dir.Path() / "doc";
    fs::create_symlink(elsewhere, target);

    ASSERT_TRUE(ombrix::platform::files::WriteFileReplacing(target.string(), std::string("new")));
    // Reading the target follows links, so "new" alone would also appear after a write through the
    // link. This check and the untouched file tell the two apart.
    EXPECT_FALSE(fs::is_symlink(target));
    EXPECT_EQ(Contents(target), "new");
    EXPECT_EQ(Contents(elsewhere), "untouched");
}

TEST(FileWriter, AFailedWriteKeepsTheOldFileWholeAndLeavesNothingBehind)
{
    ombrix::test::CTempDir dir;
    const fs::path target = dir.Path() / "doc.json";
    Put(target, "old document");

    // The disk fills up after 4 KiB: the new 1 MiB cannot be written.
    const std::string large(1 << 20, 'x');
    EXPECT_FALSE(ombrix::test::RunWithFileSizeLimit(
        4096, [&] { return ombrix::platform::files::WriteFileReplacing(target.string(), large); }));
    EXPECT_EQ(Contents(target), "old document");
    EXPECT_EQ(EntriesIn(dir.Path()), 1u);

    // Cleared first so that the value checked below can't be left from the earlier failure.
    errno = 0;
    EXPECT_FALSE(ombrix::platform::files::WriteFileReplacing((dir.Path() / "missing" / "doc").string(), std::string("x")));
    EXPECT_EQ(errno, ENOENT);
    errno = 0;
    // A path ending in a slash names no file to replace.
    EXPECT_FALSE(ombrix::platform::files::WriteFileReplacing(dir.Path().string() + "/", std::string("x")));
    EXPECT_EQ(errno, EINVAL);
    EXPECT_EQ(Contents(target), "old document");
}

TEST(FileWriter, WritesInsideAnOpenFolderWithoutLookingUpItsPathAgain)
{
    ombrix::test::CTempDir dir;
    const fs::path folder = dir.Path() / "folder";
    fs::create_directory(folder);
    // The descriptor stays with the folder itself, whatever its path later leads to.
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    // The folder moves, and a link takes its old place: the write still lands
    // in the folder that was opened.
    fs::rename(folder, dir.Path() / "moved");
    fs::create_directory(dir.Path() / "decoy");
    fs::create_symlink(dir.Path() / "decoy", folder);

    ASSERT_TRUE(ombrix::platform::files::WriteFileReplacingAt(fd, "values", "abc", 3, 0600));
    EXPECT_EQ(Contents(dir.Path() / "moved" / "values"), "abc");
    EXPECT_EQ(ModeOf(dir.Path() / "moved" / "values"), 0600u);
    EXPECT_EQ(EntriesIn(dir.Path() / "decoy"), 0u);
    EXPECT_EQ(EntriesIn(dir.Path() / "moved"), 1u);

    // The name must be a single entry in the open folder: empty, the folder itself, its parent and
    // anything with a slash are refused.
    for (const char* name : {"", ".", "..", "a/b"}) {
        errno = 0;
        EXPECT_FALSE(ombrix::platform::files::WriteFileReplacingAt(fd, name, "x", 1)) << name;
        EXPECT_EQ(errno, EINVAL);
    }
    ::close(fd);
}
