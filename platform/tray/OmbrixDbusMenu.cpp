/*
 * Serves a tray menu to desktop hosts over the D-Bus interface com.canonical.dbusmenu. SetItems
 * flattens the item tree into one vector where a node's index is its id and node 0 is the root;
 * hosts read it through the layout and property calls and send clicks back as ids. Export
 * registers a table of static handlers with the menu object as userdata, so the object must keep
 * its address while registered. Each new item list raises the revision that both LayoutUpdated and
 * GetLayout report. No lock guards the nodes here, so SetItems and the bus handlers must not run
 * at the same time.
 */
#include "platform/tray/OmbrixDbusMenu.h"

#include <systemd/sd-bus.h>

#include <algorithm>
#include <memory>

#include "platform/logging/OmbrixLog.h"
#include "platform/graphics/OmbrixTextRanges.h"

using ombrix::platform::graphics::Utf16ToDisplayUtf8;

namespace ombrix::platform::tray {

namespace {

// Used for registering the object and for emitting its signal, which have to name the same
// interface.
const char* const kMenuInterface = "com.canonical.dbusmenu";
constexpr std::uint32_t kMenuVersion = 3;

// The property names a caller asked for; all of them when it named none.
class CPropertyFilter {
public:
    // Copies the names, so the filter does not depend on the array afterwards. A null array and
    // one without entries both leave m_names empty, which Wants takes as no restriction.
    explicit CPropertyFilter(char** names)
    {
        for (char** name = names; name != nullptr && *name != nullptr; ++name) {
            m_names.emplace_back(*name);
        }
    }
    bool Wants(const char* name) const
    {
        // The comparison is std::string against a C string, so names match by text and not by
        // pointer.
        return m_names.empty() || std::find(m_names.begin(), m_names.end(), name) != m_names.end();
    }

private:
    std::vector<std::string> m_names;
};

// sd_bus_message_read_strv hands the caller an allocated array of allocated strings, while strings
// from sd_bus_message_read point into the message and must not be freed. Hence each entry is freed
// first, then the array; null is accepted.
struct StrvDeleter {
    void operator()(char** strv) const
    {
        for (char** s = strv; s != nullptr && *s != nullptr; ++s) {
            free(*s);
        }
        free(strv);
    }
};
using Strv = std::unique_ptr<char*, StrvDeleter>;

// Drops the reference that sd_bus_message_new_method_return gives, on early returns as well as
// after sending.
struct MessageDeleter {
    void operator()(sd_bus_message* m) const { sd_bus_message_unref(m); }
};
using Message = std::unique_ptr<sd_bus_message, MessageDeleter>;

// The properties of a node that differ from dbusmenu's defaults (a standard,
// enabled, visible item without a label), as (name, value) pairs.
std::vector<std::pair<const char*, std::string>> PropertiesOf(const CDbusMenu::Node& node, bool root)
{
    std::vector<std::pair<const char*, std::string>> properties;
    // A separator is described by its type alone; returning here keeps its label and children out
    // of the properties.
    if (node.separator) {
        properties.emplace_back("type", "separator");
        return properties;
    }
    if (!root) {
        properties.emplace_back("label", node.label);
    }
    // The root is announced as a submenu even while it is empty, whereas an ordinary item is one
    // only when it has children.
    if (!node.children.empty() || root) {
        properties.emplace_back("children-display", "submenu");
    }
    return properties;
}

// Writes one a{sv}. The first failure stays in r and stops further appends; the container is then
// left open, so the caller has to give up the whole message.
int AppendProperties(sd_bus_message* reply, const CDbusMenu::Node& node, bool root, const CPropertyFilter& filter)
{
    int r = sd_bus_message_open_container(reply, 'a', "{sv}");
    for (const auto& [name, value] : PropertiesOf(node, root)) {
        if (r >= 0 && filter.Wants(name)) {
            r = sd_bus_message_append(reply, "{sv}", name, "s", value.c_str());
        }
    }
    return r < 0 ? r : sd_bus_message_close_container(reply);
}

}  // namespace

// The bus calls, with the menu as userdata.
struct CDbusMenuCalls {
    static CDbusMenu& Menu(void* userdata) { return *static_cast<CDbusMenu*>(userdata); }

    // Returns the negative code that goes with the error it fills in, so a handler can return this
    // result directly and sd-bus answers with that error.
    static int UnknownId(sd_bus_error* error, std::int32_t id)
    {
        return sd_bus_error_setf(error, SD_BUS_ERROR_INVALID_ARGS, "no menu item %d", static_cast<int>(id));
    }

