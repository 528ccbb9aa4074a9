#pragma once
// Resource bundles, in place of the resource sections of executables and the
// branding and language resource libraries. A bundle is a folder holding
// index.json (strings, dialog templates, menus, and typed resources naming
// asset files) and the asset files themselves; a program's and a library's own
// bundles are embedded at build time (see cmake/OmbrixResourceBundle.cmake).
//
// index.json:
//   { "strings":   { "101": "text", ... },
//     "dialogs":   { "200": { "title": "...", "size": [x, y, cx, cy],
//                             "controls": [ { "id": 1, "kind": "button", "text": "OK",
//                                             "rect": [x, y, cx, cy] }, ... ] } },
//     "menus":     { "300": [ { "id": 10, "text": "&Open" }, { "separator": true },
//                             { "text": "More", "items": [ ... ] } ] },
//     "resources": { "RTF": { "1001": "licence.rtf" }, "BRANDS": { "BRAND_INI": "brand.ini" } } }
//
// Everything in a bundle is checked as it loads: a bundle a user can edit is
// outside input. A bundle that breaks any rule is refused whole, with a log line.
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/base/OmbrixText.h"

namespace ombrix::platform::resources {

// Limits of what a bundle may hold.
constexpr std::size_t kMaxIndexBytes = 4u << 20;
constexpr std::size_t kMaxAssetBytes = 16u << 20;
constexpr std::size_t kMaxBundleBytes = 64u << 20;
constexpr std::size_t kMaxEntries = 20000;  // strings, dialogs, menus and resources together
constexpr std::size_t kMaxStringBytes = 8192;
constexpr std::size_t kMaxNameLength = 64;     // resource names, type names and asset file names
constexpr std::size_t kMaxJsonDepth = 16;
constexpr std::size_t kMaxMenuDepth = 8;
constexpr std::size_t kMaxControls = 256;
constexpr std::uint32_t kMaxResourceNumber = 0xFFFF;  // ids are 16-bit numbers, as the resource ids they replace

// A resource id: a number (1 to 0xFFFF) or a name, as the resource functions
// take either. Names compare without regard to case (kept upper-cased).
class ResourceId {
public:
    ResourceId(std::uint32_t number) : m_key("#" + std::to_string(number)) {}  // NOLINT: ids pass as numbers
    ResourceId(const char* name);                                               // NOLINT
    ResourceId(const std::string& name);                                        // NOLINT
    // "123" reads as the number 123, as it does in index.json.
    const std::string& Key() const { return m_key; }
    bool operator<(const ResourceId& o) const { return m_key < o.m_key; }
    bool operator==(const ResourceId& o) const { return m_key == o.m_key; }

private:
    std::string m_key;
};

// Resource types: "RTF", "BRANDS", "PNG", ...; compared upper-cased.
std::string NormalType(const std::string& type);

struct DialogControl {
    std::uint32_t id = 0;
    std::string kind;  // "static", "button", "edit", "picture", "list", "richtext", ...
    wstring text;
    int x = 0, y = 0, cx = 0, cy = 0;
    std::vector<std::string> styles;
};

struct DialogTemplate {
    wstring title;
    int x = 0, y = 0, cx = 0, cy = 0;
    std::vector<DialogControl> controls;
};

struct MenuItem {
    std::uint32_t id = 0;  // 0 for a separator or a sub-menu
    wstring text;
    bool separator = false;
    std::vector<MenuItem> items;  // a sub-menu when not empty
};

// Bytes of one resource; valid while the bundle lives.
struct ResourceBytes {
    const std::uint8_t* data = nullptr;
    std::size_t size = 0;
    explicit operator bool() const { return data != nullptr; }
};

class CResourceBundle;
using BundlePtr = std::shared_ptr<const CResourceBundle>;

// One file of an embedded bundle.
struct EmbeddedFile {
    const char* name;
    const unsigned char* data;
    std::size_t size;
};

struct EmbeddedBundle {
    const char* name;
    const EmbeddedFile* files;
    std::size_t count;
};

class CResourceBundle {
public:
    // Refusals are logged ("CResourceBundle::Load - <name>: <why>") and
    // returned as an empty pointer; `why`, when given, receives the reason.
    static BundlePtr LoadFromFolder(const std::string& folder, std::string* why = nullptr);
    static BundlePtr LoadEmbedded(const EmbeddedBundle& embedded, std::string* why = nullptr);
    // From index.json text and its assets by file name (tests, and the two above).
    static BundlePtr LoadFromFiles(const std::string& name, const std::string& indexJson,
                                   const std::map<std::string, std::vector<std::uint8_t>>& assets,
                                   std::string* why = nullptr);

    const std::string& Name() const { return m_name; }

    const wstring* FindString(std::uint32_t id) const;
    const DialogTemplate* FindDialog(const ResourceId& id) const;
    const std::vector<MenuItem>* FindMenu(const ResourceId& id) const;
    ResourceBytes FindResource(const ResourceId& id, const std::string& type) const;

    // For the lint: every id of each kind.
    std::vector<std::uint32_t> StringIds() const;
    std::vector<std::string> ResourceKeys(const std::string& type) const;
    std::vector<std::string> DialogKeys() const;
    std::vector<std::string> MenuKeys() const;

    CResourceBundle(const CResourceBundle&) = delete;
    CResourceBundle& operator=(const CResourceBundle&) = delete;

private:
    CResourceBundle() = default;
    friend class CBundleParser;

    std::string m_name;
    std::map<std::uint32_t, wstring> m_strings;
    std::map<std::string, DialogTemplate> m_dialogs;
    std::map<std::string, std::vector<MenuItem>> m_menus;
    std::map<std::string, std::map<std::string, std::vector<std::uint8_t>>> m_resources;  // type, id key
};

}  // namespace ombrix::platform::resources

// Declares the function a build-time embedded bundle defines (see
// cmake/OmbrixResourceBundle.cmake); at namespace scope, outside any namespace.
#define OMBRIX_DECLARE_EMBEDDED_BUNDLE(name) \
    const ::ombrix::platform::resources::EmbeddedBundle& OmbrixEmbeddedBundle_##name()
