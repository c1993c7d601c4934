// The application object: loads the settings, starts the skin engine with the chosen skin,
// runs the main window modally (its loop is the program's loop) and, when it closes, saves
// the settings and shuts the skin engine down.
#pragma once

#include <optional>
#include <string>
#include <vector>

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

    // The tip of the day at start-up (from the main window's initialisation): shown unless
    // the command line asks for an embedded run or the user turned it off. Without a program
    // command line (an application object other than this one, as in the windows' test
    // programs) there is no start-up tip.
    static void ShowTipAtStartup();
    // The tip of the day from the help menu: always shown.
    static void ShowTipOfTheDay();
    // The running program's arguments after its name, or nothing when this is not the
    // program's application object; a test can stand in a command line of its own.
    static std::optional<std::vector<std::string>> ProgramArguments();
    static void OverrideArgumentsForTests(std::optional<std::vector<std::string>> args);

    // A skin is in force (the context menus are then drawn by the skin engine).
    static inline bool m_bSkinActive = false;
};

// Installs the engine's message boxes: shown on the user-interface thread; a caller on
// another thread waits until the box is closed.
void InstallMessageBoxHandler();
