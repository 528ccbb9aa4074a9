// The life cycle the demo receiver, the demo sender and the thumbnail sender
// share: an exception in a start, on the starting thread or on the worker,
// leaves each of them Disconnected with its worker ended, as a stop would;
// none is left Connecting.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "tests/support/OmbrixTestSockets.h"
#include "session/engines/COmbrixDemoReceiverEngine.h"
#include "session/engines/COmbrixDemoSenderEngine.h"
#include "session/sockets/COmbrixSocketFactory.h"
#include "session/engines/COmbrixThumbnailSenderEngine.h"
#include "tests/engines/EngineTestSupport.h"
#include "platform/logging/OmbrixLogCapture.h"
#include "tests/support/OmbrixProcessInfo.h"
#include "platform/threads/OmbrixTaskPool.h"

using namespace ombrix::engines;

using ombrix::sockets::COmbrixSocketFactory;

using ombrix::messages::COmbrixMessageBase;
using ombrix::messages::COmbrixConnectionState;

using sockettest::Eventually;

namespace {

enum class Throw { InPrepare, OnTheWorker };

// The engine with an exception where the case puts it.
template <class Engine>
class CThrowing : public Engine {
public:
    template <class... Args>
    explicit CThrowing(Throw where, Args&&... args) : Engine(std::forward<Args>(args)...), m_where(where)
    {
    }

protected:
    void PrepareStart() override
    {
        if (m_where == Throw::InPrepare) {
            throw std::runtime_error("injected");
        }
        Engine::PrepareStart();
    }
    void InternalStart() override
    {
        if (m_where == Throw::OnTheWorker) {
            throw std::runtime_error("injected");
        }
        Engine::InternalStart();
    }

private:
    const Throw m_where;
};

struct CEngineCase {
    const char* pszName;
    const char* pszClass;
    std::function<std::shared_ptr<COmbrixTransportEngine>(Throw)> make;
    std::function<bool(COmbrixTransportEngine&)> start;
};

template <class Engine, class... Args>
CEngineCase Case(const char* pszName, const char* pszClass, Args... args)
{
    return {
        pszName, pszClass,
        [=](Throw where) { return std::make_shared<CThrowing<Engine>>(where, ombrix::test::TestSockets(), args...); },
        [](COmbrixTransportEngine& engine) { return static_cast<Engine&>(engine).Start(); }};
}

const std::vector<CEngineCase>& Engines()
{
    static const std::vector<CEngineCase> engines = {
        Case<COmbrixThumbnailSenderEngine>("thumbnail sender", "COmbrixThumbnailSenderEngine", std::uint16_t{7}, std::uint32_t{0x0100007F},
                                           std::uint16_t{9}),
        Case<COmbrixDemoSenderEngine>("demo sender", "COmbrixDemoSenderEngine", std::uint16_t{7}, std::uint16_t{9}, std::uint32_t{1},
                                      std::shared_ptr<COmbrixMessageBase>()),
        Case<COmbrixDemoReceiverEngine>("demo receiver", "COmbrixDemoReceiverEngine", std::uint16_t{7}, std::uint32_t{0x0100007F},
                                        std::uint16_t{9}, std::uint32_t{1}),
    };
    return engines;
}

class EngineLifeCycle : public ::testing::Test {
protected:
    void SetUp() override
    {
        ombrix::test::TestSockets()->CreateSocket(COmbrixSocketFactory::kTCPSocket);
        ombrix::platform::threads::COmbrixTaskPool::Shared();
    }
};

}  // namespace

TEST_F(EngineLifeCycle, AThrowInStartLeavesEachEngineDisconnectedAndFinished)
{
    for (const CEngineCase& c : Engines()) {
        for (Throw where : {Throw::InPrepare, Throw::OnTheWorker}) {
            SCOPED_TRACE(std::string(c.pszName) + (where == Throw::InPrepare ? ", in Start" : ", on the worker"));
            const std::set<int> before = ombrix::test::ThreadIds();
            std::shared_ptr<COmbrixTransportEngine> spEngine = c.make(where);
            ombrix::platform::logging::CLogCapture log;
            const bool bStarted = c.start(*spEngine);
            if (where == Throw::InPrepare) {
                EXPECT_FALSE(bStarted);
                EXPECT_EQ(spEngine->GetState(), COmbrixConnectionState::Disconnected);
            } else {
                EXPECT_TRUE(bStarted) << "the start was queued";
                EXPECT_TRUE(Eventually([&] { return spEngine->GetState() == COmbrixConnectionState::Disconnected; }));
                const std::string line = std::string(c.pszClass) + "::RunLifeCycleStep - the start failed: injected";
                EXPECT_TRUE(Eventually([&] { return log.Has(line, 3); }));
            }
            // Finished, as after a stop: a second start is refused and the
            // worker is gone.
            EXPECT_FALSE(c.start(*spEngine));
            EXPECT_EQ(spEngine->GetState(), COmbrixConnectionState::Disconnected);
            EXPECT_TRUE(ombrix::test::WaitThreadsEnded(ombrix::test::ThreadsStartedSince(before)));
            std::weak_ptr<COmbrixTransportEngine> wpEngine = spEngine;
            spEngine.reset();
            EXPECT_TRUE(wpEngine.expired());
        }
    }
}
