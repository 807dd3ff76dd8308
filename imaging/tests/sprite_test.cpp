/*
 * Checks the sprite world: which sprite a point hits, and how sprites are composed into its 16-bit
 * sprite layer, which composed() reads back word by word. It also checks how scale, rotation, key
 * colour, highlight and the sprite clock change what is drawn, and what becomes of sprites when
 * their world goes or is rebuilt. Text sprites are compared pixel for pixel with a reference
 * drawing. Image sprites and receivers are driven through the file cache, the decoded-image cache
 * and a fetch hook that records requests instead of downloading, so a test runs each download's
 * callback when it chooses. The fixtures reset the clock, the animation switch and the fetch hook,
 * since these are process-wide.
 */
#include <gtest/gtest.h>

#include <stdlib.h>
#include <algorithm>
#include <cmath>
#include <filesystem>
#include <sstream>

#include "foundation/db/database.h"
#include "imaging/image_cache.h"
#include "imaging/sprite.h"
#include "imaging/text_rasteriser.h"
#include "imaging/text_style.h"
#include "platform/media/graphics_port.h"
#include "platform/media/text_probe.h"
#include "platform/tests/media_fixtures.h"
#include "store/local_store.h"
#include "store/schema.h"
#include "test_support/temp_database.h"

namespace {

const rgb_color green{0, 0xFFFF, 0};
const rgb_color red{0xFFFF, 0, 0};
const rgb_color blue{0, 0, 0xFFFF};

// A picture of the given size filled with one colour at 16 bits a pixel, as the test sprites use.
std::unique_ptr<offscreen_image> solid(point size, const rgb_color& c) {
    auto image = std::make_unique<offscreen_image>();
    image->create_blank(size, 16, c);
    return image;
}

// Records what a sprite reports.
struct recorder : sprite_listener {
    std::vector<std::string>* log;
    std::string name;
    recorder(std::vector<std::string>* l, std::string n) : log(l), name(std::move(n)) {}
    void on_hover(bool entered) override { log->push_back(name + (entered ? " in" : " out")); }
    void on_image_changed() override { log->push_back(name + " image"); }
    void on_mouse_down(point) override { log->push_back(name + " down"); }
    std::string tooltip() override { return name; }
};

// Reads the composed word at (x, y) of the sprite layer, stored big-endian at 2 bytes a pixel. For
// example, (5, 5) is 5 row_bytes plus 10 bytes in.
std::uint16_t composed(const sprite_world& world, int x, int y) {
    const offscreen_image* layer = world.sprite_layer();
    return media::load_be16(layer->pixels() + layer->row_bytes() * y + 2 * x);
}

class sprite_test : public ::testing::Test {
  protected:
    // A 200 x 200, 16-bit world, made afresh for each test.
    void SetUp() override { world_.reset_params(nullptr, {200, 200}, 16); }
    // The clock and the suspension switch outlive the test, so they go back to their defaults.
    void TearDown() override {
        set_sprite_clock(nullptr);
        animation_suspended = false;
    }
    // The fixture owns the sprites, so a test can drop one by resetting its owned_ entry.
    sprite* add(point size, point at, int layer, const rgb_color& c = red) {
        owned_.push_back(std::make_unique<sprite>(&world_));
        sprite* s = owned_.back().get();
        s->set_image(solid(size, c));
        s->set_layer(layer);
        s->set_position(at);
        return s;
    }
    sprite_world world_;
    std::vector<std::unique_ptr<sprite>> owned_;
};

}  // namespace

TEST_F(sprite_test, hit_test_finds_the_front_most_visible_sprite) {
    // a spans x 10 to 50 and b spans 30 to 70, both in y 10 to 30. Where they overlap, b's lower
    // layer number puts it in front.
    sprite* a = add({40, 20}, {10, 10}, 100);
    sprite* b = add({40, 20}, {30, 10}, 50);
    // Scaled twice about its centre (110, 110), the 20 x 20 picture covers 90 to 130. So (92, 92)
    // and (128, 128) hit, while (88, 100) misses.
    sprite* scaled = add({20, 20}, {100, 100}, 100);
    scaled->set_scale(2.0f);
    // Turned a quarter about its centre (170, 55), the 40 x 10 picture covers x 165 to 175 and y
    // 35 to 75. So (170, 40) hits and (155, 55) misses.
    sprite* rotated = add({40, 10}, {150, 50}, 100);
    rotated->set_rotation(90.0f);
    sprite* hidden = add({50, 50}, {0, 150}, 1);
    hidden->set_visible(false);
    // Two sprites in the same place and layer: the one added later is in front.
    sprite* early = add({10, 10}, {180, 180}, 7);
    sprite* late = add({10, 10}, {180, 180}, 7);
    (void)early;
    const struct {
        point where;
        sprite* expected;
    } cases[] = {
        {{15, 15}, a},        {{35, 15}, b},        {{45, 25}, b},        {{75, 15}, nullptr},
        {{92, 92}, scaled},   {{128, 128}, scaled}, {{88, 100}, nullptr}, {{170, 40}, rotated},
        {{155, 55}, nullptr}, {{10, 160}, nullptr}, {{185, 185}, late},   {{199, 0}, nullptr},
    };
    for (const auto& c : cases)
        EXPECT_EQ(world_.hit_test(c.where), c.expected) << c.where.x << "," << c.where.y;
    hidden->set_visible(true);
    EXPECT_EQ(world_.hit_test({10, 160}), hidden);
    // Moved to a layer behind a, b no longer takes the point where they overlap.
    b->set_layer(150);
    EXPECT_EQ(world_.hit_test({35, 15}), a);
}