    // (ia{sv}av): the node, and its children down to depth levels (-1: all).
    static int AppendLayout(sd_bus_message* reply, const CDbusMenu& menu, std::int32_t id, std::int32_t depth,
                            const CPropertyFilter& filter)
    {
        // The id must exist, since the result of Find is not tested: GetLayout checks the id it
        // starts from, and child ids come from Flatten.
        const CDbusMenu::Node& node = *menu.Find(id);
        int r = sd_bus_message_open_container(reply, 'r', "ia{sv}av");
        if (r < 0 || (r = sd_bus_message_append(reply, "i", id)) < 0 ||
            (r = AppendProperties(reply, node, id == 0, filter)) < 0 ||
            (r = sd_bus_message_open_container(reply, 'a', "v")) < 0) {
            return r;
        }
        // With depth 0 the child array is still opened and closed, only empty, because the
        // signature requires it. Asking for depth 1 at the root writes its direct items, each with
        // depth 0 and so without its own children; -1 is passed on unchanged and never reaches 0.
        if (depth != 0) {
            for (const std::int32_t child : node.children) {
                // Children are an array of variants, so each one is wrapped; the signature given
                // here has to equal the struct the recursive call opens.
                if ((r = sd_bus_message_open_container(reply, 'v', "(ia{sv}av)")) < 0 ||
                    (r = AppendLayout(reply, menu, child, depth < 0 ? -1 : depth - 1, filter)) < 0 ||
                    (r = sd_bus_message_close_container(reply)) < 0) {
                    return r;
                }
            }
        }
        // Containers close in reverse order of opening: first the child array, then the node's
        // struct.
        if ((r = sd_bus_message_close_container(reply)) < 0) {
            return r;
        }
        return sd_bus_message_close_container(reply);
    }

    // Takes over the reply, so it is released whether it was sent or building it failed. With a
    // null bus, sd_bus_send uses the bus the message belongs to. A negative r goes back to sd-bus,
    // which turns it into an error reply.
    static int Send(Message reply, int r) { return r < 0 ? r : sd_bus_send(nullptr, reply.get(), nullptr); }

    static int GetLayout(sd_bus_message* m, void* userdata, sd_bus_error* error)
    {
        const CDbusMenu& menu = Menu(userdata);
        std::int32_t parent = 0;
        std::int32_t depth = 0;
        char** names = nullptr;
        int r = sd_bus_message_read(m, "ii", &parent, &depth);
        if (r < 0 || (r = sd_bus_message_read_strv(m, &names)) < 0) {
            return r;
        }
        // Owned from here on, so each return below frees the names.
        const Strv owned(names);
        if (!menu.Find(parent)) {
            return UnknownId(error, parent);
        }
        sd_bus_message* reply = nullptr;
        if ((r = sd_bus_message_new_method_return(m, &reply)) < 0) {
            return r;
        }
        Message owner(reply);
        // The revision precedes the layout in the reply signature, and lets a host relate what it
        // reads to a LayoutUpdated signal.
        if ((r = sd_bus_message_append(reply, "u", menu.m_nRevision)) >= 0) {
            r = AppendLayout(reply, menu, parent, depth, CPropertyFilter(names));
        }
        return Send(std::move(owner), r);
    }

    static int GetGroupProperties(sd_bus_message* m, void* userdata, sd_bus_error*)
    {
        const CDbusMenu& menu = Menu(userdata);
        const void* data = nullptr;
        std::size_t size = 0;
        char** names = nullptr;
        int r = sd_bus_message_read_array(m, 'i', &data, &size);
        if (r < 0 || (r = sd_bus_message_read_strv(m, &names)) < 0) {
            return r;
        }
        const Strv owned(names);
        const CPropertyFilter filter(names);
        // size counts bytes, so 12 bytes are three ids. The data lies inside the message; the copy
        // gives a list that can be filled below.
        std::vector<std::int32_t> ids(static_cast<const std::int32_t*>(data),
                                      static_cast<const std::int32_t*>(data) + size / sizeof(std::int32_t));
        // An empty id list asks for every node, the root with id 0 included.
        if (ids.empty()) {
            for (std::size_t id = 0; id < menu.m_nodes.size(); ++id) {
                ids.push_back(static_cast<std::int32_t>(id));
            }
        }
        sd_bus_message* reply = nullptr;
        if ((r = sd_bus_message_new_method_return(m, &reply)) < 0) {
            return r;
        }
        Message owner(reply);
        r = sd_bus_message_open_container(reply, 'a', "(ia{sv})");
        for (const std::int32_t id : ids) {
            const CDbusMenu::Node* node = menu.Find(id);
            // Once r is negative the remaining ids are passed over too, so nothing more is written
            // to a message that failed.
            if (r < 0 || !node) {
                continue;  // unknown ids are left out
            }
            if ((r = sd_bus_message_open_container(reply, 'r', "ia{sv}")) >= 0 &&
                (r = sd_bus_message_append(reply, "i", id)) >= 0 &&
                (r = AppendProperties(reply, *node, id == 0, filter)) >= 0) {
                r = sd_bus_message_close_container(reply);
            }
        }
        if (r >= 0) {
            r = sd_bus_message_close_container(reply);
        }
        return Send(std::move(owner), r);
    }

