#pragma once
// The classroom repository the session runs: classrooms in memory only, under
// the one repository lock.
#include <memory>
#include <string>

#include "session/repository/CRepositoryManagerBase.h"

namespace ombrix::repository {

class CRepositoryTransientManager : public CRepositoryManagerBase {
public:
    CRepositoryTransientManager();
    ~CRepositoryTransientManager() override;

    // No backing store: these three answer false.
    bool InitializeStorage(const ombrix::wstring& localFolder, const ombrix::wstring& globalFolder,
                           std::int32_t storageType) override;
    bool Reload() override;
    bool UpdateClassroom(const std::shared_ptr<IOmbrixEntityClassroom>& classroom) override;

    bool CreateClassroom(std::shared_ptr<IOmbrixEntityClassroom>& classroom) override;
    bool CreateUser(std::shared_ptr<IOmbrixEntityUser>& user) override;
    bool GetConnectedClassroom(std::shared_ptr<IOmbrixEntityClassroom>& classroom) override;

private:
    // The caller holds m_mutex.
    bool AddGivenClassroom(const std::shared_ptr<IOmbrixEntityClassroom>& classroom) override;
    bool AddToStorage(const std::shared_ptr<IOmbrixEntityClassroom>& classroom);
    bool RemoveFromStorage(const std::string& id) override;
};

}  // namespace ombrix::repository
