// A way-point pin is dropped where the pointer is: it shows its own colours at once while the pointer rests
// on it, lights only once the pointer moves over it, and goes back to its colours when the pointer leaves.
#include "engine/tests/view_picture.h"
#include "engine/waypoint_markers.h"
#include "engine/waypoint_path.h"

namespace {

class waypoint_pin_test : public view_picture_test {
  protected:
    waypoint_icon_marker* pin() const {
        for (sprite* s : view_->world().sprites())
            if (auto* p = dynamic_cast<waypoint_icon_marker*>(s)) return p;
        return nullptr;
    }
    // The pin's picture is red with a white dot; the highlight's subtraction leaves it dark.
    bool shows_red(point p) const {
        const media::rgb_color c = shown(p);
        return c.red > 0x8000 && c.red > 2 * c.green && c.red > 2 * c.blue;
    }
    void hover_at(point p) {
        view_->set_cursor(p);
        view_->on_hover_timer();
        render_still();
    }
};

TEST_F(waypoint_pin_test, a_pin_dropped_under_the_resting_pointer_shows_its_own_colours) {
    open_view({width, height});
    render_still();
    const point click = centre();
    view_->set_cursor(click);
    keys_.insert(virtual_key_shift);
    view_->mouse_down(click);
    view_->mouse_up(click);
    ASSERT_EQ(view_->waypoints().points().size(), 1u);
    ASSERT_TRUE(wait_for([&] {
        render_still();
        return pin() && pin()->size().x > 0 && view_->world().hit_test(click) == pin();
    })) << "the pin's picture arrives from the server and lies under the pointer";
    // The lower part of the pin, below its white dot.
    const point red_part = origin(*pin()) + point{pin()->size().x / 2, pin()->size().y * 5 / 8};

    for (int tick = 0; tick < 3; ++tick) {
        SCOPED_TRACE(tick);
        hover_at(click);
        EXPECT_EQ(view_->world().hovered(), pin());
        EXPECT_FALSE(pin()->highlighted()) << "the pointer has not moved since the drop";
        EXPECT_TRUE(shows_red(red_part)) << "the pin in its own colours";
    }

    const struct {
        const char* move;
        point to;
        bool lit;
    } moves[] = {{"within the pin", {click.x + 1, click.y + 1}, true},
                 {"off the pin", {click.x + 150, click.y}, false},
                 {"back on to it", click, true}};
    for (const auto& m : moves) {
        SCOPED_TRACE(m.move);
        hover_at(m.to);
        EXPECT_EQ(pin()->highlighted(), m.lit);
        EXPECT_EQ(shows_red(red_part), !m.lit);
    }
    keys_.clear();
}

}  // namespace
