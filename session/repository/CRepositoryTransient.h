#pragma once
// The in-memory classroom and user.
#include <cstdint>

#include "session/repository/COmbrixEntityClassroomImpl.h"
#include "session/repository/COmbrixEntityInfoImpl.h"
#include "session/repository/COmbrixEntityTimestampImpl.h"
#include "session/repository/COmbrixEntityUserImpl.h"

namespace ombrix::repository {

class CRepositoryClassroomTransient : public COmbrixEntityClassroomImpl,
                                      public COmbrixEntityInfoImpl,
                                      public COmbrixEntityTimestampImpl {
public:
    CRepositoryClassroomTransient();
    ~CRepositoryClassroomTransient() override;

    std::int32_t GetRepositoryKind() override;
};

class CRepositoryUserTransient : public COmbrixEntityUserImpl, public COmbrixEntityInfoImpl {
public:
    CRepositoryUserTransient();
    ~CRepositoryUserTransient() override;
};

}  // namespace ombrix::repository
