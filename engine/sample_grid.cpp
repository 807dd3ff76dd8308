/*
 * Sizes the grid of sampled pixels, maps a view pixel to its cell, and fills the grid by casting
 * one ray per cell over the row splitter. Cells are stored row by row, columns_ per row.
 * sample_pass records the row tables on the grid before filling it, so row_of and on_surface later
 * read the same tables the cells were built against.
 */
#include "engine/sample_grid.h"

#include <algorithm>

#include "engine/row_splitter.h"

// Columns and rows round down. For example, width 1001 at step 4 gives 250 columns, and pixel 1000
// has no cell.
void sample_grid::resize(int width, int height, int step) {
    width_ = std::max(width, 0);
    height_ = std::max(height, 0);
    step_ = std::max(step, 1);
    columns_ = width_ / step_;
    rows_ = height_ / step_;
    cells_.resize(static_cast<std::size_t>(columns_) * static_cast<std::size_t>(rows_), sample_cell{0, 0});
}

// Checking against columns_ and rows_ as well covers the pixels past the last whole step, such as
// x = 1000 in a 1001-wide view at step 4.
const sample_cell* sample_grid::cell_at(int px, int py) const {
    if (px < 0 || py < 0 || px >= width_ || py >= height_) return nullptr;
    int i = px / step_, j = py / step_;
    if (i >= columns_ || j >= rows_) return nullptr;
    return row_cells(j) + i;
}

void sample_pass(const globe_camera& camera, const row_tables& rows, bool stars, sample_grid& grid,
                 row_splitter* splitter) {
    const int columns = grid.columns();
    grid.set_row_tables(rows);
    const cell_rows bases{rows.surface, rows.stars, rows.empty};
    (splitter ? *splitter : row_splitter::shared()).run(grid.rows(), [&](int first, int last) {
        for (int j = first; j < last; ++j)
            camera.sample_row(j, columns, stars, bases, grid.row_cells(j));
    });
}
