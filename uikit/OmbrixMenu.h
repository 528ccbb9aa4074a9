#pragma once
// Menus from the bundles and the popup that shows one: items in a column at
// a point on the screen, the one under the pointer highlighted; a click on
// a command chooses it, Esc or losing the activation closes it with none.
//
// Nothing modal blocks a test: TrackPopupMenu first asks a hook, which may
// answer in place of the user or act on the open popup and leave the rest
// to its loop.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "platform/resources/OmbrixResourceBundle.h"
#include "platform/window/OmbrixWindow.h"

namespace ombrix::uikit {

// TrackPopupMenu flags.
constexpr unsigned kTpmLeftAlign = 0x0000;
constexpr unsigned kTpmReturnCmd = 0x0100;
constexpr unsigned kTpmNoNotify = 0x0080;

class CMenu {
public:
    CMenu() = default;
    explicit CMenu(std::vector<ombrix::platform::resources::MenuItem> items);

    // The menu `id` of the process's resource chain; false when none has it.
    bool LoadMenu(const ombrix::platform::resources::ResourceId& id);
    const std::vector<ombrix::platform::resources::MenuItem>& Items() const { return m_items; }
    // The sub-menu at that position, or null when the item there is none.
    CMenu* GetSubMenu(int position);

    // Shows the menu at (x, y) on the screen until a choice or a cancel. The
    // chosen command is posted to target as kWmCommand (id in the low word),
    // or returned instead with kTpmReturnCmd. Returns the command (0 for none)
    // with kTpmReturnCmd, else whether one was chosen.
    std::uint32_t TrackPopupMenu(unsigned flags, int x, int y, ombrix::platform::window::CWindow* target);

private:
    std::vector<ombrix::platform::resources::MenuItem> m_items;
    std::vector<std::unique_ptr<CMenu>> m_subMenus;  // by position, made when asked for
};

// The popup of a menu, for hooks: its rows on the screen and the item each
// shows.
struct PopupMenuRequest {
    WindowHandle popup = 0;
    Point at;
    const std::vector<ombrix::platform::resources::MenuItem>* items = nullptr;
    std::vector<Rect> rows;  // on the screen, one per item
    WindowHandle target = 0;
};
// A command answers in place of the user (0: cancelled); nothing lets the
// popup's own loop run. Process-wide; null removes it.
using PopupMenuHook = std::function<std::optional<std::uint32_t>(const PopupMenuRequest& request)>;
void SetPopupMenuHook(PopupMenuHook hook);

}  // namespace ombrix::uikit