TEST_F(sprite_test, scaled_and_rotated_sprites_are_drawn_where_they_are_hit) {
    // A 4 x 2 sprite whose left column is green, turned a quarter clockwise about its centre: the green
    // column becomes its top row.
    auto image = solid({4, 2}, red);
    image->pixmap()->fill({0, 0, 1, 2}, green);
    sprite turned(&world_);
    turned.set_image(std::move(image));
    turned.set_rotation(90.0f);
    // Turned about its centre (22, 21), the picture spans x 21 to 23 and y 19 to 23. In 5-5-5,
    // 0x03E0 is full green and 0x7C00 full red, and 0 is read where nothing is drawn.
    turned.set_position({20, 20});
    sprite grown(&world_);
    grown.set_image(solid({2, 2}, blue));
    // Doubled about its centre (51, 51), the picture spans 49 to 53.
    grown.set_scale(2.0f);
    grown.set_position({50, 50});
    // Composes once, before any pixel is read.
    world_.idle();
    const struct {
        point where;
        std::uint16_t colour;
        sprite* hit;
    } cases[] = {
        {{21, 19}, 0x03E0, &turned}, {{22, 19}, 0x03E0, &turned}, {{21, 20}, 0x7C00, &turned},
        {{22, 22}, 0x7C00, &turned}, {{20, 21}, 0, nullptr},      {{23, 21}, 0, nullptr},
        {{21, 23}, 0, nullptr},      {{49, 49}, 0x001F, &grown},  {{52, 52}, 0x001F, &grown},
        {{48, 50}, 0, nullptr},      {{53, 52}, 0, nullptr},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(composed(world_, c.where.x, c.where.y), c.colour) << c.where.x << "," << c.where.y;
        EXPECT_EQ(world_.hit_test(c.where), c.hit) << c.where.x << "," << c.where.y;
    }
}

// Every pixel whose centre the turned or scaled picture covers is a hit, up to its last column and row, and
// no pixel beside it is. The picture turns and scales about its centre.
TEST_F(sprite_test, a_transformed_sprite_is_hit_up_to_each_of_its_edges) {
    const point size{7, 3}, at{60, 70};
    const struct {
        float scale, degrees;
    } cases[] = {{1.5f, 0}, {1.25f, 0}, {0.75f, 0}, {2.5f, 0},   {1, 30},
                 {1, 45},   {1, 120},   {1.5f, 30}, {0.75f, 200}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "scale " << c.scale << ", " << c.degrees << " degrees");
        sprite s(&world_);
        s.set_image(solid(size, red));
        s.set_scale(c.scale);
        s.set_rotation(c.degrees);
        s.set_position(at);
        // The angle in radians and the picture's centre, used to take each pixel back into the
        // picture.
        const double turn = c.degrees * 3.141592653589793 / 180, cx = size.x / 2.0, cy = size.y / 2.0;
        int hits = 0, rightmost = -1;
        for (int y = 40; y < 110; ++y)
            for (int x = 30; x < 110; ++x) {
                // The pixel's centre taken back into the picture.
                const double dx = (x + 0.5 - at.x - cx) / c.scale, dy = (y + 0.5 - at.y - cy) / c.scale;
                // Undoes the turn about the centre. u and v are picture coordinates, inside only
                // when both lie strictly between 0 and the size.
                const double u = cx + std::cos(turn) * dx + std::sin(turn) * dy;
                const double v = cy - std::sin(turn) * dx + std::cos(turn) * dy;
                const double margin =
                    std::min({std::abs(u), std::abs(v), std::abs(u - size.x), std::abs(v - size.y)});
                if (margin < 1e-3) continue;  // on an edge: either answer is fair
                const bool inside = u > 0 && v > 0 && u < size.x && v < size.y;
                ASSERT_EQ(world_.hit_test({x, y}) == &s, inside) << x << "," << y;
                if (inside) {
                    ++hits;
                    rightmost = std::max(rightmost, x);
                }
            }
        // The number of hits should be near the scaled area. At scale 1.5 that is 7 x 3 x 2.25 =
        // 47.25, allowed to be off by 7 x 1.5 x 4 = 42.
        EXPECT_NEAR(hits, static_cast<float>(size.x * size.y) * c.scale * c.scale,
                    static_cast<float>(size.x) * c.scale * 4)
            << "about the picture's area";
        // Past at.x + 3, so hits are not cut short on the right.
        EXPECT_GT(rightmost, at.x + 3) << "hits reach the right side";
    }
}

