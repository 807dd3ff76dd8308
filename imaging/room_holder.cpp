#include "imaging/room_holder.h"

#include <algorithm>
#include <cstdlib>
#include <limits>

#include "imaging/sprite.h"

namespace {

std::vector<room_holder*>& holders() {
    static std::vector<room_holder*> all;
    return all;
}

std::uint64_t last_shown = 0;

bool empty(const rect& r) {
    return r.right <= r.left || r.bottom <= r.top;
}

long long overlap(const rect& a, const rect& b) {
    const int w = std::min(a.right, b.right) - std::max(a.left, b.left);
    const int h = std::min(a.bottom, b.bottom) - std::max(a.top, b.top);
    return w > 0 && h > 0 ? static_cast<long long>(w) * h : 0;
}

long long covered(const rect& box, const std::vector<rect>& taken) {
    long long sum = 0;
    for (const rect& t : taken)
        sum += overlap(box, t);
    return sum;
}

bool inside(const rect& box, point view) {
    return box.left >= 0 && box.top >= 0 && box.right <= view.x && box.bottom <= view.y;
}

// The places a box can take along one axis: where it stands, against either edge of the view, and just
// past either side of each taken rectangle. A free place, slid towards the view's top-left until something
// stops it, is one of these; so the nearest free place is among them too.
std::vector<int> stops(int now, int size, int view, const std::vector<std::pair<int, int>>& spans) {
    constexpr int gap = 4;
    std::vector<int> out{now, 0, view - size};
    for (const auto& [low, high] : spans) {
        out.push_back(high + gap);
        out.push_back(low - gap - size);
    }
    return out;
}

}  // namespace

point move_clear_of(const rect& box, const std::vector<rect>& taken, point view) {
    const long long now = covered(box, taken);
    if (now == 0) return {};
    std::vector<std::pair<int, int>> across, down;
    for (const rect& t : taken) {
        across.emplace_back(t.left, t.right);
        down.emplace_back(t.top, t.bottom);
    }
    const point size = box.size();
    point best;
    long long least = now;
    long long shortest = std::numeric_limits<long long>::max();
    for (int x : stops(box.left, size.x, view.x, across))
        for (int y : stops(box.top, size.y, view.y, down)) {
            const rect at(x, y, x + size.x, y + size.y);
            if (!inside(at, view)) continue;
            const long long cover = covered(at, taken);
            const long long length = std::llabs(x - box.left) + std::llabs(y - box.top);
            if (cover < least || (cover == least && cover < now && length < shortest)) {
                best = {x - box.left, y - box.top};
                least = cover;
                shortest = length;
            }
        }
    return best;
}

room_holder::room_holder(room_rank rank) : rank_(rank) {
    holders().push_back(this);
}

room_holder::~room_holder() {
    auto& all = holders();
    all.erase(std::remove(all.begin(), all.end(), this), all.end());
}

void room_holder::room_shown() {
    shown_order_ = ++last_shown;
    if (default_sprite_world) settle_rooms(default_sprite_world->size());
}

namespace {

// The rectangles that boxes must keep off besides one another: the tool bar and the kept places.
std::vector<rect> fixed_rooms() {
    std::vector<rect> fixed;
    if (!default_sprite_world) return fixed;
    const rect bar = default_sprite_world->keep_clear_area();
    if (!empty(bar)) fixed.push_back(bar);
    for (const rect& kept : default_sprite_world->kept_places())
        fixed.push_back(rect(kept.left - 1, kept.top - 1, kept.right + 1, kept.bottom + 1));
    return fixed;
}

}  // namespace

void settle_rooms(point view) {
    std::vector<room_holder*> shown;
    for (room_holder* h : holders())
        if (h->shown_order_ != 0 && !empty(h->room())) shown.push_back(h);
    std::sort(shown.begin(), shown.end(), [](const room_holder* a, const room_holder* b) {
        return a->rank_ != b->rank_ ? a->rank_ < b->rank_ : a->shown_order_ < b->shown_order_;
    });
    // A box must not leave one room for another.
    const std::vector<rect> fixed = fixed_rooms();
    // The rooms of the boxes of ranks before the one being settled, and of those of its rank so far.
    const auto rooms_before = [&](std::size_t end, const room_holder* leave_out) {
        std::vector<rect> rooms;
        for (std::size_t i = 0; i < end; ++i)
            if (shown[i] != leave_out) rooms.push_back(shown[i]->room());
        return rooms;
    };
    for (std::size_t first = 0; first < shown.size();) {
        std::size_t end = first;
        while (end < shown.size() && shown[end]->rank_ == shown[first]->rank_)
            ++end;
        // Each box, oldest first, goes beside those before it that it covers. One that covers none keeps the
        // place its own rules gave it (beside the tool bar, or partly outside where the user left it).
        for (std::size_t i = first; i < end; ++i) {
            const rect box = shown[i]->room();
            std::vector<rect> taken = rooms_before(i, nullptr);
            if (covered(box, taken) == 0) continue;
            taken.insert(taken.end(), fixed.begin(), fixed.end());
            const point by = move_clear_of(box, taken, view);
            if (!(by == point())) shown[i]->move_room_by(by);
        }
        // Where a box found no free place, an older one of its rank may make room: a box still covering
        // another goes to the nearest place free of all of them, when there is one.
        for (std::size_t i = first; i < end; ++i) {
            std::vector<rect> taken = rooms_before(end, shown[i]);
            const rect box = shown[i]->room();
            if (covered(box, taken) == 0) continue;
            taken.insert(taken.end(), fixed.begin(), fixed.end());
            const point by = move_clear_of(box, taken, view);
            if (covered(box.offset(by), taken) == 0) shown[i]->move_room_by(by);
        }
        first = end;
    }
}
