/*
 * Checks panels, a title bar with close button, a background and rows of sprites, and the
 * placement rules they rely on: quadrant corners, following a resized view, anchor flags, and
 * keeping clear of the tool bar and of kept places. Panels are made with new and ended by
 * destroy() or by their close button, whose close runs later on the fixture's loop. Tests that
 * resize the view with reset_params() set it back to view_ so later tests start from 640 x 480.
 */
#include <gtest/gtest.h>

#include "imaging/hints_panel.h"
#include "imaging/panel.h"
#include "imaging/popup_corner.h"
#include "imaging/tests/controls_fixture.h"
#include "imaging/title_bar.h"

namespace {

// Adds a one-row panel maker, the view rectangle a panel covers, the first row's offset and the
// title text width.
class panel_test : public controls_test::fixture {
  protected:
    // A panel with one row holding one sprite of the size.
    panel* make_panel(point* anchor, point row_size) {
        // The panel keeps the anchor pointer and writes the final place into it when a drag ends;
        // 40 is the title bar's layer.
        auto* p = new panel("Panel", anchor, 40);
        std::vector<sprite_row> rows(1);
        rows[0].add(controls_test::solid_sprite(&world_, row_size, {0xFFFF, 0, 0}));
        // measure_rows reads the row size from this field, so it is set to the one sprite's size.
        rows[0].size = row_size;
        p->build(rows);
        return p;
    }
    // The rectangle the panel's sprites cover in the view.
    static rect covered(const panel* p) {
        // Joins the title bar's rectangle with that of every sprite, each taken at position plus
        // offset.
        rect r = rect(p->title()->size()).offset(p->title()->position());
        for (const sprite* s : p->sprites())
            r = r.join(rect(s->size()).offset(s->position() + s->offset()));
        return r;
    }
    // Where the first row goes from the panel's anchor: below the title bar, clear of it.
    static point first_row() { return {4, 14 + panel::first_row_gap}; }
    // The title text width, measured with the same style and face the title bar uses, so widths
    // can be predicted.
    static int name_width() {
        text_style s(1, 9, {0, 0, 0}, 0);
        s.face = 1;
        return s.measure("Panel").x;
    }
};

}  // namespace

TEST_F(panel_test, measures_rows_with_margins) {
    point anchor{10, 10};
    panel p("Panel", &anchor, 40);
    std::vector<sprite_row> rows;
    // With no rows the given minimum comes back unchanged.
    EXPECT_EQ(p.measure_rows({50, 16}, rows), point(50, 16));
    rows.resize(2);
    rows[0].size = {80, 17};
    rows[1].size = {20, 30};
    // Width is the widest row plus 8 (80 + 8 = 88); each row adds its height plus 4 (17 + 4 and 30
    // + 4).
    EXPECT_EQ(p.measure_rows({50, 16}, rows), point(88, 16 + 21 + 34));
}

TEST_F(panel_test, a_panel_without_rows_is_a_title_bar_and_a_strip_of_background) {
    point anchor{30, 40};
    auto* p = new panel("Panel", &anchor, 40);
    std::vector<sprite_row> rows;
    p->build(rows);
    // The title text plus 8, plus room for the close button on both sides.
    const int w = name_width() + 8 + 2 * panel::close_button_room;
    ASSERT_EQ(p->sprites().size(), 3u);  // title bar, close button, background
    auto* bar = dynamic_cast<title_bar*>(p->title());
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(bar->bar_size(), point(w, 14));
    EXPECT_EQ(bar->size(), point(w, 14)) << "the strip's pieces were composed into one picture";
    EXPECT_EQ(bar->position(), anchor);
    sprite* background = p->sprites()[2];
    // Without rows the background is a strip 2 pixels high just under the bar.
    EXPECT_EQ(background->size(), point(w, 2));
    EXPECT_EQ(background->position(), anchor + point(0, 14));
    EXPECT_EQ(p->close_button()->position(), anchor + point(2, 2));
    // The close button sits 2 pixels into the bar, one layer in front of it.
    EXPECT_EQ(p->close_button()->layer(), 39);
    EXPECT_EQ(bar->layer(), 40);
    // The bar's ends and middle come from frames 0, 1 and 2 of the strip.
    EXPECT_EQ(pixel_at(anchor + point(1, 13)), controls_test::word_of(controls_test::frame_colour(0)));
    EXPECT_EQ(pixel_at(anchor + point(w - 1, 13)), controls_test::word_of(controls_test::frame_colour(1)));
    EXPECT_EQ(pixel_at(anchor + point(9, 0)), controls_test::word_of(controls_test::frame_colour(2)));
    p->destroy();
}

