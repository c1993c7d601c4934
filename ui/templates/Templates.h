// The program's dialog and menu templates.
#pragma once

#include "ui/DialogTemplate.h"
#include "ui/MenuTemplate.h"

extern const DialogTemplate g_tmplMainDialog;
// Burn dialog
extern const DialogTemplate g_tmplBurnDialog;
// Movie property pages
extern const DialogTemplate g_tmplPropertyPage1;
extern const DialogTemplate g_tmplPropertyPage2;

extern const MenuTemplate g_menuRow;
extern const MenuTemplate g_menuSkin;
extern const MenuTemplate g_menuHelp;
