#include "imaging/tool_bar.h"

#include "imaging/control_colours.h"
#include "imaging/data_layer.h"
#include "imaging/linked_image.h"
#include "imaging/popup_corner.h"
#include "imaging/setting_toggle.h"
#include "imaging/settings_panel.h"
#include "store/app_settings.h"
#include "store/local_store.h"
#include "store/ui_text.h"

namespace {

// The bar is the view's main control. A user may drop or collapse it where a panel stands (the legends
// keep the lower-left corner), so it lies in front of every panel, the lowest of which is in layer 26, and
// behind only the tooltips; its buttons lie in front of its background and the collapse button in front
// of them.
constexpr int bar_layer = 21;

constexpr double default_rotation_speed = 0.011175272672131;
// The bar's pictures: a title bar of 13 x 96 with the block of 96 x 96 buttons to its right.
constexpr int title_width = 13;
constexpr int bar_height = 96;
constexpr int block_width = 96;

// One of the three mouse tools: pressing it switches it on (never off) and the other two off.
class mouse_tool_toggle : public toggle_controller {
  public:
    mouse_tool_toggle(sprite* button, view_services& view, view_tool tool,
                      std::array<toggle_controller*, 3>& tools)
        : toggle_controller(button), view_(view), tool_(tool), tools_(tools) {}
    void on_mouse_down(point) override {
        set_state(true);
        view_.set_tool_mode(tool_);
        for (toggle_controller* other : tools_)
            if (other && other != this) other->set_state(false);
    }

  private:
    view_services& view_;
    view_tool tool_;
    std::array<toggle_controller*, 3>& tools_;
};

// A data layer's button: a press loads or unloads the layer; a layer that may not be switched now (the
// webcams in kiosk mode) leaves the button as it is, picture included.
class layer_toggle : public setting_toggle {
  public:
    layer_toggle(sprite* button, data_layer& layer, bool busy_cursor)
        : setting_toggle(button, layer.shown(), key_green, switch_action(layer, busy_cursor)),
          layer_(layer) {}
    void on_mouse_down(point where) override {
        if (!layer_.switchable()) return;
        setting_toggle::on_mouse_down(where);
    }

  private:
    static action switch_action(data_layer& layer, bool busy_cursor) {
        return [&layer, busy_cursor](bool on) {
            const auto run = [&] { on ? layer.load(layer_load::switched_on) : layer.unload(); };
            if (busy_cursor)
                with_busy_cursor(run);
            else
                run();
        };
    }

    data_layer& layer_;
};

// The buttons that switch the view rather than a data layer.
struct view_button {
    int row, column;
    const char* icon;
    bool& setting;
    const char* hide_key;
    const char* show_key;
    setting_toggle::action on_change;
};

std::vector<view_button> view_buttons(view_services* view) {
    return {
        {1, 0, "shadow_icn", shadows, "tool:shadow:hide", "tool:shadow:show",
         [view](bool on) { with_busy_cursor([&] { view->set_day_night_shading(on); }); }},
        {2, 3, "nrtime_icn", show_nrtime, "tool:nrtime:hide", "tool:nrtime:show",
         [view](bool) { view->request_redraw(true); }},
    };
}

void default_view(view_services& view) {
    view.set_camera_altitude(700.0);
    view.set_auto_rotation_speed(default_rotation_speed);
    view.update_zoom_position();
    view.request_redraw(true);
}

void open_or_close_settings(view_services& view) {
    if (settings_panel_instance) {
        settings_panel_instance->destroy();
    } else {
        new settings_panel(view);
    }
}

}  // namespace

