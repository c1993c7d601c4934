// An authored disc driven as a player drives it (libdvdnav), and its menu picture decoded as a
// player shows it.
#pragma once

#include <dvdnav/dvdnav.h>

#include <array>
#include <cstdint>
#include <string>

#include "support/DiscReading.h"

// Plays the disc from its start, presses button number `button` of the first menu that has
// so many, and follows the disc until a title plays. That title's number; 0 when no such
// menu shows or no title plays.
inline int TitleOfMenuButton(const std::string& dvd, int button)
{
    dvdnav_t* nav = nullptr;
    if (dvdnav_open(&nav, dvd.c_str()) != DVDNAV_STATUS_OK)
        return 0;
    dvdnav_set_readahead_flag(nav, 0);
    std::uint8_t block[DVD_VIDEO_LB_LEN];
    bool pressed = false;
    int title = 0;
    // A menu loops; a generous number of blocks ends the search when no title comes.
    for (int n = 0; n < 200000 && title == 0; ++n) {
        int event = 0, length = 0;
        if (dvdnav_get_next_block(nav, block, &event, &length) != DVDNAV_STATUS_OK)
            break;
        if (event == DVDNAV_STOP)
            break;
        if (event == DVDNAV_STILL_FRAME)
            dvdnav_still_skip(nav);
        else if (event == DVDNAV_WAIT)
            dvdnav_wait_skip(nav);
        else if (event == DVDNAV_NAV_PACKET && !pressed && dvdnav_is_domain_vmgm(nav)) {
            pci_t* pci = dvdnav_get_current_nav_pci(nav);
            if (pci && pci->hli.hl_gi.btn_ns >= button)
                pressed = dvdnav_button_select_and_activate(nav, pci, button) == DVDNAV_STATUS_OK;
        } else if (event == DVDNAV_NAV_PACKET && pressed && dvdnav_is_domain_vts(nav)) {
            int32_t number = 0, part = 0;
            if (dvdnav_current_title_info(nav, &number, &part) == DVDNAV_STATUS_OK && number > 0)
                title = number;
        }
    }
    dvdnav_close(nav);
    return title;
}

// The mean red, green and blue of a patch of the first picture of the disc's main menu, left
// of the buttons, where the background shows. {-1, -1, -1} when it cannot be decoded.
inline std::array<int, 3> MenuBackgroundColour(const std::string& dvd)
{
    const std::string raw = Capture("ffmpeg -nostdin -v error -i " + ShellQuote(dvd + "/VIDEO_TS/VIDEO_TS.VOB") +
                                    " -frames:v 1 -vf crop=24:96:16:240 -f rawvideo -pix_fmt rgb24 - 2>/dev/null");
    if (raw.size() != 24 * 96 * 3)
        return {-1, -1, -1};
    long sum[3] = {0, 0, 0};
    for (std::size_t i = 0; i < raw.size(); ++i)
        sum[i % 3] += (unsigned char)raw[i];
    const long pixels = 24 * 96;
    return {(int)(sum[0] / pixels), (int)(sum[1] / pixels), (int)(sum[2] / pixels)};
}
