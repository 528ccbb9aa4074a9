#include "platform/protection/OmbrixDataProtection.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>

#include <openssl/crypto.h>
#include <openssl/evp.h>

#include "platform/files/OmbrixFileWriter.h"
#include "platform/logging/OmbrixLog.h"
#include "platform/system/OmbrixRandom.h"

using ombrix::platform::files::WriteFileReplacing;
using ombrix::platform::system::FillRandom;

namespace ombrix::platform::protection {

namespace {

constexpr std::uint8_t kMagic[4] = {'O', 'M', 'B', 'P'};
constexpr std::uint8_t kVersion = 1;
constexpr std::size_t kHeaderSize = sizeof(kMagic) + 2;  // magic, version, scope
constexpr std::size_t kNonceSize = 12;
constexpr std::size_t kTagSize = 16;
constexpr std::size_t kKeySize = 32;
constexpr std::size_t kOverhead = kHeaderSize + kNonceSize + kTagSize;

const char kKeyFileName[] = "data-protection.key";
const char kProductFolder[] = "OmbrixStudent";
const char kMachineFolder[] = "/var/lib/OmbrixStudent";

using Key = std::array<std::uint8_t, kKeySize>;

// Wipes a key or clear text when it goes out of scope.
template <class Bytes>
class CWipeOnExit {
public:
    explicit CWipeOnExit(Bytes& bytes) : m_bytes(bytes) {}
    ~CWipeOnExit() { OPENSSL_cleanse(m_bytes.data(), m_bytes.size()); }
    CWipeOnExit(const CWipeOnExit&) = delete;
    CWipeOnExit& operator=(const CWipeOnExit&) = delete;

private:
    Bytes& m_bytes;
};

class CFileDescriptor {
public:
    explicit CFileDescriptor(int fd) : m_fd(fd) {}
    ~CFileDescriptor()
    {
        if (m_fd >= 0) {
            ::close(m_fd);
        }
    }
    CFileDescriptor(const CFileDescriptor&) = delete;
    CFileDescriptor& operator=(const CFileDescriptor&) = delete;
    int Get() const { return m_fd; }

private:
    int m_fd;
};

struct CipherContextFree {
    void operator()(EVP_CIPHER_CTX* ctx) const { EVP_CIPHER_CTX_free(ctx); }
};
using CipherContext = std::unique_ptr<EVP_CIPHER_CTX, CipherContextFree>;

bool IsScope(std::uint8_t value)
{
    return value == static_cast<std::uint8_t>(ProtectionScope::CurrentUser) ||
           value == static_cast<std::uint8_t>(ProtectionScope::LocalMachine);
}

std::string HomeFolder()
{
    const char* home = std::getenv("HOME");
    if (home != nullptr && home[0] != '\0') {
        return home;
    }
    passwd entry{};
    passwd* found = nullptr;
    std::array<char, 4096> buffer{};
    if (::getpwuid_r(::geteuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found != nullptr &&
        found->pw_dir != nullptr) {
        return found->pw_dir;
    }
    return std::string();
}

std::string DefaultUserFolder()
{
    // A relative XDG_DATA_HOME is to be ignored, as the XDG base directories say.
    const char* data = std::getenv("XDG_DATA_HOME");
    if (data != nullptr && data[0] == '/') {
        return std::string(data) + "/" + kProductFolder;
    }
    const std::string home = HomeFolder();
    if (home.empty()) {
        return std::string();
    }
    return home + "/.local/share/" + kProductFolder;
}

// Makes every missing folder on the way, each private to its owner.
bool MakeFolders(const std::string& folder)
{
    for (std::size_t slash = folder.find('/', 1);; slash = folder.find('/', slash + 1)) {
        const std::string part = folder.substr(0, slash);
        if (!part.empty() && ::mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) {
            return false;
        }
        if (slash == std::string::npos) {
            return true;
        }
    }
}

enum class KeyFile { Read, Missing, Unusable };

// A key file counts only when nobody but its owner can reach it and the owner
// is this process's user or root: a key that others can read protects nothing,
// and one planted by another user would hand them the secrets.
KeyFile ReadKeyFile(const std::string& path, Key& key)
{
    const CFileDescriptor file(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    if (file.Get() < 0) {
        if (errno == ENOENT) {
            return KeyFile::Missing;
        }
        OMBRIX_LOG(3,
                   "DataProtection::ReadKeyFile - cannot open the key file [" << path << "] [errno " << errno << "]");
        return KeyFile::Unusable;
    }
    struct stat info {};
    if (::fstat(file.Get(), &info) != 0 || !S_ISREG(info.st_mode) || info.st_size != static_cast<off_t>(kKeySize)) {
        OMBRIX_LOG(3, "DataProtection::ReadKeyFile - the key file is not a key [" << path << "]");
        return KeyFile::Unusable;
    }
    if ((info.st_mode & 077) != 0 || (info.st_uid != ::geteuid() && info.st_uid != 0)) {
        OMBRIX_LOG(3, "DataProtection::ReadKeyFile - the key file is not private to its owner [" << path << "]");
        return KeyFile::Unusable;
    }
    std::size_t done = 0;
    while (done < kKeySize) {
        const ssize_t n = ::read(file.Get(), key.data() + done, kKeySize - done);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            OMBRIX_LOG(3, "DataProtection::ReadKeyFile - cannot read the key file [" << path << "]");
            return KeyFile::Unusable;
        }
        done += static_cast<std::size_t>(n);
    }
    return KeyFile::Read;
}

// Makes the key file unless another process made it first: the folder's lock
// keeps two of them from each writing a key and one losing what it sealed.
KeyFile CreateKeyFile(const std::string& folder, const std::string& path, Key& key)
{
    if (!MakeFolders(folder)) {
        OMBRIX_LOG(3, "DataProtection::CreateKeyFile - cannot create the key folder [" << folder << "] [errno " << errno
                                                                                       << "]");
        return KeyFile::Unusable;
    }
    const CFileDescriptor lock(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (lock.Get() < 0 || ::flock(lock.Get(), LOCK_EX) != 0) {
        OMBRIX_LOG(3, "DataProtection::CreateKeyFile - cannot lock the key folder [" << folder << "]");
        return KeyFile::Unusable;
    }
    KeyFile result = ReadKeyFile(path, key);
    if (result != KeyFile::Missing) {
        return result;
    }
    Key fresh{};
    const CWipeOnExit<Key> wipe(fresh);
    if (!FillRandom(fresh.data(), fresh.size())) {
        OMBRIX_LOG(3, "DataProtection::CreateKeyFile - no random bytes for a key");
        return KeyFile::Unusable;
    }
    if (!WriteFileReplacing(path, fresh.data(), fresh.size(), 0600)) {
        OMBRIX_LOG(
            3, "DataProtection::CreateKeyFile - cannot write the key file [" << path << "] [errno " << errno << "]");
        return KeyFile::Unusable;
    }
    // Read back what is on disk, so the key in use is the one that was kept.
    result = ReadKeyFile(path, key);
    return result == KeyFile::Missing ? KeyFile::Unusable : result;
}

// The keys of both scopes, read once and kept for the life of the process.
class CKeyStore {
public:
    ~CKeyStore() { Forget(); }

    bool Get(ProtectionScope scope, bool create, Key& key)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        Slot& slot = SlotOf(scope);
        if (!slot.loaded) {
            const std::string folder = FolderOf(scope);
            if (folder.empty()) {
                OMBRIX_LOG(3, "DataProtection::GetKey - no folder for the key");
                return false;
            }
            const std::string path = folder + "/" + kKeyFileName;
            KeyFile result = ReadKeyFile(path, slot.key);
            if (result == KeyFile::Missing && create) {
                result = CreateKeyFile(folder, path, slot.key);
            }
            if (result != KeyFile::Read) {
                OPENSSL_cleanse(slot.key.data(), slot.key.size());
                return false;
            }
            slot.loaded = true;
        }
        key = slot.key;
        return true;
    }

    void SetFolders(const std::string& userFolder, const std::string& machineFolder)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_user.folder = userFolder;
        m_machine.folder = machineFolder;
        Forget();
    }

    std::string Folder(ProtectionScope scope)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return FolderOf(scope);
    }

private:
    struct Slot {
        std::string folder;  // empty: the default
        Key key{};
        bool loaded = false;
    };