tool_bar::tool_bar(sprite_world* world) : image_sprite(world) {
    rect main_window;
    if (get_window_rect("main_window", main_window)) {
        const point size = main_window.size();
        const point& p = tool_window_pos;
        if (p.x < 0 || p.x > size.x - 25 || p.y < 0 || p.y > size.y - 25) tool_window_pos = {5, 5};
    }
    const point origin = tool_window_pos;

    title_ = std::make_unique<image_sprite>(world);
    collapse_ = std::make_unique<image_sprite>(world);
    for (auto& b : buttons_)
        b = std::make_unique<image_sprite>(world);

    // The bar's pictures come at start-up, when the server may still be busy: they are asked for again
    // far longer than other pictures.
    for (image_sprite* s : std::initializer_list<image_sprite*>{this, title_.get(), collapse_.get()})
        s->set_retry_count(tool_bar_retry_count);
    for (auto& b : buttons_)
        b->set_retry_count(tool_bar_retry_count);

    set_key_color(key_green);
    request_linked_image(*this, "tool_wind25_icn");
    set_layer(bar_layer);
    set_position(origin + point(title_width, 0));

    all_ = {this, title_.get(), collapse_.get()};
    std::vector<sprite*> members = {this};
    for (auto& b : buttons_) {
        all_.push_back(b.get());
        members.push_back(b.get());
    }
    // Panels the program opens stay off the bar, which would otherwise lie under them and lose its clicks.
    for (sprite* s : all_)
        s->set_keep_clear(true);

    auto* collapse = new collapse_button_listener(collapse_.get(), title_.get(), members);
    collapse_->set_listener(collapse);
    request_linked_image(*collapse_, "wind_tbar_btn");
    collapse_->set_position(origin + point(2, 2));
    collapse_->set_layer(bar_layer - 2);

    title_->set_listener(new tool_bar_drag_listener(collapse, all_, origin));
    request_linked_image(*title_, "tool_titlebar25_icn");
    title_->set_layer(bar_layer);

    auto place = [&](int row, int column, const char* icon, sprite_listener* listener) {
        image_sprite* b = buttons_[static_cast<std::size_t>(row * 4 + column)].get();
        b->set_listener(listener);
        b->set_layer(bar_layer - 1);
        request_linked_image(*b, icon);
        b->set_position(origin + point(title_width + 23 * column, 23 * row));
    };
    view_services* view = &world->view();
    auto* home = new action_button_listener(button(0, 0), [view] { default_view(*view); });
    home->set_text_key("tool:default");
    place(0, 0, "defltview_icn", home);
    const struct {
        int column;
        view_tool tool;
        const char *icon, *key;
    } tools[] = {{1, view_tool::zoom_out, "zoomout_icn", "tool:zoomout"},
                 {2, view_tool::zoom_in, "zoomin_icn", "tool:zoomin"},
                 {3, view_tool::rotate, "rotate_icn", "tool:rotate"}};
    for (const auto& t : tools) {
        auto* toggle = new mouse_tool_toggle(button(0, t.column), *view, t.tool, mouse_tools_);
        toggle->set_keys(t.key, t.key);
        toggle->set_state(t.tool == view_tool::rotate);
        mouse_tools_[static_cast<std::size_t>(t.tool)] = toggle;
        place(0, t.column, t.icon, toggle);
    }
    auto* settings = new action_button_listener(button(3, 0), [view] { open_or_close_settings(*view); });
    settings->set_text_key("tool:settings");
    place(3, 0, "settings_icn", settings);
    const auto add_toggle = [&](const char* icon, int row, int column, setting_toggle* toggle,
                                const char* hide_key, const char* show_key) {
        toggle->set_keys(hide_key, show_key);
        toggle->sync();
        layer_toggles_.push_back(toggle);
        place(row, column, icon, toggle);
    };
    for (view_button& v : view_buttons(view))
        add_toggle(v.icon, v.row, v.column,
                   new setting_toggle(button(v.row, v.column), v.setting, key_green, std::move(v.on_change)),
                   v.hide_key, v.show_key);
    // Every registered layer with a button, in its own place; a place outside the bar or taken already
    // leaves the layer without a button.
    for (data_layer* layer : data_layers().layers()) {
        const tool_bar_switch* s = layer->tool_bar_button();
        if (!s || s->row < 0 || s->row > 3 || s->column < 0 || s->column > 3) continue;
        if (button(s->row, s->column)->listener()) continue;
        add_toggle(s->icon, s->row, s->column,
                   new layer_toggle(button(s->row, s->column), *layer, s->busy_cursor), s->hide_key,
                   s->show_key);
    }
    collapse->set_expanded(tool_window_state != 0);
}

