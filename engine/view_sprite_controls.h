// The in-view controls of one view, made as sprites of its sprite world: the tool bar, the two place
// markers, the tooltip, the coordinate read-out, the progress bar, the status message and the hints panel,
// with the map icons of way points, distances and grid labels. The view installs them as the current
// controls for its lifetime.
#pragma once

#include <memory>
#include <set>
#include <string>

#include "engine/view_controls.h"

class coordinate_readout;
class geo_marker_sprite;
class hints_panel;
class progress_bar_sprite;
class sprite_world;
class status_message_sprite;
class tool_bar;
class tooltip_sprite;

class view_sprite_controls : public view_controls {
  public:
    explicit view_sprite_controls(sprite_world& world);
    // Removes the icons it made that are still there and a hints panel still open: their sprites live in
    // the view's world, which goes with the view.
    ~view_sprite_controls() override;

    void set_hover_place(const std::string& code) override;
    void set_selected_place(const std::string& code) override;
    void reset_markers() override;
    bool is_marker(const sprite* s) const override;
    void tooltip_hover(sprite* hovered, point cursor) override;
    void tooltip_timer() override;
    void dismiss_tooltip() override;
    void dismiss_tooltip_pressed(sprite* pressed) override;
    void show_coordinates(bool shown, double longitude, double latitude) override;
    bool coordinates_in_the_way(point p, const sprite* hovered) const override;
    void pause_progress() override;
    void resume_progress() override;
    void show_status(const std::string& text, double seconds) override;
    void clear_status() override;
    void place_status(point view) override;
    void hide_tool_bar() override;
    void show_hints() override;
    void update_map_icons() override;
    near_place nearest_city(double longitude, double latitude, double max_metres) override;
    std::string add_waypoint_icon(lat_lon position, const std::string& label) override;
    std::string add_distance_icon(lat_lon position) override;
    void set_distance_text(const std::string& name, const std::string& text) override;
    std::string add_grid_label_icon(lat_lon position, const std::string& text) override;
    void move_icon(const std::string& name, lat_lon position) override;
    void remove_icon(const std::string& name) override;

    tool_bar& tools() { return *tool_bar_; }
    tooltip_sprite& tooltip() { return *tooltip_; }
    coordinate_readout& readout() { return *readout_; }
    status_message_sprite& status() { return *status_; }
    geo_marker_sprite& hover_marker() { return *hover_marker_; }
    geo_marker_sprite& selected_marker() { return *selected_marker_; }
    // The open hints panel, or null.
    hints_panel* hints() const;

  private:
    std::string track(std::string name);

    sprite_world& world_;
    std::unique_ptr<tool_bar> tool_bar_;
    std::unique_ptr<geo_marker_sprite> hover_marker_;
    std::unique_ptr<geo_marker_sprite> selected_marker_;
    std::unique_ptr<coordinate_readout> readout_;
    std::unique_ptr<tooltip_sprite> tooltip_;
    std::unique_ptr<progress_bar_sprite> progress_;
    std::unique_ptr<status_message_sprite> status_;
    hints_panel* hints_ = nullptr;
    std::weak_ptr<bool> hints_alive_;
    std::set<std::string> icons_;
};
