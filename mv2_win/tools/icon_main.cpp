// Build-time tool: makes the program's desktop icon at one size from the globe picture the screen-saver
// preview shows: the globe's disc, cut out of its black surround, on a transparent square.
//   mirovanta-icon <globe picture.png> <size> <icon.png>
#include <png.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "foundation/error_sink.h"

namespace {

// Where pixel (x, y) starts in four-byte pixels rows `width` long.
std::size_t rgba_offset(int x, int y, int width) {
    return (static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x)) * 4;
}

struct rgba_picture {
    int width = 0;
    int height = 0;
    std::vector<unsigned char> pixels;  // four bytes a pixel

    const unsigned char* at(int x, int y) const { return &pixels[rgba_offset(x, y, width)]; }
};

bool read_picture(const char* path, rgba_picture& out) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path)) return false;
    image.format = PNG_FORMAT_RGBA;
    out.width = static_cast<int>(image.width);
    out.height = static_cast<int>(image.height);
    out.pixels.resize(PNG_IMAGE_SIZE(image));
    return png_image_finish_read(&image, nullptr, out.pixels.data(), 0, nullptr) != 0;
}

// The globe is the smallest circle holding every pixel brighter than the near-black surround.
struct disc {
    double centre_x = 0;
    double centre_y = 0;
    double radius = 0;
};

disc find_globe(const rgba_picture& p) {
    int left = p.width, top = p.height, right = -1, bottom = -1;
    for (int y = 0; y < p.height; ++y) {
        for (int x = 0; x < p.width; ++x) {
            const unsigned char* c = p.at(x, y);
            if (std::max({c[0], c[1], c[2]}) < 24) continue;
            left = std::min(left, x);
            right = std::max(right, x);
            top = std::min(top, y);
            bottom = std::max(bottom, y);
        }
    }
    if (right < 0) return {p.width / 2.0, p.height / 2.0, std::min(p.width, p.height) / 2.0};
    return {(left + right + 1) / 2.0, (top + bottom + 1) / 2.0,
            std::max(right + 1 - left, bottom + 1 - top) / 2.0};
}

// Each icon pixel averages a grid of samples of the source; samples outside the disc are transparent, so the
// rim comes out smooth at every size.
std::vector<unsigned char> render_icon(const rgba_picture& p, const disc& g, int size) {
    constexpr int grid = 4;
    std::vector<unsigned char> out(rgba_offset(0, size, size));
    const double scale = 2 * g.radius / size;
    for (int y = 0; y < size; ++y) {
        for (int x = 0; x < size; ++x) {
            double sum[3] = {0, 0, 0};
            int inside = 0;
            for (int sy = 0; sy < grid; ++sy) {
                for (int sx = 0; sx < grid; ++sx) {
                    const double u = g.centre_x - g.radius + (x + (sx + 0.5) / grid) * scale;
                    const double v = g.centre_y - g.radius + (y + (sy + 0.5) / grid) * scale;
                    if (std::hypot(u - g.centre_x, v - g.centre_y) > g.radius) continue;
                    const int px = std::clamp(static_cast<int>(u), 0, p.width - 1);
                    const int py = std::clamp(static_cast<int>(v), 0, p.height - 1);
                    const unsigned char* c = p.at(px, py);
                    for (int i = 0; i < 3; ++i)
                        sum[i] += c[i];
                    ++inside;
                }
            }
            unsigned char* o = &out[rgba_offset(x, y, size)];
            for (int i = 0; i < 3; ++i)
                o[i] = inside ? static_cast<unsigned char>(std::lround(sum[i] / inside)) : 0;
            o[3] = static_cast<unsigned char>(std::lround(255.0 * inside / (grid * grid)));
        }
    }
    return out;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        report_error("usage: mirovanta-icon <globe picture.png> <size> <icon.png>");
        return 2;
    }
    const int size = std::atoi(argv[2]);
    rgba_picture source;
    if (size <= 0 || size > 1024 || !read_picture(argv[1], source)) {
        report_error(std::string("mirovanta-icon: cannot make a ") + argv[2] + "-pixel icon from " + argv[1]);
        return 1;
    }
    std::vector<unsigned char> icon = render_icon(source, find_globe(source), size);
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = static_cast<png_uint_32>(size);
    image.height = static_cast<png_uint_32>(size);
    image.format = PNG_FORMAT_RGBA;
    if (!png_image_write_to_file(&image, argv[3], 0, icon.data(), 0, nullptr)) {
        report_error(std::string("mirovanta-icon: cannot write ") + argv[3]);
        return 1;
    }
    return 0;
}
