/*
 * Stores typed values as a tree of folders, one folder per key with one values file in it. An
 * operation on a key splits its backslash path, opens the hive's root and walks down one directory
 * descriptor at a time, matching each component first exactly and then without regard to case.
 * Reads go from there straight to decoding the values file. Changes take the hive lock between
 * opening the root and walking to the key, and keep it until the operation returns. The root
 * overrides behind g_rootMutex are the only state the operations share in memory; the rest is on
 * disk.
 */
#include "platform/registry/OmbrixRegistry.h"

#include <dirent.h>
#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <mutex>

#include "platform/files/OmbrixFileWriter.h"
#include "platform/base/OmbrixHexText.h"
#include "platform/system/OmbrixRandom.h"
#include "platform/base/OmbrixUniqueFd.h"
#include "platform/registry/OmbrixRegistryFormat.h"

using ombrix::platform::base::CUniqueFd;
using ombrix::platform::base::HexText;
using ombrix::platform::files::WriteFileReplacingAt;

namespace ombrix::platform::registry {

namespace {

constexpr const char* kValuesFile = ".values";
constexpr const char* kLockFile = ".lock";
constexpr const char* kDefaultMachineRoot = "/var/lib/ombrix/registry";
constexpr std::size_t kMaxComponent = 255;
// Bounds the parts of a key in SplitKey and, with one level to spare, the recursion of RemoveTree.
constexpr std::size_t kMaxDepth = 512;

std::mutex g_rootMutex;
// Overrides from SetHiveRoot, at the positions Index gives; empty text means none is set. Read and
// written under g_rootMutex.
std::string g_roots[2];

int Index(Hive hive)
{
    return hive == Hive::eMachine ? 0 : 1;
}

// The machine hive is read by every user and written by root; a user's own
// hive is nobody else's business.
mode_t FolderMode(Hive hive)
{
    return hive == Hive::eMachine ? 0755 : 0700;
}

unsigned FileMode(Hive hive)
{
    return hive == Hive::eMachine ? 0644 : 0600;
}

std::string Environment(const char* name)
{
    const char* value = std::getenv(name);
    return value != nullptr ? std::string(value) : std::string();
}

// $HOME wins when it is set and not empty; otherwise the user database is asked. If both fail the
// result is empty, which makes the user hive's root empty and OpenRoot answer kNoKey.
std::string HomeFolder()
{
    std::string home = Environment("HOME");
    if (!home.empty()) {
        return home;
    }
    passwd entry{};
    passwd* found = nullptr;
    std::vector<char> buffer(16384);
    if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found != nullptr &&
        found->pw_dir != nullptr) {
        // pw_dir points into buffer, so the text has to be copied before buffer goes out of scope.
        home = found->pw_dir;
    }
    return home;
}

std::string DefaultUserRoot()
{
    // Relative values of the variable are to be ignored.
    const std::string config = Environment("XDG_CONFIG_HOME");
    if (!config.empty() && config.front() == '/') {
        return config + "/ombrix/registry";
    }
    const std::string home = HomeFolder();
    return home.empty() ? std::string() : home + "/.config/ombrix/registry";
}

bool ValidComponent(const std::string& part)
{
    // A leading dot would reach "." and "..", and keeps the store's own files
    // (values, lock, deletions in progress) out of the key namespace.
    return !part.empty() && part.size() <= kMaxComponent && part.front() != '.' &&
           part.find('/') == std::string::npos && part.find('\0') == std::string::npos;
}

// Cuts the path at each backslash: "A\B" gives {"A", "B"}. The empty path gives no parts and names
// the hive's root. A leading, trailing or doubled backslash makes an empty part and so kBadName;
// parts may then hold the components before the bad one.
int SplitKey(const std::string& key, std::vector<std::string>& parts)
{
    parts.clear();
    if (key.empty()) {
        return 0;
    }
    std::size_t start = 0;
    while (true) {
        const std::size_t end = key.find('\\', start);
        std::string part = key.substr(start, end == std::string::npos ? std::string::npos : end - start);
        // The count is tested before the push, so 512 components pass and the 513th is refused.
        if (!ValidComponent(part) || parts.size() >= kMaxDepth) {
            return kBadName;
        }
        parts.push_back(std::move(part));
        if (end == std::string::npos) {
            return 0;
        }
        start = end + 1;
    }
}

// An empty name is allowed. A NUL is refused because DecodeValues rejects a whole file over one,
// which would make the key's other values unreadable too.
bool ValidValueName(const std::string& name)
{
    return name.size() <= kMaxValueName && name.find('\0') == std::string::npos;
}

int OpenFolderAt(int parent, const std::string& name, CUniqueFd& out)
{
    const int fd = ::openat(parent, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        return errno;
    }
    out.Reset(fd);
    return 0;
}

bool IsFolderEntry(int parent, const dirent* entry)
{
    if (entry->d_type == DT_DIR) {
        return true;
    }
    // Some file systems leave the type unknown in the listing; only then is a stat needed. It does
    // not follow links, so a link to a folder is not taken for a folder.
    if (entry->d_type != DT_UNKNOWN) {
        return false;
    }
    struct stat st {};
    return ::fstatat(parent, entry->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(st.st_mode);
}

// Calls visit(name) for each entry of the folder except "." and "..";
// false when the folder cannot be listed.
template <typename Visit>
bool ForEachEntry(int folder, Visit visit)
{
    // Opening "." again gives the listing its own read position and a descriptor that closedir may
    // close; the caller's folder stays open and unmoved.
    const int fd = ::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    DIR* dir = ::fdopendir(fd);
    if (dir == nullptr) {
        ::close(fd);
        return false;
    }
    while (const dirent* entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        // A visitor that returns false ends the walk early, and that still counts as a successful
        // listing.
        if (name != "." && name != ".." && !visit(entry)) {
            break;
        }
    }
    ::closedir(dir);
    return true;
}

// The on-disk name of the sub-key that matches `part` without regard to case;
// links and plain files are not keys.
bool FindSubkey(int parent, const std::string& part, std::string& actual)
{
    bool found = false;
    // The name is compared before IsFolderEntry, which may need a stat. The walk stops at the
    // first match, so if "Abc" and "ABC" both exist and "abc" is asked for, the directory's own
    // order decides.
    ForEachEntry(parent, [&](const dirent* entry) {
        if (entry->d_name[0] != '.' && EqualIgnoringCase(entry->d_name, part) && IsFolderEntry(parent, entry)) {
            actual = entry->d_name;
            found = true;
        }
        return !found;
    });
    return found;
}

// The on-disk name of the sub-key `part`: the exact name, else one that
// differs from it in ASCII case only.
int ResolveSubkey(int parent, const std::string& part, std::string& actual)
{
    struct stat st {};
    // The exact spelling costs one stat and settles which folder is meant when several differ in
    // case only; the listing is the slower fallback.
    if (::fstatat(parent, part.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
        if (S_ISLNK(st.st_mode)) {
            return kLink;
        }
        // A plain file of this name is no key, so it falls through to the search, which may still
        // find a folder in another case. If none is found and the caller creates, mkdirat answers
        // EEXIST.
        if (S_ISDIR(st.st_mode)) {
            actual = part;
            return 0;
        }
    } else if (errno != ENOENT) {
        return errno;
    }
    return FindSubkey(parent, part, actual) ? 0 : kNoKey;
}

// Opens the sub-key, creating it when asked; the caller holds the hive lock
// when it creates. The open itself refuses a link, should one be swapped in
// after the lookup.
int OpenSubkey(int parent, const std::string& part, bool create, mode_t mode, CUniqueFd& out)
{
    std::string actual;
    int rc = ResolveSubkey(parent, part, actual);
    if (rc == 0) {
        return OpenFolderAt(parent, actual, out);
    }
    // Only a missing key leads to creation. A link or a permission error is reported as it is,
    // even when create is set.
    if (rc != kNoKey || !create) {
        return rc;
    }
    // The new folder takes the caller's spelling, and later lookups resolve to it: once "Foo" is
    // made, "foo" opens the same key.
    if (::mkdirat(parent, part.c_str(), mode) != 0) {
        return errno;
    }
    rc = OpenFolderAt(parent, part, out);
    if (rc == 0) {
        ::fchmod(out.Get(), mode);  // exactly the hive's mode, whatever the umask
        ::fsync(parent);
    }
    return rc;
}

// Creates the missing folders of an absolute path.
int MakeFolders(const std::string& path, mode_t mode)
{
    // The search starts at 1 to step over the leading slash. For "/a/b" it makes "/a" and then,
    // with slash at npos, the whole path; the end test comes after mkdir so that the last folder
    // is made too. EEXIST is accepted, so existing parents and another process making the same
    // folder do no harm.
    for (std::size_t slash = path.find('/', 1);; slash = path.find('/', slash + 1)) {
        const std::string prefix = path.substr(0, slash);
        if (!prefix.empty() && ::mkdir(prefix.c_str(), mode) != 0 && errno != EEXIST) {
            return errno;
        }
        if (slash == std::string::npos) {
            return 0;
        }
    }
}

int OpenRoot(Hive hive, bool create, CUniqueFd& out)
{
    const std::string root = HiveRoot(hive);
    // A relative root would depend on the working directory, so it is treated like a missing hive.
    if (root.empty() || root.front() != '/') {
        return kNoKey;
    }
    if (create) {
        const int rc = MakeFolders(root, FolderMode(hive));
        if (rc != 0) {
            return rc;
        }
    }
    // The root's own path is the administrator's choice and may pass through
    // links; nothing below it may.
    const int fd = ::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        return errno;
    }
    out.Reset(fd);
    return 0;
}

// Walks the first count parts down from root. DeleteKey passes one fewer than it has, to reach the
// parent. out is set only once the whole walk has succeeded.
int OpenKeyUnder(const CUniqueFd& root, Hive hive, const std::vector<std::string>& parts, std::size_t count,
                 bool create, CUniqueFd& out)
{
    // A duplicate leaves root open for its owner and makes a count of 0 yield the hive's root
    // itself.
    CUniqueFd current(::dup(root.Get()));
    if (!current.Valid()) {
        return errno;
    }
    for (std::size_t i = 0; i < count; ++i) {
        CUniqueFd next;
        const int rc = OpenSubkey(current.Get(), parts[i], create, FolderMode(hive), next);
        if (rc != 0) {
            return rc;
        }
        current = std::move(next);
    }
    out = std::move(current);
    return 0;
}

// The hive lock: held by every writer from its read to its rename. The lock
// file is private to the hive's owner, so no other user can hold it to stall
// the writers.
int LockHive(const CUniqueFd& root, CUniqueFd& lock)
{
    // Each call opens the lock file anew, and flock belongs to that opening, so two threads of one
    // process exclude each other just as two processes do. The lock ends when the descriptor is
    // closed; the file itself stays.
    const int fd = ::openat(root.Get(), kLockFile, O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
        return errno;
    }
    lock.Reset(fd);
    // A signal can interrupt the wait, which is no reason to give up; other errors end it.
    while (::flock(fd, LOCK_EX) != 0) {
        if (errno != EINTR) {
            return errno;
        }
    }
    return 0;
}

int ReadValues(int key, std::vector<Value>& values)
{
    values.clear();
    CUniqueFd file(::openat(key, kValuesFile, O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    if (!file.Valid()) {
        // A key without a values file is a key with no values, as CreateKey leaves it, and not an
        // error.
        return errno == ENOENT ? 0 : errno;
    }
    struct stat st {};
    if (::fstat(file.Get(), &st) != 0) {
        return errno;
    }
    // Checked before the buffer is allocated, so an oversized file costs no memory.
    if (!S_ISREG(st.st_mode) || static_cast<std::uint64_t>(st.st_size) > kMaxValuesFile) {
        return kCorrupt;
    }
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(st.st_size));
    std::size_t got = 0;
    // A read may return less than was asked for, so it is repeated until the size from fstat is
    // reached. If the file ends sooner, only the bytes got are decoded.
    while (got < bytes.size()) {
        const ssize_t n = ::read(file.Get(), bytes.data() + got, bytes.size() - got);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0) {
            return errno;
        }
        if (n == 0) {
            break;
        }
        got += static_cast<std::size_t>(n);
    }
    return DecodeValues(bytes.data(), got, values) ? 0 : kCorrupt;
}

// Expects the caller to hold the hive lock since it read these values; otherwise another writer's
// change in between would be overwritten.
int WriteValues(int key, Hive hive, const std::vector<Value>& values)
{
    const std::string bytes = EncodeValues(values);
    // ReadValues refuses a file above this size, so writing one would make the key unreadable. The
    // old file stays in place.
    if (bytes.size() > kMaxValuesFile) {
        return EFBIG;
    }
    return WriteFileReplacingAt(key, kValuesFile, bytes.data(), bytes.size(), FileMode(hive)) ? 0 : errno;
}

// SetValue and DeleteValue both look up through this, so "Path" and "PATH" are one value. The
// iterator points into the caller's vector and ends with the next change to its size.
std::vector<Value>::iterator FindValue(std::vector<Value>& values, const std::string& name)
{
    return std::find_if(values.begin(), values.end(), [&](const Value& v) { return EqualIgnoringCase(v.name, name); });
}

// A key opened for reading.
int OpenKey(Hive hive, const std::string& key, CUniqueFd& out)
{
    std::vector<std::string> parts;
    int rc = SplitKey(key, parts);
    if (rc != 0) {
        return rc;
    }
    CUniqueFd root;
    // No folder is created for a read: a hive that does not exist yet simply answers kNoKey.
    rc = OpenRoot(hive, false, root);
    return rc != 0 ? rc : OpenKeyUnder(root, hive, parts, parts.size(), false, out);
}

// What a writer holds: the hive lock and the key's folder.
struct CWriteScope {
    // The lock lasts as long as this descriptor, so the scope has to outlive the WriteValues call.
    CUniqueFd lock;
    CUniqueFd key;
};

int OpenKeyForWrite(Hive hive, const std::string& key, bool create, CWriteScope& scope)
{
    std::vector<std::string> parts;
    int rc = SplitKey(key, parts);
    if (rc != 0) {
        return rc;
    }
    CUniqueFd root;
    // The root has to exist before the lock can be taken, since the lock file lives in it. Its
    // creation is therefore outside the lock and relies on MakeFolders accepting EEXIST.
    rc = OpenRoot(hive, create, root);
    if (rc == 0) {
        // Locked before the walk, so that two writers creating the same key cannot both find it
        // missing and one of them fail in mkdirat.
        rc = LockHive(root, scope.lock);
    }
    return rc != 0 ? rc : OpenKeyUnder(root, hive, parts, parts.size(), create, scope.key);
}

// The key's values, read under the hive lock for a rewrite.
int ReadForWrite(Hive hive, const std::string& key, bool create, CWriteScope& scope, std::vector<Value>& values)
{
    const int rc = OpenKeyForWrite(hive, key, create, scope);
    return rc != 0 ? rc : ReadValues(scope.key.Get(), values);
}

// Removes a folder tree without following any link in it.
bool RemoveTree(int parent, const std::string& name, std::size_t depth)
{
    CUniqueFd folder;
    // DeleteKey starts at depth 0. The open refuses a link, so the removal stays inside the hive.
    if (depth > kMaxDepth + 1 || OpenFolderAt(parent, name, folder) != 0) {
        return false;
    }
    // Names are collected first because removing entries during a listing can disturb what readdir
    // returns next.
    std::vector<std::string> entries;
    ForEachEntry(folder.Get(), [&](const dirent* entry) {
        entries.emplace_back(entry->d_name);
        return true;
    });
    for (const auto& entry : entries) {
        // Without a flag unlinkat removes files and links themselves; a folder answers EISDIR, and
        // only that leads to recursion.
        if (::unlinkat(folder.Get(), entry.c_str(), 0) != 0 && errno == EISDIR) {
            RemoveTree(folder.Get(), entry, depth + 1);
        }
    }
    // Failures further down are not passed up: rmdir refuses a folder that still holds something,
    // so this one result speaks for the whole tree.
    return ::unlinkat(parent, name.c_str(), AT_REMOVEDIR) == 0;
}

// The leading dot is essential: ValidComponent refuses such a name and the listings skip it. A
// folder left behind by a failed removal stays invisible and goes when its parent key is deleted.
std::string HiddenName()
{
    unsigned char random[6] = {};
    ombrix::platform::system::FillRandom(random, sizeof random);  // a clash only fails this deletion
    return ".deleted-" + HexText(random, sizeof random);
}

}  // namespace

std::string HiveRoot(Hive hive)
{
    {
        std::lock_guard<std::mutex> lock(g_rootMutex);
        if (!g_roots[Index(hive)].empty()) {
            return g_roots[Index(hive)];
        }
    }
    // Asked on each call and not cached, so a changed environment takes effect with the next
    // operation.
    const std::string fromEnvironment =
        Environment(hive == Hive::eMachine ? "OMBRIX_MACHINE_HIVE" : "OMBRIX_USER_HIVE");
    if (!fromEnvironment.empty()) {
        return fromEnvironment;
    }
    return hive == Hive::eMachine ? std::string(kDefaultMachineRoot) : DefaultUserRoot();
}

void SetHiveRoot(Hive hive, const std::string& root)
{
    std::lock_guard<std::mutex> lock(g_rootMutex);
    // Operations already under way keep the root they opened; the next one uses the new root.
    g_roots[Index(hive)] = root;
}

int QueryValue(Hive hive, const std::string& key, const std::string& name, Value& value)
{
    if (!ValidValueName(name)) {
        return kBadName;
    }
    CUniqueFd folder;
    std::vector<Value> values;
    int rc = OpenKey(hive, key, folder);
    if (rc == 0) {
        rc = ReadValues(folder.Get(), values);
    }
    if (rc != 0) {
        return rc;
    }
    const auto found = FindValue(values, name);
    if (found == values.end()) {
        return kNoValue;
    }
    // Moved from the local list, so value changes only on success.
    value = std::move(*found);
    return 0;
}

int EnumValues(Hive hive, const std::string& key, std::vector<Value>& values)
{
    values.clear();
    CUniqueFd folder;
    const int rc = OpenKey(hive, key, folder);
    return rc != 0 ? rc : ReadValues(folder.Get(), values);
}

int EnumSubkeys(Hive hive, const std::string& key, std::vector<std::string>& names)
{
    names.clear();
    CUniqueFd folder;
    const int rc = OpenKey(hive, key, folder);
    if (rc != 0) {
        return rc;
    }
    const bool listed = ForEachEntry(folder.Get(), [&](const dirent* entry) {
        if (entry->d_name[0] != '.' && IsFolderEntry(folder.Get(), entry)) {
            // Names are given as spelled on disk, whatever case the caller used for the key.
            names.emplace_back(entry->d_name);
        }
        return true;
    });
    if (!listed) {
        return errno;
    }
    // The cast to unsigned char is needed because tolower is undefined for negative values, which
    // UTF-8 bytes become where char is signed.
    std::sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
        return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
            return std::tolower(static_cast<unsigned char>(x)) < std::tolower(static_cast<unsigned char>(y));
        });
    });
    return 0;
}

