/*
 * Turns an index.json and a set of named assets into a bundle that answers lookups by id, or
 * refuses the input as a whole. The folder and embedded loaders gather the bytes, and
 * CBundleParser walks the parsed JSON and fills the bundle's maps. A broken rule throws through
 * Refuse; Finish catches it, logs it, passes the text on and returns null, so no half-filled
 * bundle reaches a caller. Ids and type names are brought to one key form both when stored and
 * when looked up, which is what makes lookups independent of case.
 */
#include "platform/resources/OmbrixResourceBundle.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <sstream>
#include <stdexcept>

#include <boost/property_tree/json_parser.hpp>
#include <boost/property_tree/ptree.hpp>

#include "platform/logging/OmbrixLog.h"
#include "platform/base/OmbrixJsonNesting.h"
#include "platform/base/OmbrixStringHelpers.h"

using ombrix::platform::base::JsonNestingExcess;
using ombrix::platform::base::Utf8ToUtf16;

namespace fs = std::filesystem;
using boost::property_tree::ptree;

namespace ombrix::platform::resources {

namespace {

// A refusal of the bundle, carried to the one place that logs it.
struct BundleError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Being noreturn, it can end a function or lambda that owes a result, as the one in LoadEmbedded
// does.
[[noreturn]] void Refuse(const std::string& why)
{
    throw BundleError(why);
}

// ASCII digits only, with no sign or space, and not empty. The number parsers below rely on this,
// since std::stoul itself would accept more.
bool IsDigits(const std::string& text)
{
    return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Names of resources, types and assets: letters, digits, '_', '-', '.'; no
// leading dot, so an asset name can never leave the bundle's folder.
bool IsPlainName(const std::string& name)
{
    return !name.empty() && name.size() <= kMaxNameLength && name[0] != '.' &&
           std::all_of(name.begin(), name.end(), [](char c) {
               return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '-' || c == '.';
           });
}

std::string Upper(std::string text)
{
    std::transform(text.begin(), text.end(), text.begin(),
                   [](char c) { return static_cast<char>(std::toupper(static_cast<unsigned char>(c))); });
    return text;
}

std::uint32_t ParseNumber(const std::string& text, const std::string& what)
{
    // The length is tested before std::stoul runs, so the conversion cannot overflow. Leading
    // zeros count toward the five digits: "00042" is 42, while "000042" is refused.
    if (!IsDigits(text) || text.size() > 5 || std::stoul(text) == 0 || std::stoul(text) > kMaxResourceNumber) {
        Refuse(what + " \"" + text.substr(0, kMaxNameLength) + "\" is not a number from 1 to 65535");
    }
    return static_cast<std::uint32_t>(std::stoul(text));
}

// Takes an optional minus and up to five digits. "-32768" passes, "32768" is out of range, and a
// lone "-" fails because no digits remain.
int ParseCoordinate(const std::string& text, const std::string& what)
{
    const bool negative = !text.empty() && text[0] == '-';
    const std::string digits = negative ? text.substr(1) : text;
    if (!IsDigits(digits) || digits.size() > 5) {
        Refuse(what + " has a coordinate that is not a number");
    }
    const long value = negative ? -std::stol(digits) : std::stol(digits);
    if (value < -32768 || value > 32767) {
        Refuse(what + " has a coordinate out of range");
    }
    return static_cast<int>(value);
}

// The limit applies to the UTF-8 bytes, before any conversion work is done.
wstring Text(const std::string& utf8, const std::string& what)
{
    if (utf8.size() > kMaxStringBytes) {
        Refuse(what + " is longer than " + std::to_string(kMaxStringBytes) + " bytes");
    }
    if (utf8.find('\0') != std::string::npos) {
        Refuse(what + " holds a zero character");
    }
    wstring text;
    if (!Utf8ToUtf16(utf8, text)) {
        Refuse(what + " is not UTF-8");
    }
    return text;
}

// The property tree keeps every scalar as text, so 12 and "12" in the index look the same here. An
// empty object or list also has no children and reads as empty text. The reference is good as long
// as the node is.
const std::string& Leaf(const ptree& node, const std::string& what)
{
    if (!node.empty()) {
        Refuse(what + " is not a single value");
    }
    return node.data();
}

// Objects' keys are unique: a repeated key would make the bundle mean two things.
void CheckUniqueKeys(const ptree& node, const std::string& what)
{
    std::set<std::string> seen;
    for (const auto& child : node) {
        // The parser keeps repeated keys as separate children, so they have to be found here. List
        // elements have empty keys and are exempt. The comparison is exact; ids that differ in
        // case only are caught later, when they are stored.
        if (!child.first.empty() && !seen.insert(child.first).second) {
            Refuse(what + " repeats \"" + child.first.substr(0, kMaxNameLength) + "\"");
        }
    }
}

// In the property tree a list is a node whose children have empty keys. An empty list has no
// children and answers false, so callers that allow one test node.empty() first.
bool IsArray(const ptree& node)
{
    return !node.empty() && std::all_of(node.begin(), node.end(), [](const auto& c) { return c.first.empty(); });
}

void ReadRect(const ptree& node, int& x, int& y, int& cx, int& cy, const std::string& what)
{
    if (!IsArray(node) || node.size() != 4) {
        Refuse(what + " needs four numbers");
    }
    // The order in the index is x, y, width, height. [-5, 0, 200, 100] is valid: positions may be
    // negative, sizes may not. The outputs are filled as the numbers are read, which is harmless
    // because a refusal drops the whole bundle.
    int* out[4] = {&x, &y, &cx, &cy};
    int i = 0;
    for (const auto& child : node) {
        *out[i++] = ParseCoordinate(Leaf(child.second, what), what);
    }
    if (cx < 0 || cy < 0) {
        Refuse(what + " has a negative size");
    }
}

}  // namespace

// Builds a bundle from parsed index.json; every check lives here.
class CBundleParser {
public:
    // Keeps a reference to assets, so the map has to outlive the parser. The loaders here use the
    // parser as a temporary within one expression.
    CBundleParser(const std::string& name, const std::map<std::string, std::vector<std::uint8_t>>& assets)
        : m_assets(assets)
    {
        m_bundle.reset(new CResourceBundle());
        m_bundle->m_name = name;
    }

