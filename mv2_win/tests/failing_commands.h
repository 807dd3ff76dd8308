// Ways a menu command can fail, each with the notice the user is shown for it: out of memory, a standard
// exception and anything else thrown.
#pragma once

#include <functional>
#include <new>
#include <stdexcept>
#include <vector>

namespace shell_test {

struct command_failure {
    const char* name;
    std::function<void()> fail;
    const char* shown;
};

inline const std::vector<command_failure>& command_failures() {
    static const std::vector<command_failure> rows{
        {"out of memory", [] { throw std::bad_alloc(); },
         "The command could not be completed: there is not enough memory."},
        {"error", [] { throw std::runtime_error("the disk went away"); },
         "The command could not be completed: the disk went away."},
        {"anything else", [] { throw 7; }, "The command could not be completed: an unknown error."},
    };
    return rows;
}

}  // namespace shell_test
