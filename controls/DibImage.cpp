#include "controls/DibImage.h"

#include <istream>
#include <ostream>

CDibPalette::CDibPalette(const CDibImage&) {}
CDibPalette::~CDibPalette() = default;

CDibImage::CDibImage() = default;
CDibImage::~CDibImage() = default;
int CDibImage::Draw(wxDC&, const wxRect&, const wxRect&) { return 0; }
void CDibImage::Draw(wxDC&, int, int, int, int) {}
void CDibImage::Draw(wxDC& dc, int x, int y) { Draw(dc, x, y, GetWidth(), GetHeight()); }
bool CDibImage::Load(const std::string&) { return false; }
bool CDibImage::ReadBmp(std::istream&) { return false; }
bool CDibImage::Save(const std::string&) { return false; }
bool CDibImage::WriteBmp(std::ostream&) { return false; }
bool CDibImage::LoadFromResource(int) { return false; }
bool CDibImage::CreateFromBitmap(wxDC*, const wxBitmap&) { return false; }
bool CDibImage::CreatePalette() { return false; }
DibInfoHeader* CDibImage::GetBitmapInfo() const { return m_header.empty() ? nullptr : (DibInfoHeader*)m_header.data(); }
DibQuad* CDibImage::GetColorTable() const { return m_header.empty() ? nullptr : (DibQuad*)(m_header.data() + 10); }
std::uint8_t* CDibImage::GetBits() const { return m_bits.empty() ? nullptr : const_cast<std::uint8_t*>(m_bits.data()); }
int CDibImage::GetWidth() const { return m_header.empty() ? 0 : GetBitmapInfo()->biWidth; }
int CDibImage::GetHeight() const { return m_header.empty() ? 0 : GetBitmapInfo()->biHeight; }
int CDibImage::GetBitCount() const { return m_header.empty() ? 0 : GetBitmapInfo()->biBitCount; }
std::uint16_t CDibImage::GetPaletteSize() const { return 0; }
int CDibImage::GetColorsUsed() const { return 0; }
int CDibImage::BytesForBits(int width, int bits) { return (width * bits) / 8 + ((width * bits) % 8 ? 1 : 0); }
int CDibImage::BytesPerAlignedLine(int width, int bits) { return ((width * bits + 31) / 32) * 4; }
wxImage CDibImage::ToImage() const { return wxImage(); }
void CDibImage::FreeAll() { m_header.clear(); m_bits.clear(); m_palette.reset(); m_cache = wxBitmap(); }
const wxBitmap& CDibImage::Cached() const { return m_cache; }