tool_bar::~tool_bar() = default;

bool tool_bar::expanded() const {
    return static_cast<collapse_button_listener*>(collapse_->listener())->expanded();
}

void tool_bar::sync_buttons() {
    for (setting_toggle* toggle : layer_toggles_)
        toggle->sync();
}

void tool_bar::set_visible(bool visible) {
    for (sprite* s : all_)
        s->sprite::set_visible(visible);
}

void collapse_button_listener::on_mouse_down(point) {
    set_expanded(!expanded_);
}

std::string collapse_button_listener::tooltip() {
    return ui_text(expanded_ ? "tool:minimize" : "tool:maximize");
}

void collapse_button_listener::set_expanded(bool expanded) {
    expanded_ = expanded;
    tool_window_state = expanded ? 1 : 0;
    title_->set_frame(expanded ? 1 : 0, false);
    for (sprite* s : members_)
        s->set_visible(expanded);
    place();
}

void collapse_button_listener::place() {
    const point at = title_bar_place(expanded_, title_->size(), view_size);
    title_->set_position(at);
    sprite_->set_position(at + point(2, 2));
}

void tool_bar_drag_listener::move_all(point by) {
    for (sprite* s : all_)
        s->set_position(s->position() + by);
}

void tool_bar_drag_listener::on_mouse_down(point where) {
    last_ = where;
}

void tool_bar_drag_listener::on_mouse_drag(point where) {
    if (!collapse_->expanded()) return;
    move_all(where - last_);
    last_ = where;
    tool_window_pos = target()->base_position();
}

void tool_bar_drag_listener::on_mouse_up(point) {
    if (!collapse_->expanded()) {
        collapse_->set_expanded(true);
        return;
    }
    const point title_at = target()->position();
    const point kept = keep_box_inside(title_at, bar_extent(title_at), view_size);
    move_all(kept - title_at);
    tool_window_pos = target()->base_position();
    placed_.place(tool_window_pos, view_size);
}

point tool_bar_drag_listener::expanded_place() const {
    return collapse_->members().front()->position() - point(title_width, 0);
}

rect tool_bar_drag_listener::bar_extent(point origin) const {
    // At least as large as the bar's pictures, which may not have come yet.
    const rect least = rect(point(title_width + block_width, bar_height)).join(rect(target()->size()));
    return extent_of(collapse_->members(), origin, least);
}

point title_bar_place(bool expanded, point title_size, point view) {
    if (expanded) return tool_window_pos;
    return popup_corner(tool_window_pos, view).place(view, title_size, {0, 1});
}

rect tool_bar_area(point view) {
    // As large as the bar's pictures.
    const point title(title_width, bar_height);
    const bool expanded = tool_window_state != 0;
    const point size = expanded ? point(title_width + block_width, bar_height) : title;
    return rect(size).offset(title_bar_place(expanded, title, view));
}

void tool_bar_drag_listener::on_image_changed() {
    target()->set_key_color(key_green);
    target()->set_frame(tool_window_state != 0 ? 1 : 0, false);
    // A collapsed bar sits in a corner, which depends on the title bar's size: known only now.
    if (!collapse_->expanded()) collapse_->place();
}

void tool_bar_drag_listener::on_view_resized(point new_size, point size_change) {
    // The stored place may have been pulled inside the new view already: the bar's own place is the one
    // that follows the view, and the stored place follows the bar.
    const point from = expanded_place();
    const rect extent = bar_extent(from);
    // The first sizing reports the whole size as the change: the bar keeps its stored place, inside the
    // view it has now, and is placed there.
    const bool first = size_change == new_size;
    const point to = first ? keep_box_inside(from, extent, new_size)
                           : placed_.follow(extent, extent, new_size - size_change, new_size);
    if (first) placed_.place(to, new_size);
    move_all(to - from);
    tool_window_pos = to;
    // A collapsed bar's title bar goes into the view's corner nearest to the bar's place.
    if (!collapse_->expanded()) collapse_->place();
}
