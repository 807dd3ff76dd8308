// The weather and buoy layers over the sample server's own data: its reference tables, feeds and English
// UI texts imported by the store's importers, and every picture it serves in the file cache under the
// image prefix it names, so that a window is drawn as a user of the sample server sees it. The data are
// made once per suite, for one fixed moment.
#pragma once

#include <map>
#include <sstream>
#include <string>

#include "layers/buoy_layer.h"
#include "layers/buoy_popup.h"
#include "layers/forecast_data.h"
#include "layers/tests/weather_fixture.h"
#include "sample_server/data/sample_data.h"
#include "sample_server/resource_set.h"
#include "store/city_import.h"
#include "store/table_import.h"

namespace sample_site_layers {

class fixture : public weather_test::fixture {
  protected:
    static void SetUpTestSuite() {
        sample::sample_options options;
        options.base_url = "http://127.0.0.1:9/";  // nothing is fetched: every picture is in the file cache
        options.now = 1781527296;
        data_ = new sample::sample_data(options);
        data_->install(served_);
    }
    static void TearDownTestSuite() {
        delete data_;
        data_ = nullptr;
    }

    void SetUp() override {
        weather_test::fixture::SetUp();
        const std::pair<const char*, bool (*)(std::istream&)> tables[] = {
            {"links.xml", import_links},
            {"countries.xml", import_countries},
            {"states.xml", import_states},
            {"dst_rules.xml", import_dst_rules},
            {"time_zones.xml", import_time_zones},
            {"zone_map.xml", import_zone_map},
            {"city_list.xml", import_cities},
            {"fcst_loc.xml", import_fcst_codes},
            {"forecast_text.xml", import_fcst_text},
            {"observations.xml", import_observations},
            {"buoys.xml", import_buoys},
            {"buoy_obs.xml", import_buoy_obs},
        };
        for (const auto& [name, import] : tables) {
            std::istringstream in(data_->documents().at(name));
            ASSERT_TRUE(import(in)) << name;
        }
        std::istringstream texts(data_->documents().at("lang_eng.xml"));
        ASSERT_TRUE(import_lang_text("eng", texts));
        load_links();
        load_language_texts("eng");
        load_time_zones(julian_now());
        auto& c = db::get_connection();
        c.begin();
        for (const auto& r : data_->stored())
            if (r.type.empty()) {
                std::istringstream in(r.body);
                file_cache_put(c, image_prefix() + r.id, 2460000.0, in);
            }
        c.commit();
    }
    void TearDown() override {
        buoy::close_popup();
        weather_test::fixture::TearDown();
    }

    // The bytes the server answers for a picture under its image prefix.
    static std::string served_image(const std::string& name) {
        auto found = served_.find_image(name);
        return found ? found->body : std::string();
    }
    // The forecast the server answers for the point, stored as its download would store it.
    static bool store_served_forecast(const std::string& code) {
        auto reply = data_->make(data_->links().at("forecast_base"), code);
        return reply && store_forecast(code, reply->body, julian_now());
    }

    static inline sample::sample_data* data_ = nullptr;
    static inline sample::resource_set served_;
};

}  // namespace sample_site_layers
