#pragma once
// A user of the file-backed repository: a user with machine information that
// writes itself below the classroom's users node and reads itself back.
#include <memory>
#include <mutex>
#include <string>

#include "session/repository/COmbrixEntityInfoImpl.h"
#include "session/repository/COmbrixEntityUserImpl.h"
#include "session/repository/IOmbrixSerializable.h"

namespace ombrix::repository {

class CRepositoryUserLocal : public COmbrixEntityUserImpl, public COmbrixEntityInfoImpl, public IOmbrixSerializable {
public:
    CRepositoryUserLocal();
    ~CRepositoryUserLocal() override;

    // Reads the keys relative to the storage's node. An id that cannot be
    // stored is refused and counts as a failed read.
    bool Deserialize(std::shared_ptr<ombrix::messages::IOmbrixStorage> storage) override;
    // Writes the node "<storage path>.user_<id>"; refuses an id that cannot be
    // stored.
    bool Serialize(std::shared_ptr<ombrix::messages::IOmbrixStorage> storage) override;
    // A user has no dump of its own.
    void ToString(std::string& text) override;

    // The key of the users node Serialize writes below.
    void SetStoragePath(const std::string& path);

private:
    std::mutex m_serializationMutex;
    std::string m_strStoragePath;
};

}  // namespace ombrix::repository