    static int GetProperty(sd_bus_message* m, void* userdata, sd_bus_error* error)
    {
        const CDbusMenu& menu = Menu(userdata);
        std::int32_t id = 0;
        const char* name = nullptr;
        const int r = sd_bus_message_read(m, "is", &id, &name);
        if (r < 0) {
            return r;
        }
        const CDbusMenu::Node* node = menu.Find(id);
        if (!node) {
            return UnknownId(error, id);
        }
        // Searches the same list that AppendProperties writes, so a single property and a bulk
        // reply give the same value.
        for (const auto& [property, value] : PropertiesOf(*node, id == 0)) {
            if (std::string(property) == name) {
                return sd_bus_reply_method_return(m, "v", "s", value.c_str());
            }
        }
        return sd_bus_error_setf(error, SD_BUS_ERROR_INVALID_ARGS, "menu item %d has no property %s",
                                 static_cast<int>(id), name);
    }

    // One event of a host: a click on an item with a command chooses it;
    // the rest (hovered, opened, closed) changes nothing here. False for an
    // unknown item.
    static bool Apply(CDbusMenu& menu, std::int32_t id, const char* event)
    {
        const CDbusMenu::Node* node = menu.Find(id);
        if (!node) {
            return false;
        }
        // Command 0 marks an item that triggers nothing. The callback is tested because calling an
        // empty std::function throws. An event that has no effect still returns true, as the item
        // is known.
        if (std::string(event) == "clicked" && node->command != 0 && menu.m_chosen) {
            // node must not be used after this call: if the callback leads to SetItems, the vector
            // is rebuilt and the pointer dangles.
            menu.m_chosen(node->command);
        }
        return true;
    }

    // Reads (isvu) in place: the variant's data and the time mean nothing here.
    static int ReadEvent(sd_bus_message* m, std::int32_t* id, const char** event)
    {
        // The event string points into the message and is valid only as long as the message is.
        int r = sd_bus_message_read(m, "is", id, event);
        if (r < 0 || (r = sd_bus_message_skip(m, "v")) < 0) {
            return r;
        }
        return sd_bus_message_skip(m, "u");
    }

    static int Event(sd_bus_message* m, void* userdata, sd_bus_error* error)
    {
        std::int32_t id = 0;
        const char* event = nullptr;
        const int r = ReadEvent(m, &id, &event);
        if (r < 0) {
            return r;
        }
        if (!Apply(Menu(userdata), id, event)) {
            return UnknownId(error, id);
        }
        return sd_bus_reply_method_return(m, "");
    }

    static int EventGroup(sd_bus_message* m, void* userdata, sd_bus_error* error)
    {
        std::vector<std::int32_t> unknown;
        std::size_t count = 0;
        int r = sd_bus_message_enter_container(m, 'a', "(isvu)");
        // Entering yields a positive value for each further struct, 0 at the end of the array and
        // a negative value on failure, so the loop's end and an error are told apart by r
        // afterwards.
        while (r >= 0 && (r = sd_bus_message_enter_container(m, 'r', "isvu")) > 0) {
            std::int32_t id = 0;
            const char* event = nullptr;
            // The struct has to be left before the next one can be entered.
            if ((r = ReadEvent(m, &id, &event)) < 0 || (r = sd_bus_message_exit_container(m)) < 0) {
                break;
            }
            ++count;
            // Events take effect as they are read, in the order sent; a later unreadable entry
            // does not undo earlier ones. The menu is looked at again for each event, so it has to
            // outlive the callbacks.
            if (!Apply(Menu(userdata), id, event)) {
                unknown.push_back(id);
            }
        }
        if (r < 0 || (r = sd_bus_message_exit_container(m)) < 0) {
            return r;
        }
        // The call fails only when no event found its item. Of three events with one unknown id,
        // two are applied and that id is returned; an empty group gets an empty list.
        if (count > 0 && unknown.size() == count) {
            return UnknownId(error, unknown.front());
        }
        return ReplyIds(m, unknown);
    }

