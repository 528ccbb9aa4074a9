#pragma once
// Points and rectangles in pixels, as the window system measures them:
// right and bottom are exclusive.
#include <algorithm>

namespace ombrix::platform::graphics {

struct Point {
    int x = 0;
    int y = 0;
    bool operator==(const Point& o) const { return x == o.x && y == o.y; }
};

struct Size {
    int cx = 0;
    int cy = 0;
    bool operator==(const Size& o) const { return cx == o.cx && cy == o.cy; }
};

struct Rect {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;

    int Width() const { return right - left; }
    int Height() const { return bottom - top; }
    bool IsEmpty() const { return right <= left || bottom <= top; }
    bool Contains(Point p) const { return p.x >= left && p.x < right && p.y >= top && p.y < bottom; }
    Rect Deflated(int by) const { return Rect{left + by, top + by, right - by, bottom - by}; }
    Rect Offset(int dx, int dy) const { return Rect{left + dx, top + dy, right + dx, bottom + dy}; }
    Rect Intersect(const Rect& o) const
    {
        return Rect{std::max(left, o.left), std::max(top, o.top), std::min(right, o.right), std::min(bottom, o.bottom)};
    }
    bool operator==(const Rect& o) const
    {
        return left == o.left && top == o.top && right == o.right && bottom == o.bottom;
    }
};

}  // namespace ombrix::platform::graphics

// Code in every folder names these as the system's own names, from the ombrix:: scope.
namespace ombrix {
using platform::graphics::Point;
using platform::graphics::Rect;
using platform::graphics::Size;
}  // namespace ombrix
