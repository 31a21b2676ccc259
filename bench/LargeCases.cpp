// Photos of 100 megapixels (10000 x 10000, made in memory when a case first
// needs them): the right-drag preview, the history's pushes and memory, undo
// and redo, the editor's peak resident memory and opening a JPEG. Every time
// is a ratio to a memcpy of one 400 MB buffer timed in the same run; select
// them with --benchmark_filter=L100 and run nothing else beside them.
#include "LargeCases.h"
#include "BenchCase.h"
#include "BenchCases.h"
#include "EditorBench.h"

#include "compose/Brush.h"
#include "compose/ColorRange.h"
#include "history/EditHistory.h"
#include "history/TileMemory.h"
#include "ids/ResourceIds.h"
#include "image/MappingRelease.h"
#include "image/PixelMemory.h"
#include "image/files/ImageFiles.h"
#include "view/MosvelView.h"

#include <QApplication>
#include <QFileInfo>
#include <QImageReader>
#include <QMouseEvent>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <malloc.h>
#include <string>
#include <vector>

namespace {

using S = CBenchScene;

constexpr int32_t kSide = 10000;
const std::string kMemcpy400 = "L100_memcpy_400MB";
const std::string kPreview12 = "Editor_preview_move_zoom";
const std::string kPushCompositeFresh = "L100_history_push_composite_fresh";

// The photo and wall at 100 MP and the memcpy's target buffer, made once.
struct CLargeScene {
    std::unique_ptr<CImageBuffer> pPhoto, pWall, pBrush;
    std::unique_ptr<uint8_t[]> pCopy;
    QString strPhotoJpeg, strWallJpeg;
    bool bTried = false;
};

CLargeScene& Scene()
{
    static CLargeScene scene;
    return scene;
}

size_t ImageBytes()
{
    return size_t(kSide) * kSide * CImageBuffer::kBytesPerPixel;
}

bool EnsureScene()
{
    CLargeScene& s = Scene();
    if (!s.bTried) {
        s.bTried = true;
        s.pPhoto = MakePhotoImage(kSide, kSide);
        s.pWall = MakeWallImage(kSide, kSide);
        s.pBrush = MakeRoundBrush(256);
        s.pCopy.reset(new (std::nothrow) uint8_t[ImageBytes()]);
        if (s.pCopy)
            std::memset(s.pCopy.get(), 0, ImageBytes());
    }
    return s.pPhoto && s.pWall && s.pBrush && s.pCopy;
}

// The figures that are not times: value in image-sizes, limit, and a note.
struct CMemoryFigure {
    std::string strName;
    double dValue;
    double dLimit;
    std::string strNote;
};
std::vector<CMemoryFigure>& MemoryFigures()
{
    static std::vector<CMemoryFigure> figures;
    return figures;
}

void AddMemoryFigure(const std::string& name, double value, double limit, const std::string& note)
{
    for (CMemoryFigure& figure : MemoryFigures())
        if (figure.strName == name) {
            figure = {name, value, limit, note};
            return;
        }
    MemoryFigures().push_back({name, value, limit, note});
}

// kB of a line of /proc/self/status ("VmHWM", "VmRSS"), or -1.
long StatusKb(const char* key)
{
    std::ifstream status("/proc/self/status");
    std::string line;
    const std::string prefix = std::string(key) + ":";
    while (std::getline(status, line))
        if (line.compare(0, prefix.size(), prefix) == 0)
            return std::stol(line.substr(prefix.size()));
    return -1;
}

// Makes VmHWM start again from VmRSS; false where the kernel does not offer it.
bool ResetPeak()
{
    std::ofstream clear("/proc/self/clear_refs");
    clear << "5";
    clear.flush();
    return bool(clear);
}

CCaseInfo Info(const std::string& name, CTarget target)
{
    CCaseInfo info;
    info.m_strName = name;
    info.m_target = target;
    return info;
}

// The view's images dropped, so that the next case starts from nothing.
void EmptyView(CMosvelView& view)
{
    view.m_pEdit.reset();
    view.m_pApplied.reset();
    view.m_pDisplay.reset();
    view.m_pWallLayer.reset();
    view.m_pWall.reset();
    // The scene's photo carries no metadata, whichever file the view opened before.
    view.m_pEditMetadata.reset();
    auto pTiny = CImageBuffer::CreateBlankImage(1, 1);
    view.m_pHistory->Reset(*pTiny);
}

// The 100 MP photo as the edit image and the wall at offset 0, as opening
// both leaves the view.
bool LoadLarge(CEditorBench& bench, int subModeId, int zoom)
{
    if (!EnsureScene())
        return false;
    CMosvelView& view = *bench.View();
    if (!view.m_pEdit || view.m_pEdit->GetWidth() != kSide || !view.m_pWall ||
        view.m_pWall->GetWidth() != kSide) {
        EmptyView(view);
        view.m_pEdit = CImageBuffer::CreateCopy(*Scene().pPhoto);
        view.m_pApplied = CImageBuffer::CreateCopy(*Scene().pPhoto);
        view.m_pDisplay = CImageBuffer::CreateCopy(*Scene().pPhoto);
        view.m_pWall = CImageBuffer::CreateCopy(*Scene().pWall);
        // A wall of the edit image's size at offset 0 is its own layer, as opening it leaves the view.
        view.m_pWallLayer = view.m_pWall;
        view.m_ptWallOffset = {};
        if (!view.m_pEdit || !view.m_pApplied || !view.m_pDisplay || !view.m_pWall || !view.m_pWallLayer ||
            !view.m_pHistory->Reset(*view.m_pEdit))
            return false;
    }
    return bench.PrepareLoaded(subModeId, zoom);
}

// A stroke of the 256 brush over 1000 pixels, as the editor's brush case
// drags it: right, and down every second pixel. Returns the area it painted.
CRect Stroke(CImageBuffer& image, const CImageBuffer& source, int32_t x, int32_t y)
{
    const CImageBuffer& brush = *Scene().pBrush;
    StrokeBrush(image, source, brush, x, y, 1000, 500);
    return {x, y, x + 1000 + brush.GetWidth(), y + 500 + brush.GetHeight()};
}

// A whole composite that changes the sky: the wall in, or the photo back.
void Composite(CImageBuffer& image, int n)
{
    const CImageBuffer& source = n % 2 ? *Scene().pPhoto : *Scene().pWall;
    ComposeColorRange(image, *Scene().pPhoto, source, S::kAreaRed, S::kAreaGreen, S::kAreaBlue, S::kTolerance,
                      S::kTolerance, S::kTolerance, 0, 3);
}

// Bytes of the 256 x 64 tiles of b that differ from a, counted plainly.
size_t ChangedTileBytes(const CImageBuffer& a, const CImageBuffer& b)
{
    size_t bytes = 0;
    const int32_t tw = CTiledSnapshot::kTileWidth, th = CTiledSnapshot::kTileHeight;
    for (int32_t top = 0; top < kSide; top += th)
        for (int32_t left = 0; left < kSide; left += tw) {
            const int32_t w = std::min(tw, kSide - left), h = std::min(th, kSide - top);
            bool differs = false;
            for (int32_t y = top; y < top + h && !differs; ++y)
                differs = std::memcmp(a.GetRow(y) + size_t(left) * 4, b.GetRow(y) + size_t(left) * 4,
                                      size_t(w) * 4) != 0;
            bytes += differs ? size_t(w) * h * 4 : 0;
        }
    return bytes;
}

void RegisterBaseline400()
{
    AddCase(Info(kMemcpy400, CTarget::None()), [] {
        if (!EnsureScene())
            return false;
        std::memcpy(Scene().pCopy.get(), Scene().pPhoto->GetBits(), ImageBytes());
        benchmark::DoNotOptimize(Scene().pCopy.get());
        benchmark::ClobberMemory();
        return true;
    })->Repetitions(5);
}

// One left click of the whole or the fill composite on the sky, from the
// press to the painted result (the release included); undone untimed after
// each, so that every click changes the picture.
void RegisterClicks(CEditorBench& bench)
{
    for (const bool fill : {false, true}) {
        CSequence click;
        click.m_begin = [&bench, fill] { return LoadLarge(bench, fill ? IDC_SUB_FILL : IDC_SUB_WHOLE, 100); };
        click.m_step = [&bench](int64_t) {
            const QPoint at(S::kSeedX * 1600 / kSide, S::kSeedY);
            SendButton(bench.View(), QEvent::MouseButtonPress, Qt::LeftButton, at);
            SendButton(bench.View(), QEvent::MouseButtonRelease, Qt::LeftButton, at);
            return bench.View()->m_bCanUndo;
        };
        click.m_end = [&bench] { bench.Command(ID_EDIT_UNDO); };
        click.m_nSteps = 1;
        AddSequenceCase(
            Info(fill ? "L100_click_fill" : "L100_click_whole", CTarget::CaseTimes(kMemcpy400, 5)), click)
            ->Repetitions(5);
    }
}

// The editor's PNG save of the 100 MP photo, from the command to the file on the disk.
void RegisterSavePng(CEditorBench& bench)
{
    CSequence save;
    const QString path = bench.OutputPath(QStringLiteral("saved100.png"));
    save.m_begin = [&bench] { return LoadLarge(bench, IDC_SUB_WHOLE, 100); };
    save.m_step = [&bench, path](int64_t) {
        const bool saved = bench.View()->SaveEditImage(path, QStringLiteral("png"));
        char note[48];
        std::snprintf(note, sizeof note, "%.1f MB file", double(QFileInfo(path).size()) / 1e6);
        CBenchResults::Get().SetNote("L100_editor_save_png", note);
        return saved;
    };
    save.m_nSteps = 1;
    AddSequenceCase(Info("L100_editor_save_png", CTarget::CaseTimes(kMemcpy400, 70)), save)->Repetitions(3);
}

void RegisterPreview(CEditorBench& bench)
{
    for (int32_t zoom : {100, 25}) {
        CSequence drag;
        const QPoint press(800 * zoom / 100, 100 * zoom / 100);
        drag.m_begin = [&bench, zoom, press] {
            if (!LoadLarge(bench, IDC_SUB_WHOLE, zoom))
                return false;
            SendButton(bench.View(), QEvent::MouseButtonPress, Qt::RightButton, press);
            return bench.View()->m_bRightPreview;
        };
        drag.m_step = [&bench, press](int64_t i) {
            // Sweeps the tolerance by up to 40 either way, 4 at a time.
            const int64_t phase = (i + 1) % 40;
            const int64_t level = phase <= 10 ? phase : phase <= 30 ? 20 - phase : phase - 40;
            SendMove(bench.View(), press + QPoint(int(level * 4), 0), Qt::RightButton);
            return true;
        };
        drag.m_end = [&bench, press] {
            SendButton(bench.View(), QEvent::MouseButtonRelease, Qt::RightButton, press);
            bench.Command(ID_EDIT_UNDO);
        };
        drag.m_nSteps = 100;
        AddSequenceCase(
            Info("L100_preview_move_zoom" + std::to_string(zoom), CTarget::CaseTimes(kMemcpy400, 0.5)), drag)
            ->Repetitions(5);
    }
}

// History pushes on their own, as the view makes them after a stroke and after
// a whole composite, with the history full (every push also drops the oldest).
// The push after a composite is timed twice: while the history drops the
// strokes before it, the changed tiles take memory new to the history (which
// the system must clear first); once the history holds only composites, every
// push drops one whose tiles' memory it can use again.
void RegisterHistoryPushes(CEditorBench& bench)
{
    constexpr int kCompositeRuns = 11;
    struct CState {
        std::unique_ptr<CImageBuffer> pImage;
        std::unique_ptr<CEditHistory> pHistory;
        CRect area;
        int n = 0;
        int nComposites = 0; // composites pushed into this history
        int nCompositeRuns = 0;
    };
    auto state = std::make_shared<CState>();
    auto start = [state, &bench] {
        if (!EnsureScene())
            return false;
        if (!state->pImage) {
            // The view's images are not needed from here on.
            EmptyView(*bench.View());
            state->pImage = CImageBuffer::CreateCopy(*Scene().pPhoto);
            state->pHistory = std::make_unique<CEditHistory>(15);
            state->nComposites = 0;
            if (!state->pImage || !state->pHistory->Reset(*state->pImage))
                return false;
        }
        return true;
    };
    CSequence stroke;
    stroke.m_begin = [state, start] {
        if (!start())
            return false;
        const int n = state->n++;
        state->area = Stroke(*state->pImage, *Scene().pWall, 300 + (n % 7) * 1100, 300 + (n % 11) * 800);
        return true;
    };
    stroke.m_step = [state](int64_t) { return state->pHistory->Push(*state->pImage, state->area); };
    stroke.m_nSteps = 1;
    AddSequenceCase(Info("L100_history_push_stroke256", CTarget::CaseTimes(kMemcpy400, 0.05)), stroke)
        ->Repetitions(31);

    auto composite = [state] {
        Composite(*state->pImage, state->n++);
        ++state->nComposites;
    };
    CSequence fresh;
    fresh.m_begin = [start, composite] {
        if (!start())
            return false;
        composite();
        return true;
    };
    fresh.m_step = [state](int64_t) { return state->pHistory->Push(*state->pImage); };
    fresh.m_nSteps = 1;
    AddSequenceCase(Info(kPushCompositeFresh, CTarget::None()), fresh)->Repetitions(kCompositeRuns);

    CSequence full;
    full.m_begin = [state, start, composite] {
        if (!start())
            return false;
        // Not timed: composites until the history holds no earlier state but
        // the one before the first of them.
        while (state->nComposites < 15) {
            composite();
            if (!state->pHistory->Push(*state->pImage))
                return false;
        }
        composite();
        return true;
    };
    full.m_step = [state](int64_t) { return state->pHistory->Push(*state->pImage); };
    full.m_end = [state] {
        // After the last run of the last push case the memory goes.
        if (++state->nCompositeRuns < kCompositeRuns)
            return;
        state->pImage.reset();
        state->pHistory.reset();
    };
    full.m_nSteps = 1;
    AddSequenceCase(Info("L100_history_push_composite", CTarget::CaseTimes(kMemcpy400, 1.2)), full)
        ->Repetitions(kCompositeRuns);
}

// What the history holds after 15 strokes and after 15 whole composites.
void RegisterHistoryMemory()
{
    CSequence measure;
    measure.m_begin = [] { return EnsureScene(); };
    measure.m_step = [](int64_t) {
        const double image = double(ImageBytes());
        for (bool bComposites : {false, true}) {
            auto pImage = CImageBuffer::CreateCopy(*Scene().pPhoto);
            auto pBefore = CImageBuffer::CreateCopy(*Scene().pPhoto);
            CEditHistory history(15);
            if (!pImage || !pBefore || !history.Reset(*pImage))
                return false;
            size_t changed = 0;
            for (int n = 0; n < 15; ++n) {
                CRect area{0, 0, kSide, kSide};
                if (bComposites)
                    Composite(*pImage, n);
                else
                    area = Stroke(*pImage, *Scene().pWall, 300 + (n % 7) * 1100, 300 + (n % 11) * 800);
                if (bComposites) {
                    changed += ChangedTileBytes(*pBefore, *pImage);
                    pBefore->CopyFrom(*pImage, 0, 0, 0, 0, kSide, kSide);
                }
                if (!history.Push(*pImage, area))
                    return false;
            }
            const double held = double(history.GetByteCount()) / image;
            const double chunks = double(TileMemory::GetHeldBytes()) / image;
            if (bComposites) {
                char note[96];
                std::snprintf(note, sizeof note, "one image-size + changed tiles = %.2f, + 5 %%; chunks %.2f",
                              (image + double(changed)) / image, chunks);
                AddMemoryFigure("L100_history_bytes_15_composites", held,
                                (image + double(changed)) * 1.05 / image, note);
            } else {
                char note[64];
                std::snprintf(note, sizeof note, "today 16; chunks %.2f", chunks);
                AddMemoryFigure("L100_history_bytes_15_strokes", held, 1.1, note);
            }
        }
        return true;
    };
    measure.m_nSteps = 1;
    AddSequenceCase(Info("L100_history_memory", CTarget::None()), measure)->Repetitions(1);
}

// Undo and redo of a 1000-pixel stroke of the 256 brush, the display rebuilt
// and the view painted: the figure is one undo or one redo.
void RegisterUndoRedo(CEditorBench& bench)
{
    CSequence steps;
    steps.m_begin = [&bench] {
        if (!LoadLarge(bench, IDC_SUB_PAINT_WALL, 100))
            return false;
        bench.Command(IDC_BRUSH_256);
        CMosvelView* pView = bench.View();
        SendButton(pView, QEvent::MouseButtonPress, Qt::LeftButton, QPoint(300, 300));
        for (int i = 1; i <= 1000; ++i)
            SendMove(pView, QPoint(300 + i, 300 + i / 2), Qt::LeftButton);
        SendButton(pView, QEvent::MouseButtonRelease, Qt::LeftButton, QPoint(1300, 800));
        return pView->m_bCanUndo;
    };
    steps.m_step = [&bench](int64_t i) {
        bench.Command(i % 2 ? ID_EDIT_REDO : ID_EDIT_UNDO);
        return true;
    };
    steps.m_end = [&bench] { bench.Command(ID_EDIT_UNDO); };
    steps.m_nSteps = 20;
    AddSequenceCase(Info("L100_undo_redo_stroke256", CTarget::CaseTimes(kMemcpy400, 0.1)), steps)
        ->Repetitions(5);
}

// The editor's peak resident memory from an empty view: the 100 MP photo and
// wall opened through the file commands (JPEG), then 15 strokes of the 256
// brush. Counted from the resident memory before the opens.
void RegisterPeakMemory(CEditorBench& bench)
{
    CSequence measure;
    measure.m_begin = [] { return EnsureScene() && !Scene().strPhotoJpeg.isEmpty(); };
    measure.m_step = [&bench](int64_t) {
        CMosvelView& view = *bench.View();
        EmptyView(view);
        // Memory freed by earlier cases goes back first, so that the opens cannot reuse it unseen.
        WaitForReleasedMappings();
        malloc_trim(0);
        const long before = StatusKb("VmRSS");
        const bool bReset = ResetPeak();
        if (!bench.OpenEdit(Scene().strPhotoJpeg))
            return false;
        // What the idle window does after an open, as the user looks at the picture.
        while (view.IsPrefaulting())
            QCoreApplication::processEvents();
        if (!bench.OpenWall(Scene().strWallJpeg))
            return false;
        if (!bench.PrepareLoaded(IDC_SUB_PAINT_WALL, 100))
            return false;
        bench.Command(IDC_BRUSH_256);
        for (int n = 0; n < 15; ++n) {
            const int x = 300 + (n % 5) * 200, y = 100 + (n % 3) * 200;
            SendButton(&view, QEvent::MouseButtonPress, Qt::LeftButton, QPoint(x, y));
            for (int i = 1; i <= 100; ++i)
                SendMove(&view, QPoint(x + i * 2, y + i), Qt::LeftButton);
            SendButton(&view, QEvent::MouseButtonRelease, Qt::LeftButton, QPoint(x + 200, y + 100));
        }
        WaitForReleasedMappings(); // what the opens dropped counts until it is back
        const long peak = StatusKb("VmHWM");
        const long now = StatusKb("VmRSS");
        // Pages of the in-memory files that hold opened pictures count in the
        // resident figures only where a mapping has touched them (and once per
        // mapping that has): the memory in use now is the rest of the resident
        // memory plus those files whole. The figure is the larger of the two.
        const double files = double(GetInMemoryFileBytes());
        const double inUse = double(now - StatusKb("RssShmem")) * 1024 + files;
        const double image = double(ImageBytes());
        const double peakSizes = double(peak - before) * 1024 / image;
        const double inUseSizes = (inUse - double(before) * 1024) / image;
        char note[160];
        std::snprintf(note, sizeof note, "%s %.2f; in use after: %.2f, of which in-memory files %.2f",
                      bReset ? "VmHWM since the opens" : "VmHWM of the whole run (no clear_refs)", peakSizes,
                      inUseSizes, files / image);
        AddMemoryFigure("L100_editor_peak_rss_15_strokes", std::max(peakSizes, inUseSizes), 6.0, note);
        EmptyView(view);
        return true;
    };
    measure.m_nSteps = 1;
    AddSequenceCase(Info("L100_editor_peak_rss", CTarget::None()), measure)->Repetitions(1);
}

void RegisterOpen(CEditorBench& bench)
{
    const std::string decodeName = "L100_reader_decode_jpeg";
    AddCase(Info(decodeName, CTarget::None()), [] {
        return EnsureScene() && !Scene().strPhotoJpeg.isEmpty() &&
               DecodeJpegAsTheEditorReads(Scene().strPhotoJpeg);
    })->Repetitions(3);
    AddCase(Info("L100_qt_reader_decode_jpeg", CTarget::None()), [] {
        return EnsureScene() && !Scene().strPhotoJpeg.isEmpty() &&
               DecodeJpegWithQtsReader(Scene().strPhotoJpeg);
    })->Repetitions(3);
    AddCase(Info("L100_editor_open_jpeg", CTarget::CaseTimes(decodeName, 1.15)), [&bench] {
        if (!EnsureScene() || Scene().strPhotoJpeg.isEmpty())
            return false;
        EmptyView(*bench.View());
        return bench.OpenEdit(Scene().strPhotoJpeg);
    })->Repetitions(3);
}

} // namespace

