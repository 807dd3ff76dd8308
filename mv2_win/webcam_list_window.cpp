/*
 * Shows the stored webcams as a tree of regions, countries, states or cities, cities and webcams.
 * Each level is a webcam_tree_node subclass that loads its children with a query listing only
 * places that have webcams. A node keeps its children and its tree item: populate loads and
 * inserts the children, clear removes them, and remove_child drops one along with any branch it
 * empties. CWebcamTreeCtrl holds the region nodes and rebuilds the whole tree in fill, after which
 * no old node pointer may be used. The list window around the tree ties it to the zoom slider and
 * the New, Edit and Delete buttons, and follows saves from any editor through show_saved.
 */
#include "mv2_win/webcam_list_window.h"

#include <wx/button.h>
#include <wx/slider.h>

#include <algorithm>

#include "foundation/db/database.h"
#include "foundation/error_sink.h"
#include "layers/webcam_layer.h"
#include "mv2_win/city_list_window.h"
#include "mv2_win/dialog_layout.h"
#include "mv2_win/main_window_keys.h"
#include "mv2_win/program_icons.h"
#include "mv2_win/range_controls.h"
#include "mv2_win/webcam_dialog.h"
#include "mv2_win/webcam_window.h"
#include "mv2_win/window_placement.h"
#include "mv2_win/wx_text.h"
#include "store/local_store.h"
#include "store/ui_text.h"

namespace {

enum control_id {
    id_tree = 1127,
};

// The least tree height in pixels, kept within the minimum client size.
constexpr int least_tree_height = 64;

void report(const db::db_error& e) {
    report_error(e.what());
}

using node_list = std::vector<std::unique_ptr<webcam_tree_node>>;

// The tree item's link to its node; the node owns itself.
class node_data : public wxTreeItemData {
  public:
    explicit node_data(webcam_tree_node* node) : node_(node) {}
    webcam_tree_node* node() const { return node_; }

  private:
    webcam_tree_node* node_;
};

// Runs a query with one or two text parameters and hands each row's two texts on.
template <class Params, class Make>
void for_each_pair(const char* sql, const Params& params, Make make) {
    // Rows fetched before a fault are still handed on; the fault is reported and the loop ends.
    try {
        db::statement s(db::get_connection());
        s.prepare(sql, params);
        std::string code, title;
        while (s.fetch(std::tie(code, title)))
            make(code, title);
    } catch (const db::db_error& e) {
        report(e);
    }
}

// A count query that is above 0; a database error counts as no.
template <class Params>
bool count_above_zero(const char* sql, const Params& params) {
    // Stays 0 when the query returns no row.
    int count = 0;
    try {
        db::statement s(db::get_connection());
        s.prepare(sql, params);
        s.fetch_value(count);
    } catch (const db::db_error& e) {
        report(e);
        return false;
    }
    return count > 0;
}

// The only node kind here with a selection code of its own; opening shows the picture window, and
// edit runs the common edit.
class webcam_node : public webcam_tree_node {
  public:
    using webcam_tree_node::webcam_tree_node;
    std::string selection_code() const override { return code_; }
    bool contains_city(const std::string& city) const override { return code_ == city; }
    void open() override { open_webcam_window(code_); }
    void edit() override { webcams::edit_webcam(code_); }
};

// Lists the city's webcams sorted by title; its code is the city code, which add_webcam and
// delete_selected look up with find.
class city_node : public webcam_tree_node {
  public:
    using webcam_tree_node::webcam_tree_node;
    bool contains_city(const std::string& city) const override { return code_ == city; }
    bool has_children() const override { return true; }
    void load_children(node_list& out) override {
        for_each_pair("select wcode, title from webcams where ccode=? order by title asc",
                      std::make_tuple(code_), [&](const std::string& code, const std::string& title) {
                          out.push_back(std::make_unique<webcam_node>(this, code, title));
                      });
    }
};

// The cities with webcams of a country, or of one state of it.
void load_cities(webcam_tree_node* parent, const std::string& country, const std::string* state,
                 node_list& out) {
    auto add = [&](const std::string& code, const std::string& name) {
        out.push_back(std::make_unique<city_node>(parent, code, name));
    };
    // With a state, only that state's cities are listed, otherwise every city of the country;
    // distinct keeps one row per city however many webcams it has.
    if (state)
        for_each_pair(
            "select distinct cities.ccode, cities.name from cities, webcams where cities.ccode=webcams.ccode "
            "and "
            "cities.country=? and cities.state=? order by cities.name asc",
            std::make_tuple(country, *state), add);
    else
        for_each_pair(
            "select distinct cities.ccode, cities.name from cities, webcams where cities.ccode=webcams.ccode "
            "and "
            "cities.country=? order by cities.name asc",
            std::make_tuple(country), add);
}

// Keeps its country, because the cities are loaded by country and state together.
class state_node : public webcam_tree_node {
  public:
    state_node(webcam_tree_node* parent, std::string code, std::string title, std::string country)
        : webcam_tree_node(parent, std::move(code), std::move(title)), country_(std::move(country)) {}
    bool contains_city(const std::string& city) const override {
        return count_above_zero("select count(*) from cities where cities.ccode=? and state=?",
                                std::make_tuple(city, code_));
    }
    bool has_children() const override { return true; }
    void load_children(node_list& out) override { load_cities(this, country_, &code_, out); }

