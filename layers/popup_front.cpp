#include "layers/popup_front.h"

namespace {

// Far enough back to pass the other pop-up's layers, still before the map icons.
constexpr int behind = 150;

popup_kind front = popup_kind::weather;
std::function<void()> relayers[2];

std::function<void()>& relayer_of(popup_kind kind) {
    return relayers[kind == popup_kind::weather ? 0 : 1];
}

}  // namespace

int popup_layer(popup_kind kind, int layer) {
    return kind == front ? layer : layer + behind;
}

popup_kind front_popup() {
    return front;
}

void bring_popup_to_front(popup_kind kind) {
    front = kind;
    for (const auto& relayer : relayers)
        if (relayer) relayer();
}

void set_popup_relayer(popup_kind kind, std::function<void()> relayer) {
    const bool closing = !relayer;
    relayer_of(kind) = std::move(relayer);
    // The pop-up left open comes forward again.
    if (closing && kind == front)
        bring_popup_to_front(kind == popup_kind::weather ? popup_kind::buoy : popup_kind::weather);
}