    Slot& SlotOf(ProtectionScope scope) { return scope == ProtectionScope::LocalMachine ? m_machine : m_user; }

    std::string FolderOf(ProtectionScope scope)
    {
        const Slot& slot = SlotOf(scope);
        if (!slot.folder.empty()) {
            return slot.folder;
        }
        return scope == ProtectionScope::LocalMachine ? std::string(kMachineFolder) : DefaultUserFolder();
    }

    void Forget()
    {
        for (Slot* slot : {&m_user, &m_machine}) {
            OPENSSL_cleanse(slot->key.data(), slot->key.size());
            slot->loaded = false;
        }
    }

    std::mutex m_mutex;
    Slot m_user;
    Slot m_machine;
};

CKeyStore& KeyStore()
{
    static CKeyStore store;
    return store;
}

// Runs AES-256-GCM one way over size bytes, the header authenticated with
// them; the tag is the caller's.
bool RunCipher(EVP_CIPHER_CTX* ctx, bool encrypt, const Key& key, const std::uint8_t* header, const std::uint8_t* nonce,
               const std::uint8_t* in, std::size_t size, std::uint8_t* out)
{
    const int direction = encrypt ? 1 : 0;
    int length = 0;
    if (ctx == nullptr || EVP_CipherInit_ex(ctx, EVP_aes_256_gcm(), nullptr, nullptr, nullptr, direction) != 1 ||
        EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_GCM_SET_IVLEN, static_cast<int>(kNonceSize), nullptr) != 1 ||
        EVP_CipherInit_ex(ctx, nullptr, nullptr, key.data(), nonce, direction) != 1 ||
        EVP_CipherUpdate(ctx, nullptr, &length, header, static_cast<int>(kHeaderSize)) != 1) {
        return false;
    }
    return size == 0 || (EVP_CipherUpdate(ctx, out, &length, in, static_cast<int>(size)) == 1 &&
                         static_cast<std::size_t>(length) == size);
}

