// The program's icons, drawn here as its other pictures are: 135 the small icon of its windows (16 x 16),
// 128 the large application icon (32 x 32). Both show the lit globe of the splash picture.
#pragma once

#include <wx/icon.h>

enum program_icon_id { small_program_icon = 135, large_program_icon = 128 };

// The icon of that resource number; an empty icon for any other number.
wxIcon program_icon(int id);
