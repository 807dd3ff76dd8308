// What the layers' registry entries share: the plain values of a data layer (name, switch, splash line,
// tool-bar button, settings row, place among a reset's unloads) given once where the layer defines its entry.
#pragma once

#include <optional>
#include <string_view>

#include "imaging/data_layer.h"

class listed_layer : public data_layer {
  public:
    struct values {
        const char* name;
        bool& shown;
        const char* loading_status;
        int reset_unload_order;
        std::optional<tool_bar_switch> button = std::nullopt;
        const bool* screen_saver_switch = nullptr;
        const char* settings_row = nullptr;
    };
    explicit listed_layer(const values& v) : values_(v) {}

    std::string_view name() const override { return values_.name; }
    bool& shown() const override { return values_.shown; }
    const bool* screen_saver_switch() const override { return values_.screen_saver_switch; }
    const char* loading_status() const override { return values_.loading_status; }
    const tool_bar_switch* tool_bar_button() const override {
        return values_.button ? &*values_.button : nullptr;
    }
    const char* settings_row() const override { return values_.settings_row; }
    int reset_unload_order() const override { return values_.reset_unload_order; }

  private:
    values values_;
};
