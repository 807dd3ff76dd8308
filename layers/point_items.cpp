/*
 * Thin forwards for the icon listeners to the sprite, browser and HTTP date code, plus a
 * positional placeholder filler.
 */
#include "layers/point_items.h"

#include "imaging/sprite.h"
#include "platform/os/browser.h"
#include "store/http_client.h"

void highlight_target(sprite_listener& item, bool entered) {
    if (item.target()) item.target()->set_highlight(entered);
}

void open_row_page(const std::string& url) {
    open_url(url);
}

std::string gmt_date_text(double julian_day) {
    return format_http_date(julian_day, true);
}

std::string fill_placeholders(const std::string& format, const std::vector<std::string>& args) {
    std::string out;
    for (std::size_t i = 0; i < format.size(); ++i) {
        // A lone '%' at the very end of the format is copied as it is.
        if (format[i] != '%' || i + 1 >= format.size()) {
            out += format[i];
            continue;
        }
        if (format[i + 1] == '%') {
            out += '%';
            ++i;
            continue;
        }
        // Reads the digits after '%'. The placeholder is replaced only when at least one digit is
        // followed by a closing '%' and the index is from 1 to args.size(); i then jumps to that
        // '%'. Anything else ("%0%", "%x", "%5%" with three args) copies just the '%' and scanning
        // goes on. Example: "%2% of %1%" with {"a","b"} gives "b of a".
        std::size_t j = i + 1;
        std::size_t n = 0;
        while (j < format.size() && format[j] >= '0' && format[j] <= '9')
            n = n * 10 + static_cast<std::size_t>(format[j++] - '0');
        if (j > i + 1 && j < format.size() && format[j] == '%' && n >= 1 && n <= args.size()) {
            out += args[n - 1];
            i = j;
        } else {
            out += format[i];
        }
    }
    return out;
}
