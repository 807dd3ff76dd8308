// Small pieces the point layers' icon listeners share: hover highlight, the page of a row, and the
// date-time text of their hover texts.
#pragma once

#include <string>
#include <vector>

#include "foundation/sprite_listener.h"

// The listener's sprite is highlighted while the pointer is over it.
void highlight_target(sprite_listener& item, bool entered);
// Opens a page named by a feed row, only through the safe link rule (absolute http/https, no control
// characters, never in kiosk mode).
void open_row_page(const std::string& url);
// An RFC 1123 date with " GMT" appended.
std::string gmt_date_text(double julian_day);
// Fills "%1%", "%2%", ... of the format with the arguments; "%%" is a literal percent sign.
std::string fill_placeholders(const std::string& format, const std::vector<std::string>& args);
