/*
 * Owns a panel's sprites and deletes them along with the group. destroy_later hides the group at
 * once and posts its deletion to the UI loop, guarded by a shared flag that the destructor clears.
 */
#include "imaging/sprite_group.h"

#include "foundation/log.h"
#include "imaging/sprite.h"
#include "platform/ui_loop/ui_loop.h"

sprite_group::~sprite_group() {
    *alive_ = false;
    for (sprite* s : sprites_)
        delete s;
}

void sprite_group::destroy() {
    delete this;
}

void sprite_group::destroy_later() {
    // A second request posts nothing more.
    if (closing_) return;
    closing_ = true;
    set_visible(false);
    ui_loop* loop = current_ui_loop();
    if (!loop) {
        log_line("no UI loop: the closed panel stays hidden until its owner deletes it");
        return;
    }
    std::weak_ptr<bool> alive = alive_;
    loop->post([this, alive] {
        if (auto flag = alive.lock(); flag && *flag) destroy();
    });
}

void sprite_group::add(sprite* s) {
    s->set_layer(layer_);
    sprites_.push_back(s);
}

void sprite_group::add_in_front(sprite* s) {
    s->set_layer(layer_ - 1);
    sprites_.push_back(s);
}

void sprite_group::move_by(point by) {
    for (sprite* s : sprites_)
        s->set_position(s->position() + by);
}

void sprite_group::set_visible(bool visible) {
    for (sprite* s : sprites_)
        s->set_visible(visible);
}
