/*
 * Draws every picture the sample server hands out, including map icons, weather pictures, flags,
 * window pieces, tool buttons, legends, buoy photos and webcam views, and encodes each as PNG or
 * JPEG. A private canvas wraps one 24-bit picture and gives clipped pixel writes, rectangles,
 * discs, thick lines, even-odd polygons, rounded boxes and text, and the drawing functions build
 * only on it. draw_artwork calls each drawer once and packs the frame sets into tar archives of
 * numbered PNGs. It records every result under a file name and, where a link key is given, maps
 * that key to the name.
 */
#include "sample_server/data/artwork.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numbers>

#include "platform/media/text_drawing.h"
#include "sample_server/data/encode.h"
#include "sample_server/data/history_frames.h"

namespace sample {

namespace {

struct rgb {
    std::uint8_t r = 0, g = 0, b = 0;
};

const rgb black{0, 0, 0};
const rgb white{255, 255, 255};
const rgb key_green{0, 255, 0};

// A 24-bit drawing surface with the few shapes the icons need.
class canvas {
  public:
    // The new picture is filled with the background at once, so no pixel's value depends on what
    // new_picture leaves in it.
    canvas(int width, int height, rgb background) : image_(new_picture(width, height, 24)) {
        fill(0, 0, width, height, background);
    }
    int width() const { return image_->width(); }
    int height() const { return image_->height(); }

    // Writes outside the canvas are dropped without notice, and every shape relies on this for
    // clipping. Each pixel is three bytes in r, g, b order, so the picture must stay 24-bit.
    void set(int x, int y, rgb c) {
        if (x < 0 || y < 0 || x >= width() || y >= height()) return;
        std::uint8_t* p = image_->row(y) + 3 * x;
        p[0] = c.r, p[1] = c.g, p[2] = c.b;
    }
    // Draws nothing when w or h is zero or negative, and a rectangle may start off the canvas
    // because set clips it.
    void fill(int x, int y, int w, int h, rgb c) {
        for (int j = y; j < y + h; ++j)
            for (int i = x; i < x + w; ++i)
                set(i, j, c);
    }
    // Four one-pixel edges; the corner pixels are written twice, with the same colour.
    void frame(int x, int y, int w, int h, rgb c) {
        fill(x, y, w, 1, c), fill(x, y + h - 1, w, 1, c), fill(x, y, 1, h, c), fill(x + w - 1, y, 1, h, c);
    }
    // A pixel is covered when its centre lies within r of (cx, cy), for example disc(12, 12, 3)
    // takes pixel 9, whose centre 9.5 is 2.5 away. The loop box is padded by a pixel so truncation
    // of the bounds loses no covered pixel.
    void disc(float cx, float cy, float r, rgb c) {
        for (int y = static_cast<int>(cy - r - 1); y <= static_cast<int>(cy + r + 1); ++y)
            for (int x = static_cast<int>(cx - r - 1); x <= static_cast<int>(cx + r + 1); ++x)
                if ((static_cast<float>(x) + 0.5f - cx) * (static_cast<float>(x) + 0.5f - cx) +
                        (static_cast<float>(y) + 0.5f - cy) * (static_cast<float>(y) + 0.5f - cy) <=
                    r * r)
                    set(x, y, c);
    }
    // Stamps discs of diameter width along the segment, two steps per pixel of length: a 4-pixel
    // line takes 8 steps, so 9 discs. A zero-length line still takes one step and draws a round
    // dot.
    void line(float x0, float y0, float x1, float y1, float width, rgb c) {
        float length = std::hypot(x1 - x0, y1 - y0);
        int steps = std::max(1, static_cast<int>(length * 2));
        for (int i = 0; i <= steps; ++i) {
            float t = static_cast<float>(i) / static_cast<float>(steps);
            disc(x0 + (x1 - x0) * t, y0 + (y1 - y0) * t, width / 2, c);
        }
    }
    // Even-odd crossing test at each pixel centre over the whole canvas, so the cost grows with
    // width times height times points. The division only runs when yi and yj lie on opposite sides
    // of py, so yj - yi is never zero there, and an empty list draws nothing.
    void polygon(const std::vector<std::pair<float, float>>& points, rgb c) {
        for (int y = 0; y < height(); ++y)
            for (int x = 0; x < width(); ++x) {
                float px = static_cast<float>(x) + 0.5f, py = static_cast<float>(y) + 0.5f;
                bool inside = false;
                for (std::size_t i = 0, j = points.size() - 1; i < points.size(); j = i++) {
                    auto [xi, yi] = points[i];
                    auto [xj, yj] = points[j];
                    if ((yi > py) != (yj > py) && px < (xj - xi) * (py - yi) / (yj - yi) + xi)
                        inside = !inside;
                }
                if (inside) set(x, y, c);
            }
    }
    // Two crossing rectangles cover all but the corners, and a disc of the radius centred on each
    // corner rounds them. The rectangles can start at a negative x and still work, because set
    // clips.
    void rounded(int x, int y, int w, int h, int radius, rgb c) {
        fill(x + radius, y, w - 2 * radius, h, c);
        fill(x, y + radius, w, h - 2 * radius, c);
        const auto f = [](int v) { return static_cast<float>(v); };
        disc(f(x + radius), f(y + radius), f(radius), c),
            disc(f(x + w - radius), f(y + radius), f(radius), c);
        disc(f(x + radius), f(y + h - radius), f(radius), c),
            disc(f(x + w - radius), f(y + h - radius), f(radius), c);
    }
    // bold picks media::face_bold, otherwise face 0; the colour goes through media::color_from_8
    // and x, baseline place the text.
    void text(int x, int baseline, int size, rgb c, const std::string& latin1, bool bold = false) {
        media::draw_text(*image_, 1, bold ? media::face_bold : 0, size, media::color_from_8(c.r, c.g, c.b), x,
                         baseline, latin1);
    }
    media::pixel_buffer& pixels() { return *image_; }
    std::string png() const { return encode_png(*image_); }
    std::string jpeg() const { return encode_jpeg(*image_, 88); }