    static int ReplyIds(sd_bus_message* m, const std::vector<std::int32_t>& ids)
    {
        sd_bus_message* reply = nullptr;
        int r = sd_bus_message_new_method_return(m, &reply);
        if (r < 0) {
            return r;
        }
        Message owner(reply);
        // The array length is given in bytes, not elements.
        r = sd_bus_message_append_array(reply, 'i', ids.data(), ids.size() * sizeof(std::int32_t));
        return Send(std::move(owner), r);
    }

    static int AboutToShow(sd_bus_message* m, void* userdata, sd_bus_error* error)
    {
        std::int32_t id = 0;
        const int r = sd_bus_message_read(m, "i", &id);
        if (r < 0) {
            return r;
        }
        if (!Menu(userdata).Find(id)) {
            return UnknownId(error, id);
        }
        return sd_bus_reply_method_return(m, "b", 0);  // the layout is always up to date
    }

    static int AboutToShowGroup(sd_bus_message* m, void* userdata, sd_bus_error*)
    {
        const void* data = nullptr;
        std::size_t size = 0;
        int r = sd_bus_message_read_array(m, 'i', &data, &size);
        if (r < 0) {
            return r;
        }
        std::vector<std::int32_t> unknown;
        for (std::size_t i = 0; i < size / sizeof(std::int32_t); ++i) {
            const std::int32_t id = static_cast<const std::int32_t*>(data)[i];
            if (!Menu(userdata).Find(id)) {
                unknown.push_back(id);
            }
        }
        sd_bus_message* reply = nullptr;
        if ((r = sd_bus_message_new_method_return(m, &reply)) < 0) {
            return r;
        }
        Message owner(reply);
        // The reply holds two arrays, ids needing an update and ids not found. The first is always
        // empty, but has to be written for the reply to match aiai.
        if ((r = sd_bus_message_append_array(reply, 'i', nullptr, 0)) >= 0) {
            r = sd_bus_message_append_array(reply, 'i', unknown.data(), unknown.size() * sizeof(std::int32_t));
        }
        return Send(std::move(owner), r);
    }