TEST(sprite_world_lifetime, sprites_outliving_their_world_are_detached) {
    auto world = std::make_unique<sprite_world>();
    world->reset_params(nullptr, {50, 50}, 16);
    auto early = std::make_unique<sprite>(world.get());
    early->set_image(solid({4, 4}, red));
    ASSERT_NE(early->qt_sprite(), nullptr);
    // Destroying the world detaches its sprites: their world and backing sprite become null.
    world.reset();
    EXPECT_EQ(early->world(), nullptr);
    EXPECT_EQ(early->qt_sprite(), nullptr);
    // Nothing below may reach the freed world (the address sanitizer checks it).
    early->set_position({3, 3});
    early->set_visible(false);
    early->set_image(solid({2, 2}, blue));
    EXPECT_EQ(early->qt_sprite(), nullptr);
    early.reset();
}

TEST_F(sprite_test, key_colour_is_transparent_after_reduction_to_555) {
    // Blue behind, so a transparent pixel reads 0x001F.
    world_.background()->pixmap()->fill(world_.background()->pixmap()->bounds(), blue);
    auto image = solid({3, 1}, red);
    image->pixmap()->set_pixel(0, 0, green);
    image->pixmap()->set_pixel(1, 0, media::color_from_8(0, 250, 0));  // the same 5-5-5 green
    image->pixmap()->set_pixel(2, 0, media::color_from_8(0, 240, 0));  // another green
    sprite s(&world_);
    s.set_image(std::move(image));
    s.set_position({5, 5});
    world_.idle();
    EXPECT_EQ(composed(world_, 5, 5), 0x03E0) << "drawn while no key colour is set";
    // 0, 250, 0 reduces to the same 31 green as the key, since 250 and 255 share their top five
    // bits, so it is transparent too. 240 reduces to 30 and is drawn.
    s.set_key_color(green);
    world_.idle();
    EXPECT_EQ(composed(world_, 5, 5), 0x001F);
    EXPECT_EQ(composed(world_, 6, 5), 0x001F);
    EXPECT_EQ(composed(world_, 7, 5), 30 << 5);
    EXPECT_EQ(composed(world_, 8, 5), 0x001F) << "outside the sprite";
}

TEST_F(sprite_test, highlight_modes_and_redraw_of_what_changed) {
    // Grey 0x8000 reduces to 16 in each channel.
    world_.background()->pixmap()->fill(world_.background()->pixmap()->bounds(), {0x8000, 0x8000, 0x8000});
    world_.invalidate();
    sprite* s = add({2, 2}, {10, 10}, 100, {0x4000, 0, 0xFFFF});
    world_.idle();
    // The sprite's 0x4000 red and full blue reduce to 8 and 31.
    EXPECT_EQ(composed(world_, 10, 10), 8 << 10 | 31);
    s->set_highlight(true);  // without a key colour: inverted copy
    world_.idle();
    // Inverted: red 31 - 8 = 23, green 31, blue 0.
    EXPECT_EQ(composed(world_, 10, 10), 23 << 10 | 31 << 5);
    s->set_key_color(green);  // ends the highlight
    s->set_highlight(true);   // with one: subtract, pinned at the key colour
    world_.idle();
    EXPECT_EQ(composed(world_, 10, 10), 8 << 10 | 31 << 5);
    // Moving the sprite redraws its old place from the background.
    s->set_position({50, 50});
    world_.idle();
    // The old place shows the grey background again, 16 in each channel.
    EXPECT_EQ(composed(world_, 10, 10), 16 << 10 | 16 << 5 | 16);

    // A button's hover only picks its frame: a view resized while the pointer rests on one draws it as
    // before once the pointer leaves, never in the highlight's mode.
    s->set_highlight(false);
    s->set_position({10, 10});
    s->set_highlighted(true);
    world_.reset_params(nullptr, {200, 200}, 16);
    s->set_highlighted(false);
    world_.invalidate();
    world_.idle();
    EXPECT_EQ(composed(world_, 10, 10), 8 << 10 | 31);
}

