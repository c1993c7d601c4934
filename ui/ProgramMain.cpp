// OmbrelDVD: the application object runs the main window; its close ends the program.
#include <iostream>
#include <string>
#include <vector>

#include <glib.h>

#include "ui/CommandLine.h"
#include "ui/MainApp.h"

wxIMPLEMENT_APP_NO_MAIN(CMainApp);

int main(int argc, char** argv)
{
    // --help and --version answer before the windows' library looks for a display.
    const std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
    if (const std::optional<int> code = RunInformationOptions(args, std::cout))
        return *code;
    // The windows' class (WM_CLASS "OmbrelDVD"), which the desktop entry names, whatever
    // name the program was started by.
    g_set_prgname("OmbrelDVD");
    return wxEntry(argc, argv);
}
