// The view's samples: for every sampled pixel, the latitude row its ray sees and the fine longitude there.
// Filled by the sample pass; composed into pixels at any rotation without sampling again.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/globe_camera.h"
#include "engine/span_row.h"

// The latitude rows a sample can point at, all in one table: where the surface rows, the star rows and the
// empty row start in it, and the layers of the surface rows (none without `layers`).
struct row_tables {
    const span_row* table = nullptr;
    std::uint32_t surface = 0;
    std::uint32_t stars = 0;
    std::uint32_t empty = 0;
    const row_layers* layers = nullptr;
};

class sample_grid {
  public:
    // Resizes for a view and step; keeps the storage when it is large enough.
    void resize(int width, int height, int step);

    int width() const { return width_; }
    int height() const { return height_; }
    int step() const { return step_; }
    int columns() const { return columns_; }
    int rows() const { return rows_; }
    sample_cell* row_cells(int j) {
        return cells_.data() + static_cast<std::size_t>(j) * static_cast<std::size_t>(columns_);
    }
    const sample_cell* row_cells(int j) const {
        return cells_.data() + static_cast<std::size_t>(j) * static_cast<std::size_t>(columns_);
    }

    // The cell under a view pixel, or null outside the view.
    const sample_cell* cell_at(int px, int py) const;

    // The rows that cells index; every cell's row must lie in their table.
    void set_row_tables(const row_tables& tables) { tables_ = tables; }
    const row_tables& tables() const { return tables_; }
    const span_row* row_table() const { return tables_.table; }
    const span_row* row_of(const sample_cell& cell) const { return tables_.table + cell.row; }
    // Whether a cell sees the globe's surface rather than the sky.
    bool on_surface(const sample_cell& cell) const {
        return cell.row - tables_.surface < tables_.stars - tables_.surface;
    }

  private:
    int width_ = 0, height_ = 0, step_ = 1, columns_ = 0, rows_ = 0;
    std::vector<sample_cell> cells_;
    row_tables tables_;
};

// Casts one ray per cell of the grid (already sized) and stores what it sees; rows are spread over cores.
class row_splitter;
void sample_pass(const globe_camera& camera, const row_tables& rows, bool stars, sample_grid& grid,
                 row_splitter* splitter = nullptr);