bool Seal(const Key& key, ProtectionScope scope, const std::uint8_t* data, std::size_t size,
          std::vector<std::uint8_t>& blob)
{
    std::vector<std::uint8_t> sealed(kOverhead + size);
    std::memcpy(sealed.data(), kMagic, sizeof(kMagic));
    sealed[sizeof(kMagic)] = kVersion;
    sealed[sizeof(kMagic) + 1] = static_cast<std::uint8_t>(scope);
    std::uint8_t* nonce = sealed.data() + kHeaderSize;
    std::uint8_t* cipherText = nonce + kNonceSize;
    std::uint8_t* tag = cipherText + size;
    if (!FillRandom(nonce, kNonceSize)) {
        return false;
    }
    const CipherContext ctx(EVP_CIPHER_CTX_new());
    int length = 0;
    const bool ok = RunCipher(ctx.get(), true, key, sealed.data(), nonce, data, size, cipherText) &&
                    EVP_EncryptFinal_ex(ctx.get(), cipherText + size, &length) == 1 && length == 0 &&
                    EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_GET_TAG, static_cast<int>(kTagSize), tag) == 1;
    if (ok) {
        blob = std::move(sealed);
    }
    return ok;
}

bool Open(const Key& key, const std::vector<std::uint8_t>& blob, std::vector<std::uint8_t>& data)
{
    const std::size_t size = blob.size() - kOverhead;
    const std::uint8_t* nonce = blob.data() + kHeaderSize;
    const std::uint8_t* cipherText = nonce + kNonceSize;
    // The cipher takes the expected tag through a non-const pointer.
    std::array<std::uint8_t, kTagSize> tag{};
    std::memcpy(tag.data(), cipherText + size, kTagSize);
    std::vector<std::uint8_t> clear(size);
    const CWipeOnExit<std::vector<std::uint8_t>> wipe(clear);
    const CipherContext ctx(EVP_CIPHER_CTX_new());
    int length = 0;
    const bool ok = RunCipher(ctx.get(), false, key, blob.data(), nonce, cipherText, size, clear.data()) &&
                    EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_TAG, static_cast<int>(kTagSize), tag.data()) == 1 &&
                    EVP_DecryptFinal_ex(ctx.get(), clear.data() + size, &length) == 1;
    if (ok) {
        data.assign(clear.begin(), clear.end());
    }
    return ok;
}

}  // namespace

void SetProtectionKeyFolders(const std::string& userFolder, const std::string& machineFolder)
{
    KeyStore().SetFolders(userFolder, machineFolder);
}

std::string GetProtectionKeyFolder(ProtectionScope scope)
{
    return KeyStore().Folder(scope);
}

bool ProtectData(const std::uint8_t* data, std::size_t size, ProtectionScope scope, std::vector<std::uint8_t>& blob)
{
    try {
        if ((data == nullptr && size > 0) || size > static_cast<std::size_t>(INT_MAX) - kOverhead ||
            !IsScope(static_cast<std::uint8_t>(scope))) {
            OMBRIX_LOG(3, "DataProtection::ProtectData - invalid parameters.");
            return false;
        }
        Key key{};
        const CWipeOnExit<Key> wipe(key);
        if (!KeyStore().Get(scope, true, key)) {
            OMBRIX_LOG(3, "DataProtection::ProtectData - no key to protect with.");
            return false;
        }
        if (!Seal(key, scope, data, size, blob)) {
            OMBRIX_LOG(3, "DataProtection::ProtectData - the cipher failed.");
            return false;
        }
        return true;
    }
    OMBRIX_CATCH_ALL(return false;)
}

bool UnprotectData(const std::vector<std::uint8_t>& blob, std::vector<std::uint8_t>& data)
{
    try {
        if (!HasProtectionHeader(blob) || blob.size() < kOverhead || blob.size() > static_cast<std::size_t>(INT_MAX)) {
            return false;
        }
        Key key{};
        const CWipeOnExit<Key> wipe(key);
        const auto scope = static_cast<ProtectionScope>(blob[sizeof(kMagic) + 1]);
        return KeyStore().Get(scope, false, key) && Open(key, blob, data);
    }
    OMBRIX_CATCH_ALL(return false;)
}

bool HasProtectionHeader(const std::vector<std::uint8_t>& bytes)
{
    return bytes.size() >= kHeaderSize && std::memcmp(bytes.data(), kMagic, sizeof(kMagic)) == 0 &&
           bytes[sizeof(kMagic)] == kVersion && IsScope(bytes[sizeof(kMagic) + 1]);
}

}  // namespace ombrix::platform::protection
