// The window toolkit's libraries keep caches for the life of the process (fonts, types, the display
// connection) that they never free; a leak check at exit must not count them. Include this once in each
// executable that starts the toolkit: the sanitizer runtime asks for the list, other builds ignore it.
#pragma once

extern "C" const char* __lsan_default_suppressions() {
    return "leak:libfontconfig.so\n"
           "leak:libgtk-3.so\n"
           "leak:libgdk-3.so\n"
           "leak:libglib-2.0.so\n"
           "leak:libgobject-2.0.so\n"
           "leak:libgio-2.0.so\n"
           "leak:libpango-1.0.so\n"
           "leak:libpangoft2-1.0.so\n"
           "leak:libpangocairo-1.0.so\n"
           "leak:libcairo.so\n"
           "leak:libX11.so\n"
           "leak:libatk-bridge-2.0.so\n"
           "leak:libdbus-1.so\n";
}
