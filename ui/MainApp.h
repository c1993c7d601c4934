// The application object: loads the settings, starts the skin engine with the chosen skin,
// runs the main window modally (its loop is the program's loop) and, when it closes, saves
// the settings and shuts the skin engine down.
#pragma once

#include <string>

#include <wx/app.h>

class CMainApp : public wxApp {
public:
    bool OnInit() override;
    // Start, the main window's run, end; the result is the process's exit code.
    int OnRun() override;

    // The start: settings, skin, the main window's modal run. Always false: the program
    // has no loop of its own after the main window.
    static bool InitInstance();
    // The end: settings saved, skin engine shut down; 0.
    static int ExitInstance();

    // The skin file of a skin index 1..3 ("" for every other index).
    static std::string SkinFileName(int index);
    // Puts the skin of index 1..3 in force for dialogs created from now on; for 0 takes it
    // away; any other index changes nothing. Updates m_bSkinActive the same way.
    static void ApplySkinIndex(int index);

    // A skin is in force (the context menus are then drawn by the skin engine).
    static inline bool m_bSkinActive = false;
};

// Installs the engine's message boxes: shown on the user-interface thread; a caller on
// another thread waits until the box is closed.
void InstallMessageBoxHandler();