TEST_F(panel_test, rows_are_placed_below_the_title_in_front_of_the_background) {
    point anchor{100, 50};
    panel* p = make_panel(&anchor, {60, 20});
    sprite* row_sprite = p->sprites().back();
    EXPECT_EQ(row_sprite->position(), anchor + first_row());
    // Rows draw at layer 39, in front of the background.
    EXPECT_EQ(row_sprite->layer(), 39);
    sprite* background = p->sprites()[2];
    // Width is the row plus 8 (68) or the title width if wider; height is 16 + first_row_gap + 24
    // (the 20-pixel row plus 4) minus the 14 of the title bar.
    EXPECT_EQ(background->size(), point(std::max(68, name_width() + 8 + 2 * panel::close_button_room),
                                        16 + panel::first_row_gap + 24 - 14));
    // Only the bottom corners are rounded: the top-left pixel of the background is drawn, the bottom-left
    // one is the transparent key.
    world_.background()->pixmap()->fill(world_.background()->pixmap()->bounds(), {0, 0, 0xFFFF});
    // Forces the view to compose again over the new background.
    world_.invalidate();
    const point b = background->position();
    EXPECT_EQ(pixel_at(b + point(0, 0)), 0x7FFF);
    EXPECT_EQ(pixel_at(b + point(0, background->size().y - 1)), 0x001F);
    p->destroy();
}

// A row's check box or text does not touch the title bar: some of the background lies between them, and the
// background reaches as far past the last row as it does past a panel's rows everywhere.
TEST_F(panel_test, the_first_row_keeps_clear_of_the_title_bar) {
    point anchor{100, 50};
    panel* p = make_panel(&anchor, {60, 20});
    auto* bar = dynamic_cast<title_bar*>(p->title());
    ASSERT_NE(bar, nullptr);
    const int bar_bottom = bar->position().y + bar->bar_size().y;
    const int row_top = p->sprites().back()->position().y;
    EXPECT_GE(row_top - bar_bottom, 2) << "rows of background between the title bar and the first row";
    sprite* background = p->sprites()[2];
    EXPECT_EQ(background->position().y, bar_bottom) << "the background meets the bar";
    // 6 rows of background lie between the bottom of the 20-pixel row and the background's bottom.
    EXPECT_EQ(background->position().y + background->size().y - (row_top + 20), 6)
        << "the background below the row";
    p->destroy();
}

TEST_F(panel_test, drag_release_keeps_the_title_inside_the_view_and_stores_the_point) {
    const struct {
        point drag_by;
        point stored;
    } cases[] = {
        {{1000, 0}, {640 - 20, 50}},    // beyond the right edge
        {{0, -500}, {100, 0}},          // above the top edge
        {{-300, 1000}, {0, 480 - 30}},  // left of the view and below it
        {{20, 10}, {120, 60}},          // inside: kept as it is
    };
    for (const auto& c : cases) {
        point anchor{100, 50};
        panel* p = make_panel(&anchor, {60, 20});
        sprite* title = p->title();
        sprite* row_sprite = p->sprites().back();
        title->mouse_down({110, 55});
        title->mouse_drag(point(110, 55) + c.drag_by);
        // Only the title has moved so far; the rows follow on release.
        EXPECT_EQ(title->position(), point(100, 50) + c.drag_by);
        EXPECT_EQ(anchor, point(100, 50)) << "the anchor is written only when the drag ends";
        title->mouse_up(point(110, 55) + c.drag_by);
        // The clamped place is written back through the anchor pointer.
        EXPECT_EQ(anchor, c.stored);
        EXPECT_EQ(title->position(), c.stored);
        EXPECT_EQ(row_sprite->position(), c.stored + first_row()) << "the whole group moved";
        p->destroy();
    }
}

