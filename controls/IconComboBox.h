// A combo box that draws a 16x16 icon before each item's text. Its items point to records
// that begin with an IconComboItem; whoever adds an item owns its record.
#pragma once

#include <cstdint>

#include <wx/dc.h>
#include <wx/imaglist.h>
#include <wx/odcombo.h>

struct IconComboItem {
    std::int32_t nImage = -1;   // icon index in the combo's image list, -1 none
    wxString strText;           // the text drawn
};

class CIconComboBox : public wxOwnerDrawnComboBox {
public:
    CIconComboBox();
    CIconComboBox(wxWindow* parent, wxWindowID id, const wxPoint& pos = wxDefaultPosition,
                  const wxSize& size = wxDefaultSize, long style = wxCB_READONLY,
                  const wxString& name = "CIconComboBox");
    bool Create(wxWindow* parent, wxWindowID id, const wxPoint& pos = wxDefaultPosition,
                const wxSize& size = wxDefaultSize, long style = wxCB_READONLY,
                const wxString& name = "CIconComboBox");
    ~CIconComboBox() override;

    // Loads icons 192 and 193 into the image list (indexes 0 and 1); always 0.
    int LoadIcons();

    // Adds an item drawn from the record (not owned); its index.
    int AddItem(IconComboItem* item);
    IconComboItem* GetItem(int index) const;
    // Removes every item (the records stay with their owner).
    void ResetContent();
    // Selects item 0 when there is one (as when the box is bound with items in it).
    void SelectFirst();

    wxImageList& GetImageList() { return m_iconList; }

    // Paints one item into dc.
    void DrawItem(wxDC& dc, const wxRect& rect, int index, bool selected, bool focused) const;

    // Colours given to the box (a skin gives both) are its items' face and text; the null
    // colour gives the desktop's back.
    bool SetBackgroundColour(const wxColour& colour) override;
    bool SetForegroundColour(const wxColour& colour) override;

protected:
    void OnDrawItem(wxDC& dc, const wxRect& rect, int item, int flags) const override;
    void OnDrawBackground(wxDC& dc, const wxRect& rect, int item, int flags) const override;
    wxCoord OnMeasureItem(size_t item) const override;

private:
    mutable wxImageList m_iconList;
    wxColour m_itemFace, m_itemText;   // given colours, or invalid
};
