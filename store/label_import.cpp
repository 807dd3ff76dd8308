/*
 * Imports label data from XML packages into the tx_context and tx_overlay tables. Each import
 * reads the whole document first: a broken one is reported and leaves the table as it is, and one
 * with no matching elements returns false without opening a transaction. Rows are built as text
 * columns inside run_in_transaction; then the old rows are deleted (all, one type, or none) and
 * the new ones inserted in one batch. The parsing helpers are strict, so a part that is not a
 * number raises and fails the whole import.
 */
#include "store/label_import.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <stdexcept>

#include "foundation/db/database.h"
#include "foundation/xml_tree.h"
#include "store/color_text.h"
#include "store/store_db.h"
#include "store/xml_document.h"

namespace {

const char* const broken_document = "broken or truncated document; the labels keep their rows";

float parse_float(const std::string& text) {
    return static_cast<float>(parse_decimal(text));
}

std::string four_decimals(float v) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.4f", static_cast<double>(v));
    return buf;
}

// Keeps the last three digits of the truncated thousandths, sign included: 2.5 gives 2500 and then
// 500. A product beyond ±9e15, or NaN, fails the range test and raises.
std::uint32_t thousandths(float v) {
    double product = static_cast<double>(v) * 1000.0;
    if (!(std::fabs(product) < 9.0e15)) throw std::invalid_argument("drop shadow out of range");
    auto t = static_cast<std::int64_t>(std::trunc(product));
    return static_cast<std::uint32_t>(static_cast<std::int32_t>(t % 1000));
}

// Every overlay element of the tree as an insert row; malformed centre or size elements are skipped,
// a part that is not a number raises and so fails the whole import.
std::vector<std::vector<std::string>> overlay_rows(const xml_node& root) {
    std::vector<std::vector<std::string>> rows;
    for (const auto& node : root.find_all("wrap/overlay")) {
        // A split yielding anything but two parts, such as "1 2 " with its trailing empty part,
        // skips the element.
        auto center = split_at_spaces(node->attribute("center"));
        auto size = split_at_spaces(node->attribute("size"));
        if (center.size() != 2 || size.size() != 2) continue;
        parse_float(center[0]);  // the longitude column keeps the file's text, but it must be a number
        const float cy = parse_float(center[1]);
        const float w = parse_float(size[0]), h = parse_float(size[1]);
        const std::string rotation = node->attribute("rotation");
        const float r = parse_float(rotation);
        // The rotation turns from degrees to radians; an empty rotation raises in parse_float like
        // any other non-number.
        const float a = r * 3.1415927f / 180.0f;
        const float ca = std::cos(a), sa = std::sin(a);
        // The latitude range is the centre latitude plus the vertical extent of the half-size
        // corners turned by the rotation. Width 4, height 2 and centre 10 give 9 to 11 at 0
        // degrees and 8 to 12 at 90 degrees.
        const float corners[4][2] = {{-w, h}, {w, h}, {-w, -h}, {w, -h}};
        float min_lat = 0, max_lat = 0;
        for (int i = 0; i < 4; ++i) {
            const float x = corners[i][0] / 2.0f, y = corners[i][1] / 2.0f;
            const float lat = (x * sa + y * ca) + cy;
            min_lat = i == 0 ? lat : std::min(min_lat, lat);
            max_lat = i == 0 ? lat : std::max(max_lat, lat);
        }
        rows.push_back({node->attribute("text"), node->attribute("context"), node->attribute("lang"),
                        node->attribute("type"), node->attribute("level"), node->attribute("level_end"),
                        center[0], center[1], size[0], size[1], rotation, four_decimals(min_lat),
                        four_decimals(max_lat)});
    }
    return rows;
}

const char* const overlay_insert =
    "insert into tx_overlay (otext, context, lang, type, level, level_end, centerlon, centerlat, sizelon, "
    "sizelat, rotation, min_lat, max_lat) VALUES(?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)";

