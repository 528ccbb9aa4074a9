/*
 * Shows a menu as a topmost popup window and waits for one command id, with 0 standing for none.
 * TrackPopupMenu builds the window over the menu's own item list, offers the open popup to a
 * process-wide hook and, when the hook gives no answer, runs a modal loop until the popup reports
 * that it is done. The input handlers do not close the window: they record a result, and the loop
 * polls for it. Painting, hit testing and the hook's request share one row computation, so they
 * agree on where an item is. Sub-menus are made on demand and kept by their parent menu.
 */
#include "uikit/OmbrixMenu.h"

#include <algorithm>
#include <mutex>

#include "platform/logging/OmbrixLog.h"
#include "platform/resources/OmbrixResourceChain.h"

using ombrix::platform::graphics::CCanvas;
using ombrix::platform::graphics::TextFormat;
using ombrix::platform::window::CWindow;
using ombrix::platform::window::GetPresentation;

namespace ombrix::uikit {

namespace {

// In pixels. Open sums the row and separator heights for the window's height and Rows places the
// items with them, so the two must keep using the same values.
constexpr int kRowHeight = 28;
constexpr int kSeparatorHeight = 9;
constexpr int kMinWidth = 180;
constexpr int kTextIndent = 24;
constexpr ColorRef kMenuBack = MakeColorRef(0xF9, 0xF9, 0xF9);
constexpr ColorRef kMenuBorder = MakeColorRef(0xA0, 0xA0, 0xA0);
constexpr ColorRef kMenuHighlight = MakeColorRef(0xE5, 0xF1, 0xFB);
constexpr ColorRef kMenuText = MakeColorRef(0x00, 0x00, 0x00);
constexpr ColorRef kMenuGrayText = MakeColorRef(0x80, 0x80, 0x80);
const char* const kPopupClass = "OmbrixPopupMenu";
constexpr std::uintptr_t kActivateTimer = 1;
constexpr std::uint32_t kActivateIntervalMs = 50;
// Five repeats at 50 ms keep asking for the activation for about a quarter of a second.
constexpr int kActivateTries = 5;

struct CMenuHooks {
    std::mutex mutex;
    PopupMenuHook hook;
};

// Allocated once and never freed, so the mutex and the hook stay usable while other statics are
// destroyed at exit.
CMenuHooks& Hooks()
{
    static auto* const hooks = new CMenuHooks();
    return *hooks;
}

// "&Open" shows as "Open"; "&&" is one ampersand.
wstring ShownText(const wstring& text)
{
    wstring shown;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // A lone "&" at the very end has no character to mark and is kept.
        if (text[i] == u'&' && i + 1 < text.size()) {
            ++i;
        }
        shown += text[i];
    }
    return shown;
}

// Separators, sub-menu headings and items with id 0 cannot be chosen: 0 already means that the
// menu was cancelled.
bool IsCommand(const ombrix::platform::resources::MenuItem& item)
{
    return !item.separator && item.items.empty() && item.id != 0;
}

class CPopupMenuWindow : public CWindow {
public:
    // Keeps a reference to the caller's items, not a copy. The list must outlive the popup and
    // stay unchanged while it is open, since rows and items are matched by index.
    explicit CPopupMenuWindow(const std::vector<ombrix::platform::resources::MenuItem>& items) : m_items(items) {}

    bool Open(Point at)
    {
        static std::once_flag once;
        std::call_once(once, [] { RegisterWindowClass(WindowClass{kPopupClass}); });
        std::size_t longest = 0;
        // The 2 is the one-pixel border above and below the rows: two commands and a separator
        // give 2 + 28 + 28 + 9 = 67.
        int height = 2;
        for (const auto& item : m_items) {
            longest = std::max(longest, ShownText(item.text).size());
            height += item.separator ? kSeparatorHeight : kRowHeight;
        }
        // The width is estimated at 8 pixels a character, not measured: 20 characters give 160 +
        // 48 = 208, while 10 give 128 and so the minimum of 180.
        const int width = std::max(kMinWidth, static_cast<int>(longest) * 8 + 2 * kTextIndent);
        Rect rect{at.x, at.y, at.x + width, at.y + height};
        // Kept on the monitor of the point: opened upwards or leftwards near its edges.
        for (const auto& monitor : GetPresentation().Monitors()) {
            if (!monitor.rect.Contains(at)) {
                continue;
            }
            // With a height of 67, a menu asked for at y = 1000 on a monitor ending at 1050 would
            // reach 1067, so it spans 933 to 1000 instead.
            if (rect.bottom > monitor.rect.bottom) {
                rect = Rect{rect.left, at.y - height, rect.right, at.y};
            }
            if (rect.right > monitor.rect.right) {
                rect = Rect{at.x - width, rect.top, at.x, rect.bottom};
            }
        }
        if (!Create(kPopupClass, u"", kWsPopup | kWsVisible, rect, nullptr, 0, kWsExTopmost | kWsExCovering)) {
            return false;
        }
        SetFont(LogFont{"Sans", -13, false, false}, false);
        SetActiveWindow();
        SetFocus();
        // A display gives the keyboard only to a window it shows: the first
        // activation may come before that, so it is asked again a few times.
        SetTimer(kActivateTimer, kActivateIntervalMs);
        return true;
    }