void RegisterLargeCases(CEditorBench& bench)
{
    // The JPEG files are written only when a case asks for the scene.
    static bool s_bFiles = false;
    auto files = [&bench] {
        if (s_bFiles || !EnsureScene())
            return;
        s_bFiles = true;
        const QString photo = bench.OutputPath(QStringLiteral("photo100.jpg"));
        const QString wall = bench.OutputPath(QStringLiteral("wall100.jpg"));
        if (SaveToFile(*Scene().pPhoto, photo.toStdString(), "image/jpeg", 90) == ESaveError::None &&
            SaveToFile(*Scene().pWall, wall.toStdString(), "image/jpeg", 90) == ESaveError::None) {
            Scene().strPhotoJpeg = photo;
            Scene().strWallJpeg = wall;
        }
    };
    RegisterBaseline400();
    RegisterPreview(bench);
    RegisterClicks(bench);
    RegisterSavePng(bench);
    RegisterUndoRedo(bench);
    RegisterHistoryPushes(bench);
    RegisterHistoryMemory();
    // The file cases need the files: a first case writes them.
    CSequence write;
    write.m_begin = [files] {
        files();
        return !Scene().strPhotoJpeg.isEmpty();
    };
    write.m_step = [](int64_t) { return true; };
    AddSequenceCase(Info("L100_write_jpeg_files", CTarget::None()), write)->Repetitions(1);
    RegisterOpen(bench);
    RegisterPeakMemory(bench);
}

