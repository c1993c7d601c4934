// The video rate a job chooses for a 110-minute list, the disc size the rate model predicts,
// and the model checked against real conversions: a busy source (film grain over moving
// pictures, so the encoder spends its whole budget) is converted at that rate and at the
// usual rate, and the copies' bytes a second are set against the model's.
// Usage: bench_disc_rate_bench [seconds]   (default: a 60-second source)
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

#include "engine/DiscVideoRate.h"
#include "engine/MovieConversion.h"
#include "engine/ShellQuote.h"

namespace fs = std::filesystem;

int main(int argc, char** argv)
{
    const int length = argc > 1 ? std::max(5, atoi(argv[1])) : 60;
    const double menus = 3 * 400000.0; // three menu pages, about what one takes
    const DiscContents list{kFitListSeconds, kFitListSeconds, menus};
    const std::int64_t rate = ChooseVideoRate(list);
    const double predicted = ConvertedTitleBytes(list.convertedSeconds, rate) + menus;
    std::printf("110-minute list, all converted: %.3f Mbit/s, disc %.2f MB by the model (limit %.2f MB)\n",
                rate / 1e6, predicted / 1048576.0, kDvdCapacityMB);
    std::printf("at the usual %.1f Mbit/s it would take %.2f MB\n", kUsualVideoRate / 1e6,
                (ConvertedTitleBytes(list.convertedSeconds, kUsualVideoRate) + menus) / 1048576.0);

    char pattern[] = "/tmp/ombrel-rate-bench-XXXXXX";
    if (!mkdtemp(pattern))
        return 2;
    const std::string dir = pattern;
    const std::string source = dir + "/source.avi";
    const std::string make = "ffmpeg -nostdin -hide_banner -loglevel error -f lavfi -i testsrc2=size=720x576:rate=25 "
                             "-f lavfi -i sine=frequency=440:sample_rate=48000 -ac 2 -vf noise=alls=40:allf=t -t " +
                             std::to_string(length) + " -c:v mpeg4 -q:v 2 -c:a mp2 -b:a 192k -y " + ShellQuote(source);
    if (std::system(make.c_str()) != 0) {
        std::fprintf(stderr, "could not generate the source\n");
        return 2;
    }
    if (chdir(dir.c_str()) != 0)
        return 2;
    int worst = 0;
    for (std::int64_t videoRate : {rate, kUsualVideoRate}) {
        std::string target = dir + "/copy.avi";
        DvdConversionOptions options;
        options.videoBitRate = videoRate;
        if (!ConvertToDvdMpeg(nullptr, source, target, options)) {
            std::fprintf(stderr, "conversion failed\n");
            return 1;
        }
        const double bytes = (double)fs::file_size(target);
        const double model = ConvertedTitleBytes(length, videoRate);
        std::printf("%.3f Mbit/s: copy %.0f bytes/s, model %.0f bytes/s (copy/model %.3f)\n", videoRate / 1e6,
                    bytes / length, model / length, bytes / model);
        if (bytes > model)
            worst = 1;
        fs::remove(target);
    }
    fs::remove_all(dir);
    std::printf(worst ? "a copy is larger than the model says\n" : "every copy within the model\n");
    return worst;
}