int SetValue(Hive hive, const std::string& key, const std::string& name, std::uint32_t type, const void* data,
             std::size_t size)
{
    // Null data with size 0 is valid and stores an empty value.
    if (!ValidValueName(name) || (data == nullptr && size > 0)) {
        return kBadName;
    }
    if (size > kMaxValueData) {
        return EFBIG;
    }
    CWriteScope scope;
    std::vector<Value> values;
    // The key's folders are created here, so they remain even when a later step fails. A values
    // file that does not decode ends the call with kCorrupt and is not overwritten.
    const int rc = ReadForWrite(hive, key, true, scope, values);
    if (rc != 0) {
        return rc;
    }
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    auto found = FindValue(values, name);
    if (found == values.end()) {
        values.push_back(Value{name, type, {}});
        // push_back may have moved the elements, so the iterator is taken afresh. New and existing
        // values then share the assignments below; an existing one keeps its first spelling.
        found = values.end() - 1;
    }
    found->type = type;
    found->data.assign(bytes, bytes + size);
    return WriteValues(scope.key.Get(), hive, values);
}

int CreateKey(Hive hive, const std::string& key)
{
    CWriteScope scope;
    // Opening for write does the creating, so a key that already exists also answers 0. The lock
    // is released on return.
    return OpenKeyForWrite(hive, key, true, scope);
}