    // Meant to be called once per parser, because the finished bundle is moved out. Sections may
    // come in any order, since none refers to another, and an index of {} gives an empty bundle.
    BundlePtr Parse(const std::string& indexJson)
    {
        if (indexJson.size() > kMaxIndexBytes) {
            Refuse("index.json is larger than " + std::to_string(kMaxIndexBytes) + " bytes");
        }
        // Size and nesting are checked on the raw text because read_json recurses into nested
        // values; a deeply nested index could exhaust the stack before any check on the tree could
        // run.
        if (const std::size_t line = JsonNestingExcess(indexJson, kMaxJsonDepth)) {
            Refuse("index.json nests too deep at line " + std::to_string(line));
        }
        ptree root;
        try {
            std::istringstream in(indexJson);
            boost::property_tree::read_json(in, root);
        } catch (const boost::property_tree::json_parser_error& e) {
            // Turned into a refusal so that the message carries the line of the syntax error.
            Refuse("bad index.json at line " + std::to_string(e.line()) + ": " + e.message());
        }
        CheckUniqueKeys(root, "index.json");
        for (const auto& section : root) {
            const std::string& key = section.first;
            if (key == "strings") {
                ReadStrings(section.second);
            } else if (key == "dialogs") {
                ReadDialogs(section.second);
            } else if (key == "menus") {
                ReadMenus(section.second);
            } else if (key == "resources") {
                ReadResources(section.second);
            } else if (key != "comment") {
                // Unknown sections are refused, so a misspelled name does not silently lose its
                // content; "comment" is accepted and ignored.
                Refuse("index.json has an unknown section \"" + key.substr(0, kMaxNameLength) + "\"");
            }
        }
        return std::move(m_bundle);
    }

private:
    void Count()
    {
        // One total for the whole index: strings, dialogs, menus, menu items at every depth, and
        // resources. Controls are limited per dialog instead. Exactly kMaxEntries is still
        // allowed.
        if (++m_entries > kMaxEntries) {
            Refuse("more than " + std::to_string(kMaxEntries) + " entries");
        }
    }

