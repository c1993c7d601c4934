// Movie conversion against `ffmpeg -target pal-dvd` on the same sources: wall and processor
// time, peak memory, and what the copy is worth (SSIM against the source, frame count, sound
// at the end, the authoring tool's word, the video rate limits) beside the conversion made
// with one encoder for the whole title, as before the title was cut into stretches; and where
// the stretches join: each picture's SSIM there against the one-encoder copy's, the first
// pictures of the stretches against the title's other I pictures, the video rate reached
// against the rate asked for; and what the system does for each converted picture: the
// minor page faults (fresh pages) and the system time, against ffmpeg's.
// Usage: bench_conversion_bench [rounds] [seconds]   (defaults: 3 rounds, 60-second sources)
// Each round runs ffmpeg and our conversion once per source, in alternating order, each in
// a child process of its own, so that its times and peak memory come from its resource usage.
// 0 rounds: only what the copies are worth, no times.
// Needs the ffmpeg program and dvdauthor.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern "C" {
#include <libavformat/avformat.h>
}

#include "bench/BenchRuns.h"
#include "engine/conversion/ConversionGeometry.h"
#include "engine/conversion/MovieConversion.h"
#include "engine/processes/ShellQuote.h"
#include "tests/support/DiscReading.h"

namespace fs = std::filesystem;