int DeleteValue(Hive hive, const std::string& key, const std::string& name)
{
    if (!ValidValueName(name)) {
        return kBadName;
    }
    CWriteScope scope;
    std::vector<Value> values;
    const int rc = ReadForWrite(hive, key, false, scope, values);
    if (rc != 0) {
        return rc;
    }
    const auto found = FindValue(values, name);
    if (found == values.end()) {
        return kNoValue;
    }
    values.erase(found);
    // Removing the last value leaves a file with just the mark; the key itself stays.
    return WriteValues(scope.key.Get(), hive, values);
}

int DeleteKey(Hive hive, const std::string& key)
{
    std::vector<std::string> parts;
    int rc = SplitKey(key, parts);
    // No parts means the hive's root, which has no parent here to rename it in.
    if (rc != 0 || parts.empty()) {
        return kBadName;
    }
    CUniqueFd root;
    CUniqueFd lock;
    CUniqueFd parent;
    rc = OpenRoot(hive, false, root);
    if (rc == 0) {
        rc = LockHive(root, lock);
    }
    if (rc == 0) {
        // For a key of one part the count is 0 and the parent is the hive's root.
        rc = OpenKeyUnder(root, hive, parts, parts.size() - 1, false, parent);
    }
    if (rc != 0) {
        return rc;
    }
    std::string actual;
    rc = ResolveSubkey(parent.Get(), parts.back(), actual);
    if (rc != 0) {
        return rc;
    }
    // Out of sight in one step, so readers never meet a half-deleted key; the
    // removal then works on a name nobody looks up.
    const std::string hidden = HiddenName();
    if (::renameat(parent.Get(), actual.c_str(), parent.Get(), hidden.c_str()) != 0) {
        return errno;
    }
    ::fsync(parent.Get());
    // The rename has already taken the key out of view, so an error here means leftovers on disk,
    // not a key that still exists.
    return RemoveTree(parent.Get(), hidden, 0) ? 0 : errno;
}

}  // namespace ombrix::platform::registry
