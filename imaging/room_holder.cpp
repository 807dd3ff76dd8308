#include "imaging/room_holder.h"

#include <algorithm>
#include <cstdlib>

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

bool meet(const rect& a, const rect& b) {
    return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
}

bool inside(const rect& box, point view) {
    return box.left >= 0 && box.top >= 0 && box.right <= view.x && box.bottom <= view.y;
}

// The four moves that take the box just past one side of the area.
std::vector<point> moves_past(const rect& box, const rect& area) {
    constexpr int gap = 4;
    return {{0, area.top - gap - box.bottom},
            {0, area.bottom + gap - box.top},
            {area.left - gap - box.right, 0},
            {area.right + gap - box.left, 0}};
}

}  // namespace

point move_clear_of(const rect& box, const std::vector<rect>& taken, point view) {
    const auto free_at = [&](point by) {
        const rect moved = box.offset(by);
        return inside(moved, view) &&
               std::none_of(taken.begin(), taken.end(), [&](const rect& t) { return meet(moved, t); });
    };
    if (free_at({})) return {};
    // Moving past one area can land on another: a few rounds of moves past whatever the box still meets.
    std::vector<point> round{{}};
    point best;
    int shortest = -1;
    for (int step = 0; step < 3 && !round.empty(); ++step) {
        std::vector<point> next;
        for (const point& from : round)
            for (const rect& t : taken) {
                if (!meet(box.offset(from), t)) continue;
                for (const point& m : moves_past(box.offset(from), t)) {
                    const point by = from + m;
                    const int length = std::abs(by.x) + std::abs(by.y);
                    if (free_at(by)) {
                        if (shortest < 0 || length < shortest) {
                            best = by;
                            shortest = length;
                        }
                    } else if (next.size() < 256) {
                        next.push_back(by);
                    }
                }
            }
        round = std::move(next);
    }
    return best;
}

room_holder::room_holder() {
    holders().push_back(this);
}

room_holder::~room_holder() {
    auto& all = holders();
    all.erase(std::remove(all.begin(), all.end(), this), all.end());
}

void give_way(room_holder& holder, point view) {
    const rect box = holder.room();
    if (empty(box)) return;
    std::vector<rect> taken;
    for (const room_holder* other : holders()) {
        if (other == &holder || other->shown_order_ == 0 || other->shown_order_ > holder.shown_order_)
            continue;
        const rect r = other->room();
        if (!empty(r)) taken.push_back(r);
    }
    if (std::none_of(taken.begin(), taken.end(), [&](const rect& t) { return meet(box, t); })) return;
    // The tool bar and the kept places stay free as well: the box must not leave one room for another.
    if (default_sprite_world) {
        const rect bar = default_sprite_world->keep_clear_area();
        if (!empty(bar)) taken.push_back(bar);
        for (const rect& kept : default_sprite_world->kept_places())
            taken.push_back(rect(kept.left - 1, kept.top - 1, kept.right + 1, kept.bottom + 1));
    }
    const point by = move_clear_of(box, taken, view);
    if (!(by == point())) holder.move_room_by(by);
}

void room_holder::room_shown() {
    shown_order_ = ++last_shown;
    if (default_sprite_world) give_way(*this, default_sprite_world->size());
}

void settle_rooms(point view) {
    std::vector<room_holder*> shown;
    for (room_holder* h : holders())
        if (h->shown_order_ != 0) shown.push_back(h);
    std::sort(shown.begin(), shown.end(),
              [](const room_holder* a, const room_holder* b) { return a->shown_order_ < b->shown_order_; });
    for (room_holder* h : shown)
        give_way(*h, view);
}
