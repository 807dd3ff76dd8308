#include "mv2_win/location_dialog.h"

#include <wx/button.h>
#include <wx/choice.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include <algorithm>

#include "mv2_win/dialog_layout.h"
#include "mv2_win/dialogs.h"
#include "mv2_win/wx_text.h"

namespace {

enum control_id {
    id_name = 1067,
    id_country = 1046,
    id_state = 1068,
    id_zone = 1122,
    id_latitude = 1070,
    id_longitude = 1072,
};

}  // namespace

void show_choice(wxChoice* control, const choice_list& list) {
    wxArrayString texts;
    for (const auto& t : list.texts)
        texts.Add(text_to_wx(t));
    // Filling a list again takes the keyboard from it when it has it, as it has just after a choice made in
    // it with the mouse: Escape and Tab would then go nowhere. So a list whose entries stay is left as it is.
    if (control->GetStrings() != texts) control->Set(texts);
    control->SetSelection(list.selected >= 0 ? list.selected : wxNOT_FOUND);
    control->Enable(list.enabled);
}

CEditLocationDialog::CEditLocationDialog(const std::string& code, wxWindow* parent)
    : wxDialog(parent, wxID_ANY, ui_wx_or("eloc:title", "Edit Location")), form_(code) {
    const dialog_units du(this);
    SetClientSize(du.size(190, 155));
    auto label = [&](int id, const char* key, const char* text, int x, int y, int w, int h, long style = 0) {
        new wxStaticText(this, id, ui_wx_or(key, text), du.point(x, y), du.size(w, h), style);
    };
    label(1121, "eloc:loc_name", "City/Location Name", 4, 4, 80, 8);
    name_ = new wxTextCtrl(this, id_name, "", du.point(4, 12), du.size(180, 14));
    name_->SetMaxLength(location_form::name_limit);
    label(1108, "eloc:country", "Country", 4, 32, 50, 8);
    country_ = new wxChoice(this, id_country, du.point(60, 30), du.size(125, 14));
    label(1109, "eloc:state", "State/Province", 4, 52, 55, 8);
    state_ = new wxChoice(this, id_state, du.point(60, 50), du.size(125, 14));
    label(1123, "eloc:tzone", "Time Zone", 4, 72, 55, 8);
    zone_ = new wxChoice(this, id_zone, du.point(60, 70), du.size(125, 14));
    label(1124, "eloc:lat", "Latitude", 4, 97, 48, 8);
    latitude_ = new wxTextCtrl(this, id_latitude, "", du.point(53, 95), du.size(36, 14));
    label(1125, "eloc:lon", "Longitude", 4, 112, 48, 8);
    longitude_ = new wxTextCtrl(this, id_longitude, "", du.point(53, 110), du.size(36, 14));
    // The fields are as wide as a stored position needs with this font (the shortest form of six digits,
    // "-122.419") and the entry's own margins, which the toolkit tells only once the field is shown, so
    // they are allowed for in dialog units; the description moves right to make room.
    const int field_width =
        std::max(du.size(36, 0).x, longitude_->GetTextExtent("-000.000").x + du.size(16, 0).x);
    for (wxTextCtrl* field : {latitude_, longitude_})
        field->SetSize(field_width, -1);
    const int description_x = std::max(du.point(100, 0).x, latitude_->GetRect().GetRight() + du.size(4, 0).x);
    auto* description =
        new wxStaticText(this, 1126, ui_wx_or("eloc:coord_desc", "Decimal Degrees - negative = South/West"),
                         wxPoint(description_x, du.point(0, 100).y),
                         wxSize(du.size(186, 0).x - description_x, du.size(0, 16).y),
                         wxALIGN_CENTRE_HORIZONTAL | wxST_NO_AUTORESIZE);
    description->Wrap(description->GetSize().x);
    problem_ = new wxStaticText(this, wxID_ANY, "", du.point(4, 125), du.size(182, 9), wxST_NO_AUTORESIZE);
    problem_->SetForegroundColour(wxColour(190, 0, 0));
    ok_ = new wxButton(this, wxID_OK, "OK", du.point(75, 135), du.size(50, 14));
    ok_->SetDefault();
    auto* cancel = new wxButton(this, wxID_CANCEL, ui_wx_or("button:cancel", "Cancel"), du.point(135, 135),
                                du.size(50, 14));
    (void)cancel;

    form_.open();
    show_lists();
    name_->ChangeValue(text_to_wx(form_.name));
    latitude_->ChangeValue(form_.latitude_text);
    longitude_->ChangeValue(form_.longitude_text);
    ok_->SetLabel(form_.updating() ? ui_wx_or("button:update", "Update") : ui_wx_or("button:add", "Add"));
    ok_->Enable(form_.updating() && form_.ok_enabled());

    // Any change of selection, by mouse or keyboard, refreshes the lists that depend on it.
    country_->Bind(wxEVT_CHOICE, [this](wxCommandEvent&) {
        form_.choose_country(country_->GetSelection());
        show_lists();
    });
    state_->Bind(wxEVT_CHOICE, [this](wxCommandEvent&) {
        form_.choose_state(state_->GetSelection());
        show_lists();
    });
    zone_->Bind(wxEVT_CHOICE, [this](wxCommandEvent&) { form_.zones.selected = zone_->GetSelection(); });
    for (wxTextCtrl* field : {name_, latitude_, longitude_})
        field->Bind(wxEVT_TEXT, &CEditLocationDialog::on_text, this);
    ok_->Bind(wxEVT_BUTTON, &CEditLocationDialog::on_ok, this);
    install_closing_keys(this);
}

void CEditLocationDialog::show_lists() {
    show_choice(country_, form_.countries);
    show_choice(state_, form_.states);
    show_choice(zone_, form_.zones);
    // A chosen country or state decides whether Add may be pressed as much as the typed fields do.
    if (problem_) show_problem();
}

void CEditLocationDialog::show_problem() {
    ok_->Enable(form_.ok_enabled());
    problem_->SetLabel(text_to_wx(form_.problem()));
}

void CEditLocationDialog::on_text(wxCommandEvent&) {
    form_.name = wx_to_db(name_->GetValue());
    form_.latitude_text = wx_to_db(latitude_->GetValue());
    form_.longitude_text = wx_to_db(longitude_->GetValue());
    show_problem();
}

void CEditLocationDialog::on_ok(wxCommandEvent&) {
    wxCommandEvent none;
    on_text(none);
    if (!form_.ok_enabled()) return;
    // A longer name can only come from the table; typing stops at the limit.
    if (name_->GetValue().length() > static_cast<size_t>(location_form::name_limit)) {
        message_dialog("Enter no more than 64 characters.", nullptr);
        name_->SetFocus();
        return;
    }
    EndModal(wxID_OK);
}
