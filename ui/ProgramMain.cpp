// OmbrelDVD: the application object runs the main window; its close ends the program.
#include "ui/MainApp.h"

wxIMPLEMENT_APP(CMainApp);
