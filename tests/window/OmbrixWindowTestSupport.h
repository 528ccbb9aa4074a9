/*
 * Gives tests windows whose drawing can be checked by pixel and whose messages can be checked by
 * count. Each message passes through WindowProc, which logs it and hands it on to the base class,
 * so the window still behaves normally. Paints are kept out of that log and counted in OnPaint.
 * The limited window answers the size question itself, and the rest takes the logging path.
 */
#pragma once
// Windows for the window-system tests: filled with one colour, recording
// what they receive; one also answers the sizes it may take.
#include <string>
#include <vector>

#include "platform/window/OmbrixWindow.h"

namespace ombrix::test {

class CFilledWindow : public ombrix::platform::window::CWindow {
public:
    explicit CFilledWindow(ColorRef color = 0) : m_color(color) {}

    LResult WindowProc(std::uint32_t message, WParam wParam, LParam lParam) override
    {
        // Count(kWmPaint) therefore gives 0; use m_nPaints for paints.
        if (message != kWmPaint) {
            m_received.push_back(message);
            if (message == kWmMouseMove) {
                m_lastPoint = PointFromLParam(lParam);
            }
        }
        return ombrix::platform::window::CWindow::WindowProc(message, wParam, lParam);
    }
    void OnPaint(ombrix::platform::graphics::CCanvas& canvas) override
    {
        ++m_nPaints;
        canvas.FillRect(GetClientRect(), m_color);
    }
    int Count(std::uint32_t message) const
    {
        int n = 0;
        for (auto m : m_received) {
            n += m == message ? 1 : 0;
        }
        return n;
    }

    ColorRef m_color;
    int m_nPaints = 0;
    std::vector<std::uint32_t> m_received;
    Point m_lastPoint;
};

// Answers the size limits a window is asked for.
class CLimitedWindow : public CFilledWindow {
public:
    CLimitedWindow(ColorRef color, Size minTrack, Size maxTrack)
        : CFilledWindow(color), m_minTrack(minTrack), m_maxTrack(maxTrack)
    {
    }

    LResult WindowProc(std::uint32_t message, WParam wParam, LParam lParam) override
    {
        if (message == kWmGetMinMaxInfo) {
            // lParam carries the address of the asker's struct, which is filled in place.
            // Returning here also keeps this message out of m_received.
            auto* info = reinterpret_cast<MinMaxInfo*>(lParam);
            info->minTrackSize = m_minTrack;
            info->maxTrackSize = m_maxTrack;
            return 0;
        }
        return CFilledWindow::WindowProc(message, wParam, lParam);
    }

private:
    Size m_minTrack;
    Size m_maxTrack;
};

}  // namespace ombrix::test
