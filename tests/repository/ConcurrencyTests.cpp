/*
 * Runs two repositories, one in memory and one on files, under eight threads that start together
 * and add, change, list and remove classrooms. Each thread works on ids of its own, apart from the
 * few places where threads are meant to collide. Threads count their failures in atomics, and the
 * main thread checks those counts and the final contents after joining. The file test also opens a
 * second repository on the same folder to see what really reached the disk.
 */
#include <atomic>
#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "session/repository/CRepositoryLocalStorageManager.h"
#include "session/repository/CRepositoryTransientManager.h"
#include "platform/base/OmbrixStringHelpers.h"
#include "tests/support/OmbrixTestLatch.h"
#include "tests/repository/RepositoryTestSupport.h"

using namespace ombrix::repository;

namespace fs = std::filesystem;

namespace {

using Classroom = std::shared_ptr<IOmbrixEntityClassroom>;

constexpr int kThreads = 8;

// Thread 3 with n = 2 gives "T3-2", so no two threads ever create the same id.
std::string IdOf(int thread, int n)
{
    return "T" + std::to_string(thread) + "-" + std::to_string(n);
}

// A set, because the order in which threads got their classrooms in is not predictable.
std::set<std::string> HeldIdSet(IOmbrixClassroomManager& repository)
{
    const auto ids = ombrix::test::HeldIds(repository);
    return std::set<std::string>(ids.begin(), ids.end());
}

// Runs body(thread) on kThreads threads released together.
template <class Body>
void RunTogether(Body body)
{
    ombrix::test::CLatch start;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        // The latch and the body are shared by reference, which is sound because every thread is
        // joined before this function returns. The thread number is copied.
        threads.emplace_back([&, t] {
            start.Wait();
            body(t);
        });
    }
    start.Set();
    for (auto& thread : threads) {
        thread.join();
    }
}

}  // namespace

// What the session does from its queue workers, its refresh thread and the
// bridge at once: announce, refresh, connect, list, look up and drop.
TEST(RepositoryConcurrency, TheInMemoryRepositoryServesEightThreads)
{
    constexpr int kPerThread = 60;
    CRepositoryTransientManager repository;
    Classroom shared;
    ASSERT_TRUE(repository.CreateClassroom(shared));
    // Contains no "T", so it cannot clash with an id from IdOf.
    shared->SetId("SHARED");
    ASSERT_TRUE(repository.AddClassroom(shared));
    std::atomic<int> failures{0};
    std::atomic<int> removals{0};

    RunTogether([&](int t) {
        for (int n = 0; n < kPerThread; ++n) {
            Classroom classroom;
            repository.CreateClassroom(classroom);
            classroom->SetId(IdOf(t, n));
            classroom->SetName(u"room");
            classroom->SetOpenEnrollment(n % 2 == 0);
            // Adding again is refused quietly; only for even classrooms, which no
            // neighbour removes in between.
            if (!repository.AddClassroom(classroom) || (n % 2 == 0 && !repository.AddClassroom(classroom))) {
                ++failures;
            }
            std::dynamic_pointer_cast<IOmbrixEntityTimestamp>(classroom)->Touch();
            classroom->SetConnected(n % 3 == 0);
            repository.UpdateClassroom(classroom);

            OmbrixClassroomList listed;
            repository.GetClassrooms(n % 5, listed);
            // The values are thrown away; what counts is reading entities while other threads are
            // writing to them.
            for (const auto& held : listed) {
                held->GetName();
                if (auto timestamp = std::dynamic_pointer_cast<IOmbrixEntityTimestamp>(held)) {
                    timestamp->GetElapsedMilliseconds();
                }
            }
            Classroom out;
            // The result is not checked, since any thread's classroom may be the connected one at
            // this moment.
            repository.GetConnectedClassroom(out);
            // Odd classrooms may already be gone: a neighbour races for them.
            if (n % 2 == 0 && (!repository.GetClassroom(IdOf(t, n), out) || out != classroom)) {
                ++failures;
            }
            // Users of one classroom from every thread.
            std::shared_ptr<IOmbrixEntityUser> user;
            repository.CreateUser(user);
            user->SetId(IdOf(t, n));
            shared->AddUser(user);
            OmbrixUserList users;
            shared->GetUsers(eUserFilterNotConnected, users);
            // Each thread takes out the user it put in, which is why the shared classroom must be
            // empty at the end.
            shared->RemoveUser(IdOf(t, n));

            // Every odd classroom is dropped by its owner (by id or by object)
            // or by the neighbour racing for it; exactly one of them wins.
            if (n % 2 == 1) {
                // With n = 1 or 5 the removal goes by id, with n = 3 or 7 by object.
                const bool removed =
                    n % 4 == 1 ? repository.RemoveClassroom(IdOf(t, n)) : repository.RemoveClassroom(classroom);
                // Thread 7 wraps round to thread 0. The neighbour may not have added this
                // classroom yet or may have dropped it already, so a false here is no failure.
                const bool stolen = repository.RemoveClassroom(IdOf((t + 1) % kThreads, n));
                removals += (removed ? 1 : 0) + (stolen ? 1 : 0);
            }
        }
    });

    EXPECT_EQ(failures.load(), 0);
    // 30 odd numbers in each of 8 threads make 240 removals; a classroom removed twice or left
    // behind would change the sum.
    EXPECT_EQ(removals.load(), kThreads * kPerThread / 2);
    std::set<std::string> expected{"SHARED"};
    for (int t = 0; t < kThreads; ++t) {
        for (int n = 0; n < kPerThread; n += 2) {
            expected.insert(IdOf(t, n));
        }
    }
    EXPECT_EQ(HeldIdSet(repository), expected);
    OmbrixUserList users;
    shared->GetUsers(eUserFilterAll, users);
    EXPECT_TRUE(users.empty());
}

