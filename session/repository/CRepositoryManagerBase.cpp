#include "session/repository/CRepositoryManagerBase.h"

namespace ombrix::repository {

namespace {

bool PassesFilter(IOmbrixEntityClassroom& classroom, std::int32_t filter)
{
    switch (filter) {
    case eFilterOpenEnrollment:
        return classroom.IsOpenEnrollment();
    case eFilterNotOpenEnrollment:
        return !classroom.IsOpenEnrollment();
    case eFilterConnected:
        return classroom.IsConnected();
    case eFilterNotConnected:
        return !classroom.IsConnected();
    default:
        return true;
    }
}

}  // namespace

CRepositoryManagerBase::CRepositoryManagerBase(const char* className, bool logsMissingClassroom)
    : m_pszClassName(className), m_bLogsMissingClassroom(logsMissingClassroom)
{
}

CRepositoryManagerBase::~CRepositoryManagerBase() = default;

bool CRepositoryManagerBase::AddClassroom(const std::shared_ptr<IOmbrixEntityClassroom>& classroom)
{
    try {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (!classroom) {
            OMBRIX_LOG(3, m_pszClassName << "::AddClassroom - invalid parameter type.");
            return false;
        }
        return AddGivenClassroom(classroom);
    }
    OMBRIX_CATCH_ALL(return false;)
}

bool CRepositoryManagerBase::RemoveClassroom(const std::string& id)
{
    try {
        std::lock_guard<std::mutex> lock(m_mutex);
        return RemoveFromStorage(id);
    }
    OMBRIX_CATCH_ALL(return false;)
}

bool CRepositoryManagerBase::RemoveClassroom(const std::shared_ptr<IOmbrixEntityClassroom>& classroom)
{
    try {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (!classroom) {
            OMBRIX_LOG(3, m_pszClassName << "::RemoveClassroom - invalid parameter.");
            return false;
        }
        return RemoveFromStorage(classroom->GetId());
    }
    OMBRIX_CATCH_ALL(return false;)
}

bool CRepositoryManagerBase::GetClassroom(const std::string& id, std::shared_ptr<IOmbrixEntityClassroom>& classroom)
{
    try {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (id.empty()) {
            OMBRIX_LOG(3, m_pszClassName << "::GetClassroom - invalid GUID parameter.");
            return false;
        }
        const auto found = m_mapClassrooms.find(id);
        if (found == m_mapClassrooms.end()) {
            if (m_bLogsMissingClassroom) {
                OMBRIX_LOG(2, m_pszClassName << "::GetClassroom - class with ID " << id << " was not found.");
            }
            return false;
        }
        classroom = found->second;
        return true;
    }
    OMBRIX_CATCH_ALL(return false;)
}

// Ascending id order, each classroom tested through its own getters; out is
// appended to, not cleared.
bool CRepositoryManagerBase::GetClassrooms(std::int32_t filter, OmbrixClassroomList& classrooms)
{
    try {
        std::lock_guard<std::mutex> lock(m_mutex);
        for (const auto& entry : m_mapClassrooms) {
            if (PassesFilter(*entry.second, filter)) {
                classrooms.push_back(entry.second);
            }
        }
        return true;
    }
    OMBRIX_CATCH_ALL(return false;)
}

}  // namespace ombrix::repository
