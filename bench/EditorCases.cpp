// The editor itself, started as the program starts it and driven offscreen as
// a person drives it: files opened and saved through the file commands, mouse
// events sent to the view, every step repainting what the editor repaints.
#include "BenchCase.h"
#include "BenchCases.h"
#include "EditorBench.h"
#include "FileOpenCases.h"
#include "LargeCases.h"

#include "../tests/files/IccProfiles.h"
#include "../tests/files/TaggedFiles.h"

#include "app/MainFrame.h"
#include "ids/ResourceIds.h"
#include "image/files/AtomicFile.h"
#include "image/files/ImageConversion.h"
#include "image/files/ImageFiles.h"
#include "image/files/ImageMetadata.h"
#include "image/files/Orientation.h"
#include "image/files/PngEncoder.h"
#include "view/MosvelView.h"

#include <QApplication>
#include <QFileInfo>
#include <QImageReader>
#include <QImageWriter>
#include <QMouseEvent>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

namespace {

using S = CBenchScene;

const std::string kQtPngLevel3 = "Png_qt_level3";

// Where the right-drag preview starts: a sky pixel inside the view at both zooms.
constexpr int32_t kPressX = 800;
constexpr int32_t kPressY = 100;
// The right-drag: 200 moves sweeping the tolerance by up to 40 either way, 4 at a time.
constexpr int64_t kPreviewMoves = 200;
constexpr int32_t kSweepStep = 4;
constexpr int32_t kSweepAmplitude = 40;
// The brush drag: 1000 moves of one pixel right, every second one also one down.
constexpr int64_t kBrushMoves = 1000;
constexpr int32_t kBrushStartX = 300;
constexpr int32_t kBrushStartY = 300;

// Tolerance offset of move i: a triangle wave 0, 4, .., 40, 36, .., -40, .., 0, ..
int32_t SweepOffset(int64_t i)
{
    const int64_t steps = kSweepAmplitude / kSweepStep; // 10 moves per quarter wave
    const int64_t phase = (i + 1) % (4 * steps);
    int64_t level = phase <= steps ? phase : phase <= 3 * steps ? 2 * steps - phase : phase - 4 * steps;
    return static_cast<int32_t>(level * kSweepStep);
}

// Client point of an image point at the view's zoom, scrolled to the origin.
QPoint ClientPoint(int32_t x, int32_t y, int32_t zoom)
{
    return QPoint(x * zoom / 100, y * zoom / 100);
}

CCaseInfo Info(const std::string& name, CTarget target)
{
    CCaseInfo info;
    info.m_strName = name;
    info.m_target = target;
    return info;
}

std::string FileSizeNote(const QString& path)
{
    char text[64];
    std::snprintf(text, sizeof text, "%.2f MB file", double(QFileInfo(path).size()) / 1e6);
    return text;
}

void RegisterOpen(CEditorBench& bench)
{
    const QString jpeg = bench.JpegPath();
    const std::string decodeName = "Reader_decode_jpeg_12MP";
    AddCase(Info(decodeName, CTarget::None()), [jpeg] { return DecodeJpegAsTheEditorReads(jpeg); });
    AddCase(Info("QtReader_decode_jpeg_12MP", CTarget::None()),
            [jpeg] { return DecodeJpegWithQtsReader(jpeg); });
    AddCase(Info("Editor_open_jpeg_12MP", CTarget::CaseTimes(decodeName, 1.15)),
            [&bench, jpeg] { return bench.OpenEdit(jpeg); });
}

// One timed save of the opened JPEG's image through save(path); the file's size
// goes into the table, beside its share of the size of compareTo's file.
void AddSaveCase(CEditorBench& bench, const std::string& name, const QString& path,
                 std::function<bool(const QString&)> save, CTarget target = CTarget::None(),
                 const QString& compareTo = {})
{
    CSequence sequence;
    sequence.m_begin = [&bench] { return bench.EnsureEdit(bench.JpegPath()); };
    sequence.m_step = [path, name, save, compareTo](int64_t) {
        const bool saved = save(path);
        std::string note = FileSizeNote(path);
        if (!compareTo.isEmpty() && QFileInfo(compareTo).size() > 0) {
            const double share = double(QFileInfo(path).size()) / double(QFileInfo(compareTo).size());
            char text[96];
            std::snprintf(text, sizeof text, ", %.1f %% of Qt's level 3 (within 2 %%: %s)", share * 100,
                          share <= 1.02 ? "yes" : "NO");
            note += text;
        }
        CBenchResults::Get().SetNote(name, note);
        return saved;
    };
    sequence.m_nSteps = 1;
    AddSequenceCase(Info(name, target), sequence);
}

// Today's yardstick: the editor's PNG save before it wrote PNG itself, Qt's
// writer at zlib level 3 (libpng's adaptive filters), from the conversion to
// Qt's picture to the checked, atomic write of the file.
bool SaveWithQtsPngWriter(const CImageBuffer& image, const QString& path)
{
    QImage picture = QImageFromImage(image);
    picture.setDotsPerMeterX(3780);
    picture.setDotsPerMeterY(3780);
    CMemorySink sink;
    QImageWriter writer(&sink, "png");
    writer.setQuality(PngQualityForLevel(3));
    if (!writer.write(picture))
        return false;
    picture = QImage();
    return WriteFileAtomically(path.toStdString(), sink.Bytes().constData(), size_t(sink.Bytes().size())) ==
           ESaveError::None;
}

void RegisterSave(CEditorBench& bench)
{
    const QString qtPng = bench.OutputPath(QStringLiteral("qt_level3.png"));
    AddSaveCase(bench, kQtPngLevel3, qtPng,
                [&bench](const QString& path) { return SaveWithQtsPngWriter(*bench.View()->m_pEdit, path); });
    for (const char* ext : {"bmp", "jpg", "png", "gif", "tiff"}) {
        const bool png = std::string(ext) == "png";
        AddSaveCase(
            bench, std::string("Editor_save_") + ext,
            bench.OutputPath(QStringLiteral("saved.") + QLatin1String(ext)),
            [&bench, ext](const QString& path) {
                return bench.View()->SaveEditImage(path, QLatin1String(ext));
            },
            png ? CTarget::CaseTimes(kQtPngLevel3, 0.35) : CTarget::None(), png ? qtPng : QString());
    }
    // The settings the PNG writer was chosen from, on the same picture: the
    // encode alone, into memory, on the cores the program uses.
    const struct {
        const char* name;
        CPngSettings settings;
    } variants[] = {{"sub_level1_rle", {EPngFilter::Sub, 1, 3}},
                    {"up_level1_rle", {EPngFilter::Up, 1, 3}},
                    {"up_level2", {EPngFilter::Up, 2, 0}},
                    {"up_level3", {EPngFilter::Up, 3, 0}},
                    {"up_level3_chain16", {EPngFilter::Up, 3, 0, 4, 6, 32, 16}},
                    {"up_level3_chain12", {EPngFilter::Up, 3, 0, 4, 6, 32, 12}},
                    {"up_level3_chain12_rle_bands", DefaultPngSettings()},
                    {"up_level3_chain8", {EPngFilter::Up, 3, 0, 4, 6, 32, 8}},
                    {"paeth_level3", {EPngFilter::Paeth, 3, 0}},
                    {"adaptive_level3", {EPngFilter::Adaptive, 3, 0}},
                    {"up_level6", {EPngFilter::Up, 6, 0}}};
    for (const auto& variant : variants) {
        const std::string name = std::string("Png_settings_") + variant.name;
        const CPngSettings settings = variant.settings;
        CSequence sequence;
        sequence.m_begin = [&bench] { return bench.EnsureEdit(bench.JpegPath()); };
        sequence.m_step = [&bench, name, settings, qtPng](int64_t) {
            CMemorySink sink;
            const bool ok = EncodePng(*bench.View()->m_pEdit, sink, settings) == ESaveError::None;
            char text[96];
            std::snprintf(text, sizeof text, "%.2f MB, %.1f %% of Qt's level 3", double(sink.size()) / 1e6,
                          100.0 * double(sink.size()) / double(std::max<qint64>(QFileInfo(qtPng).size(), 1)));
            CBenchResults::Get().SetNote(name, text);
            return ok;
        };
        sequence.m_nSteps = 1;
        AddSequenceCase(Info(name, CTarget::None()), sequence);
    }
}

// The flat illustration saved as PNG by SaveToFile and by Qt's writer.
void RegisterIllustrationSave(CEditorBench& bench, const CBenchScene& scene)
{
    const CImageBuffer* image = scene.m_pIllustration.get();
    const QString qtPng = bench.OutputPath(QStringLiteral("qt_illustration.png"));
    const QString ours = bench.OutputPath(QStringLiteral("illustration.png"));
    const std::string qtName = kQtPngLevel3 + "_illustration";
    const std::string name = "Png_save_illustration";
    CSequence qt;
    qt.m_step = [image, qtPng, qtName](int64_t) {
        const bool ok = SaveWithQtsPngWriter(*image, qtPng);
        CBenchResults::Get().SetNote(qtName, FileSizeNote(qtPng));
        return ok;
    };
    AddSequenceCase(Info(qtName, CTarget::None()), qt);
    CSequence save;
    save.m_step = [image, ours, qtPng, name](int64_t) {
        const bool ok = SaveToFile(*image, ours.toStdString(), "image/png", 80) == ESaveError::None;
        const double share =
            double(QFileInfo(ours).size()) / double(std::max<qint64>(QFileInfo(qtPng).size(), 1));
        char text[96];
        std::snprintf(text, sizeof text, ", %.1f %% of Qt's level 3 (within 2 %%: %s)", share * 100,
                      share <= 1.02 ? "yes" : "NO");
        CBenchResults::Get().SetNote(name, FileSizeNote(ours) + text);
        return ok;
    };
    AddSequenceCase(Info(name, CTarget::CaseTimes(qtName, 0.35)), save);
}

// The scene's photo as a TIFF tagged with a profile of Adobe RGB's primaries
// (gamma 2.2, the tests' own), written through the file layer's own save with
// the profile of a small file tagged by Exiv2; empty when it cannot be made.
QString TaggedPhoto(CEditorBench& bench, const CImageBuffer& photo)
{
    const std::string small = bench.OutputPath(QStringLiteral("tagged-small.png")).toStdString();
    const auto pixel = CImageBuffer::CreateBlankImage(1, 1);
    if (!pixel || SaveToFile(*pixel, small, "image/png", 80) != ESaveError::None ||
        !SetIccProfile(small, AdobeLikeProfile()))
        return QString();
    const QString tagged = bench.OutputPath(QStringLiteral("photo-adobe.tiff"));
    if (SaveToFile(photo, tagged.toStdString(), "image/tiff", 80, ReadImageMetadata(small), nullptr) !=
        ESaveError::None)
        return QString();
    return tagged;
}

void RegisterPreview(CEditorBench& bench, const CBenchScene& scene)
{
    // The same drag at zoom 100 on the photo tagged Adobe RGB: its display is
    // converted to sRGB.
    const QString tagged = TaggedPhoto(bench, *scene.m_pPhoto);
    struct CPreview {
        int32_t zoom;
        QString path;
        std::string name;
        CTarget target;
    };
    std::vector<CPreview> previews = {
        {100, bench.PhotoPath(), "Editor_preview_move_zoom100", CTarget::AtMost(6.0)},
        {25, bench.PhotoPath(), "Editor_preview_move_zoom25", CTarget::AtMost(6.0)}};
    if (!tagged.isEmpty())
        previews.push_back({100, tagged, "Editor_preview_move_zoom100_adobe",
                            CTarget::CaseTimes("Editor_preview_move_zoom100", 1.5)});
    for (const CPreview& preview : previews) {
        const int32_t zoom = preview.zoom;
        const QString path = preview.path;
        CSequence drag;
        drag.m_begin = [&bench, zoom, path] {
            // The drags before were undone: nothing to ask about before another photo opens.
            bench.View()->m_bEditModified = false;
            if (!bench.Prepare(path, IDC_SUB_WHOLE, zoom))
                return false;
            SendButton(bench.View(), QEvent::MouseButtonPress, Qt::RightButton,
                       ClientPoint(kPressX, kPressY, zoom));
            return bench.View()->m_bRightPreview;
        };
        drag.m_step = [&bench, zoom](int64_t i) {
            SendMove(bench.View(), ClientPoint(kPressX + SweepOffset(i), kPressY, zoom), Qt::RightButton);
            return true;
        };
        drag.m_end = [&bench, zoom] {
            // The release commits the preview; undo takes the edit back for the next repetition.
            SendButton(bench.View(), QEvent::MouseButtonRelease, Qt::RightButton,
                       ClientPoint(kPressX, kPressY, zoom));
            bench.Command(ID_EDIT_UNDO);
        };
        drag.m_nSteps = kPreviewMoves;
        AddSequenceCase(Info(preview.name, preview.target), drag);
    }
}

// One left click of the whole or the fill composite on the sky, from the
// press to the painted result; undone untimed after each.
void RegisterClicks(CEditorBench& bench)
{
    for (const bool fill : {false, true}) {
        CSequence click;
        click.m_begin = [&bench, fill] {
            return bench.Prepare(bench.PhotoPath(), fill ? IDC_SUB_FILL : IDC_SUB_WHOLE, 100);
        };
        click.m_step = [&bench](int64_t) {
            const QPoint at = ClientPoint(kPressX, kPressY, 100);
            SendButton(bench.View(), QEvent::MouseButtonPress, Qt::LeftButton, at);
            SendButton(bench.View(), QEvent::MouseButtonRelease, Qt::LeftButton, at);
            return bench.View()->m_bCanUndo;
        };
        click.m_end = [&bench] { bench.Command(ID_EDIT_UNDO); };
        click.m_nSteps = 1;
        AddSequenceCase(Info(fill ? "Editor_click_fill" : "Editor_click_whole", CTarget::AtMost(5.0)), click);
    }
}

void RegisterBrushDrag(CEditorBench& bench)
{
    CSequence drag;
    drag.m_begin = [&bench] {
        if (!bench.Prepare(bench.PhotoPath(), IDC_SUB_PAINT_WALL, 100))
            return false;
        bench.Command(IDC_BRUSH_256);
        SendButton(bench.View(), QEvent::MouseButtonPress, Qt::LeftButton, QPoint(kBrushStartX, kBrushStartY));
        return bench.View()->m_bDragging && bench.View()->m_pBrush &&
               bench.View()->m_pBrush->GetWidth() == 256;
    };
    drag.m_step = [&bench](int64_t i) {
        const int32_t x = kBrushStartX + static_cast<int32_t>(i + 1);
        const int32_t y = kBrushStartY + static_cast<int32_t>((i + 1) / 2);
        SendMove(bench.View(), QPoint(x, y), Qt::LeftButton);
        return true;
    };
    drag.m_end = [&bench] {
        SendButton(bench.View(), QEvent::MouseButtonRelease, Qt::LeftButton,
                   QPoint(kBrushStartX + int32_t(kBrushMoves), kBrushStartY + int32_t(kBrushMoves / 2)));
        bench.Command(ID_EDIT_UNDO);
    };
    drag.m_nSteps = kBrushMoves;
    CCaseInfo info = Info("Editor_brush256_move", CTarget::None());
    info.m_strRateUnit = "moves";
    AddSequenceCase(info, drag);
}

// Turning a decoded 12 MP photo upright: a half turn in place (orientation 3)
// and a quarter turn into a new shareable image (6), as an open does after the
// decode; the fresh pages of the new image cost most of the quarter turn.
void RegisterOrientation(const CBenchScene& scene)
{
    for (int orientation : {3, 6}) {
        auto held =
            std::make_shared<std::unique_ptr<CImageBuffer>>(CImageBuffer::CreateCopy(*scene.m_pPhoto));
        AddCase(Info("Orientation_turn" + std::to_string(orientation) + "_12MP",
                     CTarget::AtMost(orientation == 3 ? 2.0 : 15.0)),
                [held, orientation] {
                    *held = TurnUpright(std::move(*held), orientation);
                    return *held != nullptr;
                });
    }
}

} // namespace

std::string RegisterEditorCases(const CBenchScene& scene)
{
    CEditorBench* bench = CEditorBench::Start(scene);
    if (!bench)
        return "not measured: the editor could not be started offscreen with a 1600 x 1000 view";
    RegisterOpen(*bench);
    RegisterFileOpenCases(*bench);
    RegisterOrientation(scene);
    RegisterSave(*bench);
    RegisterIllustrationSave(*bench, scene);
    RegisterPreview(*bench, scene);
    RegisterClicks(*bench);
    RegisterBrushDrag(*bench);
    RegisterLargeCases(*bench);
    return {};
}

void FinishEditorCases()
{
    PrintLargeCases(stdout);
    CEditorBench::Stop();
}
