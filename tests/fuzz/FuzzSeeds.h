#pragma once
// What the programs that write fuzz seeds share: a seed file is written whole
// or said to have failed, and another target's seeds are read back as bytes.
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/files/OmbrixFileWriter.h"

namespace fuzzing {

using SeedBytes = std::vector<std::uint8_t>;

// The seed folder/name: head (the bytes that steer the target, such as a
// receive bound), then the stream. A failure is said on standard error.
inline bool WriteSeed(const std::filesystem::path& folder, const std::string& name, const SeedBytes& head,
                      const SeedBytes& stream)
{
    SeedBytes seed = head;
    seed.insert(seed.end(), stream.begin(), stream.end());
    if (!ombrix::platform::files::WriteFileReplacing((folder / name).string(), seed.data(), seed.size())) {
        std::fprintf(stderr, "cannot write %s\n", (folder / name).c_str());
        return false;
    }
    return true;
}

inline SeedBytes ReadSeed(const std::filesystem::path& file)
{
    std::ifstream in(file, std::ios::binary);
    return SeedBytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

}  // namespace fuzzing
