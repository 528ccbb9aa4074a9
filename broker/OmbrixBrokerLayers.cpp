#include "broker/IOmbrixBrokerLayers.h"

#include "platform/inputblock/OmbrixInputBlocker.h"
#include "platform/webfilter/OmbrixWebFilterEngine.h"
#include "platform/process/OmbrixUserProcess.h"

namespace ombrix::broker {

namespace {

class CPlatformInputBlock : public IOmbrixInputBlock {
public:
    CPlatformInputBlock(const std::string& display, const std::string& xauthorityPath, uid_t owner)
    {
        m_blocker.SetDisplay(display, xauthorityPath, owner);
    }
    std::uint32_t Start() override { return m_blocker.Start(); }
    std::uint32_t Stop() override { return m_blocker.Stop(); }
    std::uint32_t StopAll() override { return m_blocker.StopAll(); }

private:
    ombrix::platform::inputblock::CInputBlocker m_blocker;
};

class CPlatformWebFilter : public IOmbrixWebFilter {
public:
    void InitEngine(uid_t sessionUser) override { m_engine.InitEngine(sessionUser); }
    bool AddBlockedPort(std::uint32_t port) override { return m_engine.AddBlockedPort(port); }
    bool AddExceptionApp(const std::string& programPath) override { return m_engine.AddExceptionApp(programPath); }
    bool Block() override { return m_engine.Block(); }
    bool Unblock() override { return m_engine.Unblock(); }
    void KeepOnlyAllowedPrograms() override { m_engine.KeepOnlyAllowedPrograms(); }

private:
    ombrix::platform::webfilter::CWebFilterEngine m_engine;
};

class CPlatformUserProcesses : public IOmbrixUserProcesses {
public:
    std::vector<ombrix::platform::process::OmbrixProcessEntry> List() override
    {
        ombrix::platform::process::ReapEndedChildren();
        return ombrix::platform::process::ListProcesses();
    }
    std::optional<ombrix::platform::login::LoginIdentity> LoginOf(pid_t pid) override
    {
        return ombrix::platform::login::LoginIdentityOfProcess(pid);
    }
    bool Kill(pid_t pid, uid_t user) override { return ombrix::platform::process::KillProcessOfUser(pid, user); }
    std::optional<pid_t> Start(const ombrix::platform::process::OmbrixUserLaunch& launch, int& error) override
    {
        return ombrix::platform::process::StartAsUser(launch, error);
    }
};

}  // namespace

std::shared_ptr<IOmbrixInputBlock> MakePlatformInputBlock(const std::string& display,
                                                          const std::string& xauthorityPath, uid_t owner)
{
    return std::make_shared<CPlatformInputBlock>(display, xauthorityPath, owner);
}

std::shared_ptr<IOmbrixWebFilter> MakePlatformWebFilter()
{
    return std::make_shared<CPlatformWebFilter>();
}

std::shared_ptr<IOmbrixUserProcesses> MakePlatformUserProcesses()
{
    return std::make_shared<CPlatformUserProcesses>();
}

}  // namespace ombrix::broker
