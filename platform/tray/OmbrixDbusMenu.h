#pragma once
// The tray icon's menu as a com.canonical.dbusmenu object, the menu a
// StatusNotifierItem names in its Menu property: the host reads the layout,
// draws the menu itself and reports the click, which becomes the item's
// command. Served on the connection of the item it belongs to, on that
// connection's thread.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/tray/OmbrixTrayIcon.h"

struct sd_bus;
struct sd_bus_slot;

namespace ombrix::platform::tray {

class CDbusMenu {
public:
    using ChosenSink = std::function<void(std::uint32_t command)>;

    explicit CDbusMenu(ChosenSink chosen) : m_chosen(std::move(chosen)) {}
    ~CDbusMenu();
    CDbusMenu(const CDbusMenu&) = delete;
    CDbusMenu& operator=(const CDbusMenu&) = delete;

    // Serves the menu at path; a negative errno when the bus refuses it.
    int Export(sd_bus* bus, const char* path);
    // The items shown from now on; hosts are told the layout changed.
    void SetItems(const std::vector<TrayMenuItem>& items);

    // An entry of the menu, by its id: the root is 0, the items follow in
    // the order of the menu, depth first.
    struct Node {
        std::vector<std::int32_t> children;
        std::uint32_t command = 0;
        std::string label;  // with '_' before the access key
        bool separator = false;
    };
    // The label as hosts take it, from the menu's text: "&&" an ampersand,
    // '&' before the access key becomes '_', and a '_' of the text is doubled.
    static std::string Label(const wstring& text);

private:
    friend struct CDbusMenuCalls;

    void Flatten(const std::vector<TrayMenuItem>& items, std::int32_t parent);
    const Node* Find(std::int32_t id) const;

    ChosenSink m_chosen;
    std::vector<Node> m_nodes;
    std::uint32_t m_nRevision = 1;
    sd_bus* m_pBus = nullptr;
    sd_bus_slot* m_pSlot = nullptr;
    std::string m_strPath;
};

}  // namespace ombrix::platform::tray
