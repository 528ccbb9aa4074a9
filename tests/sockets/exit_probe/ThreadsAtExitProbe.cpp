// A program that hands threads to the thread retirer while it exits, the way
// a test program or the pupil's program may: the test runs it and reads its
// exit status, in which a sanitizer reports a thread never joined or a
// retirer used after its end.
//
//   OmbrixThreadsAtExitProbe owner-made-first
//     a static owner made before the retirer's first use hands its thread
//     over at its own end, during the program's exit;
//   OmbrixThreadsAtExitProbe layer-held-by-a-handler
//     the shared I/O layer is still held inside one of its handlers when the
//     program begins to exit, and let go there.
#include <cstdlib>
#include <cstring>
#include <memory>
#include <thread>

#include <boost/asio/post.hpp>

#include "tests/support/OmbrixTestLatch.h"
#include "tests/support/OmbrixTestSockets.h"
#include "session/sockets/COmbrixAsioLayer.h"
#include "platform/threads/OmbrixThreadRetirer.h"

using ombrix::sockets::COmbrixSocketFactory;

namespace {

// Ends where it may not wait, as a queue ended on an I/O thread does.
struct COwnerThatDoesNotWait {
    std::thread thread;
    ~COwnerThatDoesNotWait() { ombrix::platform::threads::COmbrixThreadRetirer::Shared().Retire(std::move(thread)); }
};

int OwnerMadeFirst()
{
    static COwnerThatDoesNotWait s_owner;
    s_owner.thread = std::thread([] {});
    // The retirer's first use, after the owner was made.
    ombrix::platform::threads::COmbrixThreadRetirer::Shared().Retire(std::thread([] {}));
    ombrix::platform::threads::COmbrixThreadRetirer::Shared().Drain();
    return 0;
}

ombrix::test::CLatch g_exiting;

int LayerHeldByAHandler()
{
    const std::shared_ptr<COmbrixSocketFactory>& spSockets = ombrix::test::TestSockets();
    ombrix::test::CLatch holding;
    boost::asio::post(spSockets->GetLayer()->GetIOService(), [spHeld = spSockets, &holding]() mutable {
        holding.Set();
        g_exiting.Wait();
        spHeld.reset();
    });
    if (!holding.Wait()) {
        return 2;
    }
    // Runs before the shared layer's end, as it was made after it.
    std::atexit([] { g_exiting.Set(); });
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc == 2 && std::strcmp(argv[1], "owner-made-first") == 0) {
        return OwnerMadeFirst();
    }
    if (argc == 2 && std::strcmp(argv[1], "layer-held-by-a-handler") == 0) {
        return LayerHeldByAHandler();
    }
    return 64;
}
