// Named groups of sprites that move, show and go as one: the base of every panel over the globe.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "foundation/geometry.h"

class sprite;

class sprite_group {
  public:
    sprite_group(std::string name, int layer) : name_(std::move(name)), layer_(layer) {}
    // Deletes every member.
    virtual ~sprite_group();
    sprite_group(const sprite_group&) = delete;
    sprite_group& operator=(const sprite_group&) = delete;

    // Deletes the group; its owner must not use it afterwards.
    virtual void destroy();
    // For callers inside one of the group's own callbacks (its close button, its timer): the group is hidden
    // now and destroyed on the UI loop once the running callback has returned. Asking again, or deleting
    // the group meanwhile, is harmless.
    void destroy_later();
    bool closing() const { return closing_; }
    // Expires when the group is deleted, for owners that may outlive a group which deletes itself.
    std::weak_ptr<bool> alive() const { return alive_; }

    // Takes ownership and gives the sprite the group's layer.
    void add(sprite* s);
    // As add, one layer nearer the viewer, so that it is drawn in front of the ordinary members.
    void add_in_front(sprite* s);
    void move_by(point by);
    // Shows or hides every member.
    void set_visible(bool visible);

    const std::string& name() const { return name_; }
    int layer() const { return layer_; }
    const std::vector<sprite*>& sprites() const { return sprites_; }

  protected:
    std::vector<sprite*> sprites_;
    std::string name_;
    int layer_;

  private:
    bool closing_ = false;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};
