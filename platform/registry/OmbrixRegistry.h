#pragma once
// Typed settings values in two hives, in place of the system registry.
//
// A hive is a folder: the machine hive under a root-owned folder
// (/var/lib/ombrix/registry), the user hive under $XDG_CONFIG_HOME
// (~/.config/ombrix/registry). A key is a sub-folder; its path is given with
// backslashes ("Software\Zuvid\OmbrixStudent\Settings") and found without
// regard to ASCII case. A key's values live in one file beside its sub-keys,
// each with its type number and its bytes exactly as written, in the order they
// were first written.
//
// Readers take no lock: a key's values file is only ever replaced whole (a
// temporary file, synced, renamed), so a reader sees the old values or the new
// ones. Writers hold an exclusive lock on the hive for the whole
// read-modify-write, so no write is lost to another process's. No symbolic
// link inside a hive is followed.
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace ombrix::platform::registry {

enum class Hive { eMachine, eUser };

// Type numbers as the system registry numbers them.
enum ValueType : std::uint32_t {
    kTypeNone = 0,
    kTypeString = 1,        // UTF-16LE text with its terminating NUL
    kTypeExpandString = 2,  // the same, with %VARIABLES% left unexpanded
    kTypeBinary = 3,
    kTypeDword = 4,  // 4 bytes, little-endian
    kTypeDwordBigEndian = 5,
    kTypeLink = 6,
    kTypeMultiString = 7,
    kTypeQword = 11,  // 8 bytes, little-endian
};

struct Value {
    std::string name;
    std::uint32_t type = kTypeNone;
    std::vector<std::uint8_t> data;
};

// Every operation answers 0 or an errno value; these are the ones callers
// tell apart.
constexpr int kNoKey = ENOENT;     // the key or one of its parents does not exist
constexpr int kNoValue = ENODATA;  // the key exists, the value does not
constexpr int kBadName = EINVAL;   // a key component that is empty, starts with '.', holds '/' or NUL, ...
constexpr int kLink = ELOOP;       // a symbolic link where a key or values file should be
constexpr int kCorrupt = EBADMSG;  // a values file that is not one of ours

// Limits: a key component of 255 bytes, 512 components, a value name of
// 16383 bytes, 1 MiB of data per value, 64 MiB per key.
constexpr std::size_t kMaxValueData = 1u << 20;

// The hive's folder: the one set here, else $OMBRIX_MACHINE_HIVE or
// $OMBRIX_USER_HIVE, else the default above. Empty when the user hive has no
// home to live in.
std::string HiveRoot(Hive hive);
// Points a hive elsewhere for the whole process (tests); empty text restores
// the environment's or the default root.
void SetHiveRoot(Hive hive, const std::string& root);

int QueryValue(Hive hive, const std::string& key, const std::string& name, Value& value);
// In the order the values were first written.
int EnumValues(Hive hive, const std::string& key, std::vector<Value>& values);
// Sorted without regard to case.
int EnumSubkeys(Hive hive, const std::string& key, std::vector<std::string>& names);

// Creates the key and its missing parents. An existing value keeps its place
// in the order and takes the new type and bytes.
int SetValue(Hive hive, const std::string& key, const std::string& name, std::uint32_t type, const void* data,
             std::size_t size);
int CreateKey(Hive hive, const std::string& key);
int DeleteValue(Hive hive, const std::string& key, const std::string& name);
// With everything below it. The hive's root itself cannot be deleted.
int DeleteKey(Hive hive, const std::string& key);

}  // namespace ombrix::platform::registry