void PrintLargeCases(FILE* out)
{
    const CBenchResults& results = CBenchResults::Get();
    const std::optional<double> base = results.SecondsOf(kMemcpy400);
    if (!base && MemoryFigures().empty())
        return;
    std::fprintf(out, "\n100 MP (10000 x 10000, view 1600 x 1000): ratios to one memcpy of 400 MB");
    if (base)
        std::fprintf(out, " (%.1f ms in this run)", *base * 1e3);
    std::fprintf(out, "\n%-36s %10s %8s  %-34s %s\n", "case", "ms", "ratio", "target", "met");
    auto row = [&](const std::string& name, double limit, const std::string& target,
                   const std::optional<double>& other = std::nullopt, const std::string& otherName = {}) {
        const std::optional<double> seconds = results.SecondsOf(name);
        if (!seconds || !base)
            return;
        const double ratio = *seconds / *base;
        bool met = ratio <= limit;
        std::string text = target;
        if (other) {
            met = met && *seconds <= *other;
            text += " and <= " + otherName;
        }
        std::fprintf(out, "%-36s %10.2f %8.3f  %-34s %s\n", name.c_str(), *seconds * 1e3, ratio, text.c_str(),
                     met ? "yes" : "NO");
    };
    row("L100_preview_move_zoom100", 0.5, "<= 0.5x", results.SecondsOf(kPreview12 + "100"), "12 MP case");
    row("L100_preview_move_zoom25", 0.5, "<= 0.5x", results.SecondsOf(kPreview12 + "25"), "12 MP case");
    row("L100_click_whole", 5, "<= 5x (press to painted result)");
    row("L100_click_fill", 5, "<= 5x (press to painted result)");
    row("L100_editor_save_png", 70, "<= 70x");
    row("L100_history_push_stroke256", 0.05, "<= 0.05x");
    row("L100_history_push_composite", 1.2, "<= 1.2x");
    if (const auto fresh = results.SecondsOf(kPushCompositeFresh); fresh && base)
        std::fprintf(out, "%-36s %10.2f %8.3f  %-34s %s\n", kPushCompositeFresh.c_str(), *fresh * 1e3,
                     *fresh / *base, "- (its tiles in new memory)", "-");
    row("L100_undo_redo_stroke256", 0.1, "<= 0.1x (one undo or redo)");
    if (const auto decode = results.SecondsOf("L100_reader_decode_jpeg")) {
        if (const auto open = results.SecondsOf("L100_editor_open_jpeg"))
            std::fprintf(out, "%-36s %10.2f %8.3f  %-34s %s\n", "L100_editor_open_jpeg", *open * 1e3,
                         *open / *decode, "<= 1.15x one decode", *open <= *decode * 1.15 ? "yes" : "NO");
    }
    for (const CMemoryFigure& figure : MemoryFigures())
        std::fprintf(out, "%-36s %10s %8.2f  <= %-31.2f %s  (image-sizes; %s)\n", figure.strName.c_str(), "",
                     figure.dValue, figure.dLimit, figure.dValue <= figure.dLimit ? "yes" : "NO",
                     figure.strNote.c_str());
    if (!results.SecondsOf(kPreview12 + "100"))
        std::fprintf(out,
                     "(the 12 MP preview cases did not run: select them too for the second condition)\n");
}