  private:
    std::string country_;
};

class country_node : public webcam_tree_node {
  public:
    using webcam_tree_node::webcam_tree_node;
    bool contains_city(const std::string& city) const override {
        return count_above_zero("select count(*) from cities where country=? and ccode=?",
                                std::make_tuple(code_, city));
    }
    bool has_children() const override { return true; }
    // Lists the states that hold cities with webcams, titled from the states table.
    void load_children(node_list& out) override {
        for_each_pair(
            "select distinct states.state, states.title from cities, webcams, states where "
            "cities.ccode=webcams.ccode and cities.country=? and cities.state=states.state and "
            "cities.country=states.country order by states.title asc",
            std::make_tuple(code_), [&](const std::string& code, const std::string& title) {
                out.push_back(std::make_unique<state_node>(this, code, title, code_));
            });
        // A country whose cities match no states row lists its cities directly, with no state
        // level.
        if (out.empty()) load_cities(this, code_, nullptr, out);
    }
};

// A top-level node with no parent, so insert_into puts it under the hidden root.
class region_node : public webcam_tree_node {
  public:
    region_node(std::string code, std::string title)
        : webcam_tree_node(nullptr, std::move(code), std::move(title)) {}
    bool contains_city(const std::string& city) const override {
        // Tells whether the city's country belongs to this region through region_map.
        return count_above_zero(
            "select count(distinct cities.country) from cities, region_map where "
            "region_map.country=cities.country and cities.ccode=? and region_map.region=?",
            std::make_tuple(city, code_));
    }
    bool has_children() const override { return true; }
    void load_children(node_list& out) override {
        // Lists the region's countries that have webcams, ordered by country code rather than by
        // name.
        for_each_pair(
            "select distinct cities.country, countries.short_name from region_map, webcams, cities, "
            "countries "
            "where region_map.region=? and region_map.country=cities.country and "
            "countries.id=region_map.country "
            "and cities.ccode=webcams.ccode order by cities.country asc",
            std::make_tuple(code_), [&](const std::string& code, const std::string& title) {
                out.push_back(std::make_unique<country_node>(this, code, title));
            });
    }
};

// Runs the editor as a modal dialog owned by dialog_owner(); the dialog lives as long as this
// object, so save and webcam_code can follow run.
class dialog_editor : public webcam_editor {
  public:
    explicit dialog_editor(const std::string& wcode) : dialog_(wcode, dialog_owner()) {}
    bool run() override { return dialog_.ShowModal() == wxID_OK; }
    std::string save() override { return dialog_.save_webcam(); }
    std::string webcam_code() override { return dialog_.webcam_code(); }

