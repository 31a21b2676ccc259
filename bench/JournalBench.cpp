// quorrel-journal-bench: what the crash-recovery journal costs. A gesture
// (the engine's stroke or whole composite, the history's push, then handing
// the step to the journal) timed with the journal on and off, in one run; the
// journal's bytes after 15 brush strokes and after 15 whole composites;
// reading a session back against decoding the same picture from a JPEG.
// Photo-like pictures made in memory (smooth gradients with a little noise),
// 12 MP, and 100 MP with --large.
#include "compose/Brush.h"
#include "compose/ColorRange.h"
#include "history/EditHistory.h"
#include "history/journal/JournalFeed.h"
#include "history/journal/JournalReader.h"
#include "history/journal/RecoveryJournal.h"
#include "image/files/ImageFiles.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;

double Seconds(Clock::time_point a, Clock::time_point b)
{
    return std::chrono::duration<double>(b - a).count();
}

double Median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

std::unique_ptr<CImageBuffer> Photo(int w, int h, uint32_t seed)
{
    auto image = CImageBuffer::CreateBlankImage(w, h);
    uint32_t state = seed;
    for (int y = 0; y < h; ++y) {
        uint8_t* p = image->GetRow(y);
        for (int x = 0; x < w; ++x, p += 4) {
            state = state * 1103515245u + 12345u;
            const int noise = int(state >> 29);
            p[0] = uint8_t((x * 255 / w + noise) & 0xFF);
            p[1] = uint8_t((y * 255 / h + noise) & 0xFF);
            p[2] = uint8_t(((x + y) * 127 / (w + h) + 64 + noise) & 0xFF);
            p[3] = 0;
        }
    }
    return image;
}

// The soft 256 brush: weight 0 (all wall) at the centre, 255 (the image kept) outside the circle.
std::unique_ptr<CImageBuffer> SoftBrush()
{
    constexpr int kSide = 256;
    auto brush = CImageBuffer::CreateBlankImage(kSide, kSide);
    for (int y = 0; y < kSide; ++y) {
        uint8_t* p = brush->GetRow(y);
        for (int x = 0; x < kSide; ++x, p += 4) {
            const double dx = x - kSide / 2 + 0.5, dy = y - kSide / 2 + 0.5;
            const double r = std::min(1.0, std::sqrt(dx * dx + dy * dy) / (kSide / 2));
            p[0] = p[1] = p[2] = uint8_t(std::lround(255 * r));
            p[3] = 0;
        }
    }
    return brush;
}

// A stroke of the 256 brush about 1000 pixels long (the brush engine's own):
// the band it paints.
CRect Stroke(CImageBuffer& image, const CImageBuffer& wall, const CImageBuffer& brush, int x0, int y0)
{
    const int w = image.GetWidth(), h = image.GetHeight();
    StrokeBrush(image, wall, brush, x0, y0, 1000, 500);
    return CRect{std::max(0, x0), std::max(0, y0), std::min(w, x0 + 1000 + 256), std::min(h, y0 + 500 + 256)};
}

// A whole composite (the engine's own) that changes every tile: every
// colour is in range and takes the wall weighted by its distance from a
// colour that differs from one gesture to the next.
void Composite(CImageBuffer& image, const CImageBuffer& applied, const CImageBuffer& wall, int n)
{
    ComposeColorRange(image, applied, wall, (n * 37) & 0xFF, (n * 71) & 0xFF, (n * 113) & 0xFF, 255, 255, 255,
                      3, 0);
}

struct CGestureTimes {
    double gestureOff = 0, gestureOn = 0; // the engine's work, the push and the handover
    double pushOff = 0, pushOn = 0;       // the push alone
    double handover = 0;
    uint64_t bytes = 0; // of the journal after 15 gestures
};

// Gestures of a kind, timed on the window's thread with the journal off and
// on. Each round first fills the history (15 gestures, untimed), so that the
// timed ones are those of a session under way: each takes the memory of the
// step the history drops. Between two gestures the worker writes; the pause
// is the same with the journal off (the time the writing took in the round
// before), because this machine hands memory that stays free for a while
// back to its host, and taking it again slows the next copy: pauses of
// different lengths would measure that, not the journal.
CGestureTimes Gestures(int w, int h, bool bComposites, const std::string& folder)
{
    auto wall = Photo(w, h, 99);
    const std::shared_ptr<const CImageBuffer> applied = Photo(w, h, 7);
    auto brush = SoftBrush();
    std::vector<double> gesturesOff, gesturesOn, pushesOff, pushesOn, handovers;
    CGestureTimes times;
    std::chrono::nanoseconds pause{0};
    // On and off in turn, three times each, the first pair only to warm the memory up.
    for (int round = 0; round < 6; ++round) {
        const bool bJournal = round % 2 == 0;
        auto image = Photo(w, h, 7);
        CEditHistory history(15);
        history.Reset(*image);
        CRecoveryJournal journal;
        CJournalFeed feed;
        CJournalState state;
        if (bJournal) {
            std::filesystem::create_directories(folder);
            journal.Start(folder);
            journal.Submit(feed.Collect(history, applied, nullptr, state), state);
            journal.Flush(60000);
        }
        const bool bKept = round >= 2;
        std::vector<Clock::duration> writes;
        for (int n = 0; n < 30; ++n) {
            const auto t0 = Clock::now();
            CRect area{0, 0, w, h};
            if (bComposites)
                Composite(*image, *applied, *wall, n);
            else
                area = Stroke(*image, *wall, *brush, 300 + (n % 7) * (w / 9), 300 + (n % 11) * (h / 13));
            const auto t1 = Clock::now();
            history.Push(*image, area);
            const auto t2 = Clock::now();
            if (bJournal)
                journal.Submit(feed.Collect(history, applied, nullptr, state), state);
            const auto t3 = Clock::now();
            const bool bTimed = n >= 15;
            if (bTimed && bKept) {
                (bJournal ? gesturesOn : gesturesOff).push_back(Seconds(t0, t3));
                (bJournal ? pushesOn : pushesOff).push_back(Seconds(t1, t2));
                if (bJournal)
                    handovers.push_back(Seconds(t2, t3));
            }
            // The time between gestures a person takes: the worker writes meanwhile.
            if (bJournal) {
                journal.Flush(60000);
                if (bTimed)
                    writes.push_back(Clock::now() - t3);
                if (n == 14)
                    times.bytes = journal.FileBytes();
            } else if (bTimed) {
                std::this_thread::sleep_for(pause);
            }
        }
        if (bJournal) {
            std::sort(writes.begin(), writes.end());
            pause = std::chrono::duration_cast<std::chrono::nanoseconds>(writes[writes.size() / 2]);
            journal.Stop(false);
            std::filesystem::remove_all(folder);
        }
    }
    times.gestureOff = Median(gesturesOff);
    times.gestureOn = Median(gesturesOn);
    times.pushOff = Median(pushesOff);
    times.pushOn = Median(pushesOn);
    times.handover = Median(handovers);
    return times;
}

