#pragma once
// Helpers of the socket tests that reach into the I/O service itself: they
// post handlers that occupy its threads. Kept apart from the other socket
// helpers so that the tests that only use sockets do not compile Asio.
#include <condition_variable>
#include <memory>
#include <mutex>

#include <boost/asio/post.hpp>

#include "session/sockets/COmbrixAsioLayer.h"
#include "tests/sockets/SocketTestSupport.h"

namespace sockettest {

// Four handlers that can only finish together: all four I/O threads of the
// service run.
inline bool FourHandlersRunAtOnce(boost::asio::io_context& ioService)
{
    struct Meeting {
        std::mutex mutex;
        std::condition_variable cv;
        int nArrived = 0;
        int nTogether = 0;
    };
    auto spMeeting = std::make_shared<Meeting>();
    for (int i = 0; i < 4; ++i) {
        boost::asio::post(ioService, [spMeeting] {
            std::unique_lock<std::mutex> lock(spMeeting->mutex);
            ++spMeeting->nArrived;
            spMeeting->cv.notify_all();
            if (spMeeting->cv.wait_for(lock, kDeadline, [&] { return spMeeting->nArrived >= 4; })) {
                ++spMeeting->nTogether;
                spMeeting->cv.notify_all();
            }
        });
    }
    std::unique_lock<std::mutex> lock(spMeeting->mutex);
    return spMeeting->cv.wait_for(lock, kDeadline, [&] { return spMeeting->nTogether == 4; });
}

inline bool FourHandlersRunAtOnce()
{
    return FourHandlersRunAtOnce(ombrix::test::TestSockets()->GetLayer()->GetIOService());
}

// Holds all four I/O threads in handlers until released, so that what the
// test posts meanwhile runs afterwards in posting order.
class CIOThreadsHeld {
public:
    CIOThreadsHeld() : m_spGate(std::make_shared<Gate>())
    {
        for (int i = 0; i < 4; ++i) {
            boost::asio::post(ombrix::test::TestSockets()->GetLayer()->GetIOService(), [spGate = m_spGate] {
                std::unique_lock<std::mutex> lock(spGate->mutex);
                ++spGate->nHeld;
                spGate->cv.notify_all();
                spGate->cv.wait_for(lock, kDeadline, [&] { return spGate->bReleased; });
            });
        }
        std::unique_lock<std::mutex> lock(m_spGate->mutex);
        m_bHeld = m_spGate->cv.wait_for(lock, kDeadline, [&] { return m_spGate->nHeld == 4; });
    }
    ~CIOThreadsHeld() { Release(); }
    bool Held() const { return m_bHeld; }
    void Release()
    {
        {
            std::lock_guard<std::mutex> lock(m_spGate->mutex);
            m_spGate->bReleased = true;
        }
        m_spGate->cv.notify_all();
    }

private:
    struct Gate {
        std::mutex mutex;
        std::condition_variable cv;
        int nHeld = 0;
        bool bReleased = false;
    };
    std::shared_ptr<Gate> m_spGate;
    bool m_bHeld = false;
};

}  // namespace sockettest
