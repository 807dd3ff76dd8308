// The one place where the shell installs what lower layers call back into it: dialogs, splash window,
// key reader, cursor, kiosk flag, run mode.
#pragma once

void install_shell_hooks();
