// Pieces of the menu page drawing that the button overlays share.
#pragma once

#include "engine/menu/WinTypes.h"

typedef struct _cairo cairo_t;
class CMenuPage;

// The next height while a header or footer is too wide: 8 less while half of it is above 8,
// else half (56, 48, 40, 32, 24, 16, 8, 4, 2, 1, 0).
int NextShrunkHeight(int height);

// Arial 32 of its own for "Previous" and "Next Page".
LOGFONT NavigationFont();

// "Previous" when the page has a Last item, "Next Page" when it has a Next item.
void DrawNavigationLabels(cairo_t* dc, const CMenuPage& page, COLORREF colour);
