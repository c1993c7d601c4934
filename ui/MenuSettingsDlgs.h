// The three settings dialogs of the menu designer: layout, background and texts.
#pragma once

#include <string>

#include <wx/dialog.h>

class CImageButton;
class CPaletteColorButton;
class wxCheckBox;
class wxChoice;
class wxStaticText;
class wxTextCtrl;

// Menu style and the header and footer lines; writes the settings on OK.
class CMenuLayoutDlg : public wxDialog {
public:
    explicit CMenuLayoutDlg(wxWindow* parent = nullptr);
    bool IsOk() const { return m_ok; }

    void OnOK();

    wxChoice* m_cbLayout = nullptr;
    int m_bHeaderLine = 0;
    int m_bFooterLine = 0;

private:
    bool OnInitDialog();
    void UpdateData(bool save);

    bool m_ok = false;
    wxCheckBox* m_chkHeader = nullptr;
    wxCheckBox* m_chkFooter = nullptr;
};

// Background picture or colour; the designer stores the choice on OK.
class CMenuBackgroundDlg : public wxDialog {
public:
    explicit CMenuBackgroundDlg(wxWindow* parent = nullptr);
    bool IsOk() const { return m_ok; }

    void OnBrowsePicture();
    void UpdateData(bool save);

    CImageButton* m_btnBrowse = nullptr;
    wxStaticText* m_lblColor = nullptr;
    CPaletteColorButton* m_btnColor = nullptr;
    wxString m_strPicture;

private:
    bool OnInitDialog();
    void OnOK();

    bool m_ok = false;
    wxTextCtrl* m_edPicture = nullptr;
};

// Header and footer texts and shadows, and the fonts and colours of every text. Fonts and
// shadow colours go into the builder as they are picked; texts and shadow flags on OK.
class CMenuTextDlg : public wxDialog {
public:
    explicit CMenuTextDlg(wxWindow* parent = nullptr);
    bool IsOk() const { return m_ok; }

    void OnOK();
    void OnHeaderFont();
    void OnFooterFont();
    void OnNormalFont();
    void OnHighlightFont();
    void OnSelectFont();
    void OnHeaderShadowColor();
    void OnFooterShadowColor();
    void UpdateData(bool save);

    CImageButton* m_btnSelectFont = nullptr;
    CImageButton* m_btnNormalFont = nullptr;
    CImageButton* m_btnHighlightFont = nullptr;
    CImageButton* m_btnHeaderFont = nullptr;
    CImageButton* m_btnFooterFont = nullptr;
    CPaletteColorButton* m_btnHeaderShadowColor = nullptr;
    CPaletteColorButton* m_btnFooterShadowColor = nullptr;
    int m_bFooterShadow = 1;
    int m_bHeaderShadow = 1;
    wxString m_strFooter;
    wxString m_strHeader;

private:
    bool OnInitDialog();

    bool m_ok = false;
    wxTextCtrl* m_edHeader = nullptr;
    wxTextCtrl* m_edFooter = nullptr;
    wxCheckBox* m_chkHeaderShadow = nullptr;
    wxCheckBox* m_chkFooterShadow = nullptr;
};

// The screen's vertical resolution in dots per inch (96 when the display does not say).
int ScreenDpiY();
