#pragma once
// A classroom of the file-backed repository: a classroom that writes itself
// and its registered users into a keyed document and reads them back. The
// password is stored only in protected form.
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "session/repository/COmbrixEntityClassroomImpl.h"
#include "session/repository/IOmbrixSerializable.h"

namespace ombrix::repository {

class CRepositoryClassroomLocal : public COmbrixEntityClassroomImpl, public IOmbrixSerializable {
public:
    // Starts with a new random classroom code.
    CRepositoryClassroomLocal();
    ~CRepositoryClassroomLocal() override;

    std::int32_t GetRepositoryKind() override;

    // The users: every child of the users node becomes a registered user.
    virtual bool DeserializeUsers(std::shared_ptr<ombrix::messages::IOmbrixStorage> storage);
    // The registered users, each below the users node.
    virtual bool SerializeUsers(std::shared_ptr<ombrix::messages::IOmbrixStorage> storage);

    bool Deserialize(std::shared_ptr<ombrix::messages::IOmbrixStorage> storage) override;
    // Writes nothing at all, and answers false, when the password cannot be
    // protected: the clear text is never written.
    bool Serialize(std::shared_ptr<ombrix::messages::IOmbrixStorage> storage) override;
    void ToString(std::string& text) override;

private:
    // Sets the password from its stored text: protected, or clear text from
    // an older document.
    void ApplyStoredPassword(const ombrix::wstring& stored);

    std::mutex m_serializationMutex;
};

}  // namespace ombrix::repository
