// The tool windows that list the user's own rows (favourite views, cities, webcams) read them when they are
// made; one left open while an import or a database reset replaces those rows reads them again when told.
#pragma once

class user_rows_window {
  public:
    // Reads the rows again. A row the user had selected may be gone, so the user's selection is let go.
    virtual void reload_user_rows() = 0;

  protected:
    ~user_rows_window() = default;
};

// Every open window that lists the user's rows reads them again. UI thread.
void reload_user_rows_windows();
