// Icons and bitmaps that the controls ask for by resource id. The program decides where they
// come from (its resource folder) and installs the provider at start.
#pragma once

#include <functional>

#include <wx/bitmap.h>
#include <wx/gdicmn.h>

// size is the size the caller wants, or wxDefaultSize for the image's own size. An invalid
// bitmap means "no such resource".
using ResourceImageProvider = std::function<wxBitmap(int id, const wxSize& size)>;

// Installs the provider; returns the previous one (tests restore it).
ResourceImageProvider SetResourceImageProvider(ResourceImageProvider provider);

// The image with that id, scaled to size when one is given; invalid when there is none.
wxBitmap LoadResourceImage(int id, const wxSize& size = wxDefaultSize);