  private:
    CEditWebcamDialog dialog_;
};

}  // namespace

// Returns the factory by reference: assigning to it changes the editor that every later add and
// edit makes.
std::function<std::unique_ptr<webcam_editor>(const std::string&)>& make_webcam_editor() {
    static std::function<std::unique_ptr<webcam_editor>(const std::string&)> make =
        [](const std::string& wcode) {
            return std::unique_ptr<webcam_editor>(std::make_unique<dialog_editor>(wcode));
        };
    return make;
}

void webcam_tree_node::insert_into(CWebcamTreeCtrl* tree) {
    // The tree is remembered for later loads and deletes under this node.
    tree_ = tree;
    // The parent must already be inserted; a region goes under the hidden root.
    const wxTreeItemId parent = parent_ ? parent_->item_ : tree->GetRootItem();
    item_ = tree->AppendItem(parent, text_to_wx(title_), -1, -1, new node_data(this));
    // The expand button shows before any child is loaded.
    tree->SetItemHasChildren(item_, has_children());
}

void webcam_tree_node::populate(bool expand) {
    // Loads at most once, until clear resets the flag.
    if (populated_) return;
    populated_ = true;
    node_list fresh;
    load_children(fresh);
    // Raw pointers are kept because the entries of fresh are moved into children_.
    std::vector<webcam_tree_node*> added;
    for (auto& child : fresh) {
        added.push_back(child.get());
        children_.push_back(std::move(child));
        // Inserted one by one, so that each child's item exists before its own children are loaded
        // below.
        added.back()->insert_into(tree_);
    }
    // Expand is asked for only when there is something under the item; the flag passes down to
    // every level.
    if (expand && !added.empty()) tree_->Expand(item_);
    for (webcam_tree_node* child : added)
        child->populate(expand);
}

// Deletes the children's items depth first and forgets them, but keeps this node's own item; a
// later populate loads them afresh.
void webcam_tree_node::clear() {
    if (!populated_) return;
    populated_ = false;
    for (auto& child : children_) {
        child->clear();
        tree_->Delete(child->item_);
    }
    children_.clear();
}

// After this call this node may itself be destroyed through its parent, when the call left it
// empty, so the caller must not use it or any ancestor that emptied.
void webcam_tree_node::remove_child(webcam_tree_node* node) {
    // A node never loaded has no children to drop.
    if (!populated_) return;
    for (auto it = children_.begin(); it != children_.end(); ++it)
        if (it->get() == node) {
            // The child's subtree is cleared before its item is deleted, and the erase then
            // destroys the child.
            node->clear();
            tree_->Delete(node->item_);
            children_.erase(it);
            break;
        }
    // An emptied branch goes too, up to the region.
    if (children_.empty() && parent_) parent_->remove_child(this);
}

// Searches depth first through loaded nodes only and returns the first match; codes of every level
// are compared in the same way.
webcam_tree_node* webcam_tree_node::find(const std::string& code) {
    if (code_ == code) return this;
    for (auto& child : children_)
        if (webcam_tree_node* hit = child->find(code)) return hit;
    return nullptr;
}

// Reloads the branch whose area holds the city and walks down to it, expanding the city node
// itself. For a save under city C, the region that maps C's country answers, reloads, and offers C
// to its countries; the country does the same for its states, and the node with code C loads its
// webcams expanded.
bool webcam_tree_node::reveal_city(const std::string& city_code) {
    // Areas that do not hold the city are left as they are.
    if (!contains_city(city_code)) return false;
    clear();
    populate(code_ == city_code);
    if (!has_children()) return false;
    auto offer = [&] {
        for (auto& child : children_)
            if (child->reveal_city(city_code)) return true;
        return false;
    };
    // When no child takes the city, the branch is loaded once more without expanding and offered
    // again; this node answers true either way, because its area holds the city.
    if (!offer()) {
        clear();
        populate(false);
        offer();
    }
    return true;
}

