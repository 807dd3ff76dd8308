// Where the program's windows go on the screen. Every modal dialog (the program's own, the toolkit's file
// dialogs and message boxes) opens in front of the window that asked for it, above it when that window stays
// on top, centred on it and wholly on its screen; windows the program places or resizes stay on the screen.
#pragma once

#include <wx/gdicmn.h>

#include <vector>

class wxTopLevelWindow;
class wxWindow;

// The rectangle moved, and shrunk where it is larger, so that it lies wholly in the area.
wxRect fitted_into(const wxRect& wanted, const wxRect& area);

// A window of the size centred on the owner's rectangle and fitted into the area.
wxRect centred_on(const wxRect& owner, const wxSize& size, const wxRect& area);

// Where a window that would take `alone` (its place with no other window about) goes so that it covers none
// of the shown rectangles, keeping `gap` pixels from each and lying wholly in the area: `alone` itself when
// that is free; else the free place beside one of the shown windows nearest to `alone`; else the free place
// of the area nearest to it. With no room left, the place that covers the least of the shown windows and
// none of their titles (the top 32 pixels); else cascaded down and right from the last shown window.
wxRect clear_of(const wxRect& alone, const std::vector<wxRect>& shown, const wxRect& area, int gap);

// The window a dialog answers, which owns it: the program's window that the window system made active,
// else the one whose control holds the keyboard, else the one the latest dialog stood on while the keyboard
// returns to it, else the main window. The start-up's splash never asks.
wxWindow* dialog_owner();

// The part of the work area of the screen that holds most of the rectangle which the window itself may
// take: the work area less the window manager's frame around the window, once the window has one.
wxRect own_area_on_screen(wxTopLevelWindow* window, const wxRect& wanted);

// A window opened in answer to a click joins the windows that stay on top while one of the program's shown
// windows does: it would open hidden under that one otherwise.
void stay_on_top_with_the_others(wxTopLevelWindow* window);

// Shows a window opened in answer to a click in front of the others, with the keyboard, in the band of
// windows that stay on top while one of the program's shown windows is in it. Shown in that band, it takes
// the shown tool windows into it too, so that a click brings any of them in front of the others.
void show_in_front(wxTopLevelWindow* window);

// A tool window the program opens without a parent of its own stays above the main window, which owns it,
// and only above that one: a window manager keeps a dialog that names no owner above every window of the
// program, the picture windows opened from it included. The tool windows share one band (show_in_front).
void owned_by_main_window(wxTopLevelWindow* window);

// Places the top-level window at the rectangle (its frame's, as the toolkit measures windows), fitted into
// the work area of the screen that holds most of it.
void place_on_screen(wxTopLevelWindow* window, const wxRect& wanted);

// From now on the window's frame is moved, and shrunk where it is larger, into the work area of its screen
// whenever it is shown or its size changes; a move by the user is left alone.
void keep_on_screen(wxTopLevelWindow* window);

// Places a window that has no place of its own kept (a tool window, a picture window): centred on the main
// window when that covers no other shown window of the program nor the main window's menu bar and the tool
// bar of its view, else beside them or where it covers least of them (clear_of), wholly on the work area of
// the main window's screen. Called before the window is first shown.
void place_clear_of_shown_windows(wxTopLevelWindow* window);

// Installs the toolkit hook that places every modal dialog as it opens; later calls change nothing.
void install_dialog_placement();
