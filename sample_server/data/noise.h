// Deterministic value noise for the sample pictures: the same inputs give the same values on every run.
#pragma once

#include <cmath>
#include <cstdint>

namespace sample {

// Mixes the three lattice coordinates and the seed into 32 bits: each input is multiplied into the
// state with a rotate between steps, and the result is finished with xor-shifts and multiplies.
// Negative coordinates are reinterpreted as unsigned, so every integer point has its own value.
inline std::uint32_t hash3(std::int32_t x, std::int32_t y, std::int32_t z, std::uint32_t seed) {
    std::uint32_t h = seed * 0x9E3779B1u;
    h ^= static_cast<std::uint32_t>(x) * 0x85EBCA77u;
    h = (h << 13) | (h >> 19);
    h ^= static_cast<std::uint32_t>(y) * 0xC2B2AE3Du;
    h = (h << 11) | (h >> 21);
    h ^= static_cast<std::uint32_t>(z) * 0x27D4EB2Fu;
    h ^= h >> 15;
    h *= 0x2C1B3C6Du;
    h ^= h >> 12;
    h *= 0x297A2D39u;
    h ^= h >> 15;
    return h;
}

inline float unit_hash(std::int32_t x, std::int32_t y, std::int32_t z, std::uint32_t seed) {
    // Keeps the top 24 bits and scales by 1/2^24, so the result lies in [0, 1) and is exact in a
    // float; a hash of all ones gives 16777215/16777216, just under 1.
    return static_cast<float>(hash3(x, y, z, seed) >> 8) * (1.0f / 16777216.0f);
}

// Smoothly interpolated lattice noise in [0, 1).
inline float value_noise(float x, float y, float z, std::uint32_t seed) {
    // Flooring rather than truncating keeps negative inputs in the right cell: x = -0.25 gives
    // cell -1 and fraction 0.75.
    float fx = std::floor(x), fy = std::floor(y), fz = std::floor(z);
    auto ix = static_cast<std::int32_t>(fx), iy = static_cast<std::int32_t>(fy),
         iz = static_cast<std::int32_t>(fz);
    float tx = x - fx, ty = y - fy, tz = z - fz;
    // Smoothstep 3t² − 2t³ has zero slope at t = 0 and t = 1, so neighbouring cells meet without a
    // crease; t = 0.5 stays 0.5.
    tx = tx * tx * (3 - 2 * tx);
    ty = ty * ty * (3 - 2 * ty);
    tz = tz * tz * (3 - 2 * tz);
    auto lerp = [](float a, float b, float t) { return a + (b - a) * t; };
    float c[2][2][2];
    for (int dz = 0; dz < 2; ++dz)
        for (int dy = 0; dy < 2; ++dy)
            for (int dx = 0; dx < 2; ++dx)
                c[dz][dy][dx] = unit_hash(ix + dx, iy + dy, iz + dz, seed);
    // Trilinear blend of the eight corner values: along x, then y, then between the two z layers.
    float y0 = lerp(lerp(c[0][0][0], c[0][0][1], tx), lerp(c[0][1][0], c[0][1][1], tx), ty);
    float y1 = lerp(lerp(c[1][0][0], c[1][0][1], tx), lerp(c[1][1][0], c[1][1][1], tx), ty);
    return lerp(y0, y1, tz);
}

// Sum of octaves, normalised back to [0, 1).
inline float fractal_noise(float x, float y, float z, int octaves, std::uint32_t seed) {
    float sum = 0, weight = 1, total = 0, scale = 1;
    for (int i = 0; i < octaves; ++i) {
        // Each octave doubles the frequency, halves the weight and uses seed + i so octaves don't
        // repeat one another. For 3 octaves the weights sum to 1.75, and dividing by that keeps
        // the result in [0, 1). With octaves at zero or below, total stays 0 and the division
        // gives NaN.
        sum += value_noise(x * scale, y * scale, z * scale, seed + static_cast<std::uint32_t>(i)) * weight;
        total += weight;
        weight *= 0.5f;
        scale *= 2.0f;
    }
    return sum / total;
}

}  // namespace sample
