#include "platform/media/palette_reduction.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace media {

namespace {

// Colours are counted at 5 bits a channel: the globe's own pictures have no more, and a box of the cut
// never needs finer steps.
constexpr std::size_t cell_count = 1 << 15;

std::size_t cell_of(const std::uint8_t* p) {
    return std::size_t{p[0]} >> 3 << 10 | std::size_t{p[1]} >> 3 << 5 | std::size_t{p[2]} >> 3;
}

// The pixels that fell into one cell: how many, and the sums of their channels.
struct cell {
    std::uint32_t count = 0;
    std::array<std::uint64_t, 3> sum{};
    double mean(std::size_t channel) const { return static_cast<double>(sum[channel]) / count; }
};

// A box of the cut: a range of the occupied cells, with how far its colours spread.
struct box {
    std::size_t begin, end;
    std::array<double, 3> mean{};  // the mean colour of its pixels
    double spread = 0;             // the pixels' summed squared distance to that mean
    std::size_t widest = 0;        // the channel along which they spread most
};

box measure(const std::vector<cell>& cells, const std::vector<std::size_t>& order, std::size_t begin,
            std::size_t end) {
    box b{begin, end};
    double n = 0;
    std::array<double, 3>& mean = b.mean;
    for (std::size_t i = begin; i < end; ++i) {
        const cell& c = cells[order[i]];
        n += c.count;
        for (std::size_t k = 0; k < 3; ++k)
            mean[k] += static_cast<double>(c.sum[k]);
    }
    for (double& m : mean)
        m /= n;
    std::array<double, 3> spread{};
    for (std::size_t i = begin; i < end; ++i) {
        const cell& c = cells[order[i]];
        for (std::size_t k = 0; k < 3; ++k) {
            const double d = c.mean(k) - mean[k];
            spread[k] += c.count * d * d;
        }
    }
    b.widest = static_cast<std::size_t>(std::max_element(spread.begin(), spread.end()) - spread.begin());
    b.spread = spread[0] + spread[1] + spread[2];
    return b;
}

// Splits the box at the middle pixel along its widest channel; both halves keep at least one cell.
std::pair<box, box> split(const std::vector<cell>& cells, std::vector<std::size_t>& order, const box& b) {
    const auto first = order.begin() + static_cast<std::ptrdiff_t>(b.begin);
    const auto last = order.begin() + static_cast<std::ptrdiff_t>(b.end);
    std::sort(first, last, [&](std::size_t x, std::size_t y) {
        return cells[x].mean(b.widest) < cells[y].mean(b.widest);
    });
    std::uint64_t total = 0;
    for (auto it = first; it != last; ++it)
        total += cells[*it].count;
    std::uint64_t below = 0;
    std::size_t cut = b.begin + 1;
    for (std::size_t i = b.begin; i + 1 < b.end; ++i) {
        below += cells[order[i]].count;
        cut = i + 1;
        if (2 * below >= total) break;
    }
    return {measure(cells, order, b.begin, cut), measure(cells, order, cut, b.end)};
}

std::uint8_t nearest(const std::vector<std::array<std::uint8_t, 3>>& palette, const cell& c) {
    std::size_t best = 0;
    double best_distance = std::numeric_limits<double>::max();
    for (std::size_t i = 0; i < palette.size(); ++i) {
        double distance = 0;
        for (std::size_t k = 0; k < 3; ++k) {
            const double d = c.mean(k) - palette[i][k];
            distance += d * d;
        }
        if (distance < best_distance) best_distance = distance, best = i;
    }
    return static_cast<std::uint8_t>(best);
}

}  // namespace

palette_picture reduce_to_palette(const std::uint8_t* rgb, std::size_t count, int max_colours) {
    palette_picture out;
    if (count == 0) return out;
    std::vector<cell> cells(cell_count);
    for (std::size_t i = 0; i < count; ++i) {
        cell& c = cells[cell_of(rgb + 3 * i)];
        ++c.count;
        for (std::size_t k = 0; k < 3; ++k)
            c.sum[k] += rgb[3 * i + k];
    }
    std::vector<std::size_t> order;
    for (std::size_t i = 0; i < cell_count; ++i)
        if (cells[i].count) order.push_back(i);

    std::vector<box> boxes{measure(cells, order, 0, order.size())};
    const std::size_t wanted = static_cast<std::size_t>(std::clamp(max_colours, 1, 256));
    while (boxes.size() < wanted) {
        auto widest = boxes.end();
        for (auto it = boxes.begin(); it != boxes.end(); ++it)
            if (it->end - it->begin > 1 && (widest == boxes.end() || it->spread > widest->spread))
                widest = it;
        if (widest == boxes.end()) break;
        auto [low, high] = split(cells, order, *widest);
        *widest = low;
        boxes.push_back(high);
    }
    for (const box& b : boxes)
        out.palette.push_back({static_cast<std::uint8_t>(std::lround(b.mean[0])),
                               static_cast<std::uint8_t>(std::lround(b.mean[1])),
                               static_cast<std::uint8_t>(std::lround(b.mean[2]))});

    std::vector<std::uint8_t> index_of(cell_count);
    for (const std::size_t i : order)
        index_of[i] = nearest(out.palette, cells[i]);
    out.indices.resize(count);
    for (std::size_t i = 0; i < count; ++i)
        out.indices[i] = index_of[cell_of(rgb + 3 * i)];
    return out;
}

}  // namespace media
