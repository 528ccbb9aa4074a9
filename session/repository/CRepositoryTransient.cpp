#include "session/repository/CRepositoryTransient.h"

#include "session/repository/IOmbrixClassroomManager.h"

namespace ombrix::repository {

CRepositoryClassroomTransient::CRepositoryClassroomTransient() = default;

CRepositoryClassroomTransient::~CRepositoryClassroomTransient() = default;

std::int32_t CRepositoryClassroomTransient::GetRepositoryKind()
{
    return eRepositoryTransient;
}

CRepositoryUserTransient::CRepositoryUserTransient() = default;

CRepositoryUserTransient::~CRepositoryUserTransient() = default;

}  // namespace ombrix::repository