  private:
    picture image_;
};

// Per-channel linear blend that truncates toward zero, so t = 0 gives a and t = 1 gives b. With a
// channel of 70 toward white at t = 0.3, the result is 70 + 185 * 0.3 = 125.5, stored as 125.
rgb mix(rgb a, rgb b, float t) {
    auto m = [t](int x, int y) {
        return static_cast<std::uint8_t>(static_cast<float>(x) + static_cast<float>(y - x) * t);
    };
    return {m(a.r, b.r), m(a.g, b.g), m(a.b, b.b)};
}

// The four age classes of the earthquake icons, newest first.
const rgb quake_ages[] = {{255, 40, 40}, {255, 150, 0}, {255, 230, 0}, {210, 210, 170}};

// The radius grows 1.1 pixels per magnitude class, from 3 at class 0 to 11.8 at class 8. At class
// 8 the dark outline disc reaches 12.8 and is clipped at the 24-pixel canvas edge.
std::string quake_frame(int magnitude_class, int age_class) {
    canvas c(24, 24, black);
    float r = 3.0f + static_cast<float>(magnitude_class) * 1.1f;
    c.disc(12, 12, r + 1, {60, 20, 10});
    c.disc(12, 12, r, quake_ages[age_class]);
    return c.png();
}

// Each of the two arms is a chain of shrinking discs. Along an arm t runs to 2.6, so the radius
// grows from 2 to 15 while the dot size falls from 2.2 to 0.9.
std::string storm_frame(bool south) {
    canvas c(32, 32, black);
    // Two spiral arms winding the way storms turn in each hemisphere.
    for (int arm = 0; arm < 2; ++arm)
        for (float t = 0; t < 2.6f; t += 0.02f) {
            // The second arm is offset by half a turn, and south flips the angle's sign. Because y
            // is subtracted below, a growing angle winds counter-clockwise on screen for the
            // north.
            float a = t * (south ? -1.0f : 1.0f) + static_cast<float>(arm) * std::numbers::pi_v<float>;
            float r = 2.0f + t * 5.0f;
            c.disc(16 + r * std::cos(a), 16 - r * std::sin(a), 2.2f - t * 0.5f, {230, 60, 40});
        }
    c.disc(16, 16, 3, {250, 250, 250});
    c.disc(16, 16, 1.5f, {230, 60, 40});
    return c.png();
}

// A trapezoid body under a small top triangle; the caller's two colours make the active and
// dormant variants.
std::string triangle_icon(rgb fill, rgb top) {
    canvas c(16, 16, black);
    c.polygon({{1, 15}, {15, 15}, {9.5f, 3}, {6.5f, 3}}, fill);
    c.polygon({{6, 4}, {10, 4}, {8, 0}}, top);
    return c.png();
}

std::string flame_icon() {
    canvas c(16, 16, black);
    c.polygon({{3, 15}, {13, 15}, {13, 9}, {8, 0}, {9, 7}, {5, 3}, {3, 9}}, {240, 90, 20});
    c.polygon({{6, 15}, {11, 15}, {10, 10}, {8, 7}, {7, 11}}, {255, 220, 60});
    return c.png();
}

std::string iceberg_icon() {
    canvas c(16, 16, black);
    c.polygon({{1, 11}, {5, 4}, {8, 6}, {11, 2}, {15, 11}}, {235, 250, 255});
    c.fill(0, 11, 16, 5, {40, 110, 190});
    c.polygon({{3, 11}, {13, 11}, {10, 15}, {6, 15}}, {150, 210, 240});
    return c.png();
}

std::string buoy_icon() {
    canvas c(16, 16, black);
    c.polygon({{4, 14}, {12, 14}, {10, 5}, {6, 5}}, {250, 200, 20});
    c.fill(5, 9, 6, 2, {220, 40, 40});
    c.line(8, 5, 8, 1, 1.2f, {200, 200, 200});
    c.disc(8, 1.5f, 1.2f, {255, 80, 80});
    return c.png();
}

std::string webcam_icon() {
    canvas c(16, 16, black);
    c.rounded(1, 4, 11, 8, 2, {70, 70, 90});
    c.polygon({{12, 6}, {15, 4}, {15, 12}, {12, 10}}, {70, 70, 90});
    c.disc(6.5f, 8, 2.5f, {150, 200, 255});
    return c.png();
}

std::string waypoint_icon() {
    canvas c(16, 16, black);
    c.polygon({{4, 6}, {12, 6}, {8, 15}}, {220, 30, 60});
    c.disc(8, 6, 4.5f, {220, 30, 60});
    c.disc(8, 6, 1.8f, white);
    return c.png();
}

// Weather pictures: sun or moon, cloud, and what falls from it, by icon number.
std::string weather_icon(int number) {
    // Night icons are the numbers listed next. Cloudiness is 0 for 1 and 13, 1 for 2 and 14, and 2
    // for 3, 15 and 4. Every other number, including 16, 17 and all from 18 up, counts as
    // overcast.
    canvas c(32, 32, black);
    bool night = number == 13 || number == 14 || number == 15 || number == 16 || number == 17 ||
                 number == 34 || number == 35;
    int cloudiness = 0;  // 0 clear, 1 few, 2 broken, 3 overcast
    if (number == 1 || number == 13)
        cloudiness = 0;
    else if (number == 2 || number == 14)
        cloudiness = 1;
    else if (number == 3 || number == 15 || number == 4)
        cloudiness = 2;
    else
        cloudiness = 3;
    // From 18 up the cloud is grey, and the same threshold below adds falling drops.
    rgb cloud_colour = number >= 18 ? rgb{150, 150, 165} : rgb{235, 235, 240};
    if (cloudiness < 3) {
        // The crescent comes from covering the pale disc with an offset black one, which only
        // works on the black background.
        if (night) {
            c.disc(12, 11, 8, {240, 240, 200});
            c.disc(16, 8, 7, black);
        } else {
            for (int i = 0; i < 8; ++i) {
                float a = static_cast<float>(i) * std::numbers::pi_v<float> / 4;
                c.line(12 + 9 * std::cos(a), 11 + 9 * std::sin(a), 12 + 12 * std::cos(a),
                       11 + 12 * std::sin(a), 1.6f, {255, 200, 0});
            }
            c.disc(12, 11, 7, {255, 210, 0});
        }
    }
    if (cloudiness > 0) {
        // A few clouds get the same shape scaled to 0.7, so the base strip is truncated to 9 by 3
        // pixels instead of 13 by 5.
        float s = cloudiness == 1 ? 0.7f : 1.0f;
        c.disc(14 + 6 * s, 17, 6 * s, cloud_colour);
        c.disc(14 + 12 * s, 18, 5 * s, cloud_colour);
        c.disc(14, 19, 4.5f * s, cloud_colour);
        c.fill(14, static_cast<int>(19), static_cast<int>(13 * s), static_cast<int>(5 * s), cloud_colour);
    }
    if (number >= 18) {
        // Drops are white for 23, 29, 30 and 31 and blue otherwise; 32, 33 and 34 also get a
        // yellow bolt.
        rgb drop = number == 29 || number == 30 || number == 31 || number == 23 ? white : rgb{80, 150, 255};
        for (int i = 0; i < 4; ++i)
            c.line(8.0f + static_cast<float>(i * 5), 25, 6.0f + static_cast<float>(i * 5), 30, 1.5f, drop);
        if (number == 33 || number == 34 || number == 32)
            c.polygon({{15, 20}, {20, 20}, {17, 25}, {21, 25}, {13, 32}, {16, 26}, {12, 26}}, {255, 230, 0});
    }
    return c.png();
}

// The picture depends only on the code string: a 32-bit FNV-1a hash picks three palette colours
// from its base-6 digits and, from bit 20, vertical or horizontal thirds.
std::string flag_icon(const std::string& code) {
    canvas c(24, 16, white);
    std::uint32_t h = 2166136261u;
    for (char ch : code)
        h = (h ^ static_cast<unsigned char>(ch)) * 16777619u;
    const rgb palette[] = {{200, 16, 46}, {0, 56, 168},    {0, 122, 61},
                           {255, 205, 0}, {255, 255, 255}, {20, 20, 20}};
    rgb a = palette[h % 6], b = palette[(h / 6) % 6], d = palette[(h / 36) % 6];
    // No two palette entries share both r and g, so this test is full equality. When the first two
    // colours match, the second moves to the next entry; the third may still repeat either.
    if (b.r == a.r && b.g == a.g) b = palette[(h / 6 + 1) % 6];
    if ((h >> 20) & 1) {
        c.fill(0, 0, 8, 16, a), c.fill(8, 0, 8, 16, b), c.fill(16, 0, 8, 16, d);
    } else {
        // The horizontal stripes overlap by a row, so rows 5 and 10 take the later colour.
        c.fill(0, 0, 24, 6, a), c.fill(0, 5, 24, 6, b), c.fill(0, 10, 24, 6, d);
    }
    c.frame(0, 0, 24, 16, {90, 90, 90});
    return c.png();
}

// Horizontal caps and middle, vertical caps and middle: the pieces a title bar is assembled from.
// A light steel blue, so that the bold black title a panel writes on it reads.
std::vector<std::string> title_bar_pieces() {
    // Pieces are 14 pixels thick, with a light 4-pixel band on the top or left and a darker line
    // on the closing side. Their push order sets their frame numbers in the archive: left cap,
    // right cap, middle, top cap, bottom cap, middle.
    rgb dark{150, 172, 208}, light{200, 214, 236};
    std::vector<std::string> frames;
    auto horizontal = [&](int w, bool left, bool right) {
        canvas c(w, 14, dark);
        c.fill(0, 0, w, 4, light);
        if (left) c.fill(0, 0, 1, 14, light);
        if (right) c.fill(w - 1, 0, 1, 14, {90, 110, 150});
        return c.png();
    };
    auto vertical = [&](int h, bool top, bool bottom) {
        canvas c(14, h, dark);
        c.fill(0, 0, 4, h, light);
        if (top) c.fill(0, 0, 14, 1, light);
        if (bottom) c.fill(0, h - 1, 14, 1, {90, 110, 150});
        return c.png();
    };
    frames.push_back(horizontal(8, true, false));
    frames.push_back(horizontal(8, false, true));
    frames.push_back(horizontal(4, false, false));
    frames.push_back(vertical(8, true, false));
    frames.push_back(vertical(8, false, true));
    frames.push_back(vertical(4, false, false));
    return frames;
}

// Frame 0 is the normal button and frame 1 the hover state with a red plate and white cross, both
// on a key-green ground.
std::vector<std::string> close_button() {
    std::vector<std::string> frames;
    for (int hover = 0; hover < 2; ++hover) {
        canvas c(10, 10, key_green);
        c.rounded(0, 0, 10, 10, 2, hover ? rgb{220, 70, 60} : rgb{200, 200, 210});
        c.line(2.5f, 2.5f, 7.5f, 7.5f, 1.6f, hover ? white : rgb{40, 40, 60});
        c.line(7.5f, 2.5f, 2.5f, 7.5f, 1.6f, hover ? white : rgb{40, 40, 60});
        frames.push_back(c.png());
    }
    return frames;
}

// A vertical grip strip; frame 0 closed, frame 1 open.
std::vector<std::string> grip_strip(int height) {
    std::vector<std::string> frames;
    for (int open = 0; open < 2; ++open) {
        canvas c(13, height, key_green);
        c.rounded(0, 0, 13, height, 4, open ? rgb{50, 70, 110} : rgb{80, 80, 90});
        for (int y = 18; y < height - 6; y += 4)
            c.fill(4, y, 5, 1, {150, 170, 210});
        frames.push_back(c.png());
    }
    return frames;
}

// The box starts 8 pixels left of the canvas, so its left corners fall off and only the right ones
// show rounded.
std::string panel_background(int width, int height, rgb colour) {
    canvas c(width, height, key_green);
    c.rounded(-8, 0, width + 8, height, 8, colour);
    return c.png();
}

// The forecast window's body: the window draws its black lines (name, country, conditions, sun times) on
// the light card at the top left, and its white texts (the day names, temperatures and descriptions, and the
// current conditions under their icon) on the dark band below and the dark column at the right, where the
// weather icons' black keyed out shows the same dark.
std::string forecast_body() {
    const int width = 340, height = 140;
    const int card_right = 276;  // the current conditions' icon and text lie right of it
    const int card_bottom = 66;  // the day names begin 4 pixels lower
    canvas c(width, height, key_green);
    // The same off-canvas start squares the left edge of both the dark body and the light card.
    c.rounded(-8, 0, width + 8, height, 8, {34, 52, 84});
    c.rounded(-8, 0, card_right + 8, card_bottom, 6, {250, 250, 235});
    // A one-pixel rule along the card's bottom edge stops 6 pixels before its right side, where
    // the corner radius begins.
    c.fill(0, card_bottom - 1, card_right - 6, 1, {200, 200, 185});
    return c.png();
}

// Tool bar buttons: a symbol on a plate, in the states the controls show.
std::vector<std::string> tool_button(const std::string& symbol, int states) {
    std::vector<std::string> frames;
    for (int state = 0; state < states; ++state) {
        bool on = state >= 2, hover = state % 2 == 1;
        canvas c(22, 22, key_green);
        rgb plate = on ? rgb{60, 110, 200} : rgb{70, 70, 80};
        if (hover) plate = mix(plate, white, 0.3f);
        c.rounded(0, 0, 22, 22, 4, plate);
        rgb ink = white;
        // Symbols are matched by exact string, and an unknown one leaves a bare plate. The shadow
        // and settings symbols paint in the plate colour to cut shapes out, so the plate must be
        // worked out first.
        if (symbol == "quake") c.disc(11, 11, 5, {255, 120, 40}), c.disc(11, 11, 2, white);
        if (symbol == "cloud") c.disc(9, 12, 4, ink), c.disc(14, 11, 5, ink), c.fill(5, 12, 14, 4, ink);
        if (symbol == "forecast") c.disc(11, 11, 5, {255, 210, 0});
        if (symbol == "storm")
            for (float t = 0; t < 2.5f; t += 0.05f)
                c.disc(11 + (1 + t * 3) * std::cos(t * 2), 11 - (1 + t * 3) * std::sin(t * 2), 1.2f, ink);
        if (symbol == "sst") c.fill(4, 4, 14, 14, {40, 90, 200}), c.fill(4, 11, 14, 7, {230, 90, 40});
        if (symbol == "webcam")
            c.rounded(4, 7, 11, 8, 2, ink), c.polygon({{15, 9}, {19, 7}, {19, 15}, {15, 13}}, ink);
        if (symbol == "nrtime") c.disc(11, 11, 7, {40, 120, 200}), c.disc(9, 9, 3, {60, 160, 60});
        if (symbol == "settings") c.disc(11, 11, 6, ink), c.disc(11, 11, 2.5f, plate);
        if (symbol == "volcano") c.polygon({{3, 18}, {19, 18}, {13, 6}, {9, 6}}, {200, 90, 60});
        if (symbol == "iceberg") c.polygon({{3, 16}, {8, 6}, {11, 9}, {14, 5}, {19, 16}}, ink);
        if (symbol == "buoy") c.polygon({{7, 18}, {15, 18}, {13, 7}, {9, 7}}, {250, 200, 20});
        if (symbol == "shadow")
            c.disc(11, 11, 7, ink), c.fill(11, 4, 8, 15, plate), c.frame(4, 4, 15, 15, plate);
        if (symbol == "rotate")
            for (float a = 0.3f; a < 5.5f; a += 0.05f)
                c.disc(11 + 6 * std::cos(a), 11 - 6 * std::sin(a), 1.1f, ink);
        if (symbol == "zoomin") c.fill(5, 10, 12, 2, ink), c.fill(10, 5, 2, 12, ink);
        if (symbol == "zoomout") c.fill(5, 10, 12, 2, ink);
        if (symbol == "defltview") c.disc(11, 11, 7, ink), c.disc(11, 11, 5, plate), c.disc(11, 11, 2, ink);
        frames.push_back(c.png());
    }
    return frames;
}

// Four frames: plain, tinted, checked and checked-tinted, where the low bit tints the box and
// states 2 and up draw the tick.
std::vector<std::string> checkbox() {
    std::vector<std::string> frames;
    for (int state = 0; state < 4; ++state) {
        canvas c(13, 13, white);
        c.fill(1, 1, 11, 11, state % 2 ? rgb{230, 238, 255} : white);
        c.frame(0, 0, 13, 13, {60, 60, 70});
        if (state >= 2)
            c.line(3, 6.5f, 5.5f, 9.5f, 1.8f, {20, 60, 160}), c.line(5.5f, 9.5f, 10, 3, 1.8f, {20, 60, 160});
        frames.push_back(c.png());
    }
    return frames;
}

// Frame 0 is the empty outline and frame 1 the filled bar, both on black.
std::vector<std::string> progress_bar() {
    std::vector<std::string> frames;
    for (int full = 0; full < 2; ++full) {
        canvas c(120, 10, black);
        c.frame(0, 0, 120, 10, {180, 180, 190});
        if (full) c.fill(1, 1, 118, 8, {70, 160, 240});
        frames.push_back(c.png());
    }
    return frames;
}

// The size of the legend's box, so that it ends with its title strip.
std::string quake_legend() {
    // One disc per age class at y = 24, 44, 64 and 84; the last, of radius 5, ends at 89 inside
    // the 90-pixel box.
    canvas c(80, 90, key_green);
    c.rounded(0, 0, 80, 90, 6, {255, 255, 190});
    for (int i = 0; i < 4; ++i)
        c.disc(10, 24 + 20.0f * static_cast<float>(i), 5, quake_ages[i]);
    return c.png();
}

std::string cloud_legend() {
    canvas c(108, 40, key_green);
    c.rounded(0, 0, 108, 40, 6, {255, 255, 190});
    // An integer grey ramp over 96 columns: x = 0 gives 40 and x = 95 gives 40 + 215 = 255.
    for (int x = 0; x < 96; ++x) {
        auto v = static_cast<std::uint8_t>(40 + x * 215 / 95);
        c.fill(6 + x, 34, 1, 4, {v, v, v});
    }
    return c.png();
}

std::string sst_legend(bool fahrenheit) {
    canvas c(130, 70, key_green);
    c.rounded(0, 0, 130, 70, 6, {255, 255, 190});
    for (int x = 0; x < 118; ++x) {
        // Three clamped ramps make a blue-to-red scale. At t = 0, r and g clamp to 0 and b is 0.5,
        // giving (30, 30, 157).
        float t = static_cast<float>(x) / 117.0f;
        float r = std::clamp(4 * t - 2, 0.0f, 1.0f),
              g = std::clamp(t < 0.75f ? 4 * t - 0.5f : 4 - 4 * t, 0.0f, 1.0f),
              b = std::clamp(1.5f - 4 * std::abs(t - 0.25f), 0.0f, 1.0f);
        c.fill(6 + x, 48, 1, 8,
               {static_cast<std::uint8_t>(30 + 225 * r), static_cast<std::uint8_t>(30 + 225 * g),
                static_cast<std::uint8_t>(60 + 195 * b)});
    }
    const int marks[] = {0, 10, 20, 30};
    for (int m : marks) {
        // The bar spans -2 to 32 degrees over 117 pixels, so mark 10 lands at 6 + 12 / 34 * 117,
        // truncated to 47. Fahrenheit labels convert the same marks, so 10 reads 50 and 30 reads
        // 86.
        int x = 6 + static_cast<int>(static_cast<float>(m + 2) / 34.0f * 117);
        char label[16];
        std::snprintf(label, sizeof label, "%d", fahrenheit ? static_cast<int>(m * 1.8 + 32) : m);
        c.fill(x, 45, 1, 3, black);
        c.text(x - 4, 67, 8, black, label);
    }
    return c.png();
}

std::string watermark() {
    canvas c(90, 20, black);
    c.text(4, 14, 10, {200, 200, 200}, "Sample data", true);
    return c.png();
}

// The pop-up shows a photo at (3, 16) of its artwork, left of the observation lines that begin at x = 60
// and above its bottom edge: the photos are made to that room.
constexpr int photo_width = 54, photo_height = 86;

std::string buoy_photo(const buoy_site& b) {
    // The top 56 rows are sky and the rest sea with short wave streaks, then the buoy body, mast
    // and lamp, and the site id along the bottom; encoded as JPEG at quality 88.
    canvas c(photo_width, photo_height, {120, 170, 220});
    c.fill(0, 56, photo_width, photo_height - 56, {30, 80, 140});
    for (int i = 0; i < 4; ++i)
        c.line(static_cast<float>(i) * 16.0f, 62.0f + static_cast<float>((i % 3) * 6),
               static_cast<float>(i) * 16.0f + 9, 62.0f + static_cast<float>((i % 3) * 6), 1.5f,
               {90, 140, 200});
    c.polygon({{13, 62}, {41, 62}, {36, 36}, {18, 36}}, {250, 200, 20});
    c.fill(13, 46, 28, 4, {220, 40, 40});
    c.fill(25, 8, 4, 28, {200, 200, 200});
    c.disc(27, 8, 2.5f, {255, 80, 80});
    c.text(3, 80, 8, white, b.id);
    return c.jpeg();
}

std::string no_image_photo() {
    canvas c(photo_width, photo_height, {90, 90, 100});
    c.text(7, 42, 9, white, "No");
    c.text(7, 54, 9, white, "photo");
    return c.jpeg();
}

// Copies only the overlapping rectangle, row by row at three bytes a pixel, so both buffers must
// be 24-bit.
void copy_pixels_24(const media::pixel_buffer& from, media::pixel_buffer& to) {
    for (int y = 0; y < std::min(from.height(), to.height()); ++y)
        std::copy_n(from.row(y), 3 * std::min(from.width(), to.width()), to.row(y));
}

// A view from above the webcam's place out of the day picture, with the time it was made.
std::string webcam_view(const earth_imagery& earth, const webcam_site& w, std::time_t now) {
    // The window is 4 degrees wide and 3 high, centred on the site, at 1/80 degree per pixel both
    // ways on 320 by 240 pixels.
    geo_window window;
    window.width = 320;
    window.height = 240;
    window.degrees_per_x = 4.0 / 320;
    window.degrees_per_y = 3.0 / 240;
    window.west = w.lon - 2.0;
    window.north = w.lat + 1.5;
    auto view = earth.render(earth_imagery::standard, window, true);
    canvas c(320, 240, black);
    // With no rendered view the picture stays black under the haze and caption.
    if (view) copy_pixels_24(*view, c.pixels());
    float cover = cloud_cover(w.lon, w.lat, now);
    // Each channel moves toward 235 by cover times 0.6: at cover 0.5 a channel of 100 becomes 100
    // + 135 * 0.3 = 140.5, stored as 140.
    for (int y = 0; y < 240; ++y)
        for (int x = 0; x < 320; ++x) {
            std::uint8_t* p = c.pixels().row(y) + 3 * x;
            for (int k = 0; k < 3; ++k)
                p[k] = static_cast<std::uint8_t>(p[k] + (235 - p[k]) * cover * 0.6f);
        }
    std::tm tm{};
    // The caption is in UTC, using POSIX gmtime_r, over a black band across the bottom 18 rows.
    gmtime_r(&now, &tm);
    char stamp[64];
    std::snprintf(stamp, sizeof stamp, "%04d-%02d-%02d %02d:%02d UTC (sample)", tm.tm_year + 1900,
                  tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min);
    c.fill(0, 222, 320, 18, black);
    c.text(4, 235, 10, white, stamp);
    return c.jpeg();
}

}  // namespace

// The vector's order sets frame numbering, frame00.png, frame01.png and so on, and every entry
// gets the same modification time.
std::string frame_archive(const std::vector<std::string>& png_frames, std::time_t modified) {
    std::vector<tar_entry> entries;
    for (std::size_t i = 0; i < png_frames.size(); ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "frame%02zu.png", i);
        entries.push_back({name, png_frames[i], modified});
    }
    return write_tar(entries);
}

