/*
 * Sorts the messages that reach a window into tallies and then passes each one on to the base
 * class. Application messages are counted by number, commands by their parameter, and left-button
 * presses that land on the window itself get a count of their own. Tests read the tallies through
 * Count() and Commands(), or set m_onMessage to look at an application message while it is being
 * delivered.
 */
#pragma once
// The window a control sits in during a test: it counts the messages its
// controls send it and remembers the last one's parameters.
#include <cstdint>
#include <map>
#include <string>

#include "platform/window/OmbrixOffscreenPresentation.h"
#include "platform/window/OmbrixWindow.h"

namespace ombrix::test {

class CRecordingParent : public ombrix::platform::window::CWindow {
public:
    explicit CRecordingParent(ColorRef back = MakeColorRef(0xFF, 0xFF, 0xFF)) : m_back(back) {}

    LResult WindowProc(std::uint32_t message, WParam wParam, LParam lParam) override
    {
        // The range WM_APP to 0xBFFF. The tally and the last parameters are stored before the
        // callback runs, so the callback already sees them.
        if (message >= 0x8000 && message < 0xC000) {
            ++m_counts[message];
            m_lastWParam = wParam;
            m_lastLParam = lParam;
            if (m_onMessage) {
                m_onMessage(message, wParam, lParam);
            }
        } else if (message == kWmCommand) {
            // The key holds the id in the low word and the notification code in the high word;
            // Commands() builds the same key with MakeWParam().
            ++m_commands[static_cast<std::uint32_t>(wParam)];
        } else if (message == kWmLButtonDown) {
            ++m_nOwnClicks;
        }
        return ombrix::platform::window::CWindow::WindowProc(message, wParam, lParam);
    }
    void OnPaint(ombrix::platform::graphics::CCanvas& canvas) override { canvas.FillRect(GetClientRect(), m_back); }

    int Count(std::uint32_t message) const
    {
        auto it = m_counts.find(message);
        return it == m_counts.end() ? 0 : it->second;
    }
    int Commands(std::uint32_t id, std::uint32_t code = 0) const
    {
        auto it = m_commands.find(static_cast<std::uint32_t>(MakeWParam(id, code)));
        return it == m_commands.end() ? 0 : it->second;
    }
    // The last parameters and the callback are kept.
    void Reset()
    {
        m_counts.clear();
        m_commands.clear();
        m_nOwnClicks = 0;
    }

    ColorRef m_back;
    std::map<std::uint32_t, int> m_counts;
    std::map<std::uint32_t, int> m_commands;
    WParam m_lastWParam = 0;
    LParam m_lastLParam = 0;
    int m_nOwnClicks = 0;
    std::function<void(std::uint32_t, WParam, LParam)> m_onMessage;
};

}  // namespace ombrix::test
