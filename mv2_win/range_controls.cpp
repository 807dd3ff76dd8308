#include "mv2_win/range_controls.h"

#include <wx/button.h>
#include <wx/dialog.h>
#include <wx/slider.h>
#include <wx/stattext.h>

#include <algorithm>
#include <initializer_list>
#include <utility>

#include "mv2_win/dialog_layout.h"
#include "mv2_win/window_placement.h"
#include "mv2_win/wx_text.h"
#include "store/local_store.h"

namespace {

enum control_id {
    id_slider = 1054,
    id_new = 1048,
    id_edit = 1066,
    id_delete = 1047,
    id_low = 1057,
    id_high = 1056,
    id_caption = 1055,
};

// The caption's box is 80 pixels wide unless its text needs more: a text cut to the box would show only its
// first words.
constexpr int caption_width = 80;

}  // namespace

range_controls::range_controls(wxWindow* parent, const range_control_texts& texts) {
    slider_ = new wxSlider(parent, id_slider, 0, 0, 1000, wxDefaultPosition, wxDefaultSize,
                           wxSL_HORIZONTAL | wxSL_AUTOTICKS);
    slider_->SetTickFreq(50);
    low_ = new wxStaticText(parent, id_low, "0%");
    high_ = new wxStaticText(parent, id_high, "100%");
    caption_ =
        new wxStaticText(parent, id_caption, ui_wx_or(texts.caption_key, texts.caption), wxDefaultPosition,
                         wxDefaultSize, wxALIGN_CENTRE_HORIZONTAL | wxST_NO_AUTORESIZE);
    const wxSize text = caption_->GetBestSize();
    caption_->SetSize(std::max(caption_width, text.x), text.y);
    new_ = new wxButton(parent, id_new, ui_wx_or("button:new", texts.new_button));
    edit_ = new wxButton(parent, id_edit, ui_wx_or("button:edit", texts.edit_button));
    delete_ = new wxButton(parent, id_delete, ui_wx_or("button:delete", texts.delete_button));
    // As wide as the template's buttons, or as the label asks in a longer language.
    for (wxButton* b : {new_, edit_, delete_})
        b->SetSize(std::max(72, b->GetBestSize().x), 26);
}

int range_controls::height() const {
    // The slider's box is 24 pixels tall; the toolkit's slider with its ticks needs more and loses its trough
    // when squeezed, so a taller one grows upward from the box's lower edge.
    return 56 + std::max(24, slider_->GetBestSize().y);
}

// The row of end marks and caption above the row of buttons: New at 7, Edit 30 left of the middle, Delete
// ending 8 from the right edge (a wider Edit grows both ways); "0%" at 18, "100%" ending where Delete does,
// the caption centred.
range_controls::row_places range_controls::places(int cx) const {
    const int delete_at = cx - 8 - delete_->GetSize().x;
    return {18,
            cx / 2 - caption_->GetSize().x / 2,
            delete_at + delete_->GetSize().x - high_->GetSize().x,
            7,
            cx / 2 - 30 - (edit_->GetSize().x - 72) / 2,
            delete_at};
}

int range_controls::least_width() const {
    // The controls of a row stand as far apart as Delete stands from the window's right edge.
    constexpr int apart = 8;
    const auto in_order = [](std::initializer_list<std::pair<int, wxWindow*>> row) {
        const std::pair<int, wxWindow*>* before = nullptr;
        for (const auto& control : row) {
            if (before && before->first + before->second->GetSize().x + apart > control.first) return false;
            before = &control;
        }
        return true;
    };
    for (int cx = 2 * apart;; ++cx) {
        const row_places p = places(cx);
        if (in_order({{p.low, low_}, {p.caption, caption_}, {p.high, high_}}) &&
            in_order({{p.new_button, new_}, {p.edit, edit_}, {p.delete_button, delete_}}))
            return cx;
    }
}

void range_controls::layout(int cx, int cy) {
    const int slider_height = height() - 56;
    slider_->SetSize(15, cy - height(), cx - 30, slider_height);
    slider_->SetTickFreq(50);
    const row_places p = places(cx);
    low_->Move(p.low, cy - 52);
    caption_->Move(p.caption, cy - 52);
    high_->Move(p.high, cy - 52);
    new_->Move(p.new_button, cy - 30);
    edit_->Move(p.edit, cy - 30);
    delete_->Move(p.delete_button, cy - 30);
}

int range_controls::top() const {
    return slider_->GetPosition().y;
}

void range_controls::enable_row_controls(bool enabled, wxWindow* list) {
    for (wxWindow* control :
         {static_cast<wxWindow*>(edit_), static_cast<wxWindow*>(delete_), static_cast<wxWindow*>(slider_)})
        enable_keeping_keys(control, enabled, list);
}

int restore_window_rect(wxDialog* window, const std::string& id) {
    rect saved;
    if (!get_window_rect(id, saved) || saved.right <= saved.left || saved.bottom <= saved.top) return 0;
    place_on_screen(window,
                    wxRect(saved.left, saved.top, saved.right - saved.left, saved.bottom - saved.top));
    window->SetWindowStyleFlag(window->GetWindowStyleFlag() | wxSTAY_ON_TOP);
    window->Show();
    return saved.right - saved.left;
}

void save_window_rect(wxDialog* window, const std::string& id) {
    if (window->IsIconized() || window->IsMaximized()) return;
    const wxRect r = window->GetScreenRect();
    set_window_rect(id, rect{r.x, r.y, r.x + r.width, r.y + r.height});
}