TEST_F(panel_test, panels_keep_their_distance_to_the_nearest_corner_when_the_view_grows) {
    const struct {
        point anchor;
        point moved_by;
    } cases[] = {
        {{10, 10}, {0, 0}},      {{500, 10}, {100, 0}}, {{10, 400}, {0, 50}},
        {{500, 400}, {100, 50}}, {{320, 240}, {0, 0}},  // the exact centre is the upper-left quadrant
    };
    for (const auto& c : cases) {
        point anchor = c.anchor;
        panel* p = make_panel(&anchor, {30, 10});
        sprite* row_sprite = p->sprites().back();
        world_.reset_params(nullptr, {740, 530}, 16);
        EXPECT_EQ(p->title()->position(), c.anchor + c.moved_by) << c.anchor.x << "," << c.anchor.y;
        EXPECT_EQ(row_sprite->position(), c.anchor + c.moved_by + first_row());
        // The stored point is the view's to re-anchor; the listener keeps the moved position.
        auto* drag = dynamic_cast<title_drag_listener*>(p->title()->listener());
        ASSERT_NE(drag, nullptr);
        EXPECT_EQ(drag->position(), c.anchor + c.moved_by);
        p->destroy();
        // Puts the view back to 640 x 480 for the next case.
        world_.reset_params(nullptr, view_, 16);
    }
}

// A view that shrinks in one step can put a panel's corner in another quadrant: a panel wholly inside
// stays wholly inside, and one the user left partly outside keeps its title bar's grip inside.
TEST_F(panel_test, a_panel_wholly_inside_stays_inside_a_view_that_shrinks) {
    // Each panel is checked first in a 200 x 150 view and then back in the 640 x 480 one.
    for (const point at : {point{300, 200}, point{500, 400}, point{10, 300}}) {
        SCOPED_TRACE(std::to_string(at.x) + "," + std::to_string(at.y));
        point anchor = at;
        panel* p = make_panel(&anchor, {60, 20});
        for (const point view : {point{200, 150}, point{640, 480}}) {
            world_.reset_params(nullptr, view, 16);
            const rect r = covered(p);
            EXPECT_TRUE(r.left >= 0 && r.top >= 0 && r.right <= view.x && r.bottom <= view.y)
                << view.x << "x" << view.y << ": " << r.left << "," << r.top << " to " << r.right << ","
                << r.bottom;
        }
        p->destroy();
        world_.reset_params(nullptr, view_, 16);
    }
    point anchor{630, 100};  // dragged mostly out of the right edge
    panel* p = make_panel(&anchor, {60, 20});
    world_.reset_params(nullptr, {400, 300}, 16);
    // 380 is the 400-pixel view less 20, so the grip stays wholly in view.
    EXPECT_EQ(p->title()->position(), point(380, 100)) << "the grip stays in the view";
    p->destroy();
    world_.reset_params(nullptr, view_, 16);
}

// A view shrunk to a sliver pulls a panel far from its corner, even into another quadrant; once the view
// has its size again the panel stands where it was put, as if the view had never shrunk.
TEST_F(panel_test, a_panel_is_back_in_its_place_when_the_view_grows_again_after_a_tiny_view) {
    // Each case makes a panel in a 1022 x 743 view, shrinks the view to 160 x 90 and 300 x 200,
    // then sets it back.
    const point large{1022, 743};
    const struct {
        const char* what;
        point made_at, dragged_by;
    } cases[] = {
        {"made in the lower left", {10, 683}, {0, 0}},
        {"made in the lower right", {900, 680}, {0, 0}},
        {"made in the upper right", {900, 20}, {0, 0}},
        {"made in the upper left, dropped in the lower left", {10, 10}, {0, 660}},
    };
    world_.reset_params(nullptr, large, 16);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        point anchor = c.made_at;
        panel* p = make_panel(&anchor, {60, 20});
        sprite* title = p->title();
        // The dropped case moves the panel with a real press, drag and release on its title.
        if (c.dragged_by != point()) {
            title->mouse_down(c.made_at + point(5, 5));
            title->mouse_drag(c.made_at + point(5, 5) + c.dragged_by);
            title->mouse_up(c.made_at + point(5, 5) + c.dragged_by);
        }
        const point placed = title->position();
        for (const point view : {point{160, 90}, point{300, 200}, large})
            world_.reset_params(nullptr, view, 16);
        EXPECT_EQ(title->position(), placed);
        EXPECT_EQ(p->sprites().back()->position(), placed + first_row()) << "the whole group moved";
        p->destroy();
        world_.reset_params(nullptr, large, 16);
    }
    world_.reset_params(nullptr, view_, 16);
}