// The root is hidden, so the regions show as the top level, and one item at a time can be
// selected.
CWebcamTreeCtrl::CWebcamTreeCtrl(wxWindow* parent, int id)
    : wxTreeCtrl(parent, id, wxDefaultPosition, wxDefaultSize,
                 wxTR_HAS_BUTTONS | wxTR_LINES_AT_ROOT | wxTR_HIDE_ROOT | wxTR_SINGLE | wxBORDER_SUNKEN) {}

CWebcamTreeCtrl::~CWebcamTreeCtrl() {
    // The items go with the control; the nodes must not touch them afterwards.
    DeleteAllItems();
    roots_.clear();
}

void CWebcamTreeCtrl::fill() {
    // Items go before the nodes that hold their ids, as in the destructor.
    DeleteAllItems();
    roots_.clear();
    // insert_into puts regions under GetRootItem, so the hidden root must exist first.
    AddRoot("");
    // Lists only the regions that reach a country with a city holding webcams.
    for_each_pair(
        "select distinct region_map.region, regions.title from webcams, cities, region_map, regions where "
        "cities.ccode=webcams.ccode and region_map.country=cities.country and regions.id=region_map.region "
        "order "
        "by region_map.region asc",
        std::tuple<>(), [&](const std::string& code, const std::string& title) {
            roots_.push_back(std::make_unique<region_node>(code, title));
        });
    // Each region is inserted and then loaded all the way down, unexpanded.
    for (auto& root : roots_) {
        root->insert_into(this);
        root->populate(false);
    }
}

webcam_tree_node* CWebcamTreeCtrl::selected_node() const {
    const wxTreeItemId item = GetSelection();
    if (!item.IsOk()) return nullptr;
    // The hidden root, and any item without node data, give no node.
    auto* data = dynamic_cast<node_data*>(GetItemData(item));
    return data ? data->node() : nullptr;
}

std::string CWebcamTreeCtrl::selected_webcam() const {
    webcam_tree_node* node = selected_node();
    return node ? node->selection_code() : std::string();
}

std::string CWebcamTreeCtrl::selected_webcam_city() const {
    // Non-empty only for a node that has a selection code.
    const std::string wcode = selected_webcam();
    if (wcode.empty()) return {};
    try {
        // The city comes from the stored row, not from the tree.
        if (auto row = read_webcam(wcode)) return row->ccode;
    } catch (const db::db_error& e) {
        report(e);
    }
    return {};
}

webcam_tree_node* CWebcamTreeCtrl::find(const std::string& code) {
    for (auto& root : roots_)
        if (webcam_tree_node* hit = root->find(code)) return hit;
    return nullptr;
}

void CWebcamTreeCtrl::reveal_city(const std::string& city_code) {
    // The first region holding the city reveals it; the rest stay untouched.
    for (auto& root : roots_)
        if (root->reveal_city(city_code)) return;
}

void CWebcamTreeCtrl::show_node(webcam_tree_node* node) {
    if (!node || !node->item().IsOk()) return;
    // EnsureVisible expands the item's ancestors and scrolls to the item before it is selected.
    EnsureVisible(node->item());
    SelectItem(node->item());
}

// A new webcam needs no server notice, so this runs the editor directly rather than through
// run_edit_webcam.
void CWebcamTreeCtrl::add_webcam() {
    std::unique_ptr<webcam_editor> editor = make_webcam_editor()(std::string());
    if (!editor->run()) return;
    const std::string city = editor->save();
    const std::string wcode = editor->webcam_code();
    // When the city is already in the tree only its webcams are reloaded; a city new to the list
    // is found through reveal_city, which reloads its region's branch.
    if (webcam_tree_node* city_item = find(city)) {
        city_item->clear();
        city_item->populate(false);
        show_node(city_item->find(wcode));
    } else {
        reveal_city(city);
        show_node(find(wcode));
    }
    webcams::update_webcam_city_icon(wcode);
}

