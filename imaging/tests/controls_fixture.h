// A sprite world over a test view and a real database in a temporary folder, with small frame strips of every
// control picture stored in the file cache under their link's address (so every request is answered at once),
// a few UI texts, and a headless UI loop with a manual clock.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "foundation/db/database.h"
#include "imaging/image_cache.h"
#include "imaging/place_services.h"
#include "imaging/sprite.h"
#include "imaging/tests/test_view.h"
#include "platform/ui_loop/headless_loop.h"
#include "sample_server/data/artwork.h"
#include "sample_server/data/encode.h"
#include "store/app_settings.h"
#include "store/links.h"
#include "store/local_store.h"
#include "store/schema.h"
#include "store/ui_text.h"
#include "test_support/temp_database.h"

namespace controls_test {

struct strip_art {
    const char* link;
    int frames;
    int width;
    int height;
};

// The sizes of the served artwork.
inline const strip_art strips[] = {
    {"wind_titlebar", 6, 8, 14},    {"wind_tbar_btn", 2, 10, 10}, {"tool_titlebar25_icn", 2, 13, 96},
    {"tool_wind25_icn", 1, 96, 96}, {"checkbox_icn", 4, 13, 13},  {"progress_bar", 2, 120, 10},
    {"defltview_icn", 2, 22, 22},   {"zoomout_icn", 4, 22, 22},   {"zoomin_icn", 4, 22, 22},
    {"rotate_icn", 4, 22, 22},      {"shadow_icn", 4, 22, 22},    {"quake_icn", 4, 22, 22},
    {"cloud_icn", 4, 22, 22},       {"forecast_icn", 4, 22, 22},  {"storm_icn", 4, 22, 22},
    {"sst_icn", 4, 22, 22},         {"webcam_icn", 4, 22, 22},    {"nrtime_icn", 4, 22, 22},
    {"settings_icn", 2, 22, 22},    {"volcano_icn", 4, 22, 22},   {"iceberg_icn", 4, 22, 22},
    {"buoy_icn", 4, 22, 22},
};

// Frame k of every strip is one solid colour, distinct per frame and never the green or white key.
inline rgb_color frame_colour(int k) {
    static const rgb_color colours[] = {{0xFFFF, 0, 0},      {0, 0, 0xFFFF},      {0x8000, 0, 0x8000},
                                        {0x8000, 0x8000, 0}, {0, 0x8000, 0x8000}, {0x4000, 0x4000, 0x4000}};
    return colours[k % 6];
}

inline std::string strip_archive(const strip_art& s) {
    std::vector<std::string> frames;
    for (int k = 0; k < s.frames; ++k) {
        auto p = sample::new_picture(s.width, s.height, 24);
        p->fill(p->bounds(), frame_colour(k));
        frames.push_back(sample::encode_png(*p));
    }
    return sample::frame_archive(frames, 1000000);
}

// Encoded once per run.
inline const std::string& archive_of(const strip_art& s) {
    static std::map<std::string, std::string> made;
    auto& a = made[s.link];
    if (a.empty()) a = strip_archive(s);
    return a;
}

inline const std::pair<const char*, const char*> texts[] = {
    {"tool:default", "Default view"},
    {"tool:rotate", "Rotate"},
    {"tool:zoomin", "Zoom in"},
    {"tool:minimize", "Minimize"},
    {"tool:maximize", "Maximize"},
    {"tool:quake:hide", "Hide quakes"},
    {"tool:quake:show", "Show quakes"},
    {"settings:title", "Settings"},
    {"settings:citys", "City lights"},
    {"settings:stars", "Stars"},
    {"tool:grid:show", "Grid"},
    {"settings:cborders", "Country borders"},
    {"settings:sborders", "State borders"},
    {"settings:plates", "Plates"},
    {"settings:cnames", "Country names"},
    {"settings:onames", "Ocean names"},
    {"tool:fire:show", "Fires"},
    {"settings:temp", "Temperature"},
    {"settings:time", "Local time"},
    {"settings:coords", "Coordinates"},
    {"settings:metric", "Metric units"},
    {"settings:hints", "Hints"},
    {"hints:title", "Did you know?"},
    {"hints:show", "Show hints"},
    {"dir:n", "N"},
    {"dir:s", "S"},
    {"dir:e", "E"},
    {"dir:w", "W"},
};

class fixture : public ::testing::Test {
  protected:
    void SetUp() override {
        create_schema(db::get_connection());
        reset_links();
        {
            db::get_connection().begin();
            db::statement link(db::get_connection());
            link.prepare("insert into links (id, value) values (?, ?)");
            for (const strip_art& s : strips) {
                const std::string name = std::string(s.link) + ".tar";
                link.execute(std::make_tuple(s.link, name));
                std::istringstream in(archive_of(s));
                file_cache_put(db::get_connection(), default_image_prefix() + name, 2460000.0, in);
            }
            db::statement text(db::get_connection());
            text.prepare("insert into lang_text (lang, id, value) values ('eng', ?, ?)");
            for (const auto& [id, value] : texts)
                text.execute(std::make_tuple(id, value));
            db::get_connection().commit();
        }
        load_links();
        load_language_texts("eng");
        reset_app_settings_variables();
        places() = place_services{};
        set_image_fetch_hook([this](const std::string& url, const std::string&, std::shared_ptr<callback>,
                                    std::shared_ptr<callback>, double) { fetched_.push_back(url); });
        set_current_ui_loop(&loop_);
        world_.reset_params(nullptr, view_, 16);
        default_sprite_world = &world_;
    }
    void TearDown() override {
        default_sprite_world = nullptr;
        set_current_ui_loop(nullptr);
        set_image_fetch_hook(nullptr);
        image_cache_clear();
        places() = place_services{};
        reset_app_settings_variables();
        reset_links();  // the links name this test's artwork; the next test loads its own
        db::close_all_connections();
    }
    void advance(double seconds) {
        loop_.advance(std::chrono::milliseconds(static_cast<long long>(seconds * 1000)));
    }
    // The composed 16-bit word at the point after drawing what changed.
    std::uint16_t pixel_at(point p) {
        world_.idle();
        const offscreen_image* layer = world_.sprite_layer();
        return media::load_be16(layer->pixels() + layer->row_bytes() * p.y + 2 * p.x);
    }

    point view_{640, 480};
    test_support::temp_database database_;
    std::vector<std::string> fetched_;
    headless_loop loop_{true};
    // What the controls made in the world drive.
    test_view view_services_;
    sprite_world world_{view_services_};
};

// A sprite of one colour, of the size, at the place.
inline sprite* solid_sprite(sprite_world* world, point size, const rgb_color& colour, point at = {}) {
    auto* s = new sprite(world);
    auto image = std::make_unique<offscreen_image>();
    image->create_blank(size, 16, colour);
    s->set_image(std::move(image));
    s->set_position(at);
    return s;
}

// The 16-bit word a colour composes to.
inline std::uint16_t word_of(const rgb_color& c) {
    return static_cast<std::uint16_t>(((c.red >> 11) << 10) | ((c.green >> 11) << 5) | (c.blue >> 11));
}

}  // namespace controls_test