TEST_F(sprite_test, frames_follow_the_tick_count_unless_suspended) {
    std::int64_t ticks = 0;
    set_sprite_clock([&] { return ticks; });
    auto list = std::make_shared<frame_list>();
    for (int i = 0; i < 4; ++i)
        list->add(std::make_shared<sprite_image>(solid({i + 1, 1}, red)));
    sprite s(&world_);
    s.set_frames(list);
    EXPECT_TRUE(s.animated());
    const struct {
        std::int64_t ticks;
        int frame;
    } cases[] = {{0, 0}, {9, 0}, {10, 1}, {25, 2}, {39, 3}, {40, 0}, {125, 0}};
    // A frame lasts 10 ticks and the four frames wrap every 40. Tick 25 shows 2, 39 shows 3, and
    // 125 is 5 past 120, so frame 0.
    for (const auto& c : cases) {
        ticks = c.ticks;
        world_.animate();
        EXPECT_EQ(s.current_frame(), c.frame) << c.ticks;
        // Each frame's width is its index plus one, so the size shows which picture is in use.
        EXPECT_EQ(s.size(), point(c.frame + 1, 1)) << c.ticks;
    }
    animation_suspended = true;
    ticks = 25;
    world_.animate();
    // While suspended, tick 25 gives frame 0, not the 2 it gave before.
    EXPECT_EQ(s.current_frame(), 0);
}

// An animated icon shows each frame in turn on screen, not only in its own bookkeeping.
TEST_F(sprite_test, each_animation_frame_reaches_the_composed_view) {
    std::int64_t ticks = 0;
    set_sprite_clock([&] { return ticks; });
    auto list = std::make_shared<frame_list>();
    for (const rgb_color& c : {red, green, blue})
        list->add(std::make_shared<sprite_image>(solid({3, 3}, c)));
    sprite s(&world_);
    s.set_frames(list);
    s.set_layer(100);
    s.set_position({20, 20});
    const struct {
        std::int64_t ticks;
        std::uint16_t word;
    } cases[] = {{0, 31 << 10}, {10, 31 << 5}, {20, 31}, {30, 31 << 10}};
    // Three frames of 10 ticks each show red, green, blue, then red again at 30. (21, 21) lies
    // inside the 3 x 3 picture at (20, 20).
    for (const auto& c : cases) {
        ticks = c.ticks;
        world_.animate();
        // animate picks the frame and idle composes it; the pixel is read only after both.
        world_.idle();
        EXPECT_EQ(composed(world_, 21, 21), c.word) << c.ticks;
    }
}

TEST_F(sprite_test, sprite_made_before_the_world_appears_with_its_stored_state) {
    sprite_world fresh;
    sprite s(&fresh);
    s.set_image(solid({4, 4}, red));
    s.set_position({20, 30});
    s.set_layer(5);
    s.set_key_color(green);
    // The world has no parameters yet, so no backing sprite is made and the stored state waits.
    EXPECT_EQ(s.qt_sprite(), nullptr);
    fresh.reset_params(nullptr, {100, 100}, 16);
    // reset_params makes the backing sprite from the stored layer, in the transparent mode that a
    // key colour gives.
    ASSERT_NE(s.qt_sprite(), nullptr);
    EXPECT_EQ(s.qt_sprite()->layer(), 5);
    EXPECT_EQ(s.qt_sprite()->mode(), media::mode_transparent);
    EXPECT_EQ(fresh.hit_test({21, 31}), &s);
    // reset_params also sets the global view_size.
    EXPECT_EQ(view_size, point(100, 100));
    fresh.reset_params(nullptr, {0, 0}, 16);  // can't be made: runs on without a compositor
    EXPECT_EQ(fresh.qt_world(), nullptr);
    EXPECT_EQ(s.qt_sprite(), nullptr);
    EXPECT_EQ(fresh.hit_test({21, 31}), nullptr);
}

TEST_F(sprite_test, empty_frame_list_still_reports_the_change) {
    std::vector<std::string> log;
    sprite s(&world_);
    s.set_listener(new recorder(&log, "s"));
    // An empty list makes no backing sprite, but the change is still reported to the listener.
    s.set_frames(std::make_shared<frame_list>());
    EXPECT_EQ(s.qt_sprite(), nullptr);
    EXPECT_EQ(log, std::vector<std::string>{"s image"});
    EXPECT_EQ(s.tooltip(), "s");
    // set_listener points the listener back at its sprite.
    EXPECT_EQ(s.listener()->target(), &s);
}