void CWebcamTreeCtrl::edit_selected() {
    // The one edit every window runs: this list, like any other open one, shows the saved webcam.
    run_edit_webcam(selected_webcam());
}

// reveal_city reloads the branch, so the node is looked up afterwards.
void CWebcamTreeCtrl::show_saved(const std::string& wcode, const std::string& city_code) {
    reveal_city(city_code);
    show_node(find(wcode));
}

void show_saved_webcam_in_lists(const std::string& wcode, const std::string& city_code) {
    for_each_open_window<CWebcamListDialog>(
        [&](CWebcamListDialog& list) { list.show_saved(wcode, city_code); });
}

void CWebcamTreeCtrl::delete_selected() {
    const std::string wcode = selected_webcam();
    if (!webcam_delete_confirmed(wcode)) return;
    std::string city;
    int count = 0;
    try {
        if (auto row = read_webcam(wcode)) {
            city = row->ccode;
            // The city's webcam count is read before the delete, while this webcam still counts.
            count = city_webcam_count(city);
        }
    } catch (const db::db_error& e) {
        report(e);
    }
    // With no row read, or after a fault, nothing is deleted from the database.
    if (count > 0) {
        try {
            auto& c = db::get_connection();
            // A count of 1 takes the city's webcam_settings rows and its icon along with the
            // webcam.
            if (count == 1) {
                c.execute("delete from webcam_settings where ccode=?", std::make_tuple(city));
                webcams::remove_webcam_city_icon(wcode);
            }
            c.execute("delete from webcams where wcode=?", std::make_tuple(wcode));
        } catch (const db::db_error& e) {
            report(e);
        }
    }
    // Both are looked up before remove_child, which may destroy the city node and any emptied
    // branches above it.
    webcam_tree_node* city_item = find(city);
    webcam_tree_node* webcam_item = find(wcode);
    if (city_item && webcam_item) city_item->remove_child(webcam_item);
    close_windows_of_removed_webcams();
}

// slot points at the caller's record of this window, which is cleared when the window closes.
CWebcamListDialog::CWebcamListDialog(wxWindow** slot)
    : wxDialog(nullptr, wxID_ANY, ui_wx_or("wlist:title", "City List"), wxDefaultPosition, wxDefaultSize,
               wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER),
      slot_(slot) {
    SetIcon(program_icon(small_program_icon));
    owned_by_main_window(this);
    const dialog_units du(this);
    SetClientSize(du.size(185, 185));
    // Positioned now; layout gives it its size.
    tree_ = new CWebcamTreeCtrl(this, id_tree);
    tree_->SetPosition(du.point(7, 7));
    controls_ = std::make_unique<range_controls>(
        this, range_control_texts{"wlist:zoom", "Webcam Zoom Level", "New", "Edit", "Delete"});
    slider_ = controls_->slider();
    // Filled before the buttons are first enabled; nothing is selected yet, so the row buttons
    // start greyed.
    tree_->fill();
    controls_->enable_row_controls(false, tree_);
    // Room for the controls below the tree and for a few rows of it (see layout).
    SetMinClientSize(
        wxSize(controls_->least_width(),
               std::max(controls_->height() + 5 + tree_->GetPosition().y, 100) + least_tree_height));

    // Lays out on each resize; Skip lets the toolkit's own size handling run too.
    Bind(wxEVT_SIZE, [this](wxSizeEvent& event) {
        const wxSize client = GetClientSize();
        layout(client.x, client.y);
        Refresh(true);
        event.Skip();
    });
    Bind(wxEVT_CLOSE_WINDOW, &CWebcamListDialog::on_close, this);
    close_on_escape(this);
    take_main_window_keys(this);
    // Each slider move at once stores the range for the selected webcam's city.
    slider_->Bind(wxEVT_SLIDER, [this](wxCommandEvent&) { apply_zoom(); });
    new_button()->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { tree_->add_webcam(); });
    edit_button()->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { tree_->edit_selected(); });
    delete_button()->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { tree_->delete_selected(); });
    tree_->Bind(wxEVT_TREE_SEL_CHANGED, [this](wxTreeEvent&) { on_selection(); });
    // Activation opens the selected node.
    tree_->Bind(wxEVT_TREE_ITEM_ACTIVATED, [this](wxTreeEvent& event) {
        if (webcam_tree_node* node = tree_->selected_node()) node->open();
        event.Skip();
    });
    // A right click runs the selected node's edit.
    tree_->Bind(wxEVT_TREE_ITEM_RIGHT_CLICK, [this](wxTreeEvent& event) {
        if (webcam_tree_node* node = tree_->selected_node()) node->edit();
        event.Skip();
    });

    // A saved rectangle wins; otherwise the window is placed clear of the windows already shown.
    if (!restore_window_rect(this, webcam_list_window_id)) place_clear_of_shown_windows(this);
    // Laid out for the size now in force, whichever branch placed the window.
    const wxSize client = GetClientSize();
    layout(client.x, client.y);
}

