// The dialog that tells the user which codecs to install when no thumbnail could be taken.
#include "ui/Resource.h"
#include "ui/templates/Templates.h"

namespace {

using K = TemplateKind;

// Array order is not screen order: the last row, the FFmpeg link at y 66, stands above the
// GStreamer link at y 80. The long message is two literals joined into one, and the space ending
// the first keeps "packages" and "libavcodec-extra" apart.
const ControlTemplate kControls[] = {
    {K::PushButton, IDC_DECODER_OK, "OK", 73, 100, 50, 14, TS::TabStop | TS::DefaultButton},
    {K::Static, IDC_DECODER_HEADLINE, "Can not scratch menu picture from video file", 7, 10, 183, 12, 0},
    {K::Static, -1,
     "Can not scratch picture from video file as a menu, you should install the codec packages "
     "libavcodec-extra and gstreamer1.0-libav first.",
     7, 31, 183, 28, 0},
    {K::Static, IDC_DECODER_LINK, "Install GStreamer codecs here.", 35, 80, 133, 11, 0},
    {K::EtchedHorz, -1, "", 4, 96, 190, 1, 0},
    {K::Static, IDC_CODECS_LINK, "Install FFmpeg codecs", 35, 66, 112, 9, 0},
};

} // namespace

// The count is computed from the array, so added rows are included without another edit.
const DialogTemplate g_tmplDownloadDecoderDialog = {
    IDD_DOWNLOAD_DECODER, "Download decoder", 197, 121, "MS Sans Serif", 8,
    TDS::Caption | TDS::SysMenu | TDS::ModalFrame,
    kControls, sizeof(kControls) / sizeof(kControls[0]),
};
