/*
 * Seals secrets through Protect and opens them with UnprotectData, checking that a blob opens only
 * with unchanged bytes and the key that sealed it. The key folders are process-wide state: the
 * fixture points them into a temporary directory before each test and clears them afterwards.
 * Several tests set the same folders again between two calls, which sends the library back to the
 * key file instead of its cached key. The folder test at the end does without the fixture and
 * steers the lookup through environment variables.
 */
#include <sys/stat.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "platform/protection/OmbrixDataProtection.h"
#include "platform/logging/OmbrixLogCapture.h"
#include "tests/support/OmbrixTempDir.h"

namespace fs = std::filesystem;
using ombrix::platform::protection::ProtectionScope;

namespace {

// A blob is always this much longer than its secret, 34 bytes in all: an empty secret seals to 34
// bytes and one of 1000 bytes to 1034.
constexpr std::size_t kOverhead = 6 + 12 + 16;  // header, nonce, tag

std::vector<std::uint8_t> Bytes(const std::string& text)
{
    return std::vector<std::uint8_t>(text.begin(), text.end());
}

std::string FileBytes(const fs::path& path)
{
    // A file that cannot be opened reads as an empty string, just like an empty file.
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

unsigned ModeOf(const fs::path& path)
{
    struct stat info {};
    // The failure value has bits outside the 0777 mask, so a missing file can never pass for one
    // with an expected mode.
    return ::stat(path.c_str(), &info) == 0 ? (info.st_mode & 0777) : 0xFFFFu;
}

bool Protect(const std::vector<std::uint8_t>& clear, ProtectionScope scope, std::vector<std::uint8_t>& blob)
{
    return ombrix::platform::protection::ProtectData(clear.data(), clear.size(), scope, blob);
}

// Key folders of the test's own, forgotten again afterwards.
class DataProtection : public ::testing::Test {
protected:
    // This only names the folders. A key appears in one of them when its scope first seals
    // something.
    void SetUp() override { UseFolders(m_dir.Path() / "user", m_dir.Path() / "machine"); }
    void TearDown() override { ombrix::platform::protection::SetProtectionKeyFolders("", ""); }

    static void UseFolders(const fs::path& user, const fs::path& machine)
    {
        ombrix::platform::protection::SetProtectionKeyFolders(user.string(), machine.string());
    }
    fs::path UserKey() const { return m_dir.Path() / "user" / "data-protection.key"; }
    fs::path MachineKey() const { return m_dir.Path() / "machine" / "data-protection.key"; }

    ombrix::test::CTempDir m_dir;
};

}  // namespace

TEST_F(DataProtection, SealsAndOpensInBothScopes)
{
    // The empty secret and the one with zero bytes show that lengths are honoured and nothing is
    // treated as zero-terminated text.
    const std::vector<std::vector<std::uint8_t>> secrets = {
        {}, Bytes("x"), Bytes(std::string(1000, 'p')), {0x00, 0xFF, 0x00}};
    for (const auto scope : {ProtectionScope::CurrentUser, ProtectionScope::LocalMachine}) {
        for (const auto& secret : secrets) {
            SCOPED_TRACE(secret.size());
            std::vector<std::uint8_t> blob;
            ASSERT_TRUE(Protect(secret, scope, blob));
            EXPECT_EQ(blob.size(), secret.size() + kOverhead);
            EXPECT_TRUE(ombrix::platform::protection::HasProtectionHeader(blob));
            // The scope is the last of the six header bytes, so the blob itself tells which key
            // must open it.
            EXPECT_EQ(blob[5], static_cast<std::uint8_t>(scope));
            // The leftover byte proves that opening replaces the output: for the empty secret the
            // vector must end up empty.
            std::vector<std::uint8_t> opened{0x55};
            ASSERT_TRUE(ombrix::platform::protection::UnprotectData(blob, opened));
            EXPECT_EQ(opened, secret);
        }
    }
    // Both key files exist by now because the loop sealed in both scopes; two missing files would
    // compare equal and fail here.
    EXPECT_NE(FileBytes(UserKey()), FileBytes(MachineKey())) << "each scope has a key of its own";
}

TEST_F(DataProtection, TheBlobHidesTheSecretAndNeverRepeats)
{
    const auto secret = Bytes("correct horse battery staple");
    std::vector<std::uint8_t> first;
    std::vector<std::uint8_t> second;
    ASSERT_TRUE(Protect(secret, ProtectionScope::CurrentUser, first));
    ASSERT_TRUE(Protect(secret, ProtectionScope::CurrentUser, second));
    EXPECT_NE(first, second) << "a fresh nonce per seal";
    EXPECT_EQ(std::search(first.begin(), first.end(), secret.begin(), secret.end()), first.end());
    // The first four letters alone are looked for as well, since a partly readable secret would
    // slip past the search for the whole text.
    EXPECT_EQ(std::search(first.begin(), first.end(), secret.begin(), secret.begin() + 4), first.end());
}

TEST_F(DataProtection, AnyChangedByteIsRefused)
{
    const auto secret = Bytes("secret");
    std::vector<std::uint8_t> blob;
    ASSERT_TRUE(Protect(secret, ProtectionScope::CurrentUser, blob));
    // Every byte: magic, version, scope, nonce, ciphertext and tag.
    for (std::size_t i = 0; i < blob.size(); ++i) {
        SCOPED_TRACE(i);
        auto changed = blob;
        // Flipping one bit always gives a different byte, whatever the random nonce or the
        // ciphertext holds.
        changed[i] ^= 0x01;
        std::vector<std::uint8_t> opened{0x55};
        EXPECT_FALSE(ombrix::platform::protection::UnprotectData(changed, opened));
        // A refused blob must leave the caller's vector exactly as it was.
        EXPECT_EQ(opened, std::vector<std::uint8_t>{0x55});
    }
    // In order: nothing at all, a tag one byte short, 33 bytes where the smallest blob has 34,
    // text shorter than that minimum, and text long enough to be a blob but without its header.
    const std::vector<std::vector<std::uint8_t>> foreign = {
        {},
        std::vector<std::uint8_t>(blob.begin(), blob.end() - 1),
        std::vector<std::uint8_t>(blob.begin(), blob.begin() + kOverhead - 1),
        Bytes("secret"),
        Bytes(std::string(64, 'A')),
    };
    for (const auto& bytes : foreign) {
        SCOPED_TRACE(bytes.size());
        std::vector<std::uint8_t> opened;
        EXPECT_FALSE(ombrix::platform::protection::UnprotectData(bytes, opened));
    }
}

TEST_F(DataProtection, TheKeyFileIsPrivateAndOutlivesTheProcessCache)
{
    std::vector<std::uint8_t> blob;
    ASSERT_TRUE(Protect(Bytes("pw"), ProtectionScope::CurrentUser, blob));
    ASSERT_TRUE(fs::exists(UserKey()));
    EXPECT_EQ(ModeOf(UserKey()), 0600u);
    EXPECT_EQ(ModeOf(UserKey().parent_path()), 0700u);
    EXPECT_EQ(fs::file_size(UserKey()), 32u);
    EXPECT_FALSE(fs::exists(MachineKey())) << "a scope's key is made only when that scope is used";

    // As a new process would: the key comes back from the file.
    UseFolders(m_dir.Path() / "user", m_dir.Path() / "machine");
    std::vector<std::uint8_t> opened;
    ASSERT_TRUE(ombrix::platform::protection::UnprotectData(blob, opened));
    EXPECT_EQ(opened, Bytes("pw"));
}

TEST_F(DataProtection, OpeningNeverMakesAKeyAndAnotherKeyCannotOpen)
{
    std::vector<std::uint8_t> blob;
    ASSERT_TRUE(Protect(Bytes("pw"), ProtectionScope::CurrentUser, blob));

    // The order matters from here on. Opening is tried first, while the new folder has no key,
    // because the seal further down creates one.
    UseFolders(m_dir.Path() / "other-user", m_dir.Path() / "other-machine");
    std::vector<std::uint8_t> opened;
    EXPECT_FALSE(ombrix::platform::protection::UnprotectData(blob, opened));
    EXPECT_FALSE(fs::exists(m_dir.Path() / "other-user")) << "opening does not make a key";

    std::vector<std::uint8_t> other;
    ASSERT_TRUE(Protect(Bytes("x"), ProtectionScope::CurrentUser, other));
    // This time a key exists, so the refusal comes from the mismatch and not from a missing file.
    EXPECT_FALSE(ombrix::platform::protection::UnprotectData(blob, opened)) << "a different key";
}

TEST_F(DataProtection, AKeyFileOthersCanReadIsRefusedAndKept)
{
    std::vector<std::uint8_t> blob;
    ASSERT_TRUE(Protect(Bytes("pw"), ProtectionScope::CurrentUser, blob));
    const std::string key = FileBytes(UserKey());
    // Mode 0640: one extra read bit for the group is enough to have the key refused.
    fs::permissions(UserKey(), fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    // Without this the key cached by the first seal could still serve, and the changed mode would
    // go unnoticed.
    UseFolders(m_dir.Path() / "user", m_dir.Path() / "machine");

    // The capture has to exist before the two refused calls, or their log line would be missed.
    ombrix::platform::logging::CLogCapture log;
    std::vector<std::uint8_t> sealed;
    EXPECT_FALSE(Protect(Bytes("pw"), ProtectionScope::CurrentUser, sealed));
    std::vector<std::uint8_t> opened;
    EXPECT_FALSE(ombrix::platform::protection::UnprotectData(blob, opened));
    EXPECT_TRUE(log.HasPrefix("DataProtection::ReadKeyFile - the key file is not private to its owner", 3));
    EXPECT_EQ(FileBytes(UserKey()), key) << "a refused key is never replaced";
}

TEST_F(DataProtection, AKeyFileOfTheWrongSizeIsRefused)
{
    fs::create_directories(UserKey().parent_path());
    {
        // The inner block closes the stream, so all five bytes are on disk before the key is read.
        std::ofstream out(UserKey(), std::ios::binary);
        out << "short";
    }
    // Mode 0600 is what a good key file has, which leaves the size, 5 bytes instead of 32, as the
    // only reason to refuse it.
    fs::permissions(UserKey(), fs::perms::owner_read | fs::perms::owner_write);
    std::vector<std::uint8_t> blob;
    EXPECT_FALSE(Protect(Bytes("pw"), ProtectionScope::CurrentUser, blob));
    EXPECT_EQ(FileBytes(UserKey()), "short");
}

TEST_F(DataProtection, ThreadsUsingANewFolderShareOneKey)
{
    constexpr int kThreads = 8;
    // Sized up front so that each thread writes to an element of its own and nothing is
    // reallocated while they run.
    std::vector<std::vector<std::uint8_t>> blobs(kThreads);
    // Plain ints, because std::vector<bool> packs its flags into shared words and neighbouring
    // threads would then race.
    std::vector<int> sealed(kThreads, 0);
    std::vector<std::thread> threads;
    for (int i = 0; i < kThreads; ++i) {
        // The index is captured by value; by reference, a thread could see it after the loop had
        // moved on.
        threads.emplace_back([&, i] {
            sealed[i] = Protect(Bytes("pw" + std::to_string(i)), ProtectionScope::CurrentUser, blobs[i]) ? 1 : 0;
        });
    }
    for (auto& thread : threads) {
        thread.join();
    }
    // Reading the key back from the file exposes a lost race: a blob sealed under a key that
    // another thread's file replaced would not open below.
    UseFolders(m_dir.Path() / "user", m_dir.Path() / "machine");
    for (int i = 0; i < kThreads; ++i) {
        ASSERT_EQ(sealed[i], 1);
        std::vector<std::uint8_t> opened;
        ASSERT_TRUE(ombrix::platform::protection::UnprotectData(blobs[i], opened));
        EXPECT_EQ(opened, Bytes("pw" + std::to_string(i)));
    }
}

TEST(DataProtectionFolders, FollowTheBaseDirectoryVariables)
{
    // Folders set explicitly would hide the environment, so they are cleared first.
    ombrix::platform::protection::SetProtectionKeyFolders("", "");
    const char* savedData = std::getenv("XDG_DATA_HOME");
    const char* savedHome = std::getenv("HOME");
    // Copied at once, since setenv may invalidate the text that getenv pointed to.
    const std::string keepData = savedData != nullptr ? savedData : "";
    const std::string keepHome = savedHome != nullptr ? savedHome : "";

    ::setenv("XDG_DATA_HOME", "/data/home", 1);
    EXPECT_EQ(ombrix::platform::protection::GetProtectionKeyFolder(ProtectionScope::CurrentUser), "/data/home/OmbrixStudent");
    ::setenv("XDG_DATA_HOME", "relative/ignored", 1);
    ::setenv("HOME", "/home/pupil", 1);
    // A relative XDG_DATA_HOME does not count, so the folder falls back to .local/share under
    // HOME.
    EXPECT_EQ(ombrix::platform::protection::GetProtectionKeyFolder(ProtectionScope::CurrentUser),
              "/home/pupil/.local/share/OmbrixStudent");
    EXPECT_EQ(ombrix::platform::protection::GetProtectionKeyFolder(ProtectionScope::LocalMachine), "/var/lib/OmbrixStudent");

    // A variable that was unset before is removed again, not left behind as an empty one.
    savedData != nullptr ? ::setenv("XDG_DATA_HOME", keepData.c_str(), 1) : ::unsetenv("XDG_DATA_HOME");
    savedHome != nullptr ? ::setenv("HOME", keepHome.c_str(), 1) : ::unsetenv("HOME");
}
