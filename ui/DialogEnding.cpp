/*
 * Binds two handlers that end a modal dialog with the caller's result. While the dialog is not
 * modal, EndModal would be invalid, so both events are skipped to wx's own handling.
 */
#include "ui/DialogEnding.h"

#include <wx/dialog.h>

void EndModalOnEscapeAndClose(wxDialog* dialog, int result, bool alsoOnEnter)
{
    dialog->Bind(wxEVT_CHAR_HOOK, [dialog, result, alsoOnEnter](wxKeyEvent& event) {
        const int key = event.GetKeyCode();
        if ((key == WXK_ESCAPE || (alsoOnEnter && key == WXK_RETURN)) && dialog->IsModal())
            dialog->EndModal(result);
        else
            event.Skip();
    });
    dialog->Bind(wxEVT_CLOSE_WINDOW, [dialog, result](wxCloseEvent& event) {
        if (dialog->IsModal())
            dialog->EndModal(result);
        else
            event.Skip();
    });
}
