// The layers' fixture with what the buoy, storm and legend tests add: their artwork in the file cache,
// their links, the UI texts their lines are made of, and their layers unloaded after each test.
#pragma once

#include <string>

#include "layers/buoy_layer.h"
#include "layers/buoy_popup.h"
#include "layers/storm_layer.h"
#include "layers/tests/layers_fixture.h"

namespace ocean_test {

using controls_test::strip_art;

// Each strip's link gets a package named link plus .tar, whose archive SetUp puts into the file
// cache.
inline const strip_art ocean_art[] = {
    {"buoy_icon", 1, 8, 8},     {"buoy_wind", 1, 250, 110},       {"buoy_titlebar", 2, 110, 14},
    {"nstorm_icon", 1, 12, 12}, {"nstorm_icon_south", 1, 12, 12},
};

// Put into lang_text under eng; the lines and legends are built from these.
inline const std::pair<const char*, const char*> ocean_texts[] = {
    {"fcst:wind", "Wind"},
    {"fcst:calm", "calm"},
    {"fcst:gust", "Gust"},
    {"fcst:pressure", "Pressure"},
    {"fcst:visibility", "Visibility"},
    {"fcst:atmp", "Air temp"},
    {"fcst:dew", "Dew point"},
    {"fcst:wtmp", "Water temp"},
    {"fcst:wvht", "Wave height"},
    {"unit:kmh", "km/h"},
    {"unit:mph", "mph"},
    {"unit:hpa", "hPa"},
    {"unit:inmm", "inHg"},
    {"unit:km", "km"},
    {"unit:miles", "mi"},
    {"unit:celsius", "C"},
    {"unit:farenheight", "F"},
    {"unit:m", "m"},
    {"unit:ft", "ft"},
    {"dir:nne", "NNE"},
    {"dir:sw", "SW"},
    {"storm:0", "Disturbance"},
    {"storm:1", "Tropical Depression"},
    {"storm:2", "Tropical Storm"},
    {"storm:3", "Hurricane"},
    {"storm:4", "Typhoon"},
    {"storm:5", "Cyclone"},
    {"storm:wind", "Wind"},
    {"note:sst", "Sea temperature"},
    {"note:cloud_time", "Clouds"},
    {"note:temp", "Temperature "},
};

class fixture : public layers_test::fixture {
  protected:
    void SetUp() override {
        layers_test::fixture::SetUp();
        auto& c = db::get_connection();
        for (const strip_art& s : ocean_art) {
            // The package name given to the link and the cache key must match, or the layer finds
            // no artwork.
            const std::string name = std::string(s.link) + ".tar";
            exec("insert into links (id, value) values (?, ?)", std::string(s.link), name);
            std::istringstream in(controls_test::strip_archive(s));
            file_cache_put(c, default_image_prefix() + name, 2460000.0, in);
        }
        exec("insert into links (id, value) values ('buoy_obs', 'buoy_obs.xml')");
        exec("insert into links (id, value) values ('storms', 'storms.xml')");
        exec("insert into links (id, value) values ('buoy_link', 'http://127.0.0.1/buoys/')");
        for (const auto& [id, value] : ocean_texts)
            exec("insert into lang_text (lang, id, value) values ('eng', ?, ?)", std::string(id),
                 std::string(value));
        // Loaded again because the base fixture loaded them before these rows existed.
        load_links();
        load_language_texts("eng");
        // Every test starts with metric off, whatever an earlier test set.
        metric = false;
    }
    void TearDown() override {
        // Buoys and storms go first; the base TearDown unloads only the point layers, then removes
        // any map icons left.
        buoy::unload_buoys();
        buoy::stop_timer();
        storm::unload_storms();
        layers_test::fixture::TearDown();
    }
};

}  // namespace ocean_test