    // One rectangle per item, separators included, in screen coordinates and inside the one-pixel
    // border. The index of a row is the index of its item.
    std::vector<Rect> Rows() const
    {
        std::vector<Rect> rows;
        const Rect window = GetWindowRect();
        int y = 1;
        for (const auto& item : m_items) {
            const int h = item.separator ? kSeparatorHeight : kRowHeight;
            rows.push_back(Rect{window.left + 1, window.top + y, window.right - 1, window.top + y + h});
            y += h;
        }
        return rows;
    }

    bool Done() const { return m_bDone; }
    std::uint32_t Chosen() const { return m_nChosen; }

    void OnPaint(CCanvas& canvas) override
    {
        const Rect client = GetClientRect();
        canvas.Rectangle(client, kMenuBack, kMenuBorder);
        const Rect window = GetWindowRect();
        const auto rows = Rows();
        TextFormat format = GetTextFormat();
        format.centered = false;
        for (std::size_t i = 0; i < m_items.size(); ++i) {
            // Rows are in screen coordinates and the canvas draws in client ones, so the window's
            // origin is taken off.
            const Rect row{rows[i].left - window.left, rows[i].top - window.top, rows[i].right - window.left,
                           rows[i].bottom - window.top};
            const auto& item = m_items[i];
            if (item.separator) {
                const int mid = (row.top + row.bottom) / 2;
                canvas.FillRect(Rect{row.left + 8, mid, row.right - 8, mid + 1}, kMenuBorder);
                continue;
            }
            if (static_cast<int>(i) == m_nHot && IsCommand(item)) {
                canvas.FillRect(row, kMenuHighlight);
            }
            wstring text = ShownText(item.text);
            if (!item.items.empty()) {
                text += u"  \u203A";
            }
            canvas.DrawText(text, Rect{row.left + kTextIndent, row.top, row.right - 8, row.bottom},
                            IsCommand(item) ? kMenuText : kMenuGrayText, format);
        }
    }

protected:
    void OnMouseMove(WParam, Point point) override { SetHot(RowAt(point)); }
    void OnLButtonUp(WParam, Point point) override
    {
        const int row = RowAt(point);
        if (row >= 0 && IsCommand(m_items[static_cast<std::size_t>(row)])) {
            Finish(m_items[static_cast<std::size_t>(row)].id);
        }
    }
    void OnKeyDown(std::uint32_t vk) override
    {
        if (vk == kVkEscape) {
            Finish(0);
        } else if (vk == kVkReturn && m_nHot >= 0) {
            // SetHot lets only commands become the highlighted row, so the id needs no further
            // test.
            Finish(m_items[static_cast<std::size_t>(m_nHot)].id);
        } else if (vk == kVkDown || vk == kVkUp) {
            Step(vk == kVkDown ? 1 : -1);
        }
    }
    void OnActivate(bool active) override
    {
        if (!active) {
            Finish(0);
        }
    }
    void OnClose() override { Finish(0); }
    void OnTimer(std::uintptr_t id) override
    {
        if (id != kActivateTimer) {
            return;
        }
        // Counts the ticks: the first five ask for the activation, the sixth stops the timer.
        if (++m_nActivations > kActivateTries) {
            KillTimer(kActivateTimer);
            return;
        }
        SetActiveWindow();
    }

private:
    int RowAt(Point client) const
    {
        const Rect window = GetWindowRect();
        const auto rows = Rows();
        // The pointer comes in client coordinates and has to be moved to the screen to be compared
        // with Rows.
        const Point screen{client.x + window.left, client.y + window.top};
        for (std::size_t i = 0; i < rows.size(); ++i) {
            if (rows[i].Contains(screen)) {
                return static_cast<int>(i);
            }
        }
        return -1;
    }
    // Keeps the rule that m_nHot is either -1 or the index of a command. It repaints only on a
    // change, so moving the pointer within one row costs nothing.
    void SetHot(int row)
    {
        if (row >= 0 && !IsCommand(m_items[static_cast<std::size_t>(row)])) {
            row = -1;
        }
        if (row != m_nHot) {
            m_nHot = row;
            Invalidate();
        }
    }
    void Step(int direction)
    {
        const int count = static_cast<int>(m_items.size());
        int row = m_nHot;
        for (int n = 0; n < count; ++n) {
            // Adding count before the remainder keeps it from going negative: stepping up from row
            // 0 of 5 gives (0 - 1 + 5) % 5 = 4. At most count steps are tried, so a menu without
            // commands ends the loop with the highlight as it was.
            row = (row + direction + count) % count;
            if (IsCommand(m_items[static_cast<std::size_t>(row)])) {
                SetHot(row);
                return;
            }
        }
    }
    // The first result wins: a later loss of activation, which also ends here with 0, cannot erase
    // a command already chosen.
    void Finish(std::uint32_t chosen)
    {
        if (!m_bDone) {
            m_bDone = true;
            m_nChosen = chosen;
        }
    }

