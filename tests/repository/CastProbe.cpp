/*
 * Each probe casts a shared entity to another of its interfaces at run time and reads one value
 * through it. When the cast fails, or the pointer is null, it returns false and the output
 * argument keeps its old value.
 */
#include "tests/repository/CastProbe.h"

using namespace ombrix::repository;

bool ProbeMachineName(const std::shared_ptr<IOmbrixEntityClassroom>& classroom, ombrix::wstring& name)
{
    const auto info = std::dynamic_pointer_cast<IOmbrixEntityInfo>(classroom);
    if (!info) {
        return false;
    }
    name = info->GetMachineName();
    return true;
}

bool ProbeElapsed(const std::shared_ptr<IOmbrixEntityClassroom>& classroom, std::int64_t& elapsed)
{
    const auto timestamp = std::dynamic_pointer_cast<IOmbrixEntityTimestamp>(classroom);
    if (!timestamp) {
        return false;
    }
    elapsed = timestamp->GetElapsedMilliseconds();
    return true;
}

bool ProbeUserMCSId(const std::shared_ptr<IOmbrixEntityUser>& user, std::uint16_t& id)
{
    const auto info = std::dynamic_pointer_cast<IOmbrixEntityInfo>(user);
    if (!info) {
        return false;
    }
    id = info->GetMCSId();
    return true;
}
