// The program's entry: the toolkit runs the application object; the process ends with its exit status.
#include <wx/app.h>

#include "mv2_win/earth_app.h"
#include "mv2_win/toolkit_leaks.h"

wxIMPLEMENT_APP_NO_MAIN(CEarthApp);

int main(int argc, char** argv) {
    wxEntry(argc, argv);
    return application_exit_code();
}
