#pragma once
// Small helpers shared by the codec tests: hex byte literals, serialising a
// message to bytes, parsing bytes back, and a probe for the largest heap
// allocation made while it is armed.
#include <dirent.h>

#include <cstdint>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "session/messages/COmbrixMemStorage.h"
#include "session/messages/COmbrixMessageBase.h"
#include "session/messages/COmbrixMessageFactory.h"

namespace ombrix_test {

using Bytes = std::vector<std::uint8_t>;

// "4F 4D 42 4D" -> {0x4F, 0x4D, 0x42, 0x4D}; spaces are optional.
inline Bytes Hex(const std::string& text)
{
    Bytes bytes;
    std::string digits;
    for (char c : text) {
        if (c != ' ' && c != '\n') {
            digits += c;
        }
    }
    for (std::size_t i = 0; i + 1 < digits.size(); i += 2) {
        bytes.push_back(static_cast<std::uint8_t>(std::stoul(digits.substr(i, 2), nullptr, 16)));
    }
    return bytes;
}

// The paths of the files in a folder (fuzz seeds), hidden ones left out.
inline std::vector<std::string> FilesIn(const std::string& folder)
{
    std::vector<std::string> files;
    if (DIR* dir = opendir(folder.c_str())) {
        while (dirent* entry = readdir(dir)) {
            if (entry->d_name[0] != '.') {
                files.push_back(folder + "/" + entry->d_name);
            }
        }
        closedir(dir);
    }
    return files;
}

inline Bytes ReadFileBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

inline Bytes operator+(Bytes a, const Bytes& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

inline Bytes StorageBytes(ombrix::messages::COmbrixMemStorage& storage)
{
    std::uint32_t size = 0;
    storage.GetSize(size);
    const std::uint8_t* data = storage.GetAsMemoryBuffer();
    return data == nullptr ? Bytes{} : Bytes(data, data + size);
}

inline Bytes Serialized(const ombrix::messages::COmbrixMessageBase& message, bool* ok = nullptr)
{
    ombrix::messages::COmbrixMemStorage storage(ombrix::messages::COmbrixMemStorage::kSendGrowStep);
    const bool result = message.Serialize(storage);
    if (ok != nullptr) {
        *ok = result;
    }
    return StorageBytes(storage);
}

inline std::shared_ptr<ombrix::messages::COmbrixMessageBase> Parse(const Bytes& bytes)
{
    return ombrix::messages::COmbrixMessageFactory::CreateMessageFromBuffer(bytes.data(), static_cast<std::uint32_t>(bytes.size()));
}

inline std::string Dump(const ombrix::messages::COmbrixMessageBase& message)
{
    std::string text;
    message.ToString(text);
    return text;
}

template <typename T>
std::shared_ptr<T> CreateAs(std::uint32_t type)
{
    return ombrix::messages::Make<T>(type);
}

// Records the largest single heap allocation made while armed. It watches the
// sanitizer allocator, so it works only in sanitizer builds (Available()).
class CLargestAllocationProbe {
public:
    CLargestAllocationProbe();
    ~CLargestAllocationProbe();
    static bool Available();
    std::size_t Largest() const;
};

}  // namespace ombrix_test
