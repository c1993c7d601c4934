// The picture attributes that a disc's information files declare, read the way players read
// them: libdvdread opens the VIDEO_TS folder, the folder holding it, or an .iso file itself.
#pragma once

#include <cstdint>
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

// The program stream of title `title` (from 1) as a player reads it off the disc: the sectors
// of its first program chain's cells, in order. Empty when the disc or title cannot be read.
inline std::string ReadTitleStream(const std::string& path, int title)
{
    std::string bytes;
    dvd_reader_t* dvd = DVDOpen(path.c_str());
    if (!dvd)
        return bytes;
    ifo_handle_t* vmg = ifoOpen(dvd, 0);
    if (vmg && vmg->tt_srpt && title >= 1 && title <= vmg->tt_srpt->nr_of_srpts) {
        const title_info_t& info = vmg->tt_srpt->title[title - 1];
        ifo_handle_t* vts = ifoOpen(dvd, info.title_set_nr);
        if (vts && vts->vts_ptt_srpt && vts->vts_pgcit && info.vts_ttn <= vts->vts_ptt_srpt->nr_of_srpts) {
            const int pgcn = vts->vts_ptt_srpt->title[info.vts_ttn - 1].ptt[0].pgcn;
            const pgc_t* pgc = vts->vts_pgcit->pgci_srp[pgcn - 1].pgc;
            if (dvd_file_t* vobs = DVDOpenFile(dvd, info.title_set_nr, DVD_READ_TITLE_VOBS)) {
                std::vector<unsigned char> block(DVD_VIDEO_LB_LEN);
                for (int c = 0; pgc && c < pgc->nr_of_cells; ++c)
                    for (std::uint32_t s = pgc->cell_playback[c].first_sector; s <= pgc->cell_playback[c].last_sector;
                         ++s)
                        if (DVDReadBlocks(vobs, (int)s, 1, block.data()) == 1)
                            bytes.append((const char*)block.data(), block.size());
                DVDCloseFile(vobs);
            }
        }
        if (vts)
            ifoClose(vts);
    }
    if (vmg)
        ifoClose(vmg);
    DVDClose(dvd);
    return bytes;
}
