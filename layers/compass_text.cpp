/*
 * Maps a wind direction in whole degrees to one of 16 compass keys and looks up its UI text.
 */
#include "layers/compass_text.h"

#include "store/ui_text.h"

const char* compass_key(std::int16_t d) {
    // Upper bounds of each sector; north wraps round both ends.
    struct sector {
        int last;
        const char* key;
    };
    static const sector sectors[] = {{33, "dir:nne"},  {55, "dir:ne"},  {78, "dir:ene"},  {100, "dir:e"},
                                     {123, "dir:ese"}, {145, "dir:se"}, {168, "dir:sse"}, {190, "dir:s"},
                                     {213, "dir:ssw"}, {235, "dir:sw"}, {258, "dir:wsw"}, {280, "dir:w"},
                                     {303, "dir:wnw"}, {325, "dir:nw"}, {349, "dir:nnw"}};
    // Below 11 or above 349 is north; otherwise the first sector whose bound is at least the
    // direction wins, so 200 gives "dir:ssw".
    if (d < 11 || d > 349) return "dir:n";
    for (const sector& s : sectors)
        if (d <= s.last) return s.key;
    return "dir:n";
}

std::string compass_text(std::int16_t degrees) {
    return ui_text(compass_key(degrees));
}
