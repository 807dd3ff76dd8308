// The webcam list tool window: the webcams of the database in a tree by region, country, state (where a
// country's webcams lie in states), city and webcam; new / edit / delete, the display range of the selected
// webcam's city on a slider, a double click opens the picture window and a right click the editor.
#pragma once

#include <wx/dialog.h>
#include <wx/treectrl.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "mv2_win/range_controls.h"
#include "mv2_win/user_rows_window.h"

class CWebcamTreeCtrl;

// One run of the webcam editor as the list window drives it.
class webcam_editor {
  public:
    virtual ~webcam_editor() = default;
    // Runs modally; true for OK.
    virtual bool run() = 0;
    // Stores the webcam; its city's code, or an empty text.
    virtual std::string save() = 0;
    virtual std::string webcam_code() = 0;
};
// Makes the editor for a webcam code (empty: a new webcam); replaceable by tests.
std::function<std::unique_ptr<webcam_editor>(const std::string& wcode)>& make_webcam_editor();

class webcam_tree_node {
  public:
    webcam_tree_node(webcam_tree_node* parent, std::string code, std::string title)
        : parent_(parent), code_(std::move(code)), title_(std::move(title)) {}
    virtual ~webcam_tree_node() = default;
    webcam_tree_node(const webcam_tree_node&) = delete;
    webcam_tree_node& operator=(const webcam_tree_node&) = delete;

    virtual std::string selection_code() const { return {}; }
    virtual bool contains_city(const std::string&) const { return false; }
    virtual bool has_children() const { return !children_.empty(); }
    virtual void load_children(std::vector<std::unique_ptr<webcam_tree_node>>&) {}
    virtual void open() {}
    virtual void edit() {}
    virtual void insert_into(CWebcamTreeCtrl* tree);

    void populate(bool expand);
    void clear();
    void remove_child(webcam_tree_node* node);
    webcam_tree_node* find(const std::string& code);
    bool reveal_city(const std::string& city_code);

    const wxTreeItemId& item() const { return item_; }
    webcam_tree_node* parent() const { return parent_; }
    const std::string& code() const { return code_; }
    const std::string& title() const { return title_; }
    const std::vector<std::unique_ptr<webcam_tree_node>>& children() const { return children_; }
    bool populated() const { return populated_; }

  protected:
    wxTreeItemId item_;
    webcam_tree_node* parent_;
    std::string code_;
    std::string title_;
    std::vector<std::unique_ptr<webcam_tree_node>> children_;
    CWebcamTreeCtrl* tree_ = nullptr;
    bool populated_ = false;
};

class CWebcamTreeCtrl : public wxTreeCtrl {
  public:
    CWebcamTreeCtrl(wxWindow* parent, int id);
    ~CWebcamTreeCtrl() override;

    void fill();
    webcam_tree_node* selected_node() const;
    std::string selected_webcam() const;
    std::string selected_webcam_city() const;
    webcam_tree_node* find(const std::string& code);
    void reveal_city(const std::string& city_code);
    void add_webcam();
    void edit_selected();
    void delete_selected();
    // Makes the node's item visible and selects it.
    void show_node(webcam_tree_node* node);
    // Shows a webcam just saved in the city the user gave it, selected.
    void show_saved(const std::string& wcode, const std::string& city_code);

    const std::vector<std::unique_ptr<webcam_tree_node>>& roots() const { return roots_; }

  private:
    std::vector<std::unique_ptr<webcam_tree_node>> roots_;
};

class CWebcamListDialog : public wxDialog, public user_rows_window {
  public:
    // slot: the owner's reference to the window, cleared when it closes.
    explicit CWebcamListDialog(wxWindow** slot = nullptr);
    // The program ends when its main window closes; this window goes at the application's exit.
    bool ShouldPreventAppExit() const override { return false; }

    void layout(int cx, int cy);
    void apply_zoom();
    void reload_user_rows() override;
    // A webcam saved from outside the list shows in it, selected.
    void show_saved(const std::string& wcode, const std::string& city_code);
    // Reads the tree again, keeping the selected webcam selected when it is still there.
    void show_cities_again();

    CWebcamTreeCtrl* tree() const { return tree_; }
    wxSlider* slider() const { return slider_; }
    wxButton* new_button() const { return controls_->new_button(); }
    wxButton* edit_button() const { return controls_->edit_button(); }
    wxButton* delete_button() const { return controls_->delete_button(); }
    wxStaticText* caption() const { return controls_->caption(); }

  private:
    void on_selection();
    void on_close(wxCloseEvent& event);

    wxWindow** slot_;
    CWebcamTreeCtrl* tree_;
    std::unique_ptr<range_controls> controls_;
    wxSlider* slider_;
};

constexpr const char* webcam_list_window_id = "webcamlist_window";

// The cities changed (one renamed, moved or deleted with its webcams): an open list reads its tree again and
// keeps the webcam the user had selected, when it is still there.
void show_cities_again_in_webcam_lists();
// A webcam edited outside the list (from its picture window or the globe) shows as saved in an open list.
void show_saved_webcam_in_lists(const std::string& wcode, const std::string& city_code);
