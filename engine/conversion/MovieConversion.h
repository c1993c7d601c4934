// Conversion of one movie that is not DVD-ready into a DVD-compliant MPEG-2 program stream.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include "engine/conversion/ConversionGeometry.h"
#include "engine/conversion/DiscVideoRate.h"

class CEncoderPool;
class CProgressSink;

// Converts source into target (a final ".avi" of target becomes ".mpg"; the caller sees the
// new name). Reports "Preparing conversion <name>" and "Converting <name>, (done/total) frames"
// to sink, where <name> is the file name of options.fixingFile (of source when the caller
// names none). Writes its trace to mcltrace.txt in options.traceFolder. True on success or
// when there was nothing to convert (a source without any picture or sound stream; no target
// is written then). A source that is not a
// plain file (a folder, pipe or device) is refused unread, and a conversion that wrote no
// frame fails, as does one whose copy is far shorter (by more than 2 s or a tenth) than the
// source says it lasts. After a failure no file is left at target, and a program ended by a
// signal meanwhile leaves none either. The source is never changed. Conversions of a job may
// run at once on the job's encoders (see options.encoders); their traces go into one file.
//
// The copy is PAL: 720x576 at 25 fps (pictures dropped or repeated by their times), 4:3 or
// 16:9 (by the source's shape unless options say which) with black bars where needed, MPEG-2
// video at DVD rates, 48 kHz stereo AC-3 sound (silence for a source without sound),
// navigation packs.
//
// The job chooses for all its titles at once: a disc holds one aspect and one video rate for
// every title, so options ask for the disc's shape whatever the source's (a source of the
// other shape is then letterboxed or pillarboxed at its own shape) and for a lower average
// rate so that a long list fits the disc.
struct DvdConversionOptions {
    DvdFrameShape frame = DvdFrameShape::NearestPicture;
    int64_t videoBitRate = kUsualVideoRate;  // average bits a second; the peak stays 9 Mbit/s
    std::string traceFolder;         // where mcltrace.txt goes; empty: the current directory
    std::string fixingFile;          // the title file the progress texts name
    // The encoders shared by the job's conversions (NewConversionEncoders); none: the
    // conversion's own.
    std::shared_ptr<CEncoderPool> encoders;
    // Once set, the conversion stops and fails (the job has ended over another title).
    std::shared_ptr<std::atomic<bool>> stop;
};

// cause, when given, receives what the user is told of a failure ("Can not write <target>: the
// disk is full"), and of a source that holds nothing to convert; empty otherwise.
bool ConvertToDvdMpeg(CProgressSink* sink, std::string source, std::string& target,
                      const DvdConversionOptions& options = DvdConversionOptions(), std::string* cause = nullptr);
