// quorrel-journal-bench: what the crash-recovery journal costs. A gesture (the
// history's push, then handing the step to the journal) timed with the
// journal on and off, in one run; the journal's bytes after 15 brush strokes
// and after 15 whole composites; reading a session back against decoding the
// same picture from a JPEG. Photo-like pictures made in memory (smooth
// gradients with a little noise), 12 MP, and 100 MP with --large.
#include "history/EditHistory.h"
#include "history/journal/JournalFeed.h"
#include "history/journal/JournalReader.h"
#include "history/journal/RecoveryJournal.h"
#include "image/files/ImageFiles.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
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

// A stroke of the 256 brush about 1000 pixels long: the band it paints, wall pixels in.
CRect Stroke(CImageBuffer& image, const CImageBuffer& wall, int x0, int y0)
{
    const int w = image.GetWidth(), h = image.GetHeight();
    CRect area{std::max(0, x0), std::max(0, y0), std::min(w, x0 + 1000 + 256), std::min(h, y0 + 500 + 256)};
    for (int i = 0; i <= 1000; i += 4) {
        const int cx = x0 + i, cy = y0 + i / 2;
        for (int y = std::max(0, cy); y < std::min(h, cy + 256); ++y)
            std::memcpy(image.GetRow(y) + size_t(std::max(0, cx)) * 4,
                        wall.GetRow(y) + size_t(std::max(0, cx)) * 4,
                        size_t(std::max(0, std::min(w, cx + 4) - std::max(0, cx))) * 4);
    }
    return area;
}

// A whole composite: every pixel takes a mix of itself and the wall.
void Composite(CImageBuffer& image, const CImageBuffer& wall, int n)
{
    for (int y = 0; y < image.GetHeight(); ++y) {
        uint8_t* p = image.GetRow(y);
        const uint8_t* q = wall.GetRow(y);
        for (size_t i = 0; i < image.GetRowBytes(); ++i)
            p[i] = uint8_t((p[i] + q[i] + n) >> 1);
    }
}

struct CFigures {
    double strokeOff = 0, strokeOn = 0, compositeOff = 0, compositeOn = 0, strokeHand = 0, compositeHand = 0;
    uint64_t bytesStrokes = 0, bytesComposites = 0;
};

// 15 gestures of a kind (twice: journal off, then on), each timed on the window's thread.
void Gestures(int w, int h, bool bComposites, const std::string& folder, double& off, double& on,
              double& handover, uint64_t& bytes)
{
    auto wall = Photo(w, h, 99);
    std::vector<double> timesOff, timesOn, handovers;
    // Off and on in turn, five times each, the first pair only to warm the memory up.
    for (int round = 0; round < 12; ++round) {
        const bool bJournal = round % 2 == 1;
        auto image = Photo(w, h, 7);
        CEditHistory history(15);
        history.Reset(*image);
        CRecoveryJournal journal;
        CJournalFeed feed;
        CJournalState state;
        if (bJournal) {
            std::filesystem::create_directories(folder);
            journal.Start(folder);
            journal.Submit(feed.Collect(history, nullptr, state), state);
            journal.Flush(60000);
        }
        const bool bKept = round >= 2;
        for (int n = 0; n < 15; ++n) {
            CRect area{0, 0, w, h};
            if (bComposites)
                Composite(*image, *wall, n);
            else
                area = Stroke(*image, *wall, 300 + (n % 7) * (w / 9), 300 + (n % 11) * (h / 13));
            const auto t0 = Clock::now();
            history.Push(*image, area);
            const auto t1 = Clock::now();
            if (bJournal)
                journal.Submit(feed.Collect(history, nullptr, state), state);
            const auto t2 = Clock::now();
            if (bKept) {
                (bJournal ? timesOn : timesOff).push_back(Seconds(t0, t2));
                if (bJournal)
                    handovers.push_back(Seconds(t1, t2));
            }
            // The time between gestures a person takes; the worker writes meanwhile.
            if (bJournal)
                journal.Flush(60000);
        }
        if (bJournal) {
            journal.Flush(60000);
            bytes = journal.FileBytes();
            journal.Stop(false);
            std::filesystem::remove_all(folder);
        }
    }
    off = Median(timesOff);
    on = Median(timesOn);
    handover = Median(handovers);
}

void Restore(int w, int h, const std::string& folder)
{
    auto image = Photo(w, h, 7);
    auto wall = Photo(w, h, 99);
    const std::string jpeg = folder + "/photo.jpg";
    SaveToFile(*image, jpeg, "image/jpeg", 90);
    CEditHistory history(15);
    history.Reset(*image);
    CRecoveryJournal journal;
    CJournalFeed feed;
    CJournalState state;
    std::filesystem::create_directories(folder + "/session");
    journal.Start(folder + "/session");
    for (int n = 0; n < 15; ++n) {
        const CRect area = Stroke(*image, *wall, 300 + (n % 7) * (w / 9), 300 + (n % 11) * (h / 13));
        history.Push(*image, area);
        journal.Submit(feed.Collect(history, nullptr, state), state);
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
        CFigures f;
        Gestures(w, h, false, folder + "/strokes", f.strokeOff, f.strokeOn, f.strokeHand, f.bytesStrokes);
        Gestures(w, h, true, folder + "/composites", f.compositeOff, f.compositeOn, f.compositeHand,
                 f.bytesComposites);
        std::printf("%.0f MP (%d x %d)\n", mp, w, h);
        std::printf("  stroke push: off %.3f ms, on %.3f ms: ratio %.3f; the handover alone %.4f ms, "
                    "(push + handover) / push %.3f (target <= 1.05)\n",
                    f.strokeOff * 1e3, f.strokeOn * 1e3, f.strokeOn / f.strokeOff, f.strokeHand * 1e3,
                    1 + f.strokeHand / f.strokeOff);
        std::printf("  composite push: off %.3f ms, on %.3f ms: ratio %.3f; the handover alone %.4f ms, "
                    "(push + handover) / push %.3f (target <= 1.05)\n",
                    f.compositeOff * 1e3, f.compositeOn * 1e3, f.compositeOn / f.compositeOff,
                    f.compositeHand * 1e3, 1 + f.compositeHand / f.compositeOff);
        std::printf("  journal after 15 strokes: %.1f MB (%.2f image-sizes)\n", double(f.bytesStrokes) / 1e6,
                    double(f.bytesStrokes) / image);
        std::printf("  journal after 15 composites: %.1f MB (%.2f image-sizes)\n",
                    double(f.bytesComposites) / 1e6, double(f.bytesComposites) / image);
        Restore(w, h, folder);
        std::filesystem::remove_all(folder + "/strokes");
        std::filesystem::remove_all(folder + "/composites");
        std::filesystem::remove_all(folder + "/session");
    }
    std::filesystem::remove_all(folder);
    return 0;
}