    void ReadStrings(const ptree& node)
    {
        CheckUniqueKeys(node, "strings");
        for (const auto& entry : node) {
            Count();
            const std::uint32_t id = ParseNumber(entry.first, "string id");
            const std::string what = "string " + entry.first;
            // CheckUniqueKeys compares text, so "7" and "007" pass it; they become the same number
            // and collide here.
            if (!m_bundle->m_strings.emplace(id, Text(Leaf(entry.second, what), what)).second) {
                Refuse(what + " is given twice");
            }
        }
    }

    // The key an entry is stored under, in the form ResourceId gives, so lookups through
    // ResourceId meet it.
    static std::string Key(const std::string& text, const std::string& what)
    {
        // Text made of digits is held to the number range. ResourceId alone would accept "70000"
        // as a name; in an index it is refused.
        if (IsDigits(text)) {
            return ResourceId(ParseNumber(text, what)).Key();
        }
        if (!IsPlainName(text)) {
            Refuse(what + " \"" + text.substr(0, kMaxNameLength) + "\" is not a plain name");
        }
        return ResourceId(text).Key();
    }

    void ReadDialogs(const ptree& node)
    {
        CheckUniqueKeys(node, "dialogs");
        for (const auto& entry : node) {
            Count();
            const std::string what = "dialog " + entry.first.substr(0, kMaxNameLength);
            DialogTemplate dialog;
            CheckUniqueKeys(entry.second, what);
            // The fields are optional and may come in any order; one that is absent leaves the
            // template's initial value.
            for (const auto& field : entry.second) {
                if (field.first == "title") {
                    dialog.title = Text(Leaf(field.second, what), what + " title");
                } else if (field.first == "size") {
                    ReadRect(field.second, dialog.x, dialog.y, dialog.cx, dialog.cy, what + " size");
                } else if (field.first == "controls") {
                    ReadControls(field.second, dialog, what);
                } else {
                    Refuse(what + " has an unknown field \"" + field.first.substr(0, kMaxNameLength) + "\"");
                }
            }
            // Key upper-cases names, so "About" and "ABOUT" pass the check for repeated keys and
            // are refused here.
            if (!m_bundle->m_dialogs.emplace(Key(entry.first, "dialog id"), std::move(dialog)).second) {
                Refuse(what + " is given twice");
            }
        }
    }

    void ReadControls(const ptree& node, DialogTemplate& dialog, const std::string& what)
    {
        // The test for empty lets "controls": [] through, which IsArray alone would reject.
        if (!node.empty() && !IsArray(node)) {
            Refuse(what + " controls are not a list");
        }
        // Checked before the loop, so an overlong list is refused before any control is built.
        if (node.size() > kMaxControls) {
            Refuse(what + " has more than " + std::to_string(kMaxControls) + " controls");
        }
        for (const auto& item : node) {
            DialogControl control;
            CheckUniqueKeys(item.second, what);
            for (const auto& field : item.second) {
                if (field.first == "id") {
                    control.id = ParseNumber(Leaf(field.second, what), what + " control id");
                } else if (field.first == "kind") {
                    control.kind = Leaf(field.second, what);
                    // The kind is checked as a plain name only; whether a control of that kind
                    // exists is not decided here.
                    if (!IsPlainName(control.kind)) {
                        Refuse(what + " has a control of no plain kind");
                    }
                } else if (field.first == "text") {
                    control.text = Text(Leaf(field.second, what), what + " control text");
                } else if (field.first == "rect") {
                    ReadRect(field.second, control.x, control.y, control.cx, control.cy, what + " control rect");
                } else if (field.first == "styles") {
                    if (!field.second.empty() && !IsArray(field.second)) {
                        Refuse(what + " control styles are not a list");
                    }
                    for (const auto& style : field.second) {
                        // Stored first and checked in place; a refusal discards the control along
                        // with the bundle.
                        control.styles.push_back(Leaf(style.second, what));
                        if (!IsPlainName(control.styles.back())) {
                            Refuse(what + " has a control style of no plain name");
                        }
                    }
                } else {
                    Refuse(what + " has a control with an unknown field \"" + field.first.substr(0, kMaxNameLength) +
                           "\"");
                }
            }
            // Reached with an empty kind only when the field is absent, since an empty text was
            // already refused above.
            if (control.kind.empty()) {
                Refuse(what + " has a control without a kind");
            }
            // Controls keep the order they have in the index.
            dialog.controls.push_back(std::move(control));
        }
    }