void Print(const char* kind, const CGestureTimes& t)
{
    const double ratio = t.gestureOn / t.gestureOff;
    std::printf("  %s gesture: off %.3f ms, on %.3f ms: ratio %.3f (target <= 1.05: %s)\n", kind,
                t.gestureOff * 1e3, t.gestureOn * 1e3, ratio, ratio <= 1.05 ? "met" : "NOT met");
    std::printf("    of which the push: off %.3f ms, on %.3f ms (%.3f); the handover %.4f ms\n",
                t.pushOff * 1e3, t.pushOn * 1e3, t.pushOn / t.pushOff, t.handover * 1e3);
}

void Restore(int w, int h, const std::string& folder)
{
    auto image = Photo(w, h, 7);
    const std::shared_ptr<const CImageBuffer> applied = Photo(w, h, 7);
    auto wall = Photo(w, h, 99);
    const std::string jpeg = folder + "/photo.jpg";
    SaveToFile(*image, jpeg, "image/jpeg", 90);
    CEditHistory history(15);
    history.Reset(*image);
    auto brush = SoftBrush();
    CRecoveryJournal journal;
    CJournalFeed feed;
    CJournalState state;
    std::filesystem::create_directories(folder + "/session");
    journal.Start(folder + "/session");
    for (int n = 0; n < 15; ++n) {
        const CRect area = Stroke(*image, *wall, *brush, 300 + (n % 7) * (w / 9), 300 + (n % 11) * (h / 13));
        history.Push(*image, area);
        journal.Submit(feed.Collect(history, applied, nullptr, state), state);
    }
    journal.Flush(600000);
    journal.Stop(false);
    image.reset();
    std::vector<double> open, restore;
    for (int i = 0; i < 3; ++i) {
        auto t0 = Clock::now();
        auto decoded = LoadImageFile(jpeg);
        open.push_back(Seconds(t0, Clock::now()));
        decoded.reset();
        t0 = Clock::now();
        CRecoveredSession session;
        ReadJournal(journal.FilePath(), session);
        auto edit = session.vecSlots.empty() ? nullptr : session.vecSlots.back()->ToImage();
        restore.push_back(Seconds(t0, Clock::now()));
    }
    std::printf("  restore of 15 strokes: %.3f s, JPEG open %.3f s: ratio %.2f (target <= 2)\n",
                Median(restore), Median(open), Median(restore) / Median(open));
}

} // namespace

int main(int argc, char** argv)
{
    const bool bLarge = argc > 1 && std::strcmp(argv[1], "--large") == 0;
    char pattern[] = "/tmp/quorrel-journal-bench-XXXXXX";
    if (!::mkdtemp(pattern))
        return 1;
    const std::string folder = pattern;
    std::vector<std::pair<int, int>> sizes = {{4000, 3000}};
    if (bLarge)
        sizes.push_back({10000, 10000});
    for (const auto& [w, h] : sizes) {
        const double mp = double(w) * h / 1e6;
        const double image = double(w) * h * 4;
        const CGestureTimes strokes = Gestures(w, h, false, folder + "/strokes");
        const CGestureTimes composites = Gestures(w, h, true, folder + "/composites");
        std::printf("%.0f MP (%d x %d)\n", mp, w, h);
        Print("stroke", strokes);
        Print("composite", composites);
        std::printf("  journal after 15 strokes: %.1f MB (%.2f image-sizes)\n", double(strokes.bytes) / 1e6,
                    double(strokes.bytes) / image);
        std::printf("  journal after 15 composites: %.1f MB (%.2f image-sizes)\n",
                    double(composites.bytes) / 1e6, double(composites.bytes) / image);
        Restore(w, h, folder);
        std::filesystem::remove_all(folder + "/strokes");
        std::filesystem::remove_all(folder + "/composites");
        std::filesystem::remove_all(folder + "/session");
    }
    std::filesystem::remove_all(folder);
    return 0;
}
