// Pictures of the real globe in the engine's headless view, with the view's own controls (which project
// through the view's own services) and whatever a test puts over it: waits that run the UI loop until a
// condition holds, window copies compared box by box, and the composed window saved as PNG beside the build.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>

#include "engine/globe.h"
#include "engine/tests/view_fixture.h"
#include "engine/view_sprite_controls.h"
#include "imaging/offscreen_image.h"

class view_picture_test : public globe_view_test {
  protected:
    void SetUp() override {
        globe_view_test::SetUp();
        // A view made while no controls are installed makes its own, as in the application.
        view_.reset();
        set_current_controls(nullptr);
    }

    // Makes the view at the size with its own controls.
    void open_view(point size) {
        view_ = std::make_unique<headless_view>();
        view_->set_clock([this] { return ticks_; });
        view_->set_view_size(size);
        ASSERT_FALSE(default_controls_current()) << "the view made its own controls";
        own_ = &static_cast<view_sprite_controls&>(current_controls());
    }

    // Runs the UI loop until the condition holds; false once the limit has passed.
    template <class Condition>
    bool wait_for(Condition condition, std::chrono::seconds limit = std::chrono::seconds(15)) {
        using namespace std::chrono_literals;
        const auto until = std::chrono::steady_clock::now() + limit;
        while (std::chrono::steady_clock::now() < until) {
            if (condition()) return true;
            loop_->advance(50ms);
            std::this_thread::sleep_for(5ms);
        }
        return condition();
    }
    void render_still() {
        using namespace std::chrono_literals;
        view_->render(render_type::full);
        loop_->advance(100ms);
    }
    media::rgb_color shown(point p) const { return view_->window().get_pixel(p.x, p.y); }
    static point middle(const sprite& s) {
        return s.position() + s.offset() + point{s.size().x / 2, s.size().y / 2};
    }
    static point origin(const sprite& s) { return s.position() + s.offset(); }

    // Copies the window as it is now, to compare a later one with.
    void copy_window(media::pixel_buffer& copy) const {
        const media::pixel_buffer& from = view_->window();
        ASSERT_TRUE(copy.create(from.width(), from.height(), from.depth()));
        for (int y = 0; y < from.height(); ++y)
            std::memcpy(copy.row(y), from.row(y), static_cast<std::size_t>(from.row_bytes()));
    }
    // How many pixels of the box differ between two windows of one size.
    static int changed_in(const media::pixel_buffer& a, const media::pixel_buffer& b, point origin,
                          point size) {
        int changed = 0;
        for (int y = std::max(origin.y, 0); y < std::min(origin.y + size.y, a.height()); ++y)
            for (int x = std::max(origin.x, 0); x < std::min(origin.x + size.x, a.width()); ++x)
                changed += a.get_pixel(x, y) != b.get_pixel(x, y);
        return changed;
    }
    // Renders until the tiles the view asks for have arrived, then copies the window.
    void copy_settled_window(media::pixel_buffer& copy) {
        render_still();
        settle_tiles();
        render_still();
        copy_window(copy);
    }
    // Saves the window as a PNG of the name in the build folder, for a person to look at.
    void save_window(const std::string& name) const {
        const media::pixel_buffer& window = view_->window();
        const std::string path = std::string(MIROVANTA_BINARY_DIR) + "/" + name;
        std::filesystem::remove(path);
        auto image = std::make_unique<offscreen_image>();
        image->create_blank({window.width(), window.height()}, 16, {0, 0, 0});
        for (int y = 0; y < window.height(); ++y)
            std::memcpy(image->pixels() + y * image->row_bytes(), window.row(y),
                        static_cast<std::size_t>(2 * window.width()));
        EXPECT_TRUE(image->export_file(path)) << path;
        EXPECT_TRUE(std::filesystem::exists(path)) << path;
    }

    view_sprite_controls* own_ = nullptr;
};