class FileRepositoryConcurrency : public ombrix::test::RepositoryFiles {};

// The same from eight threads on real files, with passwords sealed under a
// key the first writer makes.
TEST_F(FileRepositoryConcurrency, TheFileBackedRepositoryServesEightThreads)
{
    constexpr int kPerThread = 4;
    const fs::path local = Dir() / "local";
    CRepositoryLocalStorageManager repository;
    ASSERT_TRUE(
        repository.InitializeStorage(ombrix::platform::base::Utf8ToUtf16(local.string() + "/"), u"", eStorageJSON));
    std::atomic<int> failures{0};

    RunTogether([&](int t) {
        for (int n = 0; n < kPerThread; ++n) {
            const auto classroom = ombrix::test::MakeClassroom(IdOf(t, n));
            classroom->AddUser(ombrix::test::MakeUser("U" + std::to_string(t), u"nick"));
            if (!repository.AddClassroom(classroom)) {
                ++failures;
            }
            // The new name is set after the add, so it can only reach the file through the update
            // that follows.
            classroom->SetName(u"renamed");
            if (!repository.UpdateClassroom(classroom)) {
                ++failures;
            }
            OmbrixClassroomList listed;
            repository.GetClassrooms(eFilterAll, listed);
            // Rereads the folder while the other threads are still writing to it. The removal
            // below goes by id, so it does not depend on this object still being the one held.
            repository.Reload();
            if (n % 2 == 1 && !repository.RemoveClassroom(IdOf(t, n))) {
                ++failures;
            }
        }
    });

    EXPECT_EQ(failures.load(), 0);
    std::set<std::string> expected;
    std::set<std::string> files;
    for (int t = 0; t < kThreads; ++t) {
        for (int n = 0; n < kPerThread; n += 2) {
            expected.insert(IdOf(t, n));
            // Each kept classroom leaves its file and one backup. With n = 0 and 2 kept in 8
            // threads that makes 32 names, and a removed classroom must leave neither.
            files.insert(IdOf(t, n) + ".json");
            files.insert(IdOf(t, n) + ".json.bak");
        }
    }
    EXPECT_EQ(HeldIdSet(repository), expected);
    std::set<std::string> written;
    for (const auto& entry : fs::directory_iterator(local)) {
        written.insert(entry.path().filename().string());
    }
    EXPECT_EQ(written, files);

    // A fresh repository has nothing in memory, so whatever it holds was read from the files.
    CRepositoryLocalStorageManager reader;
    ASSERT_TRUE(reader.InitializeStorage(ombrix::platform::base::Utf8ToUtf16(local.string() + "/"), u"", eStorageJSON));
    EXPECT_EQ(HeldIdSet(reader), expected);
    Classroom read;
    // Any even n would do, as the odd ones were removed.
    ASSERT_TRUE(reader.GetClassroom(IdOf(3, 2), read));
    // The accented letter checks that text beyond ASCII survives both the sealing and the JSON
    // file.
    EXPECT_TRUE(read->GetPassword() == u"s3cr\u00e9t");
    EXPECT_TRUE(read->GetName() == u"renamed");
}