namespace {

// The rate every copy is asked for: the conversion's default.
constexpr double kAskedVideoRate = 6000000;

struct Source {
    const char* label;
    const char* file;
    std::string make; // ffmpeg arguments before the output name
    const char* goal; // "wall" or "cpu", or "" for none
    double limit;     // of the median ratio ours/ffmpeg
};


// encoders 0: as the program does it.
RunResult RunOurs(const std::string& source, const std::string& target, int encoders)
{
    return RunInChild([&] {
        if (encoders > 0)
            setenv("OMBREL_CONVERSION_ENCODERS", std::to_string(encoders).c_str(), 1);
        std::string out = target;
        return ConvertToDvdMpeg(nullptr, source, out);
    });
}


struct SourceFacts {
    double duration = 0.0;
    double pictureSeconds = 0.0; // the source's pictures at its frame rate (MPEG streams state less)
    int width = 0, height = 0;
    double displayAspect = 4.0 / 3.0;
};

SourceFacts ReadSource(const std::string& path)
{
    SourceFacts facts;
    AVFormatContext* fmt = nullptr;
    if (avformat_open_input(&fmt, path.c_str(), nullptr, nullptr) < 0)
        return facts;
    avformat_find_stream_info(fmt, nullptr);
    facts.duration = fmt->duration / (double)AV_TIME_BASE;
    int v = av_find_best_stream(fmt, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    if (v >= 0) {
        AVStream* st = fmt->streams[v];
        AVRational sar = av_guess_sample_aspect_ratio(fmt, st, nullptr);
        facts.width = st->codecpar->width;
        facts.height = st->codecpar->height;
        facts.displayAspect = ConversionDisplayAspect(facts.width, facts.height, sar.num, sar.den);
        // The pictures last to the end of the last one, or as many frames as there are
        // pictures when the last ones carry no time (MPEG streams).
        const AVRational fps = av_guess_frame_rate(fmt, st, nullptr);
        const double start = fmt->start_time == AV_NOPTS_VALUE ? 0.0 : fmt->start_time / (double)AV_TIME_BASE;
        int64_t pictures = 0;
        double end = 0.0;
        AVPacket* pkt = av_packet_alloc();
        while (av_read_frame(fmt, pkt) >= 0) {
            if (pkt->stream_index == v) {
                ++pictures;
                const int64_t ts = pkt->pts != AV_NOPTS_VALUE ? pkt->pts : pkt->dts;
                if (ts != AV_NOPTS_VALUE)
                    end = std::max(end, (ts + pkt->duration) * av_q2d(st->time_base) - start);
            }
            av_packet_unref(pkt);
        }
        av_packet_free(&pkt);
        facts.pictureSeconds = std::max(end, fps.num > 0 ? pictures * av_q2d(av_inv_q(fps)) : facts.duration);
    }
    avformat_close_input(&fmt);
    return facts;
}

struct CopyFacts {
    int64_t frames = 0;
    std::vector<double> pictureBits; // in display order
    std::vector<bool> intra;         // the picture is an I picture
    double videoEnd = 0.0, audioEnd = 0.0;
    double videoBits = 0.0;
    double seconds = 0.0;
    int underflows = 0;
    double lowestMargin = 1e18; // bits left in the decoder's buffer after the worst picture
    double peakSecond = 0.0;    // most bits in any 25 pictures, as bits a second
};

// Frame sizes read back from the program stream, run through the decoder's buffer as a
// DVD player fills it: at most 9 Mbit/s into 1835008 bits.
CopyFacts ReadCopy(const std::string& path)
{
    CopyFacts facts;
    AVFormatContext* fmt = nullptr;
    if (avformat_open_input(&fmt, path.c_str(), nullptr, nullptr) < 0)
        return facts;
    avformat_find_stream_info(fmt, nullptr);
    int v = av_find_best_stream(fmt, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    int a = av_find_best_stream(fmt, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
    std::vector<double> sizes;
    AVPacket* pkt = av_packet_alloc();
    while (av_read_frame(fmt, pkt) >= 0) {
        const double base = av_q2d(fmt->streams[pkt->stream_index]->time_base);
        const double end = pkt->pts == AV_NOPTS_VALUE ? 0.0 : (pkt->pts + pkt->duration) * base;
        if (pkt->stream_index == v) {
            ++facts.frames;
            sizes.push_back(pkt->size * 8.0);
            facts.intra.push_back(pkt->flags & AV_PKT_FLAG_KEY);
            facts.videoEnd = std::max(facts.videoEnd, end);
        } else if (pkt->stream_index == a) {
            facts.audioEnd = std::max(facts.audioEnd, end);
        }
        av_packet_unref(pkt);
    }
    av_packet_free(&pkt);
    avformat_close_input(&fmt);
    const double buffer = 1835008, fill = 9000000.0 / 25;
    double fullness = buffer, window = 0.0;
    for (std::size_t i = 0; i < sizes.size(); ++i) {
        if (sizes[i] > fullness)
            ++facts.underflows;
        facts.lowestMargin = std::min(facts.lowestMargin, fullness - sizes[i]);
        fullness = std::min(buffer, fullness - sizes[i] + fill);
        facts.videoBits += sizes[i];
        window += sizes[i] - (i >= 25 ? sizes[i - 25] : 0.0);
        if (i >= 24)
            facts.peakSecond = std::max(facts.peakSecond, window);
    }
    facts.seconds = sizes.size() / 25.0;
    facts.pictureBits = std::move(sizes);
    return facts;
}

struct SsimFacts {
    double all = 0.0;              // the whole copy
    std::vector<double> perFrame;  // each picture, in display order
};

// SSIM (all planes) of the copy against the source put on the DVD frame the same way.
SsimFacts Ssim(const std::string& copy, const std::string& source, const SourceFacts& facts)
{
    const ConversionPictureFit fit = FitPictureOnDvdFrame(facts.displayAspect);
    const std::string stats = copy + ".ssim";
    char graph[1024];
    std::snprintf(graph, sizeof graph,
                  "[0:v]setpts=PTS-STARTPTS,format=yuv420p[a];[1:v]fps=25,setpts=PTS-STARTPTS,"
                  "scale=%d:%d:flags=bicubic,pad=720:576:%d:%d:black,format=yuv420p[b];[a][b]ssim=stats_file=%s",
                  fit.width, fit.height, fit.x, fit.y, stats.c_str());
    const std::string said = Capture("ffmpeg -nostdin -hide_banner -i " + ShellQuote(copy) + " -i " +
                                    ShellQuote(source) + " -filter_complex " + ShellQuote(graph) +
                                    " -f null - 2>&1");
    SsimFacts result;
    const std::size_t at = said.rfind("All:");
    result.all = at == std::string::npos ? 0.0 : std::atof(said.c_str() + at + 4);
    // Lines "n:1 Y:0.95 U:0.97 V:0.97 All:0.96 (13.9)".
    const std::string lines = Capture("cat " + ShellQuote(stats));
    for (std::size_t from = lines.find("All:"); from != std::string::npos; from = lines.find("All:", from + 4))
        result.perFrame.push_back(std::atof(lines.c_str() + from + 4));
    return result;
}

// The stretch length the conversion wrote into its trace (0: one stretch for the title).
int StretchFrames(const std::string& trace)
{
    const std::string said = Capture("cat " + ShellQuote(trace));
    const std::string mark = "on stretches of ";
    const std::size_t at = said.rfind(mark);
    return at == std::string::npos ? 0 : std::atoi(said.c_str() + at + mark.size());
}

// How the joins of the stretches look against the copy made by one encoder. Two encodes of
// the same pictures differ picture by picture wherever their rate controls stand a little
// apart; a join that shows is a loss at the same place of every join. So the loss (SSIM of
// the one-encoder copy minus ours) is averaged over the joins at each place near them: the
// last picture before a join and the first three after it.
constexpr int kJoinPlaces[] = {-1, 0, 1, 2};

struct JoinFacts {
    int joins = 0;
    double placeLoss[4] = {};        // mean loss at each of kJoinPlaces
    double worstPlaceLoss = 0.0;     // the largest of those
    double gopStartLoss = 0.0;       // mean loss at the other GOP starts, for comparison
    double worstSingleLoss = 0.0;    // the largest loss at one join picture
    int worstFrame = -1;
    double largestStartBits = 0.0;   // the largest first picture of a stretch after the first
    double medianStartBits = 0.0;
    double medianIntraBits = 0.0;    // the median of the title's other I pictures
    double highIntraBits = 0.0;      // their 90th percentile: pictures are coded at whole
                                     // quantiser steps, so I pictures come in a few sizes
};

JoinFacts MeasureJoins(const CopyFacts& ours, const SsimFacts& oursSsim,
                       const SsimFacts& oneSsim, int stretch, int gop)
{
    JoinFacts facts;
    const int n = (int)std::min(oursSsim.perFrame.size(), oneSsim.perFrame.size());
    auto loss = [&](int i) { return oneSsim.perFrame[i] - oursSsim.perFrame[i]; };
    double gopSum = 0.0;
    int gopCount = 0;
    for (int j = stretch; stretch > 0 && j + 2 < n; j += stretch) {
        ++facts.joins;
        for (int k = 0; k < 4; ++k) {
            const double l = loss(j + kJoinPlaces[k]);
            facts.placeLoss[k] += l;
            if (facts.worstFrame < 0 || l > facts.worstSingleLoss)
                facts.worstSingleLoss = l, facts.worstFrame = j + kJoinPlaces[k];
        }
    }
    for (double& l : facts.placeLoss) {
        l = facts.joins ? l / facts.joins : 0.0;
        facts.worstPlaceLoss = std::max(facts.worstPlaceLoss, l);
    }
    for (int i = gop; gop > 0 && i < n; i += gop)
        if (stretch <= 0 || i % stretch != 0)
            gopSum += loss(i), ++gopCount;
    facts.gopStartLoss = gopCount ? gopSum / gopCount : 0.0;

    std::vector<double> others, starts;
    for (std::size_t i = 1; i < ours.pictureBits.size(); ++i) {
        if (stretch > 0 && i % stretch == 0)
            starts.push_back(ours.pictureBits[i]);
        else if (ours.intra[i])
            others.push_back(ours.pictureBits[i]);
    }
    facts.medianIntraBits = Median(others);
    facts.medianStartBits = Median(starts);
    std::sort(others.begin(), others.end());
    facts.highIntraBits = others.empty() ? 0.0 : others[others.size() * 9 / 10];
    for (double bits : starts)
        facts.largestStartBits = std::max(facts.largestStartBits, bits);
    return facts;
}

// The authoring tool's lines of warning or error about the copy as a title.
std::string AuthoringComplaints(const std::string& copy, const std::string& dvd)
{
    fs::remove_all(dvd);
    const std::string said = Capture("VIDEO_FORMAT=PAL dvdauthor -o " + ShellQuote(dvd) + " -t " + ShellQuote(copy) +
                                    " 2>&1 && VIDEO_FORMAT=PAL dvdauthor -o " + ShellQuote(dvd) + " -T 2>&1; echo rc=$?");
    std::string complaints;
    std::size_t start = 0;
    while (start < said.size()) {
        std::size_t end = said.find('\n', start);
        if (end == std::string::npos)
            end = said.size();
        const std::string line = said.substr(start, end - start);
        if (line.find("WARN") != std::string::npos || line.find("ERR") != std::string::npos ||
            (line.rfind("rc=", 0) == 0 && line != "rc=0"))
            complaints += (complaints.empty() ? "" : "; ") + line;
        start = end + 1;
    }
    return complaints;
}

const char* Verdict(bool pass)
{
    return pass ? "PASS" : "FAIL";
}

} // namespace

int main(int argc, char** argv)
{
    const int rounds = argc > 1 ? std::max(0, atoi(argv[1])) : 3;
    const int length = argc > 2 ? std::max(2, atoi(argv[2])) : 60;
    const std::string t = " -t " + std::to_string(length);

    char pattern[] = "/tmp/ombrel-conversion-bench-XXXXXX";
    if (!mkdtemp(pattern)) {
        std::perror("mkdtemp");
        return 2;
    }
    const std::string dir = pattern;
    if (chdir(dir.c_str()) != 0)
        return 2;
    av_log_set_level(AV_LOG_ERROR);

    // Moving test pictures with a little grain, so that the encoders have work to do; and a
    // camcorder's interlaced DV under heavy grain, the busiest picture for the rate control.
    const std::vector<Source> all = {
        {"1080p25 H.264 AVI", "hd.avi",
         "-f lavfi -i testsrc2=size=1920x1080:rate=25 -f lavfi -i sine=frequency=440:sample_rate=48000 -ac 2" + t +
             " -vf noise=alls=4:allf=t -c:v libx264 -preset veryfast -b:v 8M -maxrate 10M -bufsize 10M"
             " -pix_fmt yuv420p -c:a libmp3lame -b:a 128k",
         "wall", 0.5},
        {"640x480 30 fps MPEG-4 AVI", "vga.avi",
         "-f lavfi -i testsrc2=size=640x480:rate=30 -f lavfi -i sine=frequency=440:sample_rate=44100 -ac 2" + t +
             " -vf noise=alls=6:allf=t -c:v mpeg4 -q:v 4 -c:a libmp3lame -b:a 128k",
         "wall", 0.5},
        {"720x576 25 fps MPEG-2", "pal.mpg",
         "-f lavfi -i testsrc2=size=720x576:rate=25 -f lavfi -i sine=frequency=440:sample_rate=48000 -ac 2" + t +
             " -vf noise=alls=6:allf=t -c:v mpeg2video -b:v 8M -aspect 4:3 -c:a mp2 -f mpeg",
         "cpu", 1.0},
        {"PAL DV AVI, heavy grain", "dv.avi",
         "-f lavfi -i testsrc2=size=720x576:rate=25 -f lavfi -i sine=frequency=440:sample_rate=48000 -ac 2" + t +
             " -vf noise=alls=24:allf=t+u,setfield=bff -c:v dvvideo -pix_fmt yuv420p -aspect 4:3 -c:a pcm_s16le",
         "", 0.0},
    };
    // OMBREL_BENCH_SOURCES=pal.mpg,dv.avi: only those sources.
    std::vector<Source> chosen;
    const char* only = std::getenv("OMBREL_BENCH_SOURCES");
    for (const Source& s : all)
        if (!only || ("," + std::string(only) + ",").find("," + std::string(s.file) + ",") != std::string::npos)
            chosen.push_back(s);
    const std::vector<Source>& sources = chosen;
    for (const Source& s : sources) {
        std::printf("generating %d s of %s...\n", length, s.label);
        std::fflush(stdout);
        if (std::system(("ffmpeg -nostdin -hide_banner -loglevel error " + s.make + " -y " + s.file).c_str()) != 0) {
            std::fprintf(stderr, "could not generate %s\n", s.file);
            return 2;
        }
    }

    std::vector<std::string> lines;
    long oursPeak = 0, ffmpegPeak = 0;
    bool allOk = true;
    std::string framesLine, syncLine, authorLine, rateLine, ssimLine, joinLine, startLine, askedLine;
    bool framesPass = true, syncPass = true, authorPass = true, ratePass = true, ssimPass = true, joinPass = true,
         startPass = true, askedPass = true;
    auto add = [](std::string& line, const char* text) { line += (line.empty() ? "" : "; ") + std::string(text); };
    for (const Source& s : sources) {
        const std::string source = dir + "/" + s.file;
        const std::string reference = dir + "/ffmpeg.mpg", ours = dir + "/ours.mpg";
        std::vector<double> wallRatios, cpuRatios, faultRatios, systemRatios;
        std::vector<double> oursFaults, ffmpegFaults, oursSystem, ffmpegSystem; // per picture
        for (int round = 1; round <= rounds; ++round) {
            RunResult ffmpeg, mine;
            const std::string command = "ffmpeg -nostdin -hide_banner -loglevel error -i " + ShellQuote(source) +
                                        " -target pal-dvd -y " + ShellQuote(reference);
            if (round % 2) {
                ffmpeg = RunShellInChild(command);
                mine = RunOurs(source, ours, 0);
            } else {
                mine = RunOurs(source, ours, 0);
                ffmpeg = RunShellInChild(command);
            }
            if (!ffmpeg.ok || !mine.ok) {
                std::fprintf(stderr, "%s round %d: a conversion failed (ffmpeg %s, ours %s)\n", s.label, round,
                             ffmpeg.ok ? "ok" : "failed", mine.ok ? "ok" : "failed");
                return 1;
            }
            wallRatios.push_back(mine.seconds / ffmpeg.seconds);
            cpuRatios.push_back(mine.cpu / ffmpeg.cpu);
            // Per picture of each copy: both are of the same source, near enough the same length.
            const double oursPictures = std::max<int64_t>(1, ReadCopy(ours).frames);
            const double ffmpegPictures = std::max<int64_t>(1, ReadCopy(reference).frames);
            oursFaults.push_back(mine.minorFaults / oursPictures);
            ffmpegFaults.push_back(ffmpeg.minorFaults / ffmpegPictures);
            oursSystem.push_back(mine.systemSeconds * 1000 / oursPictures);
            ffmpegSystem.push_back(ffmpeg.systemSeconds * 1000 / ffmpegPictures);
            faultRatios.push_back(oursFaults.back() / std::max(1e-9, ffmpegFaults.back()));
            systemRatios.push_back(oursSystem.back() / std::max(1e-9, ffmpegSystem.back()));
            oursPeak = std::max(oursPeak, mine.peakKiB);
            ffmpegPeak = std::max(ffmpegPeak, ffmpeg.peakKiB);
            std::printf("%s round %d: ffmpeg %.2f s wall %.2f s cpu %ld MiB; ours %.2f s wall %.2f s cpu %ld MiB;"
                        " ratios wall %.3f cpu %.3f; per picture ffmpeg %.1f faults %.3f ms system, ours %.1f"
                        " faults %.3f ms system\n",
                        s.label, round, ffmpeg.seconds, ffmpeg.cpu, ffmpeg.peakKiB / 1024, mine.seconds, mine.cpu,
                        mine.peakKiB / 1024, wallRatios.back(), cpuRatios.back(), ffmpegFaults.back(),
                        ffmpegSystem.back(), oursFaults.back(), oursSystem.back());
            std::fflush(stdout);
        }
        char line[1024];
        if (rounds > 0) {
            const bool timed = *s.goal != 0;
            const bool wallGoal = !timed || std::string(s.goal) == "wall";
            const double median = Median(wallGoal ? wallRatios : cpuRatios);
            if (timed) {
                std::snprintf(line, sizeof line,
                              "goal %s time, %s: median of %d paired ratios ours/ffmpeg %.3f (at most %.1f): %s",
                              s.goal, s.label, rounds, median, s.limit, Verdict(median <= s.limit));
                allOk = allOk && median <= s.limit;
            } else {
                std::snprintf(line, sizeof line,
                              "time, %s (no goal): median of %d paired ratios ours/ffmpeg wall %.3f, cpu %.3f",
                              s.label, rounds, median, Median(cpuRatios));
            }
            lines.push_back(line);
            const double faults = Median(faultRatios), system = Median(systemRatios);
            std::snprintf(line, sizeof line,
                          "goal minor page faults per picture, %s: ours %.1f, ffmpeg %.1f (medians); median of %d"
                          " paired ratios %.3f (at most 1.5): %s",
                          s.label, Median(oursFaults), Median(ffmpegFaults), rounds, faults, Verdict(faults <= 1.5));
            lines.push_back(line);
            std::snprintf(line, sizeof line,
                          "goal system time per picture, %s: ours %.3f ms, ffmpeg %.3f ms (medians); median of %d"
                          " paired ratios %.3f (at most 1.5): %s",
                          s.label, Median(oursSystem), Median(ffmpegSystem), rounds, system, Verdict(system <= 1.5));
            lines.push_back(line);
            allOk = allOk && faults <= 1.5 && system <= 1.5;
        } else {
            std::printf("converting %s...\n", s.label);
            std::fflush(stdout);
            if (!RunOurs(source, ours, 0).ok) {
                std::fprintf(stderr, "%s: the conversion failed\n", s.label);
                return 1;
            }
        }
        const int stretch = StretchFrames(dir + "/mcltrace.txt");

        // What the copy is worth, against the one-encoder conversion at the same rate.
        const std::string single = dir + "/single.mpg";
        if (!RunOurs(source, single, 1).ok) {
            std::fprintf(stderr, "%s: the one-encoder conversion failed\n", s.label);
            return 1;
        }
        const SourceFacts in = ReadSource(source);
        const CopyFacts copy = ReadCopy(ours), one = ReadCopy(single);
        const SsimFacts ssimOurs = Ssim(ours, source, in), ssimOne = Ssim(single, source, in);
        // The title lasts as long as the source's pictures.
        const int64_t wanted = std::llround(in.pictureSeconds * 25);
        const double lag = copy.audioEnd - copy.videoEnd;
        const std::string complaints = AuthoringComplaints(ours, dir + "/dvd");
        char part[1024];
        const double oursRate = copy.videoBits / copy.seconds, oneRate = one.videoBits / one.seconds;
        std::snprintf(part, sizeof part, "%s ours %.4f one encoder %.4f (video %.2f against %.2f Mbit/s)", s.file,
                      ssimOurs.all, ssimOne.all, oursRate / 1e6, oneRate / 1e6);
        add(ssimLine, part);
        ssimPass = ssimPass && ssimOurs.all >= ssimOne.all - 0.002;
        std::snprintf(part, sizeof part, "%s %lld of %lld", s.file, (long long)copy.frames, (long long)wanted);
        add(framesLine, part);
        framesPass = framesPass && copy.frames == wanted;
        std::snprintf(part, sizeof part, "%s %+.1f ms", s.file, lag * 1000);
        add(syncLine, part);
        syncPass = syncPass && std::fabs(lag) <= 0.040;
        std::snprintf(part, sizeof part, "%s %s", s.file, complaints.empty() ? "no warning" : complaints.c_str());
        add(authorLine, part);
        authorPass = authorPass && complaints.empty();
        std::snprintf(part, sizeof part, "%s %d underflow(s), lowest margin %.0f bits, busiest second %.2f Mbit",
                      s.file, copy.underflows, copy.lowestMargin, copy.peakSecond / 1e6);
        add(rateLine, part);
        ratePass = ratePass && copy.underflows == 0;

        // The joins.
        const JoinFacts joins = MeasureJoins(copy, ssimOurs, ssimOne, stretch, 15);
        std::snprintf(part, sizeof part,
                      "%s %d join(s) every %d frames, mean loss before/at/after %.4f %.4f %.4f %.4f (other GOP"
                      " starts %.4f; worst single picture %.4f at frame %d)",
                      s.file, joins.joins, stretch, joins.placeLoss[0], joins.placeLoss[1], joins.placeLoss[2],
                      joins.placeLoss[3], joins.gopStartLoss, joins.worstSingleLoss, joins.worstFrame);
        add(joinLine, part);
        joinPass = joinPass && joins.worstPlaceLoss <= 0.005;
        const double startRatio = joins.medianIntraBits > 0 ? joins.largestStartBits / joins.medianIntraBits : 0.0;
        const double highRatio = joins.highIntraBits > 0 ? joins.largestStartBits / joins.highIntraBits : 0.0;
        std::snprintf(part, sizeof part,
                      "%s largest %.1f kB (median %.1f kB) against the other I pictures' median %.1f kB (x%.2f) and"
                      " 90th percentile %.1f kB (x%.2f)",
                      s.file, joins.largestStartBits / 8192, joins.medianStartBits / 8192, joins.medianIntraBits / 8192,
                      startRatio, joins.highIntraBits / 8192, highRatio);
        add(startLine, part);
        startPass = startPass && highRatio <= 1.2;
        // A picture that needs less than the asked rate at the finest quantiser takes less; that
        // is no miss as long as it looks as good as the one-encoder copy.
        const bool within = std::fabs(oursRate / kAskedVideoRate - 1) <= 0.01;
        const bool saturated = oursRate < kAskedVideoRate && oneRate < kAskedVideoRate * 0.99 &&
                               ssimOurs.all >= ssimOne.all - 0.0005;
        std::snprintf(part, sizeof part, "%s ours %.3f Mbit/s (%+.2f %%), one encoder %.3f (%+.2f %%)%s", s.file,
                      oursRate / 1e6, (oursRate / kAskedVideoRate - 1) * 100, oneRate / 1e6,
                      (oneRate / kAskedVideoRate - 1) * 100,
                      within ? "" : saturated ? " (the picture needs less: no quality lost)" : "");
        add(askedLine, part);
        askedPass = askedPass && (within || saturated);
        std::printf("%s: SSIM %.4f (one encoder %.4f); joins: worst mean loss %.4f, largest start x%.2f of the"
                    " median I, x%.2f of the 90th percentile; rate %.3f Mbit/s (one encoder %.3f)\n",
                    s.label, ssimOurs.all, ssimOne.all, joins.worstPlaceLoss, startRatio, highRatio, oursRate / 1e6,
                    oneRate / 1e6);
        std::fflush(stdout);
    }
    char line[512];
    if (rounds > 0) {
        std::snprintf(line, sizeof line, "goal peak memory: ours %ld MiB at most (under 300; ffmpeg %ld MiB): %s",
                      oursPeak / 1024, ffmpegPeak / 1024, Verdict(oursPeak < 300 * 1024));
        lines.push_back(line);
        allOk = allOk && oursPeak < 300 * 1024;
    }
    lines.push_back("goal SSIM within 0.002 of one encoder at the same rate: " + ssimLine + ": " + Verdict(ssimPass));
    lines.push_back("goal frames = the source's pictures' length x 25: " + framesLine + ": " +
                    Verdict(framesPass));
    lines.push_back("goal sound ends with the pictures (within 40 ms): " + syncLine + ": " + Verdict(syncPass));
    lines.push_back("goal dvdauthor takes the copy: " + authorLine + ": " + Verdict(authorPass));
    lines.push_back("goal 9 Mbit/s into VBV 1835008 bits: " + rateLine + ": " + Verdict(ratePass));
    lines.push_back("goal pictures at the joins within 0.005 SSIM of one encoder's (mean over the joins): " +
                    joinLine + ": " + Verdict(joinPass));
    lines.push_back("goal first pictures of the stretches at most 20 % above the other I pictures (their 90th"
                    " percentile): " + startLine + ": " + Verdict(startPass));
    lines.push_back("goal video rate within 1 % of the asked 6 Mbit/s: " + askedLine + ": " + Verdict(askedPass));
    allOk = allOk && ssimPass && framesPass && syncPass && authorPass && ratePass && joinPass && startPass && askedPass;

    std::printf("\n");
    for (const std::string& l : lines)
        std::printf("%s\n", l.c_str());
    if (!getenv("OMBREL_KEEP_BENCH_FILES"))
        fs::remove_all(dir);
    else
        std::printf("files kept in %s\n", dir.c_str());
    return allOk ? 0 : 1;
}