    void ReadMenus(const ptree& node)
    {
        CheckUniqueKeys(node, "menus");
        for (const auto& entry : node) {
            Count();
            const std::string what = "menu " + entry.first.substr(0, kMaxNameLength);
            std::vector<MenuItem> items;
            // The top list of a menu is depth 1, and each nested "items" adds one.
            ReadMenuItems(entry.second, items, 1, what);
            if (!m_bundle->m_menus.emplace(Key(entry.first, "menu id"), std::move(items)).second) {
                Refuse(what + " is given twice");
            }
        }
    }

    // Calls itself for submenus, sharing the depth limit and the entry count. A menu with three
    // items, one of which holds two more, counts as 1 + 3 + 2 = 6 entries.
    void ReadMenuItems(const ptree& node, std::vector<MenuItem>& items, std::size_t depth, const std::string& what)
    {
        if (depth > kMaxMenuDepth) {
            Refuse(what + " nests too deep");
        }
        if (!node.empty() && !IsArray(node)) {
            Refuse(what + " is not a list of items");
        }
        for (const auto& child : node) {
            Count();
            MenuItem item;
            CheckUniqueKeys(child.second, what);
            for (const auto& field : child.second) {
                if (field.first == "id") {
                    item.id = ParseNumber(Leaf(field.second, what), what + " item id");
                } else if (field.first == "text") {
                    item.text = Text(Leaf(field.second, what), what + " item text");
                } else if (field.first == "separator") {
                    // A JSON true is kept as the text "true", so the quoted form works too. Any
                    // other single value means false.
                    item.separator = Leaf(field.second, what) == "true";
                } else if (field.first == "items") {
                    ReadMenuItems(field.second, item.items, depth + 1, what);
                } else {
                    Refuse(what + " has an item with an unknown field \"" + field.first.substr(0, kMaxNameLength) +
                           "\"");
                }
            }
            // Added only once its submenu is complete, so the item.items reference given to the
            // recursive call stays valid throughout.
            items.push_back(std::move(item));
        }
    }

    void ReadResources(const ptree& node)
    {
        CheckUniqueKeys(node, "resources");
        for (const auto& type : node) {
            if (!IsPlainName(type.first)) {
                Refuse("resource type \"" + type.first.substr(0, kMaxNameLength) + "\" is not a plain name");
            }
            // Types that differ in case only share one map: an id under "Png" and the same id
            // under "PNG" are then refused as given twice. A type with no entries still gets its
            // map.
            auto& byId = m_bundle->m_resources[NormalType(type.first)];
            CheckUniqueKeys(type.second, "resources " + type.first);
            for (const auto& entry : type.second) {
                Count();
                const std::string what = "resource " + type.first + " " + entry.first.substr(0, kMaxNameLength);
                const std::string& file = Leaf(entry.second, what);
                if (!IsPlainName(file)) {
                    Refuse(what + " names no plain asset file");
                }
                // Asset names are matched exactly, unlike ids and types. Assets that no entry
                // names are left out of the bundle.
                const auto asset = m_assets.find(file);
                if (asset == m_assets.end()) {
                    Refuse(what + " names the missing asset \"" + file + "\"");
                }
                const std::string key = Key(entry.first, "resource id");
                if (byId.count(key) != 0) {
                    Refuse(what + " is given twice");
                }
                // A copy, since the assets are const here and several ids may name the same file.
                // The bundle therefore does not depend on the caller's map.
                byId[key] = asset->second;
            }
        }
    }

