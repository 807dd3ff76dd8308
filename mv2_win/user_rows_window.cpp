/*
 * Tells each open user-row window to read its rows again.
 */
#include "mv2_win/user_rows_window.h"

void reload_user_rows_windows() {
    for_each_open_window<user_rows_window>([](user_rows_window& list) { list.reload_user_rows(); });
}
