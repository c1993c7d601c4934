// The burning kit's texts: the English message of every text id, the fixed char arrays of its
// records, and libburn's own messages.
#include "burn/BurningKitState.h"

#include <algorithm>
#include <cstring>
#include <string>

#include <libburn/libburn.h>

#include "engine/Utilities.h"

using namespace burn;

namespace BurningKit {

namespace {

// The position in this table is the text id, so an entry moved, inserted or removed shifts the
// message of every id after it. New texts go at the end.
const char* const kTexts[] = {
    "No error.",                                                               // 0
    "The burning kit is not initialized.",                                     // 1
    "The burning kit is already initialized.",                                 // 2
    "The disc writing library could not be started.",                         // 3
    "No drive is selected.",                                                   // 4
    "The drive cannot be found or opened.",                                    // 5
    "The drive is busy with a burn or an erase.",                              // 6
    "No project has been created.",                                            // 7
    "The project type does not allow this.",                                   // 8
    "Invalid parameter.",                                                      // 9
    "A source folder does not exist.",                                         // 10
    "The DVD-Video project has no VIDEO_TS folder with VIDEO_TS.IFO.",         // 11
    "The ISO image could not be made (genisoimage failed or is missing).",     // 12
    "The image file could not be written.",                                    // 13
    "The project has not been prepared.",                                      // 14
    "The medium in the drive cannot be written.",                              // 15
    "The medium is too small for the project.",                                // 16
    "Writing to the disc failed.",                                             // 17
    "The written data differs from the image (verify failed).",                // 18
    "The operation was cancelled.",                                            // 19
    "The medium cannot be erased.",                                            // 20
    "Erasing the disc failed.",                                                // 21
    "The buffer is too small for the text.",                                   // 22
    "No medium in the drive.",                                                 // 23
    "Unknown error.",                                                          // 24
    "A project already exists; delete it first.",                              // 25
    "The option is not supported.",                                            // 26
};
// Taken from the table itself, so it follows added entries; the 27 texts now give ids 0 to 26.
constexpr int kTextCount = (int)(sizeof(kTexts) / sizeof(kTexts[0]));

} // namespace

// An id outside the table, negative ones included, still gets a text: 40 gives "Unknown error
// (40)."
std::string TextOf(int id)
{
    if (id >= 0 && id < kTextCount)
        return kTexts[id];
    return "Unknown error (" + std::to_string(id) + ").";
}

void CopyText(char* dst, std::size_t room, const std::string& text)
{
    if (room == 0)
        return;
    // One place is kept for the NUL: with room 8, a text of 10 chars is cut to 7 and the NUL goes
    // to dst[7]. A room of 0 has to return above, because room - 1 would wrap to a huge value.
    std::size_t n = std::min(room - 1, text.size());
    std::memcpy(dst, text.data(), n);
    dst[n] = 0;
}

// A text into the caller's buffer: size in, its room; out, the text's length. A text too
// long for the room is cut, and kErrBufferTooSmall returned.
int CopyOut(const std::string& text, char* buffer, int* size)
{
    // Zero and negative sizes are refused before the cast below, which would turn a negative one
    // into a huge room.
    if (!buffer || !size || *size <= 0)
        return kErrBadParameter;
    CopyText(buffer, (std::size_t)*size, text);
    // Must be worked out before *size is overwritten. It is >= because the NUL needs a place: a
    // text of 5 in a room of 5 is cut to 4, and the returned 5 tells the caller to come back with
    // room for 6.
    const bool cut = (int)text.size() >= *size;
    *size = (int)text.size();
    return cut ? kErrBufferTooSmall : kOk;
}

// strnlen stops at room, so an array filled to its last char without a NUL is not read past its
// end.
std::string FixedText(const char* src, std::size_t room)
{
    return std::string(src, strnlen(src, room));
}

// libburn's queued messages (errors and warnings): into the trace log, and back as one text.
std::string DrainLibburnMessages()
{
    std::string all;
    char msg[BURN_MSGS_MESSAGE_LEN];
    char severity[80];
    int code = 0, osErrno = 0;
    // Each call takes a message off the queue, and "SORRY" is the lowest severity returned; milder
    // ones are dropped. The workers also call this just to empty the queue, so old messages do not
    // turn up in a later error.
    while (burn_msgs_obtain(const_cast<char*>("SORRY"), &code, msg, &osErrno, severity) > 0) {
        AppendLog(std::string("libburn ") + severity + ": " + msg);
        all += (all.empty() ? "" : "; ") + std::string(msg);
    }
    return all;
}

// Id 21 with detail "X" gives "Erasing the disc failed. (X)"; with an empty detail the plain
// message is returned.
std::string ErrorText(int id, const std::string& detail)
{
    std::string text = TextOf(id);
    if (!detail.empty())
        text += " (" + detail + ")";
    return text;
}

// An unknown id is not an error here: its fallback text from TextOf is copied like any other.
int GetText(int id, char* buffer, int* size)
{
    return CopyOut(TextOf(id), buffer, size);
}

} // namespace BurningKit
