// Parses arbitrary text as the program's command line.
#include "mv2_win/command_line.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const command_line_choice choice = parse_command_line(text);
    // The same text gives the same choice: the parse keeps no state between calls.
    const command_line_choice again = parse_command_line(text);
    if (choice.proceed != again.proceed || choice.mode != again.mode || choice.handle != again.handle ||
        choice.colon_handle != again.colon_handle)
        __builtin_trap();
    return 0;
}