// A panel that a shrinking view pulls onto the tool bar goes beside it, where its title and close button
// stay in reach; once the view grows again it is back where it was.
TEST_F(panel_test, a_panel_pulled_inside_a_shrinking_view_keeps_off_the_tool_bar) {
    const point large{1022, 743};
    world_.reset_params(nullptr, large, 16);
    // A 108 x 96 tool bar at (5, 5) that panels must keep off.
    sprite* bar = controls_test::solid_sprite(&world_, {108, 96}, {0, 0, 0xFFFF}, {5, 5});
    bar->set_keep_clear(true);
    point anchor{5, 155};
    panel* p = make_panel(&anchor, {110, 290});
    const point placed = p->title()->position();
    ASSERT_EQ(placed, point(5, 155));
    const point small{520, 375};
    // In the 520 x 375 view the 290-row panel must be moved, and it may not land on the tool bar.
    world_.reset_params(nullptr, small, 16);
    const rect r = covered(p), keep = world_.keep_clear_area();
    EXPECT_TRUE(r.right <= keep.left || r.left >= keep.right || r.bottom <= keep.top || r.top >= keep.bottom)
        << r.left << "," << r.top << " to " << r.right << "," << r.bottom;
    EXPECT_TRUE(r.left >= 0 && r.top >= 0 && r.right <= small.x && r.bottom <= small.y)
        << r.left << "," << r.top << " to " << r.right << "," << r.bottom;
    world_.reset_params(nullptr, large, 16);
    // Back at full size the panel returns to its first place.
    EXPECT_EQ(p->title()->position(), placed);
    p->destroy();
    delete bar;
    world_.reset_params(nullptr, view_, 16);
}

TEST_F(panel_test, the_first_sizing_of_the_view_moves_no_panel) {
    sprite_world fresh;
    // A fresh world becomes the default so the panel is built in it; its first reset_params is the
    // first sizing.
    default_sprite_world = &fresh;
    point anchor{500, 400};
    auto* p = new panel("Panel", &anchor, 40);
    std::vector<sprite_row> rows;
    p->build(rows);
    fresh.reset_params(nullptr, {640, 480}, 16);
    EXPECT_EQ(p->title()->position(), point(500, 400));
    p->destroy();
    // Restores the fixture's world as the default for the tests that follow.
    default_sprite_world = &world_;
}

TEST(popup_corner_rule, quadrants_offsets_and_places) {
    const point view{200, 100};
    const struct {
        point anchor;
        int quadrant;
        point offset;
        point place;
    } cases[] = {
        {{100, 50}, 0, {0, 0}, {0, 1}},
        {{101, 50}, 1, {10, 0}, {190, 1}},
        {{100, 51}, 2, {0, 20}, {0, 79}},
        {{150, 90}, 3, {10, 20}, {190, 79}},
    };
    for (const auto& c : cases) {
        const popup_corner corner(c.anchor, view);
        EXPECT_EQ(corner.quadrant, c.quadrant);
        EXPECT_EQ(corner.offset({10, 20}), c.offset);
        EXPECT_EQ(corner.place(view, {10, 20}, {0, 1}), c.place);
    }
}

TEST(popup_corner_rule, a_box_follows_its_corner_and_one_wholly_inside_stays_so) {
    // A 50 x 40 box whose 20 x 30 grip is its top-left part, first in a 200 x 100 view.
    const rect box(0, 0, 50, 40), grip(0, 0, 20, 30);
    const point view{200, 100};
    const struct {
        const char* what;
        point at, new_view, to;
    } cases[] = {
        {"upper left, view grows", {10, 10}, {400, 300}, {10, 10}},
        {"upper right keeps its distance to the right edge", {140, 50}, {400, 300}, {340, 50}},
        {"upper right, view shrinks below the box", {140, 50}, {120, 80}, {60, 40}},
        {"upper left past a view that shrank", {90, 10}, {100, 60}, {50, 10}},
        {"partly outside: only the grip is kept in", {180, 10}, {400, 300}, {380, 10}},
        {"a view smaller than the box shows its top left", {10, 10}, {40, 30}, {0, 0}},
    };
    // A box already outside keeps only its grip in view (400 - 20 = 380); a view smaller than the
    // box shows the box's top-left at (0, 0).
    for (const auto& c : cases)
        EXPECT_EQ(follow_view_corner(c.at, box, grip, view, c.new_view), c.to) << c.what;
}

