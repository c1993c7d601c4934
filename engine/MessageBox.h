// The engine cannot open windows itself: it asks the program to show a message box.
#pragma once

#include <functional>
#include <string>

using MessageBoxHandler = std::function<void(const std::string& text)>;

// The program installs its handler at start; tests install one that records the texts.
// Without a handler the text goes to the trace log.
void SetMessageBoxHandler(MessageBoxHandler handler);
// Shows an OK message box with the text, on the user-interface thread.
void ShowMessageBox(const std::string& text);
