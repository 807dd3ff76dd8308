// The move that takes a box off the rectangles other boxes hold: the shortest that frees it and keeps it
// wholly inside the view, through more than one rectangle; where nothing frees it, the place that covers
// least.
#include <gtest/gtest.h>

#include <vector>

#include "imaging/room_holder.h"
#include "imaging/sprite.h"

namespace {

TEST(room_holder_test, a_box_moves_the_shortest_way_off_the_taken_rooms_or_stays) {
    const point view{400, 300};
    const struct {
        const char* what;
        rect box;
        std::vector<rect> taken;
        point move;
    } cases[] = {
        {"free already", {10, 10, 110, 60}, {{200, 10, 300, 60}}, {0, 0}},
        {"just below the room it overlaps", {10, 50, 110, 100}, {{0, 0, 150, 60}}, {0, 14}},
        {"past the room below onto the next one, then past that one too",
         {10, 50, 110, 100},
         {{0, 0, 150, 60}, {0, 64, 150, 120}},
         {0, 120 + 4 - 50}},
        {"up when the room below leaves no space under it",
         {10, 240, 110, 290},
         {{0, 250, 150, 300}},
         {0, 250 - 4 - 290}},
        {"nowhere free in the view: unchanged", {0, 0, 400, 300}, {{10, 10, 20, 20}}, {0, 0}},
        {"no free place: where it covers least", {0, 0, 300, 200}, {{0, 0, 400, 150}}, {0, 100}},
        {"a free place far off rather than a near one that still covers",
         {0, 0, 100, 50},
         {{0, 0, 100, 40}, {0, 44, 100, 120}, {104, 0, 400, 120}},
         {0, 124}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(move_clear_of(c.box, c.taken, view), c.move);
    }
}

// A box of the view as the pop-ups and legends are, at a place the test gives.
class test_box : public room_holder {
  public:
    test_box(room_rank rank, rect at) : room_holder(rank), at_(at) { room_shown(); }
    rect room() const override { return at_; }
    void move_room_by(point by) override { at_ = at_.offset(by); }

  private:
    rect at_;
};

bool meet(const rect& a, const rect& b) {
    return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
}

// A small view where the newer pop-up finds no free place beside the older one: the older makes room, and
// the legends then go where they cover neither.
TEST(room_holder_test, an_older_box_makes_room_where_a_newer_one_found_none) {
    sprite_world* kept_world = default_sprite_world;
    default_sprite_world = nullptr;
    const point view(460, 335);
    test_box weather(room_rank::popup, rect(107, 101, 460, 239));
    test_box buoy(room_rank::popup, rect(0, 0, 250, 110));
    test_box sst(room_rank::legend, rect(140, 241, 300, 316));
    test_box clouds(room_rank::legend, rect(10, 280, 130, 335));
    settle_rooms(view);
    const std::vector<const test_box*> boxes{&weather, &buoy, &sst, &clouds};
    for (std::size_t i = 0; i < boxes.size(); ++i) {
        const rect r = boxes[i]->room();
        EXPECT_TRUE(r.left >= 0 && r.top >= 0 && r.right <= view.x && r.bottom <= view.y) << i;
        for (std::size_t j = i + 1; j < boxes.size(); ++j)
            EXPECT_FALSE(meet(r, boxes[j]->room())) << i << " and " << j;
    }
    EXPECT_EQ(buoy.room(), rect(0, 0, 250, 110)) << "the newer pop-up stays where nothing was free for it";
    default_sprite_world = kept_world;
}

}  // namespace
