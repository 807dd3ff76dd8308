// Lets a test see each line of text as the drawing calls of its own thread draw it (where its ink falls, in
// which colour, within which box) and draw the same pictures with their texts left out.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/media/pixel_buffer.h"

namespace media {

struct drawn_text {
    const pixel_buffer* buffer = nullptr;
    std::string text;
    rgb_color color;
    // What the text was cut to: its clip within the buffer, the buffer's bounds when it had none.
    pixel_rect box;
    // Where its glyphs fall before any cut, and their coverage there (row by row, 0 to 255).
    pixel_rect ink;
    std::vector<std::uint8_t> coverage;

    std::uint8_t coverage_at(int x, int y) const;
};

// One text on its way through the drawing calls; only the probe makes these.
class text_probe_note {
  public:
    // Null unless a probe watches the calling thread.
    static text_probe_note* begin(const pixel_buffer& buffer, const pixel_rect& box, const rgb_color& color,
                                  std::string_view text);
    bool texts_drawn() const;
    void add_glyph(int x, int y, int width, int rows, const std::uint8_t* coverage);
    void add_rect(const pixel_rect& r);
    void end();

  private:
    friend class text_probe;
    struct piece {
        pixel_rect area;
        std::vector<std::uint8_t> coverage;
    };
    class text_probe* probe_ = nullptr;
    drawn_text text_;
    std::vector<piece> pieces_;
};

// While it lives, every text drawn on the constructing thread is recorded; with `texts::left_out` the
// drawing calls measure and record but leave the pixels as they were. Probes nest: the innermost one rules.
class text_probe {
  public:
    enum class texts { drawn, left_out };
    explicit text_probe(texts mode = texts::drawn);
    ~text_probe();
    text_probe(const text_probe&) = delete;
    text_probe& operator=(const text_probe&) = delete;

    const std::vector<drawn_text>& seen() const { return seen_; }

  private:
    friend class text_probe_note;
    texts mode_;
    text_probe* outer_;
    text_probe_note note_;
    std::vector<drawn_text> seen_;
};

}  // namespace media
