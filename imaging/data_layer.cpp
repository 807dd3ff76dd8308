/*
 * Keeps the data layers as non-owning pointers in listing order and derives from them the two
 * orders that other code needs. Lookup by name is a linear search. The reset and units orders use
 * stable sorts, so layers with equal order keep their listing order.
 */
#include "imaging/data_layer.h"

#include <algorithm>

void layer_registry::add(data_layer& layer) {
    // Names are unique: a second layer with a taken name is dropped silently, and so is the same
    // layer added again.
    if (find(layer.name())) return;
    layers_.push_back(&layer);
}

void layer_registry::remove(const data_layer& layer) {
    // An unlisted layer changes nothing.
    std::erase(layers_, &layer);
}

data_layer* layer_registry::find(std::string_view name) const {
    const auto it = std::find_if(layers_.begin(), layers_.end(),
                                 [name](const data_layer* l) { return l->name() == name; });
    return it == layers_.end() ? nullptr : *it;
}

std::vector<data_layer*> layer_registry::reset_unloads() const {
    std::vector<data_layer*> out;
    std::copy_if(layers_.begin(), layers_.end(), std::back_inserter(out),
                 [](const data_layer* l) { return l->reset_unload_order() >= 0; });
    std::stable_sort(out.begin(), out.end(), [](const data_layer* a, const data_layer* b) {
        return a->reset_unload_order() < b->reset_unload_order();
    });
    return out;
}

std::vector<data_layer*> layer_registry::units_listeners() const {
    std::vector<data_layer*> out = layers_;
    std::stable_sort(out.begin(), out.end(), [](const data_layer* a, const data_layer* b) {
        return a->units_order() < b->units_order();
    });
    return out;
}

layer_registry& data_layers() {
    static layer_registry registry;
    return registry;
}
