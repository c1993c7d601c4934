// The program's dialog and menu templates.
#pragma once

#include "ui/DialogTemplate.h"
#include "ui/MenuTemplate.h"

extern const DialogTemplate g_tmplMainDialog;
// Burn dialog
extern const DialogTemplate g_tmplBurnDialog;
// Erase disc dialog
extern const DialogTemplate g_tmplEraseDiscDialog;
// Settings dialog, tip of the day, About box
extern const DialogTemplate g_tmplSettingsDialog;
extern const DialogTemplate g_tmplTipOfDayDialog;
extern const DialogTemplate g_tmplAboutDialog;
// Movie property pages
extern const DialogTemplate g_tmplPropertyPage1;
extern const DialogTemplate g_tmplPropertyPage2;
// Menu designer and its dialogs
extern const DialogTemplate g_tmplDesignMenuDialog;
extern const DialogTemplate g_tmplMenuTitlePanel;
extern const DialogTemplate g_tmplMenuBackgroundDialog;
extern const DialogTemplate g_tmplMenuLayoutDialog;
extern const DialogTemplate g_tmplMenuTextDialog;

// Adding movies: loading dialog, download-decoder dialog
extern const DialogTemplate g_tmplLoadingFilesDialog;
extern const DialogTemplate g_tmplDownloadDecoderDialog;

extern const MenuTemplate g_menuRow;
extern const MenuTemplate g_menuSkin;
extern const MenuTemplate g_menuHelp;