bool import_labels(std::istream& in, const char* what, const char* delete_sql) {
    auto root = read_complete_document(in);
    if (!root) {
        report_import_error(what, broken_document);
        return false;
    }
    // With no overlays it returns false before any transaction, so the table keeps its rows.
    if (root->find_all("wrap/overlay").empty()) return false;
    return run_in_transaction(what, [&](db::connection& conn) {
        // Rows are built before the delete runs, so a number that fails to parse raises before any
        // row is removed.
        auto rows = overlay_rows(*root);
        db::statement insert(&conn);
        insert.prepare(overlay_insert);
        // Null for tx_overlay itself, which only adds rows; the country and ocean imports first
        // delete the rows of their own type.
        if (delete_sql) conn.exec(delete_sql);
        insert.execute_rows(rows);
    });
}

}  // namespace

std::vector<std::string> split_at_spaces(const std::string& text) {
    // Starts with one empty part, so empty text gives one empty part. A run of blanks opens one
    // new part and a leading blank leaves an empty first part: " a  b" gives "", "a", "b".
    std::vector<std::string> parts(1);
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != ' ') {
            parts.back() += text[i];
        } else if (i == 0 || text[i - 1] != ' ') {
            parts.emplace_back();
        }
    }
    return parts;
}

double parse_decimal(const std::string& text) {
    const char* begin = text.data();
    const char* end = begin + text.size();
    // from_chars rejects a leading '+', so one is skipped here; the whole text must be consumed,
    // so "1.5x" or empty text raises.
    if (begin != end && *begin == '+') ++begin;
    double value = 0;
    auto [next, ec] = std::from_chars(begin, end, value, std::chars_format::general);
    if (ec != std::errc() || next != end || begin == end)
        throw std::invalid_argument("not a number: \"" + text + "\"");
    return value;
}

std::optional<std::uint32_t> pack_dropshadow(const std::string& text) {
    auto parts = split_at_spaces(text);
    if (parts.size() != 2) return std::nullopt;
    const float x = parse_float(parts[0]);
    const float y = parse_float(parts[1]);
    // x goes in the upper 16 bits and y in the lower: 2.5 and 0.25 give 500 << 16 | 250 =
    // 32768250.
    return (thousandths(x) << 16) | (thousandths(y) & 0xFFFF);
}

bool import_tx_context(std::istream& in) {
    auto root = read_complete_document(in);
    if (!root) {
        report_import_error("tx_context", broken_document);
        return false;
    }
    auto nodes = root->find_all("wrap/context");
    if (nodes.empty()) return false;
    return run_in_transaction("tx_context", [&](db::connection& conn) {
        std::vector<std::vector<std::string>> rows;
        for (const auto& node : nodes) {
            auto shadow = pack_dropshadow(node->attribute("dropshadow"));
            // A context without a two-part dropshadow is left out of the insert.
            if (!shadow) continue;
            rows.push_back({node->attribute("id"), node->attribute("platform"), node->attribute("font"),
                            node->attribute("size"), node->attribute("leading"), node->attribute("tracking"),
                            std::to_string(pack_color(parse_color(node->attribute("color")))),
                            std::to_string(*shadow)});
        }
        db::statement insert(&conn);
        insert.prepare(
            "insert into tx_context (id, platform, font, size, leading, tracking, color, dropshadow) "
            "VALUES(?, ?, ?, ?, ?, ?, ?, ?)");
        // Every existing context is deleted before the new rows go in, so the table ends with the
        // document's contexts alone.
        conn.exec("delete from tx_context");
        insert.execute_rows(rows);
    });
}

bool import_tx_overlay(std::istream& in) {
    return import_labels(in, "tx_overlay", nullptr);
}

bool import_country_labels(std::istream& in) {
    return import_labels(in, "country labels", "delete from tx_overlay where type=1");
}

bool import_ocean_labels(std::istream& in) {
    return import_labels(in, "ocean labels", "delete from tx_overlay where type=0");
}
