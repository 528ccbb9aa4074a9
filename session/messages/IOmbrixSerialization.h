#pragma once
// Loading and saving a whole document. A failed load keeps the earlier
// content; a failed SaveToString leaves its out text alone.
#include <string>

namespace ombrix::messages {

class IOmbrixSerialization {
public:
    virtual ~IOmbrixSerialization() = default;

    virtual bool LoadFromString(const std::string& text) = 0;
    virtual bool LoadFromFile(const std::string& path) = 0;
    virtual bool SaveToString(std::string& text) = 0;
    virtual bool SaveToFile(const std::string& path) = 0;
};

}  // namespace ombrix::messages
