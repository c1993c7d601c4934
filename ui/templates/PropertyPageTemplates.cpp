// The two pages of a movie's property sheet: what probing found ("Properties") and the
// movie's title and thumbnail moment in the DVD menu ("Menu").
#include "ui/Resource.h"
#include "ui/templates/Templates.h"

namespace {

using K = TemplateKind;

template <std::size_t N>
constexpr std::size_t Count(const ControlTemplate (&)[N]) { return N; }

const ControlTemplate kPage1Controls[] = {
    {K::GroupBox, -1, "Basic information", 7, 7, 226, 94, 0},
    {K::Static, -1, "File:", 12, 22, 48, 8, TS::Right},
    // A path may need a few lines; the page wraps it inside this box.
    {K::Static, IDC_PROP_FILE, "", 64, 22, 162, 26, 0},
    {K::Static, -1, "Resolution:", 12, 52, 48, 8, TS::Right},
    {K::Static, IDC_PROP_RESOLUTION, "", 64, 52, 162, 8, 0},
    {K::Static, -1, "Frame rate:", 12, 66, 48, 8, TS::Right},
    {K::Static, IDC_PROP_FRAME_RATE, "", 64, 66, 162, 8, 0},
    {K::Static, -1, "Duration:", 12, 80, 48, 8, TS::Right},
    {K::Static, IDC_PROP_DURATION, "", 64, 80, 162, 8, 0},
};

const ControlTemplate kPage2Controls[] = {
    {K::Static, -1, "Title:", 7, 9, 24, 8, 0},
    {K::Edit, IDC_PROP_TITLE, "", 34, 7, 199, 13, TS::ClientEdge | TS::TabStop},
    {K::Static, -1, "Picture used as menu thumbnail, click to play", 7, 28, 226, 8, 0},
    {K::Custom, IDC_PROP_PLAYER, "", 52, 40, 135, 105, TS::TabStop},
    {K::Slider, IDC_PROP_SLIDER, "", 48, 148, 143, 16, TS::TabStop},
};

} // namespace

const DialogTemplate g_tmplPropertyPage1 = {
    IDD_PROPPAGE_PROPERTIES, "Properties", 240, 176, "MS Sans Serif", 8, TDS::Child,
    kPage1Controls, Count(kPage1Controls),
};

const DialogTemplate g_tmplPropertyPage2 = {
    IDD_PROPPAGE_MENU, "Menu", 240, 176, "MS Sans Serif", 8, TDS::Child,
    kPage2Controls, Count(kPage2Controls),
};
