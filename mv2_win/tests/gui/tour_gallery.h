// The gallery of the windows tour: each window visited leaves its screenshot, named by the window, and the
// results of its checks in build/tour/, and index.html there shows them all on one page. Each test of the
// tour writes its own records; the page is made anew from every record in the folder, so the tests may run
// in separate processes.
#pragma once

#include <string>
#include <vector>

#include "x_session.h"

namespace gui_test {

// build/tour, made when missing.
std::string tour_folder();

// One visited window: its checks, each also a test expectation that names the window, and its picture.
class tour_record {
  public:
    // area: the part of the tour (one test) that visits the window; order: its place in that part.
    tour_record(std::string area, int order, std::string window);
    ~tour_record();
    tour_record(const tour_record&) = delete;
    tour_record& operator=(const tour_record&) = delete;

    // Records the check; a failed one fails the test with the window's name and the detail.
    bool check(bool passed, const std::string& what, const std::string& detail = {});
    // A line of what was seen, neither pass nor fail.
    void note(const std::string& text);
    void save(const screenshot& shot);
    // The PNG's file name (without folder).
    std::string picture_name() const;
    const std::string& window() const { return window_; }

  private:
    std::string area_, window_;
    int order_;
    std::vector<std::string> lines_;
    bool picture_ = false;
};

// Removes the records a part of the tour left in an earlier run.
void forget_tour_area(const std::string& area);
// Writes index.html from every record in the folder.
void write_tour_index();

}  // namespace gui_test
