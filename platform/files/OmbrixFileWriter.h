#pragma once
// Replaces a file's contents in one step. The bytes go to a temporary file in
// the same folder, which is synced and then renamed over the target, so a
// reader sees the old file or the new one, and a failure at any point (disk
// full, a read-only folder, a crash) leaves the old file whole.
#include <cstddef>
#include <string>

namespace ombrix::platform::files {

// Answers false on any failure, with errno telling why and no temporary file
// left behind. The new file gets exactly `mode`, whatever the umask. A symbolic
// link at `path` is replaced by the file, never written through.
bool WriteFileReplacing(const std::string& path, const void* data, std::size_t size, unsigned mode = 0644);

inline bool WriteFileReplacing(const std::string& path, const std::string& bytes, unsigned mode = 0644)
{
    return WriteFileReplacing(path, bytes.data(), bytes.size(), mode);
}

// The same for the file `name` inside a folder the caller holds open
// (O_DIRECTORY): nothing above the folder is looked up again, so a folder or
// link swapped in meanwhile cannot redirect the write. `name` is one path
// component.
bool WriteFileReplacingAt(int folder, const std::string& name, const void* data, std::size_t size,
                          unsigned mode = 0644);

}  // namespace ombrix::platform::files
