#pragma once
// The classroom repository: the classrooms teachers announce, kept by id, in
// memory or mirrored in one document per classroom.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "session/repository/IOmbrixEntity.h"
#include "platform/base/OmbrixText.h"

namespace ombrix::repository {

using OmbrixClassroomList = std::vector<std::shared_ptr<IOmbrixEntityClassroom>>;

// The repository kinds; a classroom reports the kind that made it.
enum RepositoryKind : std::int32_t {
    eRepositoryLocalStorage = 0,  // one document file per classroom
    eRepositoryTransient = 1,     // memory only
};

// Document formats of the file-backed repository and of the storage factory.
enum StorageType : std::int32_t {
    eStorageJSON = 0,
    eStorageXML = 1,
};

// Filters of GetClassrooms; any other value lists every classroom.
enum ClassroomFilter : std::int32_t {
    eFilterAll = 0,
    eFilterOpenEnrollment = 1,
    eFilterNotOpenEnrollment = 2,
    eFilterConnected = 3,
    eFilterNotConnected = 4,
};

class IOmbrixClassroomManager {
public:
    virtual ~IOmbrixClassroomManager();

    // Prepares the document folders (storageType: StorageType) and loads the
    // local one; the in-memory repository has none and answers false.
    virtual bool InitializeStorage(const ombrix::wstring& localFolder, const ombrix::wstring& globalFolder,
                                   std::int32_t storageType) = 0;
    virtual bool Reload() = 0;
    // A new, empty classroom or user of this repository's kind; not added.
    virtual bool CreateClassroom(std::shared_ptr<IOmbrixEntityClassroom>& classroom) = 0;
    virtual bool CreateUser(std::shared_ptr<IOmbrixEntityUser>& user) = 0;
    // Adds under the classroom's current id; a held id keeps the held object.
    virtual bool AddClassroom(const std::shared_ptr<IOmbrixEntityClassroom>& classroom) = 0;
    // Writes the classroom held under this one's id back to its document.
    virtual bool UpdateClassroom(const std::shared_ptr<IOmbrixEntityClassroom>& classroom) = 0;
    virtual bool RemoveClassroom(const std::string& id) = 0;
    virtual bool RemoveClassroom(const std::shared_ptr<IOmbrixEntityClassroom>& classroom) = 0;
    // The connected classroom with the smallest id.
    virtual bool GetConnectedClassroom(std::shared_ptr<IOmbrixEntityClassroom>& classroom) = 0;
    virtual bool GetClassroom(const std::string& id, std::shared_ptr<IOmbrixEntityClassroom>& classroom) = 0;
    // Appends, in ascending id order, the classrooms that pass the filter
    // (ClassroomFilter).
    virtual bool GetClassrooms(std::int32_t filter, OmbrixClassroomList& classrooms) = 0;
};

}  // namespace ombrix::repository
