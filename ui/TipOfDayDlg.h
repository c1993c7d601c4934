// The "Tip of the Day" dialog over the tips of CTipOfDay: one tip at a time, Next Tip, and
// whether the tips show when the program starts.
#pragma once

#include <wx/dialog.h>

#include "ui/TipOfDay.h"

class CTipOfDayDlg : public wxDialog {
public:
    // The tips object does the file work; it outlives the dialog and stores the position.
    explicit CTipOfDayDlg(CTipOfDay& tips, wxWindow* parent = nullptr);

    void OnNextTip();
    // "&Close": takes the check box and stores the start-up choice.
    void OnOK();

    CTipOfDay& m_tips;

protected:
    bool TransferDataToWindow() override;
    bool TransferDataFromWindow() override;

private:
    void OnInitDialog();
};