TEST_F(sprite_test, align_sets_the_offset_by_anchor_and_scale) {
    const struct {
        int flags;
        float scale;
        point extra;
        point offset;
    } cases[] = {
        {1 | 2 | 16 | 32, 1.0f, {0, 0}, {-20, -10}},
        {0, 0.5f, {0, 0}, {-10, -5}},
        {1 | 16, 1.0f, {0, 0}, {-40, -20}},
        {2 | 32, 1.0f, {3, 4}, {43, 24}},
        {1, 0.5f, {0, 0}, {-30, -5}},
        {0, 1.0f, {0, 0}, {0, 0}},
    };
    // Offsets are checked for a 40 x 20 picture. In the fourth case extra (3, 4) is added to the
    // full width and height, giving (43, 24).
    for (const auto& c : cases) {
        sprite s(&world_);
        s.set_image(solid({40, 20}, red));
        s.set_scale(c.scale);
        s.align(c.flags, c.extra);
        EXPECT_EQ(s.offset(), c.offset) << c.flags << " " << c.scale;
    }
}

TEST_F(sprite_test, hover_moves_between_sprites_and_destroyed_sprites_leave_no_pointer) {
    std::vector<std::string> log;
    sprite* a = add({10, 10}, {0, 0}, 10);
    sprite* b = add({10, 10}, {50, 0}, 10);
    a->set_listener(new recorder(&log, "a"));
    b->set_listener(new recorder(&log, "b"));
    // track_hover returns the sprite under the point and reports entering and leaving to the
    // listeners.
    EXPECT_EQ(world_.track_hover({5, 5}), a);
    EXPECT_EQ(world_.track_hover({100, 100}), nullptr);
    EXPECT_EQ(world_.track_hover({100, 100}), nullptr);
    world_.track_hover({55, 5});
    world_.track_hover({56, 5});
    EXPECT_EQ(log, (std::vector<std::string>{"a in", "a out", "b in", "b in"}));
    // b is both pressed and hovered when it is destroyed, and the world must drop both pointers.
    world_.set_pressed(b);
    owned_.pop_back();
    EXPECT_EQ(world_.hovered(), nullptr);
    EXPECT_EQ(world_.pressed(), nullptr);
}

TEST_F(sprite_test, text_sprite_has_an_outline_and_a_transparent_background) {
    world_.background()->pixmap()->fill(world_.background()->pixmap()->bounds(), blue);
    sprite s(&world_);
    // Yellow text with an outline: 0x7FE0 is the yellow, 0 the black outline, and 0x001F the blue
    // background seen through the transparent canvas.
    s.set_text("HI", text_style(1, 14, {0xFFFF, 0xFFFF, 0}, 1 | 2), true);
    s.set_position({20, 20});
    world_.idle();
    const point size = s.size();
    ASSERT_GT(size.x, 10);
    int yellow = 0, black = 0, background = 0, other = 0;
    for (int y = 0; y < size.y; ++y)
        for (int x = 0; x < size.x; ++x) {
            const std::uint16_t w = composed(world_, 20 + x, 20 + y);
            if (w == 0x7FE0) {
                ++yellow;
            } else if (w == 0) {
                ++black;
            } else if (w == 0x001F) {
                ++background;
            } else {
                ++other;
            }
        }
    EXPECT_GT(yellow, 10);
    EXPECT_GT(black, 10);
    EXPECT_GT(background, yellow) << "the grey canvas is not drawn";
    EXPECT_TRUE(s.has_key_color());
    EXPECT_EQ(s.key_color(), (rgb_color{0x0CCC, 0x0CCC, 0x0CCC}));
}

// The label pixels, exactly: the canvas erased to the key colour, four black copies around the text, then
// the text, drawn call by call as a reference.
TEST_F(sprite_test, text_sprite_pixels_are_four_black_copies_and_the_text_on_the_key_colour) {
    for (const bool outline : {true, false})
        for (const char* text : {"Harbour Town\n12:05 21C", "HI"}) {
            const text_style style(1, 9, {0xFFFF, 0xFFFF, 0}, 1 | 2);
            sprite s(&world_);
            s.set_text(text, style, outline);
            const media::pixel_buffer* made = s.frames()->frame(0)->source()->pixmap();
            ASSERT_NE(made, nullptr);

            text_style reference = style;
            // The canvas has a pixel more on either side than the lines' area.
            auto canvas = reference.new_canvas(text, 16, {4, 2});
            const point area = canvas->size() - point(2, 0);
            {
                port_guard guard(*canvas);
                // The canvas is first erased to the sprite's key colour, which is what later
                // leaves the background transparent.
                media::set_back_color(s.key_color());
                media::erase_rect(canvas->pixmap()->bounds());
                if (outline) {
                    text_style black = reference;
                    black.colour = {0, 0, 0};
                    // Black copies at the four corner offsets two pixels apart, then the text at
                    // (1, 1) between them, so the outline reaches a pixel out on each side.
                    for (const point origin : {point(2, 2), point(2, 0), point(0, 2), point(0, 0)})
                        black.draw(text, area, origin);
                }
                reference.draw(text, area, {1, 1});
            }
            const media::pixel_buffer* expected = canvas->pixmap();
            ASSERT_EQ(made->width(), expected->width());
            ASSERT_EQ(made->height(), expected->height());
            // Compared byte by byte over whole rows, so the padding within row_bytes must match
            // too.
            EXPECT_TRUE(std::equal(made->pixels(), made->pixels() + made->row_bytes() * made->height(),
                                   expected->pixels()))
                << text << (outline ? " outlined" : "");
        }
}

