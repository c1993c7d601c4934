/*
 * Keeps one image provider for the whole process and turns its answer into a bitmap of the
 * requested size, or an invalid one when there is no provider or no image.
 */
#include "controls/ControlResources.h"

#include <wx/image.h>

namespace {
ResourceImageProvider& Provider()
{
    static ResourceImageProvider provider;
    return provider;
}
} // namespace

ResourceImageProvider SetResourceImageProvider(ResourceImageProvider provider)
{
    ResourceImageProvider old = std::move(Provider());
    Provider() = std::move(provider);
    return old;
}

wxBitmap LoadResourceImage(int id, const wxSize& size)
{
    if (!Provider())
        return wxNullBitmap;
    wxBitmap bmp = Provider()(id, size);
    if (!bmp.IsOk())
        return wxNullBitmap;
    // wxDefaultSize is (-1, -1), so it fails this test and the image keeps its own size.
    if (size.x > 0 && size.y > 0 && bmp.GetSize() != size) {
        wxImage img = bmp.ConvertToImage();
        img.Rescale(size.x, size.y, wxIMAGE_QUALITY_HIGH);
        bmp = wxBitmap(img);
    }
    return bmp;
}
