#pragma once
// A persisted entity writes itself into a keyed storage and reads itself back.
#include <memory>
#include <string>

#include "session/messages/IOmbrixStorage.h"

namespace ombrix::repository {

class IOmbrixSerializable {
public:
    virtual ~IOmbrixSerializable();

    virtual bool Deserialize(std::shared_ptr<ombrix::messages::IOmbrixStorage> storage) = 0;
    virtual bool Serialize(std::shared_ptr<ombrix::messages::IOmbrixStorage> storage) = 0;
    // Appends a dump for logs.
    virtual void ToString(std::string& text) = 0;
};

}  // namespace ombrix::repository
