// A connection whose server is lost, as the threads that share it meet it.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <thread>
#include <vector>

#include "platform/x11/OmbrixX11Connection.h"
#include "tests/support/OmbrixTestLatch.h"
#include "tests/support/OmbrixXvfb.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>

using ombrix::platform::x11::COmbrixX11Connection;
using namespace ombrix::test;

namespace {

// What `step` returns, run on a thread of its own; nothing when it has not
// ended by the deadline. The thread is then left behind, not waited for, and
// so is the connection, which it may hold locked: the step owns what it uses.
std::optional<bool> EndsInTime(std::shared_ptr<COmbrixX11Connection> shared,
                               std::function<bool(COmbrixX11Connection&)> step)
{
    auto done = std::make_shared<std::promise<bool>>();
    std::future<bool> ended = done->get_future();
    std::thread thread([step = std::move(step), shared, done] { done->set_value(step(*shared)); });
    if (ended.wait_for(kTestDeadline) != std::future_status::ready) {
        thread.detach();
        new std::shared_ptr<COmbrixX11Connection>(shared);  // never closed under the stuck thread
        return std::nullopt;
    }
    thread.join();
    return ended.get();
}

// Xlib expects the process to end on a lost server: the thread that meets the
// loss keeps the display locked for that exit. A connection shared between
// threads (the screen's is) must still let every other thread through its
// calls, and be closed by whichever thread ends it.
TEST(X11Connection, ALossMetOnOneThreadLetsAnotherUseAndCloseIt)
{
    const struct {
        const char* name;
        std::function<void(Display*)> meetTheLoss;
    } cases[] = {
        {"in a round trip", [](Display* display) { XSync(display, False); }},
        {"in a read of events", [](Display* display) { XPending(display); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<CXvfb> server;
        OMBRIX_START_XVFB(server, {"-screen", "0", "320x240x24"});
        std::unique_ptr<COmbrixX11Connection> connection = COmbrixX11Connection::Open(server->Display());
        ASSERT_TRUE(connection);
        Display* display = connection->Get();
        const GC gc = XCreateGC(display, DefaultRootWindow(display), 0, nullptr);
        XSync(display, False);

        server->Kill();
        // The thread that met the loss lives on meanwhile, as a capture thread
        // would: a thread made after its end may take its identity.
        std::promise<void> met;
        std::promise<void> release;
        std::thread meeting([&, released = release.get_future()] {
            c.meetTheLoss(display);
            met.set_value();
            released.wait();
        });
        met.get_future().wait();
        const std::optional<bool> closed = EndsInTime(std::move(connection), [gc](COmbrixX11Connection& lost) {
            XFreeGC(lost.Get(), gc);
            XSync(lost.Get(), False);
            return lost.IsBroken();
        });
        release.set_value();
        meeting.join();
        ASSERT_TRUE(closed.has_value()) << "another thread's calls on the lost connection wait for ever";
        EXPECT_TRUE(*closed);
    }
}

std::vector<unsigned long> ReadProperty32(Display* display, Window window, Atom property)
{
    std::vector<unsigned long> values;
    Atom type = 0;
    int format = 0;
    unsigned long count = 0;
    unsigned long after = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(display, window, property, 0, 1 << 20, False, XA_CARDINAL, &type, &format, &count, &after,
                           &data) == Success &&
        data != nullptr) {
        // As longs, sign-extended from their 32 bits.
        const auto* longs = reinterpret_cast<const unsigned long*>(data);
        for (unsigned long i = 0; i < count; ++i) {
            values.push_back(longs[i] & 0xFFFFFFFFUL);
        }
        XFree(data);
    }
    return values;
}

// Longer than Xlib's buffer holds (a 64 x 64 icon is) or not: whole on a live
// server; on a lost one an end, whether the write itself meets the loss or it
// was met before.
TEST(X11Connection, AFormat32PropertyOfAnyLengthIsWrittenWholeOrEndsOnALostServer)
{
    std::unique_ptr<CXvfb> server;
    OMBRIX_START_XVFB(server, {"-screen", "0", "320x240x24"});
    std::shared_ptr<COmbrixX11Connection> connection = COmbrixX11Connection::Open(server->Display());
    ASSERT_TRUE(connection);
    Display* display = connection->Get();
    const Window window = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 8, 8, 0, 0, 0);
    const Atom property = XInternAtom(display, "_NET_WM_ICON", False);
    for (const std::size_t length : {std::size_t(1), std::size_t(64 * 64 + 2), std::size_t(10000)}) {
        SCOPED_TRACE(length);
        std::vector<unsigned long> values(length);
        for (std::size_t i = 0; i < length; ++i) {
            values[i] = 0xFF000000UL | i;
        }
        EXPECT_TRUE(connection->ReplaceProperty32(window, property, XA_CARDINAL, values));
        EXPECT_EQ(ReadProperty32(display, window, property), values);
    }

    server->Kill();
    // Longer than two buffers: a flush inside the write meets the loss.
    const std::vector<unsigned long> icon(128 * 128 + 2, 0xFF336699UL);
    const auto write = [window, property, icon](COmbrixX11Connection& lost) {
        return !lost.ReplaceProperty32(window, property, XA_CARDINAL, icon) && lost.IsBroken();
    };
    for (const char* when : {"meeting the loss", "after the loss"}) {
        SCOPED_TRACE(when);
        const std::optional<bool> refused = EndsInTime(connection, write);
        ASSERT_TRUE(refused.has_value()) << "the write never ends";
        EXPECT_TRUE(*refused);
    }
}

}  // namespace
