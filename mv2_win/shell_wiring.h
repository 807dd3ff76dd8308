// The one place where the shell installs what lower layers call back into it: the key reader, the cursor,
// the splash window and the program's dialogs. The start-up runs it next to the engine's wiring.
#pragma once

void wire_shell();
