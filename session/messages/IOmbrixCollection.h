#pragma once
// A node's children handed out as collections of their own. Objects are never
// destroyed through this face, so it has no virtual destructor; the protected
// one keeps anybody from trying.
#include <memory>
#include <vector>

namespace ombrix::messages {

class IOmbrixCollection {
public:
    virtual std::vector<std::shared_ptr<IOmbrixCollection>> GetItems() = 0;

protected:
    ~IOmbrixCollection() = default;
};

}  // namespace ombrix::messages
