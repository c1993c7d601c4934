/*
 * Builds a small modal notice with a headline and two links from its template. The constructor
 * creates the controls, DoDataExchange looks them up by id, and OnInitDialog then sets their font
 * and addresses, so this order has to stay. The OK button, Escape, Enter and the close box all end
 * it with wxID_OK, so the result tells a caller nothing about how it was closed.
 */
#include "ui/DownloadDecoderDlg.h"

#include "controls/ColorLabel.h"
#include "controls/LinkStatic.h"
#include "ui/DialogEnding.h"
#include "ui/Resource.h"
#include "ui/SkinEngine.h"
#include "ui/Strings.h"
#include "ui/templates/Templates.h"

CDownloadDecoderDlg::CDownloadDecoderDlg(wxWindow* parent)
{
    if (!CreateTemplateDialog(this, parent, g_tmplDownloadDecoderDialog))
        return;
    auto link = [](wxWindow* p, const ControlTemplate& row, const wxPoint& pos, const wxSize& size) -> wxWindow* {
        return new CLinkStatic(p, row.id, wxString::FromUTF8(row.text), pos, size);
    };
    // Rows not listed here become standard controls.
    ControlFactories f;
    f[IDC_CODECS_LINK] = link;
    f[IDC_DECODER_LINK] = link;
    f[IDC_DECODER_HEADLINE] = [](wxWindow* p, const ControlTemplate& row, const wxPoint& pos,
                                 const wxSize& size) -> wxWindow* {
        return new CColorLabel(p, row.id, wxString::FromUTF8(row.text), pos, size);
    };
    CreateTemplateControls(this, g_tmplDownloadDecoderDialog, f);
    DoDataExchange();
    Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { EndModal(wxID_OK); }, IDC_DECODER_OK);
    EndModalOnEscapeAndClose(this, wxID_OK, true);
    OnInitDialog();
    CentreOnScreen();
}

void CDownloadDecoderDlg::DoDataExchange()
{
    // A pointer stays null if the template lacks the control or it has another class, hence the
    // tests in OnInitDialog.
    m_linkDirectX = dynamic_cast<CLinkStatic*>(FindWindow(IDC_CODECS_LINK));
    m_linkDecoder = dynamic_cast<CLinkStatic*>(FindWindow(IDC_DECODER_LINK));
    m_lblHeadline = dynamic_cast<CColorLabel*>(FindWindow(IDC_DECODER_HEADLINE));
}

void CDownloadDecoderDlg::OnInitDialog()
{
    if (m_lblHeadline)
        m_lblHeadline->SetLabelFont(8, true, false, "arial");
    // The links keep their own drawing inside a skinned dialog.
    for (CLinkStatic* link : {m_linkDecoder, m_linkDirectX})
        if (link)
            CSkinEngine::Instance().RemoveWindowSkin(link);
    // The address comes from the string table, separately from the text shown, which is the
    // template's.
    if (m_linkDecoder)
        m_linkDecoder->SetUrl(LoadString(IDS_DECODER_URL));
    if (m_linkDirectX)
        m_linkDirectX->SetUrl(LoadString(IDS_CODECS_URL));
    if (wxWindow* ok = FindWindow(IDC_DECODER_OK))
        ok->SetFocus();
}
