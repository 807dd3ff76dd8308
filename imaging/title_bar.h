// The title bar of a panel: one picture composed from the pieces of the title-bar strip (left end, right
// end and a repeated middle, or top, bottom and middle for a vertical bar) with the title written on it.
#pragma once

#include <string>

#include "imaging/sprite.h"

class title_bar : public image_sprite {
  public:
    // Made in default_sprite_world; requests the strip at once.
    title_bar(std::string title, point size, bool horizontal);

    // The strip's frames arrive: composes them instead of showing them.
    void set_frames(std::shared_ptr<frame_list> frames) override;

    const std::string& title() const { return title_; }
    point bar_size() const { return bar_size_; }
    bool horizontal() const { return horizontal_; }

  private:
    std::string title_;
    point bar_size_;
    bool horizontal_;
};
