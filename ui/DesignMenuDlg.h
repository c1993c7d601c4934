// The menu designer: a banner, a live preview of menu page 1 and the buttons that open the
// layout, background and text dialogs.
#pragma once

#include <wx/dialog.h>
#include <wx/window.h>

#include "controls/BitmapBkDialog.h"

class CColorLabel;
class wxStaticText;

// Paints page 1 of the menu builder, scaled to the window; nothing is kept between paints.
class CMenuPreview : public wxWindow {
public:
    CMenuPreview(wxWindow* parent, wxWindowID id, const wxPoint& pos, const wxSize& size);

private:
    void OnPaint(wxPaintEvent& event);
};

// The banner at the top of the designer: a light picture with a title and one line of text.
// Dragging it moves the designer.
class CMenuTitlePanel : public CBitmapBkDialog {
public:
    CMenuTitlePanel() = default;
    // Creates the panel from its template as a child of parent.
    bool Create(wxWindow* parent);

    CColorLabel* m_lblText = nullptr;
    CColorLabel* m_lblTitle = nullptr;

private:
    bool OnInitDialog();
};

class CDesignMenuDlg : public wxDialog {
public:
    explicit CDesignMenuDlg(wxWindow* parent = nullptr);
    bool IsOk() const { return m_ok; }

    void OnLayout();
    void OnBackground();
    void OnText();

    CMenuPreview* m_preview = nullptr;
    CMenuTitlePanel* m_pTitlePanel = nullptr;
    // Says why the background picture is not drawn, while it is not.
    wxStaticText* m_lblPictureProblem = nullptr;

private:
    bool OnInitDialog();
    void ShowPictureProblem();
    void OnCharHook(wxKeyEvent& event);

    bool m_ok = false;
};
