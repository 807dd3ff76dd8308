// Imports arbitrary bytes as a user-settings file; whatever the import says, the database stays whole and an
// export of it reads back.
#include "fuzz/fuzz_db_fixture.h"
#include "store/user_settings.h"

#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    db::connection& conn = fuzz_db::connection();
    std::istringstream in(std::string(reinterpret_cast<const char*>(data), size));
    import_user_settings(conn, in);

    // What the program wrote itself it must read again: the file is the user's only copy across a reset.
    std::ostringstream out;
    if (!export_user_settings(conn, out)) __builtin_trap();
    std::istringstream again(out.str());
    if (!import_user_settings(conn, again)) __builtin_trap();
    return 0;
}