// Every pass of a text sprite, the outline's included, lies wholly in the sprite's picture, whatever the
// text's alignment: a label cut at its picture's edge loses part of its outline on the globe.
TEST_F(sprite_test, a_text_sprite_and_its_outline_lie_wholly_in_its_picture) {
    for (const int alignment : {0, anchor_left | anchor_right, int{anchor_right}})
        for (const bool outline : {true, false})
            for (const char* text : {"23.00 N, 10.00 E", "HI", "Harbour Town\n12:05 21C", "W"}) {
                SCOPED_TRACE(testing::Message()
                             << text << " alignment " << alignment << " outline " << outline);
                // The probe records each text draw with its buffer and its ink rectangle.
                media::text_probe probe;
                sprite s(&world_);
                s.set_text(text, text_style(1, 10, {0xFF00, 0x9400, 0x2000}, alignment), outline);
                const media::pixel_buffer* made = s.frames()->frame(0)->source()->pixmap();
                ASSERT_NE(made, nullptr);
                ASSERT_FALSE(probe.seen().empty());
                for (const media::drawn_text& t : probe.seen()) {
                    // Only draws into this sprite's picture are checked.
                    if (t.buffer != made) continue;
                    // The ink must lie wholly within the picture's bounds.
                    EXPECT_EQ(t.ink.intersect(made->bounds()), t.ink)
                        << "ink " << t.ink.left << ".." << t.ink.right << " x " << t.ink.top << ".."
                        << t.ink.bottom << " in a picture of " << made->width() << " x " << made->height();
                }
            }
}

namespace {

class image_sprite_test : public ::testing::Test {
  protected:
    void SetUp() override {
        create_schema(db::get_connection());
        // The hook records each request with its callback instead of downloading. A test then
        // stores the bytes and runs the callback itself.
        set_image_fetch_hook([this](const std::string& url, const std::string& id,
                                    std::shared_ptr<callback> cb, std::shared_ptr<callback>, double) {
            fetches_.push_back({url, id, cb});
        });
        world_.reset_params(nullptr, {100, 100}, 16);
    }
    void TearDown() override {
        set_image_fetch_hook(nullptr);
        image_cache_clear();
        db::close_all_connections();
    }
    // Puts bytes in the file cache under the id, so a request with that id finds them.
    static void store(const std::string& id, const fixtures::bytes& b) {
        std::istringstream in(std::string(b.begin(), b.end()));
        file_cache_put(id, 2460000.0, in);
    }
    struct fetch {
        std::string url, id;
        std::shared_ptr<callback> cb;
    };
    test_support::temp_database database_;
    std::vector<fetch> fetches_;
    sprite_world world_;
};

}  // namespace

TEST_F(image_sprite_test, cached_bytes_are_decoded_before_request_returns_and_the_list_is_shared) {
    store("icon", fixtures::jpeg(12, 8, 3, fixtures::solid(9, 9, 9)));
    image_sprite a(&world_), b(&world_);
    // The id is in the file cache, so the picture is decoded before request_image returns and
    // nothing is fetched.
    a.request_image("http://h/icon.jpg", "icon");
    EXPECT_TRUE(fetches_.empty());
    EXPECT_EQ(a.size(), point(12, 8));
    // A second sprite asking for the same URL gets the same frame list from the decoded-image
    // cache, which is looked up by URL.
    b.request_image("http://h/icon.jpg", "");
    EXPECT_EQ(b.frames(), a.frames());
    EXPECT_EQ(image_cache_lookup("http://h/icon.jpg"), a.frames());
}

