#pragma once
// What both classroom repositories share: the one repository lock, the
// classrooms by id in byte-wise order, and the operations that are the same
// in both but for the class their log lines name. Each public operation here
// takes the lock for its whole run; the lock order is repository, then
// classroom, then user, and no entity calls back into the repository.
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "session/repository/IOmbrixClassroomManager.h"
#include "platform/logging/OmbrixLog.h"

namespace ombrix::repository {

class CRepositoryManagerBase : public IOmbrixClassroomManager {
public:
    ~CRepositoryManagerBase() override;

    CRepositoryManagerBase(const CRepositoryManagerBase&) = delete;
    CRepositoryManagerBase& operator=(const CRepositoryManagerBase&) = delete;

    // Refuses an empty pointer, then AddGivenClassroom.
    bool AddClassroom(const std::shared_ptr<IOmbrixEntityClassroom>& classroom) override;
    bool RemoveClassroom(const std::string& id) override;
    bool RemoveClassroom(const std::shared_ptr<IOmbrixEntityClassroom>& classroom) override;
    bool GetClassroom(const std::string& id, std::shared_ptr<IOmbrixEntityClassroom>& classroom) override;
    bool GetClassrooms(std::int32_t filter, OmbrixClassroomList& classrooms) override;

protected:
    using ClassroomMap = std::map<std::string, std::shared_ptr<IOmbrixEntityClassroom>>;

    // className: the class the log lines name. A repository that logs a
    // GetClassroom of an id it does not hold says so.
    CRepositoryManagerBase(const char* className, bool logsMissingClassroom);

    // A new entity of the repository's own kind in out; the catch-all line of
    // a failure names the caller's unit.
    template <class Entity, class Face>
    static bool MakeEntity(std::shared_ptr<Face>& out,
                           ombrix::platform::logging::SourceSpot spot = ombrix::platform::logging::SourceSpot::Here())
    {
        try {
            out = std::make_shared<Entity>();
            return true;
        }
        OMBRIX_CATCH_ALL_AT(spot, return false;)
    }

    // The caller holds m_mutex. The classroom is never empty.
    virtual bool AddGivenClassroom(const std::shared_ptr<IOmbrixEntityClassroom>& classroom) = 0;
    // The caller holds m_mutex.
    virtual bool RemoveFromStorage(const std::string& id) = 0;

    std::mutex m_mutex;
    ClassroomMap m_mapClassrooms;

private:
    const char* const m_pszClassName;
    const bool m_bLogsMissingClassroom;
};

}  // namespace ombrix::repository
