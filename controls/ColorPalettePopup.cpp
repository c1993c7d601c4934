#include "controls/ColorPalettePopup.h"

#include "controls/PaletteColorButton.h"

CColorPalettePopup::CColorPalettePopup(CPaletteColorButton* owner)
    : wxPopupWindow(owner, wxBORDER_NONE), m_owner(owner) {}
CColorPalettePopup::~CColorPalettePopup() = default;
void CColorPalettePopup::Start(COLORREF) {}
void CColorPalettePopup::PressAt(const wxPoint&) {}
COLORREF CColorPalettePopup::GetCurrentColor() const { return 0; }
COLORREF CColorPalettePopup::GetStartingColor() const { return 0; }
int CColorPalettePopup::GetHoveredCell() const { return -1; }
bool CColorPalettePopup::HasMoved() const { return false; }
void CColorPalettePopup::PaintAll(wxDC&) {}
void CColorPalettePopup::HandleMove(const wxPoint&) {}
void CColorPalettePopup::HandleDown(const wxPoint&) {}
void CColorPalettePopup::HandleUp(const wxPoint&) {}
void CColorPalettePopup::HandleDeactivate() {}
COLORREF CColorPalettePopup::ReadScreenPixel(const wxPoint&) { return 0; }