TEST_F(panel_test, the_close_button_closes_its_panel_after_the_press_returns) {
    point anchor{100, 50};
    panel* p = make_panel(&anchor, {60, 20});
    sprite* close = p->close_button();
    const std::size_t before = world_.sprites().size();
    // The press marks the panel closing and hides the button; the sprites stay until the loop runs
    // the close.
    close->mouse_down({103, 53});
    // Still there: the listener whose press is running belongs to the panel.
    EXPECT_TRUE(p->closing());
    EXPECT_FALSE(close->visible());
    EXPECT_EQ(world_.sprites().size(), before);
    close->mouse_down({103, 53});  // a second press while closing is harmless
    loop_.run_until_idle();
    // The deferred close removes all four sprites: title bar, close button, background and row.
    EXPECT_EQ(world_.sprites().size(), before - 4);
}

TEST_F(panel_test, a_panel_deleted_by_its_owner_before_the_deferred_close_runs_is_not_touched) {
    point anchor{100, 50};
    panel* p = make_panel(&anchor, {60, 20});
    // Arms the deferred close, then the owner destroys the panel first; the pending close must not
    // touch it.
    p->close_button()->mouse_down({103, 53});
    p->destroy();
    loop_.run_until_idle();  // the address sanitizer would see a second delete
    SUCCEED();
}

TEST_F(panel_test, the_hints_panel_is_placed_by_its_flags_and_closes_itself) {
    // A hints panel that closes itself after 20 s, centred horizontally along the bottom edge and
    // lifted 30 pixels by the offset.
    auto* hints =
        new hints_panel("Try the tool bar", 20, anchor_left | anchor_right | anchor_bottom, {0, -30});
    text_style s(1, 9, {0, 0, 0}, 0);
    const point text = s.measure("Try the tool bar");
    // The panel is as high as the text or 26, whichever is more, plus 42.
    const int h = std::max(text.y, 26) + 42;
    EXPECT_EQ(hints->position(), point((640 - text.x) / 2, 480 - h - 30));
    EXPECT_EQ(hints->layer(), 30);
    auto* bar = dynamic_cast<title_bar*>(hints->title());
    ASSERT_NE(bar, nullptr);
    // The hints panel's title bar runs down its left side, 14 wide and the panel's full height.
    EXPECT_FALSE(bar->horizontal());
    EXPECT_EQ(bar->bar_size(), point(14, h));
    // The check box of the hints setting sits in its row near the bottom.
    sprite* box = hints->sprites()[3];
    // The check box is the fourth sprite, 16 pixels in and 14 below h - 32.
    EXPECT_EQ(box->position(), hints->position() + point(12 + 4, h - 32 + 14));
    show_notes = true;
    // Clicking the check box turns show_notes off.
    box->mouse_down(box->position());
    EXPECT_FALSE(show_notes);
    const std::size_t before = world_.sprites().size();
    const std::size_t own = hints->sprites().size();
    advance(19.9);
    EXPECT_EQ(world_.sprites().size(), before);
    advance(0.2);
    // At 19.9 s every sprite is still there; at 20.1 s all the panel's own sprites have gone.
    EXPECT_EQ(world_.sprites().size(), before - own) << "closed after 20 s";
}

TEST(place_by_anchor_rule, flags_choose_the_edge_or_the_middle) {
    const point view{100, 60}, box{20, 10};
    const struct {
        int flags;
        // Left alone or neither flag puts the box at the left edge, right alone at the right edge
        // (100 - 20 = 80), both in the middle (40); top and bottom work the same way, and the
        // offset is added last.
        point at;
    } cases[] = {{0, {0, 0}},
                 {anchor_left, {0, 0}},
                 {anchor_right, {80, 0}},
                 {anchor_left | anchor_right, {40, 0}},
                 {anchor_bottom, {0, 50}},
                 {anchor_top | anchor_bottom, {0, 25}},
                 {anchor_left | anchor_right | anchor_bottom, {40, 50}}};
    for (const auto& c : cases)
        EXPECT_EQ(place_by_anchor(view, box, c.flags, {1, -2}), c.at + point(1, -2)) << c.flags;
}

