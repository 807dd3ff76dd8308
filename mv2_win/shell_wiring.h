// The one place where the shell installs what lower layers call back into it: the key reader, the cursor,
// the splash window and the program's dialogs. The start-up runs it next to the engine's wiring.
#pragma once

#include <string>
#include <vector>

void wire_shell();

// The windows the layers ask the shell for: the webcam windows and the webcam editor.
void wire_tool_windows();

// Everything the application wires at start-up, in order: the engine's own answers, the pyramid's row
// builders, the data layers' entry points, then the shell's windows and dialogs.
void wire_application();

// Every upward hook of the whole program that still holds its default, named "layer: hook"; empty once the
// application's wiring has run.
std::vector<std::string> application_hooks_at_default();
