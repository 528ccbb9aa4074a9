#include "session/repository/CRepositoryTransientManager.h"

#include "session/repository/CRepositoryTransient.h"
#include "platform/logging/OmbrixLog.h"

namespace ombrix::repository {

CRepositoryTransientManager::CRepositoryTransientManager()
    : CRepositoryManagerBase("CRepositoryTransientManager", false)
{
}

CRepositoryTransientManager::~CRepositoryTransientManager() = default;

bool CRepositoryTransientManager::InitializeStorage(const ombrix::wstring&, const ombrix::wstring&, std::int32_t)
{
    return false;
}

bool CRepositoryTransientManager::Reload()
{
    return false;
}

bool CRepositoryTransientManager::UpdateClassroom(const std::shared_ptr<IOmbrixEntityClassroom>&)
{
    return false;
}

bool CRepositoryTransientManager::CreateClassroom(std::shared_ptr<IOmbrixEntityClassroom>& classroom)
{
    return MakeEntity<CRepositoryClassroomTransient>(classroom);
}

bool CRepositoryTransientManager::CreateUser(std::shared_ptr<IOmbrixEntityUser>& user)
{
    return MakeEntity<CRepositoryUserTransient>(user);
}

bool CRepositoryTransientManager::AddGivenClassroom(const std::shared_ptr<IOmbrixEntityClassroom>& classroom)
{
    return AddToStorage(classroom);
}

bool CRepositoryTransientManager::AddToStorage(const std::shared_ptr<IOmbrixEntityClassroom>& classroom)
{
    if (!m_mapClassrooms.emplace(classroom->GetId(), classroom).second) {
        OMBRIX_LOG(0, "CRepositoryTransientManager::AddToStorage - classroom allready added.");
    }
    return true;
}

bool CRepositoryTransientManager::RemoveFromStorage(const std::string& id)
{
    if (id.empty()) {
        OMBRIX_LOG(3, "CRepositoryTransientManager::RemoveFromStorage - invalid GUID parameter.");
        return false;
    }
    if (m_mapClassrooms.erase(id) == 0) {
        OMBRIX_LOG(2, "CRepositoryTransientManager::RemoveFromStorage - classroom not found.");
        return false;
    }
    return true;
}

bool CRepositoryTransientManager::GetConnectedClassroom(std::shared_ptr<IOmbrixEntityClassroom>& classroom)
{
    try {
        std::lock_guard<std::mutex> lock(m_mutex);
        for (const auto& entry : m_mapClassrooms) {
            if (entry.second->IsConnected()) {
                classroom = entry.second;
                return true;
            }
        }
        return false;
    }
    OMBRIX_CATCH_ALL(return false;)
}

}  // namespace ombrix::repository
