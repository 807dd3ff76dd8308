/*
 * Checks that the frame presenter paints a window's requested areas from an attached 32-bit pixel
 * buffer. Where an area reaches past the frame it paints black. It reads the buffer's pixels anew
 * at each present. After refusing a buffer it paints only black.
 */
#include "mv2_win/frame_presenter.h"

#include <gtest/gtest.h>

namespace {

// A window stand-in: a cairo image surface the presenter paints into, pre-filled with a marker colour.
struct target {
    // The RGB24 surface is painted all blue first, so any pixel the presenter leaves alone reads
    // back as marker.
    target(int w, int h)
        : surface(cairo_image_surface_create(CAIRO_FORMAT_RGB24, w, h)), cr(cairo_create(surface)) {
        cairo_set_source_rgb(cr, 0, 0, 1);
        cairo_paint(cr);
    }
    ~target() {
        cairo_destroy(cr);
        cairo_surface_destroy(surface);
    }
    unsigned at(int x, int y) {
        cairo_surface_flush(surface);
        const auto* row = cairo_image_surface_get_data(surface) + y * cairo_image_surface_get_stride(surface);
        // RGB24 leaves each pixel's top byte unused, so it is masked off before the comparison.
        return reinterpret_cast<const unsigned*>(row)[x] & 0xFFFFFF;
    }
    cairo_surface_t* surface;
    cairo_t* cr;
};

constexpr unsigned marker = 0x0000FF;

// Each pixel carries its own position, with x in the red byte and y in the green, so a copied
// pixel shows where it came from; for (14, 11) that is 0x0E0B40.
void fill_frame(media::pixel_buffer& frame) {
    for (int y = 0; y < frame.height(); ++y)
        for (int x = 0; x < frame.width(); ++x)
            reinterpret_cast<std::uint32_t*>(frame.row(y))[x] =
                0xFF000000u | static_cast<std::uint32_t>(x) << 16 | static_cast<std::uint32_t>(y) << 8 | 0x40;
}

TEST(frame_presenter, copies_only_the_asked_areas_and_paints_black_beyond_the_frame) {
    media::pixel_buffer frame;
    ASSERT_TRUE(frame.create(40, 30, 32));
    fill_frame(frame);
    frame_presenter presenter;
    ASSERT_TRUE(presenter.attach(frame));
    target window(50, 40);
    // Areas are left, top, right, bottom, with right and bottom excluded: the first covers x 5 to
    // 14 and y 6 to 11, and the second runs past the 40 x 30 frame.
    presenter.present(window.cr, {{5, 6, 15, 12}, {30, 20, 50, 40}});

    EXPECT_EQ(window.at(5, 6), (5u << 16) | (6u << 8) | 0x40);
    EXPECT_EQ(window.at(14, 11), (14u << 16) | (11u << 8) | 0x40);
    EXPECT_EQ(window.at(15, 11), marker);  // outside both areas: untouched
    EXPECT_EQ(window.at(4, 6), marker);
    EXPECT_EQ(window.at(39, 29), (39u << 16) | (29u << 8) | 0x40);
    EXPECT_EQ(window.at(40, 25), 0u);  // right of the frame: black
    EXPECT_EQ(window.at(35, 30), 0u);  // below the frame: black
    EXPECT_EQ(window.at(49, 39), 0u);
    EXPECT_EQ(window.at(29, 39), marker);
}

TEST(frame_presenter, sees_pixels_changed_after_attaching) {
    media::pixel_buffer frame;
    ASSERT_TRUE(frame.create(8, 8, 32));
    frame_presenter presenter;
    ASSERT_TRUE(presenter.attach(frame));
    target window(8, 8);
    reinterpret_cast<std::uint32_t*>(frame.row(3))[4] = 0xFF123456u;
    presenter.present(window.cr, {{0, 0, 8, 8}});
    EXPECT_EQ(window.at(4, 3), 0x123456u);
    reinterpret_cast<std::uint32_t*>(frame.row(3))[4] = 0xFF654321u;
    presenter.present(window.cr, {{4, 3, 5, 4}});
    EXPECT_EQ(window.at(4, 3), 0x654321u);
}

TEST(frame_presenter, refuses_frames_it_cannot_show_and_then_paints_only_black) {
    media::pixel_buffer deep16;
    ASSERT_TRUE(deep16.create(8, 8, 16));
    frame_presenter presenter;
    EXPECT_FALSE(presenter.attach(deep16));
    media::pixel_buffer none;
    EXPECT_FALSE(presenter.attach(none));
    target window(8, 8);
    // With nothing attached, the asked 4 x 4 corner turns black and the rest keeps the marker.
    presenter.present(window.cr, {{0, 0, 4, 4}});
    EXPECT_EQ(window.at(1, 1), 0u);
    EXPECT_EQ(window.at(6, 6), marker);
}

}  // namespace
