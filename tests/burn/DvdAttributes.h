// The picture attributes that a disc's information files declare, read the way players read
// them: libdvdread opens the VIDEO_TS folder, the folder holding it, or an .iso file itself.
#pragma once

#include <string>
#include <vector>

#include <dvdread/dvd_reader.h>
#include <dvdread/ifo_read.h>

struct PictureAttributes {
    bool pal = false;
    bool wide = false; // 16:9; else 4:3
};

struct DiscAttributes {
    bool opened = false;
    PictureAttributes managerMenus;               // VIDEO_TS.IFO: the video manager's menus
    std::vector<PictureAttributes> titleSetMenus; // VTS_nn_0.IFO: each set's menus
    std::vector<PictureAttributes> titleSets;     // VTS_nn_0.IFO: each set's titles
};

inline PictureAttributes AttributesOf(const video_attr_t& a)
{
    // video_format 1 is PAL; display_aspect_ratio 0 is 4:3 and 3 is 16:9.
    return {a.video_format == 1, a.display_aspect_ratio == 3};
}

inline DiscAttributes ReadDiscAttributes(const std::string& path)
{
    DiscAttributes disc;
    dvd_reader_t* dvd = DVDOpen(path.c_str());
    if (!dvd)
        return disc;
    if (ifo_handle_t* vmg = ifoOpen(dvd, 0)) {
        disc.opened = vmg->vmgi_mat != nullptr;
        if (vmg->vmgi_mat) {
            disc.managerMenus = AttributesOf(vmg->vmgi_mat->vmgm_video_attr);
            for (int n = 1; n <= vmg->vmgi_mat->vmg_nr_of_title_sets; ++n)
                if (ifo_handle_t* vts = ifoOpen(dvd, n)) {
                    if (vts->vtsi_mat) {
                        disc.titleSetMenus.push_back(AttributesOf(vts->vtsi_mat->vtsm_video_attr));
                        disc.titleSets.push_back(AttributesOf(vts->vtsi_mat->vts_video_attr));
                    }
                    ifoClose(vts);
                }
        }
        ifoClose(vmg);
    }
    DVDClose(dvd);
    return disc;
}
