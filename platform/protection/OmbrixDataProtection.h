#pragma once
// Protects small secrets at rest, in place of the system's data-protection
// calls. A secret is sealed with AES-256-GCM under a 32-byte random key that
// lives in a key file of mode 0600, one per scope, made on first use. The blob
// carries a magic, a version and the scope (all three authenticated), then the
// nonce, the ciphertext and the tag; nothing in it is readable without the key.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace ombrix::platform::protection {

enum class ProtectionScope : std::uint8_t {
    // Key under $XDG_DATA_HOME/OmbrixStudent, else ~/.local/share/OmbrixStudent.
    CurrentUser = 1,
    // Key in the root-owned folder /var/lib/OmbrixStudent.
    LocalMachine = 2,
};

// Folders that hold each scope's key file instead of the defaults; an empty
// text restores a default. Forgets the keys read so far. For tests.
void SetProtectionKeyFolders(const std::string& userFolder, const std::string& machineFolder);

// The folder holding the scope's key file, as it is used now.
std::string GetProtectionKeyFolder(ProtectionScope scope);

// Seals size bytes under the scope's key, making the key when it does not
// exist yet. False (logged, blob untouched) when there is no usable key or the
// cipher fails.
bool ProtectData(const std::uint8_t* data, std::size_t size, ProtectionScope scope, std::vector<std::uint8_t>& blob);

// Opens a blob made by ProtectData with the key its header names; never makes a
// key. False (data untouched) for anything else: a short or foreign blob, a
// missing key, a wrong key, a changed byte.
bool UnprotectData(const std::vector<std::uint8_t>& blob, std::vector<std::uint8_t>& data);

// True when the bytes begin with the header ProtectData writes, whatever
// follows.
bool HasProtectionHeader(const std::vector<std::uint8_t>& bytes);

}  // namespace ombrix::platform::protection