TEST_F(image_sprite_test, missing_bytes_are_fetched_and_a_destroyed_receiver_is_never_called) {
    auto s = std::make_unique<image_sprite>(&world_);
    s->request_image("http://h/anim.gif", "");
    // With no id the URL serves as the id. An empty URL asks for nothing.
    s->request_image("", "x");
    ASSERT_EQ(fetches_.size(), 1u);
    EXPECT_EQ(fetches_[0].id, "http://h/anim.gif");
    const std::vector<std::uint8_t> colors{0, 0, 0, 255, 255, 255};
    store("http://h/anim.gif",
          fixtures::gif(2, 2, colors, {{0, 0, 2, 2, {1, 1, 1, 1}, 10}, {0, 0, 2, 2, {0, 0, 0, 0}, 10}}));
    // Running the callback once the bytes are stored decodes both GIF frames.
    fetches_[0].cb->invoke();
    EXPECT_EQ(s->frames()->count(), 2);
    EXPECT_TRUE(s->animated());

    auto gone = std::make_unique<image_sprite>(&world_);
    gone->request_image("http://h/other.jpg", "other");
    ASSERT_EQ(fetches_.size(), 2u);
    // The receiver is gone before its download lands. Running the callback then decodes nothing,
    // so the cache has no entry for that URL.
    gone.reset();
    store("other", fixtures::jpeg(4, 4, 3, fixtures::solid(1, 1, 1)));
    fetches_[1].cb->invoke();
    EXPECT_EQ(image_cache_lookup("http://h/other.jpg"), nullptr);
}

TEST_F(image_sprite_test, a_bad_frame_tar_keeps_the_picture_shown) {
    store("good", fixtures::jpeg(5, 5, 3, fixtures::solid(1, 1, 1)));
    store("bad", fixtures::bytes(600, 1));
    image_sprite s(&world_);
    s.request_image("http://h/a.jpg", "good");
    ASSERT_EQ(s.size(), point(5, 5));
    // Bytes that are no frame archive leave the earlier picture, and nothing is cached for the
    // archive's URL.
    s.receive_data("http://h/frames.tar", "bad");
    EXPECT_EQ(s.size(), point(5, 5));
    EXPECT_EQ(image_cache_lookup("http://h/frames.tar"), nullptr);
}

namespace {

// Counts deliveries. The bound callback carries the URL and id back to receive_data.
struct counting_receiver : image_receiver {
    int received = 0;
    std::shared_ptr<callback> make_callback(const std::string& url, const std::string& id) override {
        return std::make_shared<bound_callback<counting_receiver>>(
            this,
            [](counting_receiver* r, const std::string& u, const std::string& i) { r->receive_data(u, i); },
            url, id);
    }
    void receive_data(const std::string&, const std::string&) override { ++received; }
};

}  // namespace

TEST_F(image_sprite_test, receivers_ignore_empty_texts_and_take_cached_ids_at_once) {
    store("cached", fixtures::bytes(10, 1));
    counting_receiver r;
    // An empty URL or an empty id gives neither a delivery nor a fetch.
    r.request_image("", "cached");
    r.request_image("http://h/x.jpg", "");
    EXPECT_EQ(r.received, 0);
    EXPECT_TRUE(fetches_.empty());
    // A cached id is delivered at once.
    r.request_image("http://h/x.jpg", "cached");
    EXPECT_EQ(r.received, 1);
    r.request_image("http://h/y.jpg", "absent");
    ASSERT_EQ(fetches_.size(), 1u);
    fetches_[0].cb->invoke();
    EXPECT_EQ(r.received, 2);
}

// A request dropped while the server was away, or whose retries ran out, is asked again when the server
// answers again; one answered, replaced or under way is not.
TEST_F(image_sprite_test, unanswered_requests_are_asked_again_when_the_server_is_back) {
    store("cached", fixtures::bytes(10, 1));
    counting_receiver dropped, gave_up, answered, replaced;
    dropped.request_image("http://h/d.jpg", "d");
    // g has no retries left.
    gave_up.set_retry_count(0);
    gave_up.request_image("http://h/g.jpg", "g");
    answered.request_image("http://h/c.jpg", "cached");
    replaced.request_image("http://h/r.jpg", "r");
    // replaced's first request is superseded by one for a cached id.
    replaced.request_image("http://h/c.jpg", "cached");
    ASSERT_EQ(fetches_.size(), 3u);
    EXPECT_EQ(fetches_[1].id, "g");
    // From here on, the hook fails g's fetch at once.
    set_image_fetch_hook([this](const std::string& url, const std::string& id, std::shared_ptr<callback> cb,
                                std::shared_ptr<callback> failed, double) {
        fetches_.push_back({url, id, cb});
        if (id == "g" && failed) failed->invoke();
    });
    gave_up.request_image("http://h/g.jpg", "g");  // fails at once, with no retry left
    // Only the fetches made by ask_again_unanswered count from here.
    fetches_.clear();

    // d was never answered and g gave up, so both are asked again. answered and replaced get
    // nothing more.
    image_receiver::ask_again_unanswered();
    std::vector<std::string> asked;
    for (const auto& f : fetches_)
        asked.push_back(f.id);
    std::sort(asked.begin(), asked.end());
    EXPECT_EQ(asked, (std::vector<std::string>{"d", "g"}));
    EXPECT_EQ(answered.received, 1);
    EXPECT_EQ(replaced.received, 1);

    store("d", fixtures::bytes(10, 2));
    for (const auto& f : fetches_)
        if (f.id == "d") f.cb->invoke();
    EXPECT_EQ(dropped.received, 1);
    fetches_.clear();
    // d is answered now, so only g is left.
    image_receiver::ask_again_unanswered();
    ASSERT_EQ(fetches_.size(), 1u);
    EXPECT_EQ(fetches_[0].id, "g");
}

