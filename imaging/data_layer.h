// The data layers as the rest of the program sees them: each layer registers one data_layer with its switch,
// its load and unload, its legend and its share of the refreshes. The start-up, the database reset, the
// observations refresh, the tool bar and the settings panel go through the registry and name no layer.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

// A legend panel of an animated layer. The panels belong to the data layers; the globe only tells them
// what frame is shown and deletes them when the layer goes.
class frame_legend {
  public:
    virtual ~frame_legend() = default;
    // Clouds: the frame's Julian day. Sea temperature: the frame's name.
    virtual void show_time(double) {}
    virtual void show_name(const std::string&) {}
    // The units setting changed: a legend that names a unit shows the new one now, without waiting for a
    // next frame that a span of one frame never brings.
    virtual void units_changed() {}
};

// Who asks for a load: the start-up loads quietly (no legend or panel), the screen saver by its own
// switches, the user's switch with the layer's legend or panel.
enum class layer_load { start_up, screen_saver, switched_on };

// A layer's button on the tool bar: its place, its picture and its tooltip keys.
struct tool_bar_switch {
    int row = 0;
    int column = 0;
    const char* icon = "";
    const char* hide_key = "";
    const char* show_key = "";
    // The load or unload runs under the wait cursor.
    bool busy_cursor = true;
};

class data_layer {
  public:
    virtual ~data_layer() = default;

    virtual std::string_view name() const = 0;
    // The setting that says whether the layer is shown.
    virtual bool& shown() const = 0;
    // The screen saver's own switch of the layer; null when the screen saver leaves it out.
    virtual const bool* screen_saver_switch() const { return nullptr; }
    // The splash window's line while the start-up loads the layer.
    virtual const char* loading_status() const = 0;

    virtual void load(layer_load why) = 0;
    virtual void unload() = 0;
    // Whether the layer is loaded now.
    virtual bool exists() const = 0;
    // A new legend panel of the layer; null for a layer without one.
    virtual std::unique_ptr<frame_legend> make_legend() { return nullptr; }

    // The layer's tool-bar button; null without one.
    virtual const tool_bar_switch* tool_bar_button() const { return nullptr; }
    // The label key of the layer's row in the settings panel; null without one.
    virtual const char* settings_row() const { return nullptr; }
    // Whether the user may switch the layer now; a press of a locked switch changes nothing.
    virtual bool switchable() const { return true; }
    // The layer's place among the unloads of a database reset, lowest first; negative when the reset leaves
    // the layer as it is (its next load only renews it).
    virtual int reset_unload_order() const = 0;

    // The start-up reads the place indexes the layer answers from, shown or not.
    virtual void load_indexes() {}
    // The observations clock ticked.
    virtual void observations_due() {}
    // A new observations package was imported (UI thread).
    virtual void observations_arrived() {}
    // The user switched between metric and imperial units.
    virtual void units_changed() {}
    // The layer's place among those told of a change of units, lowest first.
    virtual int units_order() const { return 1; }
};

// The layers in the order they are listed, which is the order the start-up loads them.
class layer_registry {
  public:
    // Lists the layer at the end; a layer listed already (or one with its name) is left where it is.
    void add(data_layer& layer);
    void remove(const data_layer& layer);
    const std::vector<data_layer*>& layers() const { return layers_; }
    // The layer of the name; null when none is listed.
    data_layer* find(std::string_view name) const;
    // The layers a database reset unloads, in the order it unloads them.
    std::vector<data_layer*> reset_unloads() const;
    // The layers in the order a change of units reaches them.
    std::vector<data_layer*> units_listeners() const;

  private:
    std::vector<data_layer*> layers_;
};

// The program's one registry; the layers' wiring fills it at start-up.
layer_registry& data_layers();