    static int GetMenuProperty(sd_bus*, const char*, const char*, const char* property, sd_bus_message* reply, void*,
                               sd_bus_error*)
    {
        const std::string name = property;
        if (name == "Version") {
            return sd_bus_message_append(reply, "u", kMenuVersion);
        }
        if (name == "TextDirection") {
            return sd_bus_message_append(reply, "s", "ltr");
        }
        if (name == "Status") {
            return sd_bus_message_append(reply, "s", "normal");
        }
        // Reached only for the fourth property the table routes here; another property needs its
        // own branch above. The 0 is the element count of the string array.
        return sd_bus_message_append(reply, "as", 0);  // IconThemePath: none
    }
};

namespace {

// sd-bus keeps using this table after registration, so it needs static storage. The signature
// strings must agree with what each handler reads and appends. The properties are marked constant,
// so clients may cache them.
const sd_bus_vtable kMenuVtable[] = {
    SD_BUS_VTABLE_START(0),
    SD_BUS_PROPERTY("Version", "u", CDbusMenuCalls::GetMenuProperty, 0, SD_BUS_VTABLE_PROPERTY_CONST),
    SD_BUS_PROPERTY("TextDirection", "s", CDbusMenuCalls::GetMenuProperty, 0, SD_BUS_VTABLE_PROPERTY_CONST),
    SD_BUS_PROPERTY("Status", "s", CDbusMenuCalls::GetMenuProperty, 0, SD_BUS_VTABLE_PROPERTY_CONST),
    SD_BUS_PROPERTY("IconThemePath", "as", CDbusMenuCalls::GetMenuProperty, 0, SD_BUS_VTABLE_PROPERTY_CONST),
    SD_BUS_METHOD("GetLayout", "iias", "u(ia{sv}av)", CDbusMenuCalls::GetLayout, SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_METHOD("GetGroupProperties", "aias", "a(ia{sv})", CDbusMenuCalls::GetGroupProperties,
                  SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_METHOD("GetProperty", "is", "v", CDbusMenuCalls::GetProperty, SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_METHOD("Event", "isvu", "", CDbusMenuCalls::Event, SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_METHOD("EventGroup", "a(isvu)", "ai", CDbusMenuCalls::EventGroup, SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_METHOD("AboutToShow", "i", "b", CDbusMenuCalls::AboutToShow, SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_METHOD("AboutToShowGroup", "ai", "aiai", CDbusMenuCalls::AboutToShowGroup, SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_SIGNAL("ItemsPropertiesUpdated", "a(ia{sv})a(ias)", 0),
    SD_BUS_SIGNAL("LayoutUpdated", "ui", 0),
    SD_BUS_SIGNAL("ItemActivationRequested", "iu", 0),
    SD_BUS_VTABLE_END,
};

}  // namespace

CDbusMenu::~CDbusMenu()
{
    // Releasing the slot takes the object off the bus, so no handler is called with a dead menu. A
    // null slot, from a menu never exported, is accepted.
    sd_bus_slot_unref(m_pSlot);
}

int CDbusMenu::Export(sd_bus* bus, const char* path)
{
    // Handlers look up id 0 as soon as the object is visible, so the root must exist before
    // registration. Items set earlier are kept.
    if (m_nodes.empty()) {
        m_nodes.emplace_back();  // the root, with no items yet
    }
    const int r = sd_bus_add_object_vtable(bus, &m_pSlot, path, kMenuInterface, kMenuVtable, this);
    if (r >= 0) {
        // Stored only on success, so SetItems emits no signal for a menu that is not on the bus.
        m_pBus = bus;
        m_strPath = path;
    }
    return r;
}

void CDbusMenu::SetItems(const std::vector<TrayMenuItem>& items)
{
    // Starts over with a bare root, so ids are given out anew from 1 and pointers from Find become
    // invalid.
    m_nodes.assign(1, Node());
    Flatten(items, 0);
    // Raised before the signal, so the number announced is the one the next GetLayout returns.
    ++m_nRevision;
    // The final 0 names the root as the changed part, so the whole layout counts as new. A failed
    // signal is only logged; the new items stay in place.
    if (m_pBus &&
        sd_bus_emit_signal(m_pBus, m_strPath.c_str(), kMenuInterface, "LayoutUpdated", "ui", m_nRevision, 0) < 0) {
        OMBRIX_LOG(2, "CDbusMenu::SetItems - the hosts could not be told of the new menu");
    }
}

void CDbusMenu::Flatten(const std::vector<TrayMenuItem>& items, std::int32_t parent)
{
    for (const TrayMenuItem& item : items) {
        // The id is the index the node is about to get, so nothing may be added before the
        // push_back. For A containing B, followed by C, the ids are 1, 2 and 3, and the root's
        // children are 1 and 3.
        const auto id = static_cast<std::int32_t>(m_nodes.size());
        Node node;
        node.command = item.command;
        node.separator = item.separator;
        node.label = Label(item.text);
        m_nodes.push_back(std::move(node));
        // The parent is looked up by index each time, because push_back may move the vector and
        // invalidate a reference to it.
        m_nodes[static_cast<std::size_t>(parent)].children.push_back(id);
        Flatten(item.items, id);
    }
}

const CDbusMenu::Node* CDbusMenu::Find(std::int32_t id) const
{
    // The sign is tested before the cast, since a negative id from the bus would become a huge
    // index.
    return id >= 0 && static_cast<std::size_t>(id) < m_nodes.size() ? &m_nodes[static_cast<std::size_t>(id)] : nullptr;
}

// Turns the & access key marks of the item text into the _ marks of dbusmenu: "&File" becomes
// "_File", "A && B" becomes "A & B" and "a_b" becomes "a__b".
std::string CDbusMenu::Label(const wstring& text)
{
    wstring label;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char16_t c = text[i];
        // A & at the very end marks no letter and is copied as it stands.
        if (c == u'&' && i + 1 < text.size()) {
            ++i;
            if (text[i] == u'&') {
                label += u'&';
                continue;
            }
            label += u'_';
        }
        // A literal underscore is doubled so it is not read as a mark. This also covers one that
        // follows &: "&_x" gives "___x", one mark and an escaped underscore.
        if (text[i] == u'_') {
            label += u'_';
        }
        label += text[i];
    }
    return Utf16ToDisplayUtf8(label);
}

}  // namespace ombrix::platform::tray
