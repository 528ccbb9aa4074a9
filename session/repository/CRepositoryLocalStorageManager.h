#pragma once
// The file-backed classroom repository: the classrooms in memory, each
// mirrored in one JSON or XML document named after its id, in the local folder
// or, for a global classroom, the global folder. Only the local folder is
// listed, and the global one is never created. One lock covers the map and
// the files; the lock order is repository, classroom serialisation, user
// serialisation, entity properties.
#include <cstdint>
#include <memory>
#include <string>

#include "session/messages/COmbrixDocumentStorage.h"
#include "session/repository/CRepositoryManagerBase.h"

namespace ombrix::repository {

class CRepositoryLocalStorageManager : public CRepositoryManagerBase {
public:
    CRepositoryLocalStorageManager();
    ~CRepositoryLocalStorageManager() override;

    // Folders are given with their trailing separator; file names are the
    // folder, the id and the extension run together.
    bool InitializeStorage(const ombrix::wstring& localFolder, const ombrix::wstring& globalFolder,
                           std::int32_t storageType) override;
    // Adds the classrooms of the local folder whose ids are not held yet.
    bool Reload() override;
    bool CreateClassroom(std::shared_ptr<IOmbrixEntityClassroom>& classroom) override;
    bool CreateUser(std::shared_ptr<IOmbrixEntityUser>& user) override;
    // Copies the document to its backup, then rewrites it from the held
    // classroom.
    bool UpdateClassroom(const std::shared_ptr<IOmbrixEntityClassroom>& classroom) override;
    // Connection is not this repository's business: always false.
    bool GetConnectedClassroom(std::shared_ptr<IOmbrixEntityClassroom>& classroom) override;

private:
    // The caller holds m_mutex.
    bool ListStorage();
    // Holds the classroom and writes its document, without backup.
    bool AddGivenClassroom(const std::shared_ptr<IOmbrixEntityClassroom>& classroom) override;
    bool AddToStorage(const std::shared_ptr<IOmbrixEntityClassroom>& classroom, bool write);
    // The held classroom of a storable id, or end() with the refusal logged
    // as pszMethod's. The caller holds m_mutex.
    ClassroomMap::iterator FindStored(const std::string& id, const char* pszMethod);
    bool UpdateStorage(const std::string& id);
    // Deletes the document, then its backup, and drops the classroom.
    bool RemoveFromStorage(const std::string& id) override;
    bool Serialize(const std::shared_ptr<IOmbrixEntityClassroom>& classroom, bool backup);
    bool Deserialize(const std::shared_ptr<IOmbrixEntityClassroom>& classroom, const std::string& path);
    // An empty document of the storage type; null, logged as pszMethod's,
    // for a type there is no document for.
    std::shared_ptr<ombrix::messages::COmbrixDocumentStorage> NewDocument(const char* pszMethod) const;
    // Empty for an id that cannot be a file name.
    std::string GetStoragePath(bool global, const std::string& id);
    std::string GetStorageFolder(bool global);
    std::string GetStorageExtension();

    std::string m_strLocalFolder;
    std::string m_strGlobalFolder;
    std::int32_t m_nStorageType = eStorageJSON;
};

}  // namespace ombrix::repository
