#include "session/repository/CRepositoryLocalStorageManager.h"

#include <vector>

#include "session/messages/COmbrixJsonStorage.h"
#include "session/messages/COmbrixXmlStorage.h"
#include "session/repository/CRepositoryClassroomLocal.h"
#include "session/repository/CRepositoryUserLocal.h"
#include "session/repository/IOmbrixSerializable.h"
#include "platform/logging/OmbrixLog.h"
#include "session/repository/OmbrixRepositoryFiles.h"
#include "platform/base/OmbrixStringHelpers.h"

namespace ombrix::repository {

using ombrix::messages::COmbrixDocumentStorage;
using ombrix::messages::COmbrixJsonStorage;
using ombrix::messages::COmbrixXmlStorage;

CRepositoryLocalStorageManager::CRepositoryLocalStorageManager()
    : CRepositoryManagerBase("CRepositoryLocalStorageManager", true)
{
}

CRepositoryLocalStorageManager::~CRepositoryLocalStorageManager() = default;

bool CRepositoryLocalStorageManager::InitializeStorage(const ombrix::wstring& localFolder,
                                                       const ombrix::wstring& globalFolder, std::int32_t storageType)
{
    try {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (localFolder.empty() && globalFolder.empty()) {
            OMBRIX_LOG(3, "CRepositoryLocalStorageManager::InitializeStorage - invalid parameters.");
            return false;
        }
        m_strLocalFolder = ombrix::platform::base::Utf16ToUtf8(localFolder);
        if (!ombrix::repository::FileExists(m_strLocalFolder) && !ombrix::repository::CreateFolder(m_strLocalFolder)) {
            OMBRIX_LOG(3, "CRepositoryLocalStorageManager::InitializeStorage could not create local storage folder.");
        }
        m_strGlobalFolder = ombrix::platform::base::Utf16ToUtf8(globalFolder);
        m_nStorageType = storageType;
        return ListStorage();
    }
    OMBRIX_CATCH_ALL(return false;)
}

bool CRepositoryLocalStorageManager::Reload()
{
    try {
        std::lock_guard<std::mutex> lock(m_mutex);
        return ListStorage();
    }
    OMBRIX_CATCH_ALL(return false;)
}

bool CRepositoryLocalStorageManager::ListStorage()
{
    try {
        std::vector<std::string> paths;
        if (!ombrix::repository::ListFiles(m_strLocalFolder, GetStorageExtension(), paths)) {
            OMBRIX_LOG(3, "CRepositoryLocalStorageManager::ListStorage - failed to list storage.");
            return false;
        }
        for (const auto& path : paths) {
            std::shared_ptr<IOmbrixEntityClassroom> classroom;
            if (!CreateClassroom(classroom)) {
                continue;
            }
            if (!Deserialize(classroom, path)) {
                OMBRIX_LOG(2,
                           "CRepositoryLocalStorageManager::ListStorage - failed to deserialize class from " << path);
                continue;
            }
            if (!AddToStorage(classroom, false)) {
                OMBRIX_LOG(2, "CRepositoryLocalStorageManager::ListStorage - failed to add class "
                                  << ombrix::platform::base::NarrowString(classroom->GetName()) << " to storage");
            }
        }
        return true;
    }
    OMBRIX_CATCH_ALL(return false;)
}

bool CRepositoryLocalStorageManager::CreateClassroom(std::shared_ptr<IOmbrixEntityClassroom>& classroom)
{
    return MakeEntity<CRepositoryClassroomLocal>(classroom);
}

bool CRepositoryLocalStorageManager::CreateUser(std::shared_ptr<IOmbrixEntityUser>& user)
{
    return MakeEntity<CRepositoryUserLocal>(user);
}

bool CRepositoryLocalStorageManager::AddGivenClassroom(const std::shared_ptr<IOmbrixEntityClassroom>& classroom)
{
    // Such a text would be written empty: refused before it is held.
    if (!ombrix::platform::base::IsWellFormedUtf16(classroom->GetName()) ||
        !ombrix::platform::base::IsWellFormedUtf16(classroom->GetDomain()) ||
        !ombrix::platform::base::IsWellFormedUtf16(classroom->GetDescription())) {
        OMBRIX_LOG(3, "CRepositoryLocalStorageManager::AddClassroom - refused classroom text.");
        return false;
    }
    return AddToStorage(classroom, true);
}

bool CRepositoryLocalStorageManager::AddToStorage(const std::shared_ptr<IOmbrixEntityClassroom>& classroom, bool write)
{
    try {
        if (!classroom) {
            OMBRIX_LOG(2, "CRepositoryLocalStorageManager::AddToStorage - null parameter.");
            return false;
        }
        const std::string id = classroom->GetId();
        if (!ombrix::repository::IsStorableId(id)) {
            OMBRIX_LOG(3, "CRepositoryLocalStorageManager::AddToStorage - refused classroom id.");
            return false;
        }
        const bool inserted = m_mapClassrooms.emplace(id, classroom).second;
        if (!inserted) {
            OMBRIX_LOG(0, "CRepositoryLocalStorageManager::AddToStorage - classroom allready added.");
            return true;
        }
        // A classroom whose file could not be written stays held.
        return !write || Serialize(classroom, false);
    }
    OMBRIX_CATCH_ALL(return false;)
}

bool CRepositoryLocalStorageManager::UpdateClassroom(const std::shared_ptr<IOmbrixEntityClassroom>& classroom)
{
    try {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (!classroom) {
            OMBRIX_LOG(3, "CRepositoryLocalStorageManager::UpdateClassroom - invalid parameter type.");
            return false;
        }
        return UpdateStorage(classroom->GetId());
    }
    OMBRIX_CATCH_ALL(return false;)
}

CRepositoryLocalStorageManager::ClassroomMap::iterator CRepositoryLocalStorageManager::FindStored(
    const std::string& id, const char* pszMethod)
{
    if (id.empty()) {
        OMBRIX_LOG(3, "CRepositoryLocalStorageManager::" << pszMethod << " - invalid GUID parameter.");
        return m_mapClassrooms.end();
    }
    if (!ombrix::repository::IsStorableId(id)) {
        OMBRIX_LOG(3, "CRepositoryLocalStorageManager::" << pszMethod << " - refused classroom id.");
        return m_mapClassrooms.end();
    }
    const auto found = m_mapClassrooms.find(id);
    if (found == m_mapClassrooms.end()) {
        OMBRIX_LOG(2, "CRepositoryLocalStorageManager::" << pszMethod << " - classroom not found.");
    } else if (!found->second) {
        OMBRIX_LOG(3, "CRepositoryLocalStorageManager::" << pszMethod << " - null classroom object.");
        return m_mapClassrooms.end();
    }
    return found;
}

bool CRepositoryLocalStorageManager::UpdateStorage(const std::string& id)
{
    try {
        const auto found = FindStored(id, "UpdateStorage");
        return found != m_mapClassrooms.end() && Serialize(found->second, true);
    }
    OMBRIX_CATCH_ALL(return false;)
}

bool CRepositoryLocalStorageManager::RemoveFromStorage(const std::string& id)
{
    try {
        const auto found = FindStored(id, "RemoveFromStorage");
        if (found == m_mapClassrooms.end()) {
            return false;
        }
        const std::string path = GetStoragePath(found->second->IsGlobal(), id);
        // A removal that throws ends here and keeps the entry.
        const bool removed = !path.empty() && ombrix::repository::RemoveFileIfExists(path) && ombrix::repository::RemoveBackupFile(path);
        m_mapClassrooms.erase(found);
        return removed;
    }
    OMBRIX_CATCH_ALL(return false;)
}

bool CRepositoryLocalStorageManager::GetConnectedClassroom(std::shared_ptr<IOmbrixEntityClassroom>&)
{
    return false;
}

bool CRepositoryLocalStorageManager::Serialize(const std::shared_ptr<IOmbrixEntityClassroom>& classroom, bool backup)
{
    try {
        const std::string path = GetStoragePath(classroom->IsGlobal(), classroom->GetId());
        if (path.empty()) {
            return false;
        }
        const auto serializable = std::dynamic_pointer_cast<IOmbrixSerializable>(classroom);
        if (!serializable) {
            OMBRIX_LOG(3, "CRepositoryLocalStorageManager::Serialize - object is not serializable.");
            return false;
        }
        if (backup && !ombrix::repository::BackupFile(path)) {
            OMBRIX_LOG(2, "CRepositoryLocalStorageManager::Serialize - failed to make a backup of the storage.");
        }
        const std::shared_ptr<COmbrixDocumentStorage> document = NewDocument("Serialize");
        if (!document) {
            return false;
        }
        // The document is saved also when the classroom reported a failure;
        // but one the classroom left without its node (the password could not
        // be protected) would replace a good file with an empty one.
        const bool written = serializable->Serialize(document);
        if (!document->HasKey("classroom")) {
            OMBRIX_LOG(3, "CRepositoryLocalStorageManager::Serialize - nothing to save; the file is left as it was.");
            return false;
        }
        const bool saved = document->SaveToFile(path);
        return written && saved;
    }
    OMBRIX_CATCH_ALL(return false;)
}

bool CRepositoryLocalStorageManager::Deserialize(const std::shared_ptr<IOmbrixEntityClassroom>& classroom,
                                                 const std::string& path)
{
    try {
        const auto serializable = std::dynamic_pointer_cast<IOmbrixSerializable>(classroom);
        if (!serializable) {
            OMBRIX_LOG(3, "CRepositoryLocalStorageManager::Deserialize - object is not serializable.");
            return false;
        }
        const std::shared_ptr<COmbrixDocumentStorage> document = NewDocument("Deserialize");
        return document && document->LoadFromFile(path) && serializable->Deserialize(document);
    }
    OMBRIX_CATCH_ALL(return false;)
}

std::shared_ptr<COmbrixDocumentStorage> CRepositoryLocalStorageManager::NewDocument(const char* pszMethod) const
{
    try {
        switch (m_nStorageType) {
        case eStorageJSON:
            return std::make_shared<COmbrixJsonStorage>();
        case eStorageXML:
            return std::make_shared<COmbrixXmlStorage>();
        default:
            OMBRIX_LOG(3, "CRepositoryLocalStorageManager::" << pszMethod << " - can't handle specified storage type.");
            return nullptr;
        }
    }
    OMBRIX_CATCH_ALL(return nullptr;)
}

std::string CRepositoryLocalStorageManager::GetStoragePath(bool global, const std::string& id)
{
    try {
        if (!ombrix::repository::IsStorableId(id)) {
            OMBRIX_LOG(3, "CRepositoryLocalStorageManager::GetStoragePath - refused classroom id.");
            return std::string();
        }
        return GetStorageFolder(global) + id + GetStorageExtension();
    }
    OMBRIX_CATCH_ALL(return std::string();)
}

std::string CRepositoryLocalStorageManager::GetStorageFolder(bool global)
{
    try {
        return global ? m_strGlobalFolder : m_strLocalFolder;
    }
    OMBRIX_CATCH_ALL(return std::string();)
}

std::string CRepositoryLocalStorageManager::GetStorageExtension()
{
    switch (m_nStorageType) {
    case eStorageJSON:
        return ".json";
    case eStorageXML:
        return ".xml";
    default:
        return std::string();
    }
}

}  // namespace ombrix::repository