    const std::map<std::string, std::vector<std::uint8_t>>& m_assets;
    std::unique_ptr<CResourceBundle> m_bundle;
    // Counted across all sections; see Count.
    std::size_t m_entries = 0;
};

// A null name becomes the empty key, which matches nothing because the parser refuses empty ids.
ResourceId::ResourceId(const char* name) : ResourceId(std::string(name != nullptr ? name : "")) {}

// Digits up to the limit become a number key: "42" and "042" both give "#42". Other text is a name
// in upper case, so "main" gives "MAIN" and "70000" stays a name. IsPlainName does not allow '#',
// so a named entry in an index cannot take a number's key.
ResourceId::ResourceId(const std::string& name)
{
    if (IsDigits(name) && name.size() <= 5 && std::stoul(name) <= kMaxResourceNumber) {
        m_key = "#" + std::to_string(std::stoul(name));
    } else {
        m_key = Upper(name);
    }
}

// Used for storing and for looking up; both sides have to go through it, or types would stop
// matching across case.
std::string NormalType(const std::string& type)
{
    return Upper(type);
}

namespace {

// Runs load and turns an exception into a null result with one log line. why may be null, and is
// left alone on success.
BundlePtr Finish(const std::string& name, const std::function<BundlePtr()>& load, std::string* why)
{
    try {
        return load();
    } catch (const BundleError& e) {
        OMBRIX_LOG(3, "CResourceBundle::Load - " << name << ": " << e.what());
        if (why != nullptr) {
            *why = e.what();
        }
    } catch (const std::exception& e) {
        // Takes the errors that Refuse did not raise, such as a filesystem error while listing the
        // folder or a failed allocation.
        OMBRIX_LOG(3, "CResourceBundle::Load - " << name << ": " << e.what());
        if (why != nullptr) {
            *why = e.what();
        }
    }
    return nullptr;
}

// At most `limit` bytes of a regular file, or a refusal.
std::vector<std::uint8_t> ReadSmallFile(const fs::path& path, std::size_t limit)
{
    std::error_code ec;
    // symlink_status looks at the entry itself, so a link is refused even when it leads to a
    // regular file. The test comes before the open, which could block on a pipe.
    if (!fs::is_regular_file(fs::symlink_status(path, ec))) {
        Refuse(path.filename().string() + " is not a plain file");
    }
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        Refuse(path.filename().string() + " cannot be read");
    }
    std::vector<std::uint8_t> bytes;
    char buffer[65536];
    // The last, partial block makes read fail although it delivered bytes; gcount brings those in,
    // and the loop ends when nothing is left.
    while (in.read(buffer, sizeof buffer) || in.gcount() > 0) {
        // Counts the bytes actually read and not a reported size, so a file that grows meanwhile
        // still stays within the limit.
        if (bytes.size() + static_cast<std::size_t>(in.gcount()) > limit) {
            Refuse(path.filename().string() + " is larger than " + std::to_string(limit) + " bytes");
        }
        bytes.insert(bytes.end(), buffer, buffer + in.gcount());
    }
    return bytes;
}

}  // namespace

BundlePtr CResourceBundle::LoadFromFiles(const std::string& name, const std::string& indexJson,
                                         const std::map<std::string, std::vector<std::uint8_t>>& assets,
                                         std::string* why)
{
    // Capturing by reference is fine because Finish runs the lambda before it returns.
    return Finish(name, [&] { return CBundleParser(name, assets).Parse(indexJson); }, why);
}

BundlePtr CResourceBundle::LoadFromFolder(const std::string& folder, std::string* why)
{
    const fs::path dir(folder);
    // A path with a trailing slash has an empty filename: "res/main/" takes "main" from its parent
    // path, the same name "res/main" gives.
    const std::string name = dir.filename().empty() ? dir.parent_path().filename().string() : dir.filename().string();
    return Finish(
        name,
        [&] {
            std::error_code ec;
            if (!fs::is_directory(dir, ec)) {
                Refuse("no such folder");
            }
            const auto indexBytes = ReadSmallFile(dir / "index.json", kMaxIndexBytes);
            std::map<std::string, std::vector<std::uint8_t>> assets;
            // The index counts toward the bundle's total size as well.
            std::size_t total = indexBytes.size();
            for (const auto& entry : fs::directory_iterator(dir)) {
                const std::string file = entry.path().filename().string();
                // Other entries are passed over without a message. If the index names one of them,
                // ReadResources refuses it as a missing asset.
                if (file == "index.json" || !IsPlainName(file) || !entry.is_regular_file(ec) ||
                    entry.is_symlink(ec)) {
                    continue;
                }
                if (assets.size() >= kMaxEntries) {
                    Refuse("too many files");
                }
                auto bytes = ReadSmallFile(entry.path(), kMaxAssetBytes);
                // Added after the read, so memory may briefly exceed the total by up to one asset
                // before the refusal.
                total += bytes.size();
                if (total > kMaxBundleBytes) {
                    Refuse("larger than " + std::to_string(kMaxBundleBytes) + " bytes");
                }
                assets.emplace(file, std::move(bytes));
            }
            const std::string index(indexBytes.begin(), indexBytes.end());
            return CBundleParser(name, assets).Parse(index);
        },
        why);
}

// File names in the table must not be null, while the bundle's own name may be. The bytes are
// copied, and the parser applies the same rules as for the other sources.
BundlePtr CResourceBundle::LoadEmbedded(const EmbeddedBundle& embedded, std::string* why)
{
    const std::string name = embedded.name != nullptr ? embedded.name : "";
    std::map<std::string, std::vector<std::uint8_t>> assets;
    std::string index;
    // Tells a missing index from an empty one; an empty one goes on to the JSON parser and is
    // refused there with its own message.
    bool hasIndex = false;
    for (std::size_t i = 0; i < embedded.count; ++i) {
        const EmbeddedFile& file = embedded.files[i];
        if (std::string(file.name) == "index.json") {
            index.assign(reinterpret_cast<const char*>(file.data), file.size);
            hasIndex = true;
        } else {
            assets.emplace(file.name, std::vector<std::uint8_t>(file.data, file.data + file.size));
        }
    }
    if (!hasIndex) {
        // Goes through Finish so that this failure is logged and reported like the rest.
        return Finish(name, []() -> BundlePtr { Refuse("no index.json"); }, why);
    }
    return LoadFromFiles(name, index, assets, why);
}

// Null when there is no such string. The pointer leads into the bundle, so it must not be used
// after the bundle is gone; the same holds for the dialog, menu and resource lookups below.
const wstring* CResourceBundle::FindString(std::uint32_t id) const
{
    const auto it = m_strings.find(id);
    return it == m_strings.end() ? nullptr : &it->second;
}

const DialogTemplate* CResourceBundle::FindDialog(const ResourceId& id) const
{
    const auto it = m_dialogs.find(id.Key());
    return it == m_dialogs.end() ? nullptr : &it->second;
}

const std::vector<MenuItem>* CResourceBundle::FindMenu(const ResourceId& id) const
{
    const auto it = m_menus.find(id.Key());
    return it == m_menus.end() ? nullptr : &it->second;
}

ResourceBytes CResourceBundle::FindResource(const ResourceId& id, const std::string& type) const
{
    // The type is normalized here, while the id already was when the ResourceId was built.
    const auto byType = m_resources.find(NormalType(type));
    if (byType == m_resources.end()) {
        return {};
    }
    const auto it = byType->second.find(id.Key());
    if (it == byType->second.end()) {
        return {};
    }
    // An empty asset still is a resource: it is found, with size 0.
    static const std::uint8_t kEmpty = 0;
    // data() of an empty vector may be null, so a static byte supplies the pointer that marks the
    // resource as found.
    return {it->second.empty() ? &kEmpty : it->second.data(), it->second.size()};
}

std::vector<std::uint32_t> CResourceBundle::StringIds() const
{
    std::vector<std::uint32_t> ids;
    for (const auto& entry : m_strings) {
        ids.push_back(entry.first);
    }
    return ids;
}

// Gives the stored form, such as "#12" or "LOGO". Either can be passed back as a ResourceId name,
// since "#12" is not all digits and upper-casing leaves it unchanged. An unknown type gives an
// empty list.
std::vector<std::string> CResourceBundle::ResourceKeys(const std::string& type) const
{
    std::vector<std::string> keys;
    const auto byType = m_resources.find(NormalType(type));
    if (byType != m_resources.end()) {
        for (const auto& entry : byType->second) {
            keys.push_back(entry.first);
        }
    }
    return keys;
}

// Stored keys again, not the spelling used in the index; the same goes for MenuKeys.
std::vector<std::string> CResourceBundle::DialogKeys() const
{
    std::vector<std::string> keys;
    for (const auto& entry : m_dialogs) {
        keys.push_back(entry.first);
    }
    return keys;
}

std::vector<std::string> CResourceBundle::MenuKeys() const
{
    std::vector<std::string> keys;
    for (const auto& entry : m_menus) {
        keys.push_back(entry.first);
    }
    return keys;
}

}  // namespace ombrix::platform::resources
