// The view's two pop-ups, the city weather window and the buoy pop-up, first open where they overlap: the
// one opened last is drawn in front of the other, whose sprites step back behind it.
#pragma once

#include <functional>

enum class popup_kind { weather, buoy };

// The layer a sprite of the pop-up with the given layer of its own is drawn on now.
int popup_layer(popup_kind kind, int layer);

// The kind drawn in front.
popup_kind front_popup();

// The kind comes in front: both open pop-ups put their sprites on their layers again.
void bring_popup_to_front(popup_kind kind);

// What puts the open pop-up's sprites on their layers (popup_layer); an empty function once it goes.
void set_popup_relayer(popup_kind kind, std::function<void()> relayer);
