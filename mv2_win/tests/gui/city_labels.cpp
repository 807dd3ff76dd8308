#include "city_labels.h"

#include <algorithm>

namespace gui_test {

namespace {

bool label_yellow(unsigned rgb) {
    const unsigned r = (rgb >> 16) & 0xFF, g = (rgb >> 8) & 0xFF, b = rgb & 0xFF;
    return r == g && b == 0 && r >= 0x60;
}

// Label text is drawn over its black outline, so a pixel of it has black beside it; the cities' lights,
// of the same yellow, lie on the land.
bool label_ink(const screenshot& shot, int x, int y) {
    if (!label_yellow(shot.at(x, y))) return false;
    for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx) {
            const int nx = x + dx, ny = y + dy;
            if (nx >= 0 && ny >= 0 && nx < shot.width && ny < shot.height &&
                (shot.at(nx, ny) & 0xFFFFFF) == 0)
                return true;
        }
    return false;
}

// Letters of a word lie within two pixels of each other, words a space apart; an i's dot or an accent
// stands up to two rows above its letter.
constexpr int join_x = 5, join_y = 2;
// Fewer pixels are specks, no text.
constexpr int least_ink = 12;

std::string describe_piece(const screen_rect& r) {
    return std::to_string(r.width) + "x" + std::to_string(r.height) + "+" + std::to_string(r.x) + "+" +
           std::to_string(r.y);
}

}  // namespace

std::vector<screen_rect> label_pieces(const screenshot& shot, const screen_rect& area) {
    const int w = area.width, h = area.height;
    std::vector<char> ink(static_cast<std::size_t>(w * h), 0);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            ink[static_cast<std::size_t>(y * w + x)] = label_ink(shot, area.x + x, area.y + y);
    std::vector<screen_rect> pieces;
    for (int start = 0; start < w * h; ++start) {
        if (ink[static_cast<std::size_t>(start)] != 1) continue;
        ink[static_cast<std::size_t>(start)] = 2;
        std::vector<int> todo{start};
        int left = w, top = h, right = -1, bottom = -1, count = 0;
        while (!todo.empty()) {
            const int at = todo.back();
            todo.pop_back();
            const int x = at % w, y = at / w;
            left = std::min(left, x), right = std::max(right, x);
            top = std::min(top, y), bottom = std::max(bottom, y);
            ++count;
            for (int ny = std::max(0, y - join_y); ny <= std::min(h - 1, y + join_y); ++ny)
                for (int nx = std::max(0, x - join_x); nx <= std::min(w - 1, x + join_x); ++nx) {
                    char& m = ink[static_cast<std::size_t>(ny * w + nx)];
                    if (m == 1) {
                        m = 2;
                        todo.push_back(ny * w + nx);
                    }
                }
        }
        if (count >= least_ink)
            pieces.push_back({area.x + left, area.y + top, right - left + 1, bottom - top + 1});
    }
    return pieces;
}

std::string labels_run_together(const std::vector<screen_rect>& pieces, const label_limits& limits) {
    std::string found;
    int n = 0;
    for (const screen_rect& p : pieces) {
        if (p.height <= limits.line_height && p.width <= limits.widest) continue;
        if (++n <= 8) found += (found.empty() ? "" : ", ") + describe_piece(p);
    }
    if (n == 0) return {};
    return std::to_string(n) + " of " + std::to_string(pieces.size()) +
           " pieces of label text are higher than a line of it (" + std::to_string(limits.line_height) +
           ") or wider than the widest label (" + std::to_string(limits.widest) + "): " + found +
           (n > 8 ? ", ..." : "");
}

}  // namespace gui_test
