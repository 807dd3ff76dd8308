/*
 * Keeps a record file of checks and a screenshot for each window the tour visits, and rebuilds one
 * HTML page from all those records. A tour_record gathers pass, FAIL and note lines while checks
 * run. When it is destroyed it writes its record file and then regenerates the index from every
 * record file in the folder, so the page follows what is on disk. forget_tour_area deletes an
 * area's records and pictures before a test runs that area again.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <tuple>

#include "tour_gallery.h"

namespace gui_test {

namespace fs = std::filesystem;

namespace {

// A window's name as a file name: letters, digits and underscores.
std::string file_stem(const std::string& window) {
    // Letters are lowercased and every other character becomes an underscore, so "Licence
    // agreement" gives "licence_agreement".
    std::string s;
    for (const char c : window)
        s += std::isalnum(static_cast<unsigned char>(c)) ? static_cast<char>(std::tolower(c)) : '_';
    return s;
}

// Escapes the four characters that would break element text or a double-quoted attribute value on
// the index page.
std::string html(const std::string& text) {
    std::string s;
    for (const char c : text) {
        switch (c) {
            case '<':
                s += "&lt;";
                break;
            case '>':
                s += "&gt;";
                break;
            case '&':
                s += "&amp;";
                break;
            case '"':
                s += "&quot;";
                break;
            default:
                s += c;
        }
    }
    return s;
}

// A record as read back from its file. It may come from an earlier run as well as from this one.
struct stored_record {
    std::string area, window, picture;
    int order = 0;
    std::vector<std::string> lines;
};

// The record file: the area and order, the window, the picture's file name, then one line per check.
std::optional<stored_record> read_record(const fs::path& path) {
    // The first four lines must all be present, or the file is not a record.
    std::ifstream in(path);
    stored_record r;
    std::string order;
    if (!std::getline(in, r.area) || !std::getline(in, order) || !std::getline(in, r.window) ||
        !std::getline(in, r.picture))
        return std::nullopt;
    // An order line that is not a number reads as 0.
    r.order = std::atoi(order.c_str());
    for (std::string line; std::getline(in, line);)
        r.lines.push_back(line);
    return r;
}

}  // namespace

std::string tour_folder() {
    const std::string folder = std::string(MIROVANTA_BINARY_DIR) + "/tour";
    // A failure to create the folder is ignored here; the folder's path is returned either way.
    std::error_code ec;
    fs::create_directories(folder, ec);
    return folder;
}

tour_record::tour_record(std::string area, int order, std::string window)
    : area_(std::move(area)), window_(std::move(window)), order_(order) {}

tour_record::~tour_record() {
    // The file name joins the area and the window, so a second record of the same window in one
    // area replaces the first.
    std::ofstream out(tour_folder() + "/" + file_stem(area_ + "_" + window_) + ".record");
    // The picture line is empty when save never ran or the PNG could not be written.
    out << area_ << "\n" << order_ << "\n" << window_ << "\n" << (picture_ ? picture_name() : "") << "\n";
    for (const auto& l : lines_)
        out << l << "\n";
    out.close();
    // Rebuilding after each record keeps the page current even if the test stops early.
    write_tour_index();
}

bool tour_record::check(bool passed, const std::string& what, const std::string& detail) {
    // A failure is reported to the test without stopping it. The gallery line carries the detail
    // only on failure.
    EXPECT_TRUE(passed) << window_ << ": " << what << (detail.empty() ? "" : ": " + detail);
    std::string line = std::string(passed ? "pass" : "FAIL") + "\t" + what;
    if (!passed && !detail.empty()) line += ": " + detail;
    // Each check must stay on one line, because read_record splits the file by lines.
    std::replace(line.begin(), line.end(), '\n', ' ');
    lines_.push_back(line);
    return passed;
}

void tour_record::note(const std::string& text) {
    std::string line = "note\t" + text;
    std::replace(line.begin(), line.end(), '\n', ' ');
    lines_.push_back(line);
}

std::string tour_record::picture_name() const {
    return file_stem(window_) + ".png";
}

void tour_record::save(const screenshot& shot) {
    // picture_ holds whether save_png succeeded, and the check below records that result as a line
    // of its own.
    picture_ = shot.save_png(tour_folder() + "/" + picture_name());
    check(picture_, "its screenshot is kept as " + picture_name());
}

void forget_tour_area(const std::string& area) {
    const std::string folder = tour_folder();
    for (const auto& entry : fs::directory_iterator(folder)) {
        if (entry.path().extension() != ".record") continue;
        const auto r = read_record(entry.path());
        if (!r || r->area != area) continue;
        std::error_code ec;
        // Removal errors are ignored, so a picture already gone does not stop the cleanup.
        if (!r->picture.empty()) fs::remove(folder + "/" + r->picture, ec);
        fs::remove(entry.path(), ec);
    }
}

void write_tour_index() {
    const std::string folder = tour_folder();
    std::vector<stored_record> records;
    for (const auto& entry : fs::directory_iterator(folder))
        if (entry.path().extension() == ".record")
            if (auto r = read_record(entry.path())) records.push_back(std::move(*r));
    std::sort(records.begin(), records.end(), [](const stored_record& a, const stored_record& b) {
        return std::tie(a.area, a.order, a.window) < std::tie(b.area, b.order, b.window);
    });
    int failed = 0;
    // Counts records rather than checks: any_of adds at most 1 per record. Only FAIL lines start
    // with 'F', since the others start with "pass" or "note".
    for (const auto& r : records)
        failed +=
            std::any_of(r.lines.begin(), r.lines.end(), [](const std::string& l) { return l[0] == 'F'; });
    std::ostringstream page;
    page << "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><title>Mirovanta: every window</title>\n"
         << "<style>body{font-family:sans-serif;margin:12px}"
         << ".w{display:inline-block;vertical-align:top;width:420px;margin:6px;padding:6px;border:1px solid "
            "#bbb}"
         << ".w.bad{border:2px solid #c00}.w "
            "img{width:420px}.pass{color:#070}.FAIL{color:#c00;font-weight:bold}"
         << ".note{color:#555}ul{margin:4px 0;padding-left:16px;font-size:12px}h2{margin:14px 0 2px}"
         << "</style></head><body>\n<h1>Every window, as a user meets it</h1>\n<p>" << records.size()
         << " windows, " << failed << " with a failed check. Click a picture for its full size.</p>\n";
    std::string area;
    for (const auto& r : records) {
        // The records are sorted by area first, so each area's heading is written once.
        if (r.area != area) {
            area = r.area;
            page << "<h2>" << html(area) << "</h2>\n";
        }
        const bool bad =
            std::any_of(r.lines.begin(), r.lines.end(), [](const std::string& l) { return l[0] == 'F'; });
        page << "<div class=\"w" << (bad ? " bad" : "") << "\"><b>" << html(r.window) << "</b><br>\n";
        if (!r.picture.empty())
            page << "<a href=\"" << html(r.picture) << "\"><img src=\"" << html(r.picture) << "\" alt=\""
                 << html(r.window) << "\"></a>\n";
        page << "<ul>\n";
        for (const auto& l : r.lines) {
            // The text before the tab (pass, FAIL or note) is also the CSS class that colours the
            // line.
            const auto tab = l.find('\t');
            const std::string kind = l.substr(0, tab);
            page << "<li class=\"" << html(kind) << "\">" << html(kind) << ": "
                 << html(tab == std::string::npos ? l : l.substr(tab + 1)) << "</li>\n";
        }
        page << "</ul></div>\n";
    }
    page << "</body></html>\n";
    std::ofstream(folder + "/index.html") << page.str();
}

}  // namespace gui_test
