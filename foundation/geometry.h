// Integer points and rectangles in view pixels, shared by the view elements, sprites and panels.
#pragma once

// A position, or a size when x is the width and y the height.
struct point {
    int x = 0;
    int y = 0;

    point() = default;
    point(int x_value, int y_value) : x(x_value), y(y_value) {}

    point operator+(const point& o) const { return {x + o.x, y + o.y}; }
    point operator-(const point& o) const { return {x - o.x, y - o.y}; }
    point& operator+=(const point& o);
    bool operator==(const point& o) const = default;
};

// Right and bottom are exclusive: the size is (right - left, bottom - top).
struct rect {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;

    rect() = default;
    rect(int l, int t, int r, int b) : left(l), top(t), right(r), bottom(b) {}
    rect(int width, int height) : right(width), bottom(height) {}
    explicit rect(const point& size) : right(size.x), bottom(size.y) {}

    rect offset(const point& by) const;
    void offset_by(const point& by);
    void offset_back(const point& by);
    // The point with x limited to [left, right] and y to [top, bottom], both ends included.
    point clamp(int x, int y) const;
    point top_left() const { return {left, top}; }
    point size() const { return {right - left, bottom - top}; }
    // The smallest rectangle holding both.
    rect join(const rect& other) const;
    bool operator==(const rect& o) const = default;
};
