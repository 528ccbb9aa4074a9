// The interfaces' destructors live here so that their type information and
// virtual tables exist once, in this library, for every shared object that
// casts between the faces.
#include "session/repository/IOmbrixClassroomManager.h"
#include "session/repository/IOmbrixEntity.h"
#include "session/repository/IOmbrixSerializable.h"

namespace ombrix::repository {

IOmbrixEntity::~IOmbrixEntity() = default;
IOmbrixEntityClassroom::~IOmbrixEntityClassroom() = default;
IOmbrixEntityUser::~IOmbrixEntityUser() = default;
IOmbrixEntityInfo::~IOmbrixEntityInfo() = default;
IOmbrixEntityTimestamp::~IOmbrixEntityTimestamp() = default;
IOmbrixSerializable::~IOmbrixSerializable() = default;
IOmbrixClassroomManager::~IOmbrixClassroomManager() = default;

}  // namespace ombrix::repository