// For a client 300 high, with the controls' top at 240 and the tree at y 12, room is 223 and cy -
// 100 is 200, so the tree gets 200; a negative result becomes 0.
void CWebcamListDialog::layout(int cx, int cy) {
    // The controls are placed first, since the tree's room is measured from their top.
    controls_->layout(cx, cy);
    // The tree keeps the template's gap of 5 pixels above the slider, which this toolkit draws taller than
    // the template's box and grows upward.
    const int room = controls_->top() - 5 - tree_->GetPosition().y;
    // As far from the right edge as from the left: the template's 16 pixels less left it touching the
    // right edge in this toolkit's larger dialog units.
    tree_->SetSize(cx - 2 * tree_->GetPosition().x, std::max(0, std::min(cy - 100, room)));
}

void CWebcamListDialog::apply_zoom() {
    // Nothing is stored while no webcam is selected, or while its row cannot be read.
    const std::string city = tree_->selected_webcam_city();
    if (!city.empty()) webcams::set_city_display_range(city, slider_->GetValue());
}

void CWebcamListDialog::show_saved(const std::string& wcode, const std::string& city_code) {
    tree_->show_saved(wcode, city_code);
    // The buttons and the slider follow the new selection.
    on_selection();
}

void CWebcamListDialog::show_cities_again() {
    // Taken before fill, which destroys every node and the selection with them.
    const std::string wcode = tree_->selected_webcam();
    const std::string city = tree_->selected_webcam_city();
    tree_->fill();
    // A webcam that was selected is revealed and selected again under its city.
    if (!wcode.empty()) tree_->show_saved(wcode, city);
    on_selection();
}

void show_cities_again_in_webcam_lists() {
    for_each_open_window<CWebcamListDialog>([](CWebcamListDialog& list) { list.show_cities_again(); });
}

void CWebcamListDialog::reload_user_rows() {
    // Unlike show_cities_again, the selection is let go, since the selected row may be gone.
    tree_->fill();
    on_selection();
}

void CWebcamListDialog::on_selection() {
    // A node with an empty selection code greys the row buttons and sets the slider to 0.
    const bool webcam = !tree_->selected_webcam().empty();
    controls_->enable_row_controls(webcam, tree_);
    if (!webcam) {
        slider_->SetValue(0);
        return;
    }
    const std::string city = tree_->selected_webcam_city();
    // The stored range is clamped to 0 to 1000 before it reaches the slider; with no readable row,
    // the slider keeps its value.
    if (!city.empty()) slider_->SetValue(std::clamp(webcams::city_display_range(city), 0, 1000));
}

void CWebcamListDialog::on_close(wxCloseEvent&) {
    save_window_rect(this, webcam_list_window_id);
    // Cleared only when it still points at this window, so a newer window recorded there is not
    // forgotten.
    if (slot_ && *slot_ == this) *slot_ = nullptr;
    // Destroy leaves the deletion to the toolkit at idle time, and until then the window counts as
    // being deleted.
    Destroy();
}