artwork draw_artwork(const earth_imagery& earth, const geography& places,
                     const std::vector<webcam_site>& webcams, const std::vector<buoy_site>& buoys,
                     std::time_t now) {
    artwork out;
    // Every tar entry carries the imagery's modification time rather than now, so the archives
    // change only when that time does.
    std::time_t drawn = earth.modified();
    // An empty link adds the image without a link entry. Images are kept in call order, and a
    // repeated link would point at the later name.
    auto add = [&](const std::string& link, const std::string& name, std::string data) {
        if (!link.empty()) out.links[link] = name;
        out.images.push_back({name, std::move(data)});
    };
    auto strip = [&](const std::string& link, const std::string& name,
                     const std::vector<std::string>& frames) {
        add(link, name, frame_archive(frames, drawn));
    };
    // Frames run magnitude first, then age, so frame index is m * 4 + a: magnitude 2 at age 3 is
    // frame 11.
    std::vector<std::string> quakes;
    for (int m = 0; m < 9; ++m)
        for (int a = 0; a < 4; ++a)
            quakes.push_back(quake_frame(m, a));
    strip("quake_icons", "quake_icons.tar", quakes);
    add("quake_legend", "quake_legend.png", quake_legend());
    strip("nstorm_icon", "nstorm_icon.tar", {storm_frame(false)});
    strip("nstorm_icon_south", "nstorm_icon_south.tar", {storm_frame(true)});
    strip("volcano_active", "volcano_active.tar", {triangle_icon({200, 50, 30}, {255, 180, 0})});
    strip("volcano_dormant", "volcano_dormant.tar", {triangle_icon({120, 110, 100}, {160, 150, 140})});
    strip("wildfire_icon", "wildfire_icon.tar", {flame_icon()});
    strip("iceberg_icon", "iceberg_icon.tar", {iceberg_icon()});
    strip("buoy_icon", "buoy_icon.tar", {buoy_icon()});
    strip("webcam_icon", "webcam_icon.tar", {webcam_icon()});
    strip("waypoint_icon", "waypoint_icon.tar", {waypoint_icon()});
    // Weather and flag archives have no link each; instead a printf-style name pattern is stored
    // under one link key.
    for (int n = 1; n <= 35; ++n) {
        char name[32];
        std::snprintf(name, sizeof name, "weather/wx%02d.tar", n);
        strip("", name, {weather_icon(n)});
    }
    out.links["weather_icon_fmt"] = "weather/wx%02d.tar";
    for (const auto& country : places.countries)
        strip("", "flags/" + country.id + ".tar", {flag_icon(country.id)});
    out.links["flag_icon_fmt"] = "flags/%s.tar";
    strip("wind_titlebar", "wind_titlebar.tar", title_bar_pieces());
    strip("wind_tbar_btn", "wind_tbar_btn.tar", close_button());
    strip("tool_titlebar25_icn", "tool_titlebar25.tar", grip_strip(96));
    strip("tool_wind25_icn", "tool_wind25.tar", {panel_background(96, 96, {40, 45, 60})});
    // Each symbol with its frame count, two for buttons without an on state; links and file names
    // are built from the symbol.
    const std::pair<const char*, int> tools[] = {
        {"defltview", 2}, {"zoomout", 4},  {"zoomin", 4},  {"rotate", 4}, {"shadow", 4}, {"quake", 4},
        {"cloud", 4},     {"forecast", 4}, {"storm", 4},   {"sst", 4},    {"webcam", 4}, {"nrtime", 4},
        {"settings", 2},  {"volcano", 4},  {"iceberg", 4}, {"buoy", 4}};
    for (const auto& [symbol, states] : tools)
        strip(std::string(symbol) + "_icn", std::string("tools/") + symbol + ".tar",
              tool_button(symbol, states));
    strip("checkbox_icn", "checkbox.tar", checkbox());
    strip("progress_bar", "progress_bar.tar", progress_bar());
    strip("fcst_titlebar2", "fcst_titlebar2.tar", grip_strip(140));
    strip("fcst_wind2", "fcst_wind2.tar", {forecast_body()});
    strip("buoy_titlebar", "buoy_titlebar.tar", grip_strip(110));
    strip("buoy_wind", "buoy_wind.tar", {panel_background(250, 110, {250, 250, 235})});
    add("cloud_legend", "cloud_legend.png", cloud_legend());
    add("sst_legend", "sst_legend.png", sst_legend(false));
    add("sst_legend_eng", "sst_legend_eng.png", sst_legend(true));
    add("", "mv_watermark.png", watermark());
    for (const auto& b : buoys)
        add("", "buoys/" + b.id + ".jpg", buoy_photo(b));
    add("", "buoys/no_image.jpg", no_image_photo());
    // A webcam view is served as made at the time its caption shows, to the minute.
    const std::time_t taken = now - now % 60;
    for (const auto& w : webcams) {
        add("", "webcams/" + w.code + ".jpg", webcam_view(earth, w, taken));
        // Only webcam images get a made time, set right after add appends them.
        out.images.back().made = taken;
    }
    return out;
}

}  // namespace sample
