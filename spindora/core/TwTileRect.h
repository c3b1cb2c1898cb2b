// An integer rectangle with inclusive edges, used for regions of tiles and of pixels by the tiled
// image and the threaded image operations. The member order (left, right, top, bottom) is part of
// its contract; a rectangle with any edge at -1 is empty, and a new one is empty.
#pragma once

#include <algorithm>

class TwTileRect {
public:
    int left = -1;
    int right = -1;
    int top = -1;
    int bottom = -1;

    // Note the argument order differs from the member order.
    void set(int l, int t, int r, int b)
    {
        left = l;
        top = t;
        right = r;
        bottom = b;
    }

    bool isEmpty() const { return left == -1 || right == -1 || top == -1 || bottom == -1; }

    bool contains(int x, int y) const
    {
        return !isEmpty() && left <= x && x <= right && top <= y && y <= bottom;
    }

    // An empty rectangle becomes the single point; otherwise it grows to include it.
    void extend(int x, int y)
    {
        if (isEmpty()) {
            set(x, y, x, y);
            return;
        }
        left = std::min(left, x);
        right = std::max(right, x);
        top = std::min(top, y);
        bottom = std::max(bottom, y);
    }

    // An empty rectangle becomes a copy of other; otherwise each edge moves outwards to include
    // other. An empty other changes nothing: taking its -1 edges would make this one empty.
    void unite(const TwTileRect& other)
    {
        if (other.isEmpty())
            return;
        if (isEmpty()) {
            *this = other;
            return;
        }
        left = std::min(left, other.left);
        right = std::max(right, other.right);
        top = std::min(top, other.top);
        bottom = std::max(bottom, other.bottom);
    }

    bool operator==(const TwTileRect& other) const
    {
        return left == other.left && right == other.right && top == other.top && bottom == other.bottom;
    }
    bool operator!=(const TwTileRect& other) const { return !(*this == other); }
};
