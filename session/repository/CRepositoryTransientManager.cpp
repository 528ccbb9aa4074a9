#include "CRepositoryTransientManager.h"

#include "CRepositoryTransient.h"
#include "OmbrixLog.h"

CRepositoryTransientManager::CRepositoryTransientManager() = default;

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
    try {
        classroom = std::make_shared<CRepositoryClassroomTransient>();
        return true;
    }
    OMBRIX_CATCH_ALL(return false;)
}

bool CRepositoryTransientManager::CreateUser(std::shared_ptr<IOmbrixEntityUser>& user)
{
    try {
        user = std::make_shared<CRepositoryUserTransient>();
        return true;
    }
    OMBRIX_CATCH_ALL(return false;)
}

bool CRepositoryTransientManager::AddClassroom(const std::shared_ptr<IOmbrixEntityClassroom>& classroom)
{
    try {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (!classroom) {
            OMBRIX_LOG(3, "CRepositoryTransientManager::AddClassroom - invalid parameter type.");
            return false;
        }
        return AddToStorage(classroom);
    }
    OMBRIX_CATCH_ALL(return false;)
}

bool CRepositoryTransientManager::AddToStorage(const std::shared_ptr<IOmbrixEntityClassroom>& classroom)
{
    if (!m_mapClassrooms.emplace(classroom->GetId(), classroom).second) {
        OMBRIX_LOG(0, "CRepositoryTransientManager::AddToStorage - classroom allready added.");
    }
    return true;
}

bool CRepositoryTransientManager::RemoveClassroom(const std::string& id)
{
    try {
        std::lock_guard<std::mutex> lock(m_mutex);
        return RemoveFromStorage(id);
    }
    OMBRIX_CATCH_ALL(return false;)
}

bool CRepositoryTransientManager::RemoveClassroom(const std::shared_ptr<IOmbrixEntityClassroom>& classroom)
{
    try {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (!classroom) {
            OMBRIX_LOG(3, "CRepositoryTransientManager::RemoveClassroom - invalid parameter.");
            return false;
        }
        return RemoveFromStorage(classroom->GetId());
    }
    OMBRIX_CATCH_ALL(return false;)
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

bool CRepositoryTransientManager::GetClassroom(const std::string& id,
                                               std::shared_ptr<IOmbrixEntityClassroom>& classroom)
{
    try {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (id.empty()) {
            OMBRIX_LOG(3, "CRepositoryTransientManager::GetClassroom - invalid GUID parameter.");
            return false;
        }
        const auto found = m_mapClassrooms.find(id);
        if (found == m_mapClassrooms.end()) {
            return false;
        }
        classroom = found->second;
        return true;
    }
    OMBRIX_CATCH_ALL(return false;)
}

bool CRepositoryTransientManager::GetClassrooms(std::int32_t filter, OmbrixClassroomList& classrooms)
{
    try {
        std::lock_guard<std::mutex> lock(m_mutex);
        ombrix::AppendClassrooms(m_mapClassrooms, filter, classrooms);
        return true;
    }
    OMBRIX_CATCH_ALL(return false;)
}
