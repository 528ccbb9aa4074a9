#include "platform/webfilter/OmbrixWebFilterEngine.h"

#include "platform/webfilter/OmbrixExceptionGroup.h"
#include "platform/logging/OmbrixLog.h"
#include "platform/webfilter/OmbrixNftRuleset.h"

namespace ombrix::platform::webfilter {

namespace {

constexpr std::uint32_t kLowestPort = 1;
constexpr std::uint32_t kHighestPort = 65535;

}  // namespace

CWebFilterEngine::CWebFilterEngine() : CWebFilterEngine(CreateNftRunner()) {}

CWebFilterEngine::CWebFilterEngine(std::shared_ptr<IOmbrixNftRunner> runner, std::string exceptionGroup)
    : m_spRunner(std::move(runner)), m_strGroupName(std::move(exceptionGroup))
{
}

CWebFilterEngine::~CWebFilterEngine()
{
    if (m_bBlocked) {
        Unblock();
    }
}

bool CWebFilterEngine::ApplyLocked(const std::string& ruleset, const char* what)
{
    std::string message;
    const std::uint32_t result = m_spRunner->Apply(ruleset, message);
    if (result != 0) {
        OMBRIX_LOG(1, "CWebFilterEngine - " << what << " failed with " << result << ": " << message);
        return false;
    }
    return true;
}

void CWebFilterEngine::InitEngine(uid_t sessionUser)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_user = sessionUser;
    if (m_strGroupName.empty()) {
        m_strGroupName = ExceptionGroupName(sessionUser);
    }
    ApplyLocked(BuildRemoveRuleset(sessionUser), "removing the table left by a former broker");
}

bool CWebFilterEngine::AddBlockedPort(std::uint32_t port)
{
    if (port < kLowestPort || port > kHighestPort) {
        OMBRIX_LOG(3, "CWebFilterEngine::AddBlockedPort - port " << port << " is outside 1-65535");
        return false;
    }
    std::lock_guard<std::mutex> lock(m_mutex);
    m_ports.insert(static_cast<std::uint16_t>(port));
    return true;
}

bool CWebFilterEngine::AddExceptionApp(const std::string& programPath)
{
    if (programPath.empty() || programPath.front() != '/') {
        OMBRIX_LOG(3, "CWebFilterEngine::AddExceptionApp - not a full path: " << programPath);
        return false;
    }
    std::lock_guard<std::mutex> lock(m_mutex);
    m_exceptions.insert(programPath);
    return true;
}

bool CWebFilterEngine::Block()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!m_user) {
        OMBRIX_LOG(1, "CWebFilterEngine::Block - no session user");
        return false;
    }
    std::optional<OmbrixNftCgroup> group;
    if (!m_exceptions.empty()) {
        if (!m_spGroup) {
            m_spGroup = std::make_unique<COmbrixExceptionGroup>(m_strGroupName);
        }
        group = m_spGroup->Prepare();
        if (group) {
            m_spGroup->Admit(*m_user, m_exceptions);
        } else {
            m_spGroup.reset();
            OMBRIX_LOG(1, "CWebFilterEngine::Block - allowed programs are not enforced: no writable cgroup v2 "
                          "group under /sys/fs/cgroup");
        }
    }
    const auto ruleset = BuildBlockRuleset(*m_user, m_ports, group);
    if (!ruleset || !ApplyLocked(*ruleset, "blocking")) {
        ReleaseGroupLocked();
        return false;
    }
    m_bBlocked = true;
    return true;
}

bool CWebFilterEngine::Unblock()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!m_user) {
        OMBRIX_LOG(1, "CWebFilterEngine::Unblock - no session user");
        return false;
    }
    const bool removed = ApplyLocked(BuildRemoveRuleset(*m_user), "unblocking");
    if (removed) {
        m_bBlocked = false;
        ReleaseGroupLocked();
    }
    return removed;
}

void CWebFilterEngine::KeepOnlyAllowedPrograms()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_bBlocked && m_spGroup) {
        m_spGroup->KeepOnly(m_exceptions);
    }
}

void CWebFilterEngine::ReleaseGroupLocked()
{
    if (m_spGroup) {
        m_spGroup->Release();
        m_spGroup.reset();
    }
}

}  // namespace ombrix::platform::webfilter
