// The controls' sprite world over a real database, with the layers' links, a flat projection, and a refresh
// gate that records what the layers submit and ends it instead of downloading.
#pragma once

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "engine/engine_mode.h"
#include "foundation/job.h"
#include "foundation/julian.h"
#include "imaging/map_icons.h"
#include "imaging/tests/controls_fixture.h"
#include "layers/fire_iceberg_layers.h"
#include "layers/quake_layer.h"
#include "layers/services.h"
#include "layers/tests/layer_hooks_kept.h"
#include "layers/volcano_layer.h"
#include "layers/webcam_layer.h"
#include "layers/wildfire_layer.h"
#include "store/feed_requests.h"

namespace layers_test {

// Longitude -80..80 spans the 640-pixel view, latitude 60..-60 its 480 rows; beyond +-90 is behind.
inline bool flat_projection(double angle, double axis, double height, int& x, int& y, double& depth) {
    const double k = static_cast<float>(3.14159265358979323846 / 180.0);
    const double longitude = angle / k;
    const double latitude = 90 - std::atan2(axis, height) / k;
    if (std::fabs(longitude) > 90) return false;
    x = static_cast<int>(std::lround(320 + longitude * 4));
    y = static_cast<int>(std::lround(240 - latitude * 4));
    depth = 20;
    return true;
}

// Shows every point layer from the rows its tables hold.
inline void load_point_layers() {
    show_quakes = show_volcanoes = show_wildfires = show_icebergs = show_webcams = true;
    quake::load_quakes(0, false);
    volcano::load_volcanoes(0);
    wildfire::load_wildfires(0);
    iceberg::load_icebergs();
    webcams::load_webcams(0);
}

// Takes every point layer's icons and timers down again.
inline void unload_point_layers() {
    quake::unload_quakes();
    wildfire::unload_wildfires();
    volcano::unload_volcanoes();
    volcano::stop_timer();
    webcams::unload_webcams();
    webcams::stop_timer();
    iceberg::unload_icebergs();
}

struct submitted {
    std::shared_ptr<job> update;
    std::shared_ptr<job> follow_up;
};

class fixture : public controls_test::fixture {
  protected:
    void SetUp() override {
        controls_test::fixture::SetUp();
        const char* layer_links[][2] = {{"usgs_m25", "usgs_m25.xml"},
                                        {"usgs_m1", "usgs_m1.xml"},
                                        {"xvolcanoes", "volcanoes.xml"},
                                        {"wildfires", "wildfires.xml"},
                                        {"fire_obs", "fires.xml"},
                                        {"icebergs", "icebergs.xml"},
                                        {"webcams", "webcams.xml"},
                                        {"quake_icons", "quake_icons.tar"},
                                        {"quake_legend", "quake_legend.png"},
                                        {"volcano_active", "volcano_active.tar"},
                                        {"volcano_dormant", "volcano_dormant.tar"},
                                        {"wildfire_icon", "wildfire_icon.tar"},
                                        {"iceberg_icon", "iceberg_icon.tar"},
                                        {"webcam_icon", "webcam_icon.tar"},
                                        {"iceberg_link", "http://127.0.0.1/icebergs/"}};
        for (const auto& l : layer_links)
            exec("insert into links (id, value) values (?, ?)", l[0], l[1]);
        load_links();
        exec("insert into lang_text (lang, id, value) values ('eng', 'button:update', 'Updated')");
        load_language_texts("eng");
        view_services_.on_vector_to_screen = flat_projection;
        view_services_.on_zoom_position = [this] { return zoom_; };
        real_submit_ = test_layer_services().submit_refresh;
        // The recording gate stands for the pool as well: each update ends as it is recorded, stopped before
        // it would reach a server, so that its feed is no longer under way when the layer asks again.
        test_layer_services().submit_refresh = [this](std::shared_ptr<job> update,
                                                      std::shared_ptr<job> follow_up) {
            progress_listener stopped;
            stopped.set_status(progress_listener::state_cancelled);
            update->run(stopped);
            jobs_.push_back({std::move(update), std::move(follow_up)});
        };
        presentation_mode = false;
        now_ = julian_now();
    }
    void TearDown() override {
        forget_feeds();
        unload_point_layers();
        while (!map_icons().empty())
            remove_map_icon(map_icons().begin()->first);
        presentation_mode = false;
        controls_test::fixture::TearDown();
    }

    template <class... A>
    static void exec(const std::string& sql, const A&... values) {
        db::get_connection().execute(sql, std::make_tuple(values...));
    }
    static void add_quake(const std::string& table, const std::string& title, double time, double latitude,
                          double longitude, double magnitude) {
        exec("insert into " + table +
                 " (title, time, latitude, longitude, magnitude, depth, link) values (?, ?, ?, ?, ?, ?, ?)",
             title, time, latitude, longitude, magnitude, std::string("10 km"),
             "http://127.0.0.1/quakes/" + title + ".html");
    }
    // A legend's artwork as the server keeps it, a PNG of one colour, in the file cache under the name its
    // link gives; the links are loaded again.
    static void cache_legend(const std::string& link, point size, const rgb_color& fill) {
        const std::string name = link + ".png";
        exec("insert or replace into links (id, value) values (?, ?)", link, name);
        auto picture = sample::new_picture(size.x, size.y, 24);
        picture->fill(picture->bounds(), fill);
        std::istringstream in(sample::encode_png(*picture));
        file_cache_put(db::get_connection(), default_image_prefix() + name, 2460000.0, in);
        load_links();
    }
    // Runs every recorded follow-up (as the pool would after good imports) and forgets them.
    void run_follow_ups() {
        auto pending = std::move(jobs_);
        jobs_.clear();
        progress_listener listener;
        for (auto& j : pending)
            j.follow_up->run(listener);
    }
    // The screen place of a map icon, after a frame's placement.
    static point place_of(const std::string& name) {
        update_map_icons();
        const map_icon* icon = find_map_icon(name);
        return icon ? icon->screen : point(-1, -1);
    }
    static int entry_range(const std::string& name, icon_kind kind) {
        const map_icon* icon = find_map_icon(name);
        if (!icon) return -1;
        for (const auto& e : icon->entries)
            if (e->kind() == kind) return e->value();
        return -1;
    }
    static sprite_listener* entry_listener(const std::string& name, icon_kind kind) {
        const map_icon* icon = find_map_icon(name);
        if (!icon) return nullptr;
        for (const auto& e : icon->entries)
            if (e->kind() == kind) return e->listener();
        return nullptr;
    }

    // The gate and the windows a test replaces come back when it ends.
    layer_hooks_kept layer_hooks_;
    int zoom_ = 500;
    double now_ = 0;
    std::vector<submitted> jobs_;
    // The gate the application runs with, for a test that lets the refreshes through.
    std::function<void(std::shared_ptr<job>, std::shared_ptr<job>)> real_submit_;
};

}  // namespace layers_test