// A picture still downloading for an earlier request must not replace a later one, however the later one was
// answered: by its own download, from the file cache, or from the decoded-image cache.
TEST_F(image_sprite_test, the_last_request_wins_over_a_late_download) {
    enum class answer { downloaded, file_cached, image_cached };
    for (answer how : {answer::downloaded, answer::file_cached, answer::image_cached}) {
        SCOPED_TRACE(static_cast<int>(how));
        const std::string late = "late" + std::to_string(static_cast<int>(how));  // not in any cache yet
        fetches_.clear();
        image_cache_clear();
        store("b", fixtures::jpeg(6, 3, 3, fixtures::solid(2, 2, 2)));
        // For the image-cached case another sprite decodes b first.
        if (how == answer::image_cached) {
            image_sprite warm(&world_);
            warm.request_image("http://h/b.jpg", "b");
            ASSERT_NE(image_cache_lookup("http://h/b.jpg"), nullptr);
        }
        image_sprite s(&world_);
        s.request_image("http://h/" + late + ".jpg", late);
        ASSERT_EQ(fetches_.size(), 1u);
        // The later request, downloaded under a fresh id or found in one of the two caches.
        s.request_image("http://h/b.jpg", how == answer::downloaded ? "b-later" : "b");
        if (how == answer::downloaded) {
            ASSERT_EQ(fetches_.size(), 2u);
            store("b-later", fixtures::jpeg(6, 3, 3, fixtures::solid(2, 2, 2)));
            fetches_[1].cb->invoke();
        }
        ASSERT_EQ(s.size(), point(6, 3));
        store(late, fixtures::jpeg(9, 9, 3, fixtures::solid(7, 7, 7)));
        fetches_[0].cb->invoke();  // the earlier download lands last
        EXPECT_EQ(s.size(), point(6, 3));
        EXPECT_EQ(s.frames(), image_cache_lookup("http://h/b.jpg"));
    }
    // A plain receiver behaves the same way: the stale callback delivers nothing.
    counting_receiver r;
    fetches_.clear();
    r.request_image("http://h/a.jpg", "absent");
    r.request_image("http://h/b.jpg", "b");
    EXPECT_EQ(r.received, 1);
    ASSERT_EQ(fetches_.size(), 1u);
    fetches_[0].cb->invoke();
    EXPECT_EQ(r.received, 1);
}

TEST(font_face_sizes, labels_use_their_own_size_on_a_shared_face) {
    // The face library is started and stopped around the test.
    freetype_init();
    const font_style small("Shared.ttf", 10, color4f_white, 0, false, {0, 0});
    const font_style large("Shared.ttf", 40, color4f_white, 0, false, {0, 0});
    // Both styles share one face, yet each layout must use its own size, so the 40-point text
    // comes out more than twice as wide as the 10-point.
    ASSERT_EQ(small.face, large.face);
    EXPECT_LT(text_layout("Hello", small).size().x * 2, text_layout("Hello", large).size().x);
    freetype_done();
}

TEST_F(sprite_test, sprites_leave_the_world_in_any_order_and_the_rest_stay_hit) {
    for (int i = 0; i < 6; ++i)
        add({8, 8}, {10 * i, 0}, 10);
    std::vector<sprite*> kept;
    for (const auto& s : owned_)
        kept.push_back(s.get());
    // First, last and middle, so that every kind of move in the world's list happens.
    for (std::size_t i : {0u, 4u, 1u}) {
        // Each removed sprite also leaves kept.
        kept.erase(std::find(kept.begin(), kept.end(), owned_[i].get()));
        owned_[i].reset();
    }
    // The world's list is compared as a set, since its order after removals is not what is tested.
    std::vector<sprite*> listed = world_.sprites();
    std::sort(listed.begin(), listed.end());
    std::sort(kept.begin(), kept.end());
    EXPECT_EQ(listed, kept);
    // Each remaining sprite is still hit at a point inside it.
    for (sprite* s : kept)
        EXPECT_EQ(world_.hit_test(s->position() + point{2, 2}), s);
    // Dropping the rest empties the world's list.
    owned_.clear();
    EXPECT_TRUE(world_.sprites().empty());
}