TEST(place_clear_of_rule, a_box_over_the_area_takes_the_shortest_move_that_stays_in_the_view) {
    const point view{640, 480};
    const rect bar(500, 380, 609, 476);
    const struct {
        const char* what;
        point at, size;
        rect area;
        point placed;
    } cases[] = {
        {"apart: unchanged", {10, 10}, {100, 90}, bar, {10, 10}},
        {"edges touching: unchanged", {400, 380}, {100, 90}, bar, {400, 380}},
        {"over its left part: beside it", {450, 370}, {100, 90}, bar, {500 - 4 - 100, 370}},
        {"over its top: above it", {510, 340}, {100, 90}, bar, {510, 380 - 4 - 90}},
        {"in the top-left corner: right of it", {20, 0}, {100, 40}, rect(0, 0, 109, 96), {109 + 4, 0}},
        {"under a wide area at the top: below it", {20, 10}, {100, 40}, rect(0, 0, 300, 50), {20, 50 + 4}},
        {"no empty area: unchanged", {450, 370}, {100, 90}, rect(), {450, 370}},
        {"no room on any side: unchanged", {0, 0}, {600, 440}, rect(20, 20, 620, 460), {0, 0}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(place_clear_of(c.at, c.size, c.area, view), c.placed) << c.what;
}

TEST_F(panel_test, a_placed_panel_keeps_off_a_kept_place_shown_or_hidden_and_never_touches_it) {
    // A bar whose place is kept, as the download progress bar's is, at the foot of the 640 x 480 view.
    sprite* bar = controls_test::solid_sprite(&world_, {120, 10}, {0, 0, 0}, {510, 450});
    bar->set_place_kept(true);
    const point size{188, 130};
    const struct {
        const char* what;
        bool shown;
        point at, placed;
    } cases[] = {
        {"ending on the bar's top row: lifted", true, {412, 320}, {412, 450 - 1 - 4 - 130}},
        {"the same with the bar hidden between downloads", false, {412, 320}, {412, 450 - 1 - 4 - 130}},
        {"over the bar: lifted", false, {412, 330}, {412, 450 - 1 - 4 - 130}},
        {"a row apart: unchanged", true, {412, 319}, {412, 319}},
        {"beside it: unchanged", true, {100, 340}, {100, 340}},
    };
    for (const auto& c : cases) {
        bar->set_visible(c.shown);
        EXPECT_EQ(place_clear_of_controls(c.at, size), c.placed) << c.what;
    }
    // Kept places do not feed keep_clear_area(), which stays empty here.
    EXPECT_EQ(world_.keep_clear_area(), rect()) << "a kept place is not the tool bar's area";
    delete bar;
}

TEST_F(panel_test, the_hints_panel_keeps_off_the_tool_bar_in_its_place) {
    // A shown sprite that panels keep off, where the hints panel would go.
    sprite* keep = controls_test::solid_sprite(&world_, {120, 100}, {0xFFFF, 0, 0}, {260, 360});
    keep->set_keep_clear(true);
    // The keep-clear area is the shown sprite's rectangle, 260..380 by 360..460.
    EXPECT_EQ(world_.keep_clear_area(), rect(260, 360, 380, 460));
    auto* hints =
        new hints_panel("Try the tool bar", 0, anchor_left | anchor_right | anchor_bottom, {0, -30});
    // The panel's extent is the vertical title bar plus the background to its right.
    const point size = hints->title()->size() + point(hints->sprites()[2]->size().x, 0);
    const rect panel_area(hints->position().x, hints->position().y, hints->position().x + size.x,
                          hints->position().y + size.y);
    // The panel ends left of the area, right of it, or above it.
    EXPECT_TRUE(panel_area.right <= 260 || panel_area.left >= 380 || panel_area.bottom <= 360)
        << panel_area.left << "," << panel_area.top << " " << size.x << "x" << size.y;
    // The kept sprite still receives clicks at its middle, so no panel lies over it.
    EXPECT_EQ(world_.hit_test({320, 410}), keep) << "the clicks stay with the kept sprite";
    hints->destroy();
    keep->set_visible(false);
    // Hiding the sprite empties the keep-clear area.
    EXPECT_EQ(world_.keep_clear_area(), rect()) << "a hidden sprite is not kept off";
    delete keep;
}
