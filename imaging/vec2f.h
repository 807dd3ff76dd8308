// A pair of floats for label geometry: centres, sizes and drop-shadow offsets.
#pragma once

#include <cmath>

struct vec2f {
    float x = 0;
    float y = 0;

    vec2f() = default;
    vec2f(float x_value, float y_value) : x(x_value), y(y_value) {}

    // (x cos − y sin, x sin + y cos).
    vec2f rotate(double radians) const {
        const double c = std::cos(radians), s = std::sin(radians);
        return {static_cast<float>(x * c - y * s), static_cast<float>(x * s + y * c)};
    }
    bool operator!=(const vec2f& o) const { return x != o.x || y != o.y; }
    bool operator==(const vec2f& o) const { return !(*this != o); }
    vec2f operator-(const vec2f& o) const { return {x - o.x, y - o.y}; }
    vec2f operator+(const vec2f& o) const { return {x + o.x, y + o.y}; }
    vec2f& operator+=(const vec2f& o) {
        x += o.x;
        y += o.y;
        return *this;
    }
};
