// How the program's small dialogs end by keyboard and close box.
#pragma once

class wxDialog;

// Escape (and Enter too, when alsoOnEnter) and the close box end the modal dialog with
// `result`, as its own button for that result would.
void EndModalOnEscapeAndClose(wxDialog* dialog, int result, bool alsoOnEnter = false);