    const std::vector<ombrix::platform::resources::MenuItem>& m_items;
    int m_nHot = -1;
    int m_nActivations = 0;
    bool m_bDone = false;
    std::uint32_t m_nChosen = 0;
};

}  // namespace

CMenu::CMenu(std::vector<ombrix::platform::resources::MenuItem> items) : m_items(std::move(items)) {}

// The first bundle in the search order that has the menu wins. Success destroys the cached
// sub-menus, so pointers from GetSubMenu must not be used afterwards; failure leaves the old items
// in place.
bool CMenu::LoadMenu(const ombrix::platform::resources::ResourceId& id)
{
    for (const auto& bundle : ombrix::platform::resources::CResourceChain::Process().SearchOrder()) {
        if (const auto* items = bundle->FindMenu(id)) {
            m_items = *items;
            m_subMenus.clear();
            return true;
        }
    }
    OMBRIX_LOG(3, "CMenu::LoadMenu - no menu " << id.Key());
    return false;
}

CMenu* CMenu::GetSubMenu(int position)
{
    if (position < 0 || static_cast<std::size_t>(position) >= m_items.size() ||
        m_items[static_cast<std::size_t>(position)].items.empty()) {
        return nullptr;
    }
    // The cache has one slot per item. The sub-menu gets its own copy of the items and stays owned
    // by this menu, so repeated calls return the same pointer.
    m_subMenus.resize(m_items.size());
    auto& sub = m_subMenus[static_cast<std::size_t>(position)];
    if (!sub) {
        sub = std::make_unique<CMenu>(m_items[static_cast<std::size_t>(position)].items);
    }
    return sub.get();
}

std::uint32_t CMenu::TrackPopupMenu(unsigned flags, int x, int y, CWindow* target)
{
    std::uint32_t chosen = 0;
    {
        CPopupMenuWindow popup(m_items);
        if (m_items.empty() || !popup.Open(Point{x, y})) {
            return 0;
        }
        PopupMenuHook hook;
        {
            // The hook is copied under the lock and called after it is released, so a hook may
            // itself call SetPopupMenuHook without a deadlock.
            std::lock_guard<std::mutex> lock(Hooks().mutex);
            hook = Hooks().hook;
        }
        std::optional<std::uint32_t> answer;
        if (hook) {
            PopupMenuRequest request;
            request.popup = popup.GetSafeHwnd();
            request.at = Point{x, y};
            request.items = &m_items;
            request.rows = popup.Rows();
            request.target = target ? target->GetSafeHwnd() : 0;
            answer = hook(request);
        }
        if (answer) {
            chosen = *answer;
        } else {
            // A hook may have finished the popup by acting on it without answering, in which case
            // there is nothing left to wait for.
            if (!popup.Done()) {
                RunModalLoop([&popup] { return popup.Done(); });
            }
            chosen = popup.Chosen();
        }
    }
    if (flags & kTpmReturnCmd) {
        return chosen;
    }
    // By now the popup object is gone. The target's handle is checked only here, after the loop,
    // because the target may have lost its window while the menu was open.
    if (chosen != 0 && target && target->GetSafeHwnd() != 0) {
        target->PostMessage(kWmCommand, chosen & 0xFFFF, 0);
    }
    return chosen != 0 ? 1 : 0;
}

void SetPopupMenuHook(PopupMenuHook hook)
{
    std::lock_guard<std::mutex> lock(Hooks().mutex);
    Hooks().hook = std::move(hook);
}

}  // namespace ombrix::uikit
