#include "CRepositoryLocalStorageManager.h"

#include <vector>

#include "COmbrixJsonStorage.h"
#include "COmbrixXmlStorage.h"
#include "CRepositoryClassroomLocal.h"
#include "CRepositoryUserLocal.h"
#include "IOmbrixSerializable.h"
#include "OmbrixLog.h"
#include "OmbrixRepositoryFiles.h"
#include "OmbrixStringHelpers.h"

namespace ombrix::repository {

using ombrix::messages::COmbrixJsonStorage;
using ombrix::messages::COmbrixXmlStorage;

namespace {

template <class Document>
std::shared_ptr<Document> NewDocument()
{
    try {
        return std::make_shared<Document>();
    }
    OMBRIX_CATCH_ALL(return nullptr;)
}

// The classroom writes itself into a new document, which is then saved, also
// when the classroom reported a failure; but a document the classroom left
// without its node (the password could not be protected) would replace a good
// file with an empty one, and is not saved.
template <class Document>
bool WriteDocument(IOmbrixSerializable& serializable, const std::string& path, const char* method,
                   const char* createFailure)
{
    const auto document = NewDocument<Document>();
    if (!document) {
        OMBRIX_LOG(3, method << " - " << createFailure);
        return false;
    }
    const bool written = serializable.Serialize(document);
    if (!document->HasKey("classroom")) {
        OMBRIX_LOG(3, method << " - nothing to save; the file is left as it was.");
        return false;
    }
    const bool saved = document->SaveToFile(path);
    return written && saved;
}

template <class Document>
bool ReadDocument(IOmbrixSerializable& serializable, const std::string& path, const char* method,
                  const char* createFailure)
{
    const auto document = NewDocument<Document>();
    if (!document) {
        OMBRIX_LOG(3, method << " - " << createFailure);
        return false;
    }
    if (!document->LoadFromFile(path)) {
        return false;
    }
    return serializable.Deserialize(document);
}

}  // namespace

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
        m_strLocalFolder = ombrix::Utf16ToUtf8(localFolder);
        if (!ombrix::repository::FileExists(m_strLocalFolder) && !ombrix::repository::CreateFolder(m_strLocalFolder)) {
            OMBRIX_LOG(3, "CRepositoryLocalStorageManager::InitializeStorage could not create local storage folder.");
        }
        m_strGlobalFolder = ombrix::Utf16ToUtf8(globalFolder);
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
                                  << ombrix::NarrowString(classroom->GetName()) << " to storage");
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
    if (!ombrix::IsWellFormedUtf16(classroom->GetName()) || !ombrix::IsWellFormedUtf16(classroom->GetDomain()) ||
        !ombrix::IsWellFormedUtf16(classroom->GetDescription())) {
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

bool CRepositoryLocalStorageManager::UpdateStorage(const std::string& id)
{
    try {
        if (id.empty()) {
            OMBRIX_LOG(3, "CRepositoryLocalStorageManager::UpdateStorage - invalid GUID parameter.");
            return false;
        }
        if (!ombrix::repository::IsStorableId(id)) {
            OMBRIX_LOG(3, "CRepositoryLocalStorageManager::UpdateStorage - refused classroom id.");
            return false;
        }
        const auto found = m_mapClassrooms.find(id);
        if (found == m_mapClassrooms.end()) {
            OMBRIX_LOG(2, "CRepositoryLocalStorageManager::UpdateStorage - classroom not found.");
            return false;
        }
        if (!found->second) {
            OMBRIX_LOG(3, "CRepositoryLocalStorageManager::UpdateStorage - null classroom object.");
            return false;
        }
        return Serialize(found->second, true);
    }
    OMBRIX_CATCH_ALL(return false;)
}

bool CRepositoryLocalStorageManager::RemoveFromStorage(const std::string& id)
{
    try {
        if (id.empty()) {
            OMBRIX_LOG(3, "CRepositoryLocalStorageManager::RemoveFromStorage - invalid GUID parameter.");
            return false;
        }
        if (!ombrix::repository::IsStorableId(id)) {
            OMBRIX_LOG(3, "CRepositoryLocalStorageManager::RemoveFromStorage - refused classroom id.");
            return false;
        }
        const auto found = m_mapClassrooms.find(id);
        if (found == m_mapClassrooms.end()) {
            OMBRIX_LOG(2, "CRepositoryLocalStorageManager::RemoveFromStorage - classroom not found.");
            return false;
        }
        if (!found->second) {
            OMBRIX_LOG(3, "CRepositoryLocalStorageManager::RemoveFromStorage - null classroom object.");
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
        if (!std::dynamic_pointer_cast<IOmbrixSerializable>(classroom)) {
            OMBRIX_LOG(3, "CRepositoryLocalStorageManager::Serialize - object is not serializable.");
            return false;
        }
        if (backup && !ombrix::repository::BackupFile(path)) {
            OMBRIX_LOG(2, "CRepositoryLocalStorageManager::Serialize - failed to make a backup of the storage.");
        }
        switch (m_nStorageType) {
        case eStorageJSON:
            return SerializeInJSON(classroom, path);
        case eStorageXML:
            return SerializeInXML(classroom, path);
        default:
            OMBRIX_LOG(3, "CRepositoryLocalStorageManager::Serialize - can't handle specified storage type.");
            return false;
        }
    }
    OMBRIX_CATCH_ALL(return false;)
}

bool CRepositoryLocalStorageManager::SerializeInJSON(const std::shared_ptr<IOmbrixEntityClassroom>& classroom,
                                                     const std::string& path)
{
    try {
        return WriteDocument<COmbrixJsonStorage>(*std::dynamic_pointer_cast<IOmbrixSerializable>(classroom), path,
                                                 "CRepositoryLocalStorageManager::SerializeInJSON",
                                                 "failed to create JSON storage object.");
    }
    OMBRIX_CATCH_ALL(return false;)
}

bool CRepositoryLocalStorageManager::SerializeInXML(const std::shared_ptr<IOmbrixEntityClassroom>& classroom,
                                                    const std::string& path)
{
    try {
        return WriteDocument<COmbrixXmlStorage>(*std::dynamic_pointer_cast<IOmbrixSerializable>(classroom), path,
                                                "CRepositoryLocalStorageManager::SerializeInXML",
                                                "failed to create XML storage object.");
    }
    OMBRIX_CATCH_ALL(return false;)
}

bool CRepositoryLocalStorageManager::Deserialize(const std::shared_ptr<IOmbrixEntityClassroom>& classroom,
                                                 const std::string& path)
{
    try {
        if (!std::dynamic_pointer_cast<IOmbrixSerializable>(classroom)) {
            OMBRIX_LOG(3, "CRepositoryLocalStorageManager::Deserialize - object is not serializable.");
            return false;
        }
        switch (m_nStorageType) {
        case eStorageJSON:
            return DeserializeFromJSON(classroom, path);
        case eStorageXML:
            return DeserializeFromXML(classroom, path);
        default:
            OMBRIX_LOG(3, "CRepositoryLocalStorageManager::Deserialize - can't handle specified storage type.");
            return false;
        }
    }
    OMBRIX_CATCH_ALL(return false;)
}

bool CRepositoryLocalStorageManager::DeserializeFromJSON(const std::shared_ptr<IOmbrixEntityClassroom>& classroom,
                                                         const std::string& path)
{
    try {
        return ReadDocument<COmbrixJsonStorage>(*std::dynamic_pointer_cast<IOmbrixSerializable>(classroom), path,
                                                "CRepositoryLocalStorageManager::DeserializeFromJSON",
                                                "failed to create JSON storage object.");
    }
    OMBRIX_CATCH_ALL(return false;)
}

bool CRepositoryLocalStorageManager::DeserializeFromXML(const std::shared_ptr<IOmbrixEntityClassroom>& classroom,
                                                        const std::string& path)
{
    try {
        return ReadDocument<COmbrixXmlStorage>(*std::dynamic_pointer_cast<IOmbrixSerializable>(classroom), path,
                                               "CRepositoryLocalStorageManager::DeserializeFromXML",
                                               "failed to create XML storage object.");
    }
    OMBRIX_CATCH_ALL(return false;)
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
