#pragma once
// The classroom repository the session runs: classrooms in memory only, under
// one lock. The lock order is repository, then classroom, then user; no
// entity calls back into the repository.
#include <memory>
#include <mutex>
#include <string>

#include "IOmbrixClassroomManager.h"
#include "OmbrixClassroomMap.h"

class CRepositoryTransientManager : public IOmbrixClassroomManager {
public:
    CRepositoryTransientManager();
    ~CRepositoryTransientManager() override;

    CRepositoryTransientManager(const CRepositoryTransientManager&) = delete;
    CRepositoryTransientManager& operator=(const CRepositoryTransientManager&) = delete;

    // No backing store: these three answer false.
    bool InitializeStorage(const ombrix::wstring& localFolder, const ombrix::wstring& globalFolder,
                           std::int32_t storageType) override;
    bool Reload() override;
    bool UpdateClassroom(const std::shared_ptr<IOmbrixEntityClassroom>& classroom) override;

    bool CreateClassroom(std::shared_ptr<IOmbrixEntityClassroom>& classroom) override;
    bool CreateUser(std::shared_ptr<IOmbrixEntityUser>& user) override;
    bool AddClassroom(const std::shared_ptr<IOmbrixEntityClassroom>& classroom) override;
    bool RemoveClassroom(const std::string& id) override;
    bool RemoveClassroom(const std::shared_ptr<IOmbrixEntityClassroom>& classroom) override;
    bool GetConnectedClassroom(std::shared_ptr<IOmbrixEntityClassroom>& classroom) override;
    bool GetClassroom(const std::string& id, std::shared_ptr<IOmbrixEntityClassroom>& classroom) override;
    bool GetClassrooms(std::int32_t filter, OmbrixClassroomList& classrooms) override;

private:
    // The caller holds m_mutex.
    bool AddToStorage(const std::shared_ptr<IOmbrixEntityClassroom>& classroom);
    bool RemoveFromStorage(const std::string& id);

    std::mutex m_mutex;
    ombrix::ClassroomMap m_mapClassrooms;
};
