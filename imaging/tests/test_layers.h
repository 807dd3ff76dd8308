// Data layers for tests: each carries the values of one of the program's data layers (the table below is
// what the layers' wiring registers, which the layers' own tests check) and tells the test of every call.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "imaging/data_layer.h"
#include "store/app_settings.h"

// One row per layer, read by test_layer; the pointer fields refer to variables outside the row, so
// the row itself holds no settings state.
struct test_layer_values {
    std::string name;
    bool* shown;
    const char* loading_status;
    // Across the table this field takes each value from -1 to 9 exactly once, with fires at -1.
    int reset_unload_order;
    // Only fires and wildfires have no button, so tool_bar_button() returns null for just those
    // two.
    std::optional<tool_bar_switch> button;
    const bool* screen_saver_switch;
    // Only the fires row sets this; every other layer reports no settings row.
    const char* settings_row;
    // Only the weather row overrides this default, setting 0.
    int units_order = 1;
};

// The program's data layers in their listed order.
inline std::vector<test_layer_values> program_layer_table() {
    using tb = tool_bar_switch;
    // Rows fill test_layer_values in field order, so a row that stops before units_order keeps its
    // default of 1.
    return {
        {"storms", &show_storms, "Loading Storms...", 3,
         tb{2, 0, "storm_icn", "tool:storm:hide", "tool:storm:show"}, nullptr, nullptr},
        {"quakes", &show_quakes, "Loading Earthquakes...", 4,
         tb{1, 1, "quake_icn", "tool:quake:hide", "tool:quake:show"}, &screen_saver_quakes, nullptr},
        {"weather", &show_weather, "Loading Weather...", 5,
         tb{1, 3, "forecast_icn", "tool:fcst:hide", "tool:fcst:show"}, &screen_saver_weather, nullptr, 0},
        {"clouds", &show_clouds, "Loading Clouds...", 6,
         tb{1, 2, "cloud_icn", "tool:cloud:hide", "tool:cloud:show"}, &screen_saver_clouds, nullptr},
        {"sst", &show_sst, "Loading Sea Surface Temperatures...", 7,
         tb{2, 1, "sst_icn", "tool:sst:hide", "tool:sst:show", false}, nullptr, nullptr},
        {"volcanoes", &show_volcanoes, "Loading Volcanoes...", 0,
         tb{3, 1, "volcano_icn", "tool:volcano:hide", "tool:volcano:show"}, nullptr, nullptr},
        {"webcams", &show_webcams, "Loading Webcams...", 1,
         tb{2, 2, "webcam_icn", "tool:webcam:hide", "tool:webcam:show"}, nullptr, nullptr},
        {"icebergs", &show_icebergs, "Loading Icebergs...", 8,
         tb{3, 2, "iceberg_icn", "tool:iceberg:hide", "tool:iceberg:show"}, nullptr, nullptr},
        {"fires", &show_fires, "Loading Fires...", -1, std::nullopt, nullptr, "tool:fire:show"},
        {"wildfires", &show_wildfires, "Loading Wildfires...", 2, std::nullopt, nullptr, nullptr},
        {"buoys", &show_buoys, "Loading Ocean Buoys...", 9,
         tb{3, 3, "buoy_icn", "tool:buoy:hide", "tool:buoy:show"}, nullptr, nullptr},
    };
}

// Loading and unloading only flip a flag that exists() reports, and each hook then calls the
// matching public function if a test has set one, so tests can script or watch the calls.
class test_layer : public data_layer {
  public:
    explicit test_layer(test_layer_values v) : values_(std::move(v)) {}

    std::string_view name() const override { return values_.name; }
    // The reference is to the variable the row points at, so a test that sets it changes that
    // variable for later tests too; the registry restore does not reset it.
    bool& shown() const override { return *values_.shown; }
    const bool* screen_saver_switch() const override { return values_.screen_saver_switch; }
    const char* loading_status() const override { return values_.loading_status; }
    void load(layer_load why) override {
        loaded_ = true;
        if (on_load) on_load(why);
    }
    void unload() override {
        loaded_ = false;
        if (on_unload) on_unload();
    }
    bool exists() const override { return loaded_; }
    std::unique_ptr<frame_legend> make_legend() override { return on_legend ? on_legend() : nullptr; }
    const tool_bar_switch* tool_bar_button() const override {
        // The pointer is into values_, so it is valid only while this layer lives.
        return values_.button ? &*values_.button : nullptr;
    }
    const char* settings_row() const override { return values_.settings_row; }
    bool switchable() const override { return switchable_; }
    int reset_unload_order() const override { return values_.reset_unload_order; }
    int units_order() const override { return values_.units_order; }
    void load_indexes() override {
        if (on_load_indexes) on_load_indexes();
    }
    void observations_due() override {
        if (on_observations_due) on_observations_due();
    }
    void observations_arrived() override {
        if (on_observations_arrived) on_observations_arrived();
    }
    void units_changed() override {
        if (on_units_changed) on_units_changed();
    }

    std::function<void(layer_load)> on_load;
    std::function<void()> on_unload, on_load_indexes, on_observations_due, on_observations_arrived,
        on_units_changed;
    std::function<std::unique_ptr<frame_legend>()> on_legend;
    // Public, so a test can make one layer report that it cannot be switched.
    bool switchable_ = true;

  private:
    test_layer_values values_;
    bool loaded_ = false;
};

// Test layers in the registry for the life of the object, in place of whatever it listed.
class registered_test_layers {
  public:
    // The current registry is copied before being emptied, and layers are added in table order.
    // The destructor body restores the registry before layers_ is destroyed, so the registry never
    // refers to freed layers.
    explicit registered_test_layers(const std::vector<test_layer_values>& table = program_layer_table())
        : kept_(data_layers()) {
        data_layers() = layer_registry();
        for (const test_layer_values& v : table) {
            layers_.push_back(std::make_unique<test_layer>(v));
            data_layers().add(*layers_.back());
        }
    }
    ~registered_test_layers() { data_layers() = kept_; }
    // A copy's destructor would restore the saved registry a second time.
    registered_test_layers(const registered_test_layers&) = delete;
    registered_test_layers& operator=(const registered_test_layers&) = delete;

    // Linear search by name; an unknown name throws rather than returning a default layer.
    test_layer& operator[](const std::string& name) {
        for (auto& l : layers_)
            if (l->name() == name) return *l;
        throw std::out_of_range("no test layer " + name);
    }
    // Every layer tells of its loads and unloads in the words the function makes of its name and call,
    // after doing what it did before.
    void record(const std::function<void(const std::string& layer, const char* call, layer_load why)>& note) {
        // Each hook keeps the earlier one and runs it first. For example, after record,
        // storms.load(why) runs any previous on_load, then note("storms", "load", why). Calling
        // record twice reports each call twice.
        for (auto& l : layers_) {
            // name() gives a view into the layer's row, so the lambdas hold their own copy of the
            // name.
            const std::string name(l->name());
            l->on_load = [note, name, before = l->on_load](layer_load why) {
                if (before) before(why);
                note(name, "load", why);
            };
            l->on_unload = [note, name, before = l->on_unload] {
                if (before) before();
                // unload takes no reason, so layer_load::start_up is passed in its place.
                note(name, "unload", layer_load::start_up);
            };
        }
    }

  private:
    layer_registry kept_;
    std::vector<std::unique_ptr<test_layer>> layers_;
};
