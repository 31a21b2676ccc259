/*
 * Runs one editor inside the benchmark process and drives it through its own commands, with a
 * prompt object answering its dialogs. Start writes the scene's images to a temporary folder,
 * brings up Qt and the editor, and publishes the bench in g_pBench once the view has its fixed
 * size; Stop destroys it. To open an image, a path is left in the prompt and the view's command is
 * run, whose file dialog then takes that path. m_strEdit and m_bWall record what is loaded, so
 * repeated preparation can skip the opening. The decode and mouse functions at the end use none of
 * this state.
 */
#include "EditorBench.h"

#include "app/MainFrame.h"
#include "app/MosvelApp.h"
#include "ids/ResourceIds.h"
#include "image/files/ImageFiles.h"
#include "image/files/JpegRows.h"
#include "platform/FileDialog.h"
#include "platform/Prompt.h"
#include "view/MosvelView.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QImageReader>
#include <QMouseEvent>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cstdio>

#include <sys/mman.h>

namespace {

// Answers the editor's questions: file dialogs from the path given next,
// every other box with OK. A message during a case means something failed,
// so it is printed.
class CBenchPrompt : public CPrompt {
  public:
    int MessageBox(QWidget*, const QString& text, const QString&, unsigned) override
    {
        std::fprintf(stderr, "quorrel-bench: the editor said: %s\n", text.toUtf8().constData());
        return IDOK;
    }
    int RunFileDialog(CFileDialog& dialog) override
    {
        // A path answers one dialog only: it is cleared when taken, so a further dialog is
        // cancelled instead of opening the same file again.
        if (m_strNextPath.isEmpty())
            return IDCANCEL;
        dialog.SetPathName(m_strNextPath);
        m_strNextPath.clear();
        return IDOK;
    }
    int RunDialog(CDialog&) override { return IDOK; }

    QString m_strNextPath;
};

// QApplication keeps references to these for its life.
int g_nArgc = 1;
char g_szName[] = "quorrel-bench";
char* g_argv[] = {g_szName, nullptr};

CEditorBench* g_pBench = nullptr;

// The extension in path chooses the format through its MIME type, which is how the same photo
// becomes both photo.bmp and photo.jpg.
bool WriteImage(const CImageBuffer& image, const QString& path, int quality)
{
    const std::string name = path.toStdString();
    return SaveToFile(image, name, MimeTypeForFileName(name), quality) == ESaveError::None;
}

} // namespace

// Members are destroyed in reverse order: the editor goes before the prompt and the QApplication
// it runs on, and the folder with its files goes last.
struct CEditorBench::CState {
    QTemporaryDir m_folder;
    std::unique_ptr<QApplication> m_pApplication;
    CBenchPrompt m_prompt;
    std::unique_ptr<CMosvelApp> m_pEditor;
    QString m_strEdit; // path of the edit image as opened, unchanged since
    // True only while the wall was loaded by EnsureWall.
    bool m_bWall = false;
};

CEditorBench::CEditorBench() : m_pState(std::make_unique<CState>()) {}

CEditorBench::~CEditorBench()
{
    // The editor is null when Start gave up early. It exits while the prompt can still answer it,
    // and the prompt is unregistered before the state that owns it is freed.
    if (m_pState->m_pEditor) {
        m_pState->m_pEditor->ExitInstance();
        m_pState->m_pEditor.reset();
    }
    CPrompt::Set(nullptr);
}

CEditorBench* CEditorBench::Start(const CBenchScene& scene)
{
    // Later calls return the running bench and ignore their scene.
    if (g_pBench)
        return g_pBench;
    auto bench = std::unique_ptr<CEditorBench>(new CEditorBench);
    CState& s = *bench->m_pState;
    if (!s.m_folder.isValid())
        return nullptr;
    // Qt's offscreen screen, and settings of its own so that no user's settings change.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // The environment is filled in before the QApplication is constructed, because Qt chooses its
    // platform plugin there.
    QDir(s.m_folder.path()).mkpath(QStringLiteral("settings"));
    qputenv("QUORREL_SETTINGS_DIR", s.m_folder.filePath(QStringLiteral("settings")).toUtf8());
    qputenv("XDG_CONFIG_HOME", s.m_folder.filePath(QStringLiteral("config")).toUtf8());
    qputenv("XDG_STATE_HOME", s.m_folder.filePath(QStringLiteral("state")).toUtf8());
    if (qEnvironmentVariableIsEmpty("QUORREL_NO_RECOVERY"))
        qputenv("QUORREL_NO_RECOVERY", "1");

    if (!WriteImage(*scene.m_pPhoto, bench->PhotoPath(), 100) ||
        !WriteImage(*scene.m_pWall, bench->WallPath(), 100) ||
        !WriteImage(*scene.m_pPhoto, bench->JpegPath(), 90))
        return nullptr;

    s.m_pApplication = std::make_unique<QApplication>(g_nArgc, g_argv);
    CPrompt::Set(&s.m_prompt);
    CMosvelView::s_nLastZoom = 100;
    s.m_pEditor = std::make_unique<CMosvelApp>();
    if (!s.m_pEditor->InitInstance())
        return nullptr;
    QCoreApplication::processEvents();

    if (!bench->FitView())
        return nullptr;
    // Ownership passes to the global, and Stop deletes it. On every earlier return the unique_ptr
    // tears down whatever was built so far.
    g_pBench = bench.release();
    return g_pBench;
}

void CEditorBench::Stop()
{
    delete g_pBench;
    g_pBench = nullptr;
}

// Null without an editor or a main frame. Most callers here use the result unchecked, so they rely
// on Start having succeeded.
CMosvelView* CEditorBench::View() const
{
    CMainFrame* pFrame = m_pState->m_pEditor ? m_pState->m_pEditor->GetMainFrame() : nullptr;
    return pFrame ? pFrame->GetView() : nullptr;
}

QString CEditorBench::PhotoPath() const
{
    return OutputPath(QStringLiteral("photo.bmp"));
}

QString CEditorBench::WallPath() const
{
    return OutputPath(QStringLiteral("wall.bmp"));
}

QString CEditorBench::JpegPath() const
{
    return OutputPath(QStringLiteral("photo.jpg"));
}

QString CEditorBench::OutputPath(const QString& name) const
{
    return m_pState->m_folder.filePath(name);
}

bool CEditorBench::OpenEdit(const QString& path)
{
    CMosvelView* pView = View();
    // Kept for comparison only and not dereferenced, since opening may free that image. An
    // unchanged pointer counts as a failed open, and the cleared m_strEdit then makes the next
    // EnsureEdit open its file again.
    const CImageBuffer* pBefore = pView->m_pEdit.get();
    m_pState->m_prompt.m_strNextPath = path;
    pView->OnOpenEditImage();
    const bool opened = pView->m_pEdit && pView->m_pEdit.get() != pBefore;
    m_pState->m_strEdit = opened ? path : QString();
    return opened;
}

// Compares the recorded path, not the pixels, so a case that edits the image has to undo its edit
// before the next one relies on it.
bool CEditorBench::EnsureEdit(const QString& path)
{
    if (m_pState->m_strEdit == path && View()->m_pEdit)
        return true;
    return OpenEdit(path);
}

bool CEditorBench::EnsureWall()
{
    CMosvelView* pView = View();
    if (m_pState->m_bWall && pView->m_pWall)
        return true;
    m_pState->m_prompt.m_strNextPath = WallPath();
    pView->OnOpenWallImage();
    m_pState->m_bWall = pView->m_pWall != nullptr;
    return m_pState->m_bWall;
}

bool CEditorBench::FitView()
{
    CMainFrame* pFrame = m_pState->m_pEditor->GetMainFrame();
    CMosvelView* pView = View();
    if (!pFrame || !pView)
        return false;
    QCoreApplication::processEvents();
    if (pView->width() != kViewWidth || pView->height() != kViewHeight) {
        // The frame grows by what the view lacks: with a view of 1584 x 940 in a frame of 1600 x
        // 1000, the frame becomes 1616 x 1060. Events are processed before measuring and after
        // resizing so that pending layout is applied.
        pFrame->resize(pFrame->width() + kViewWidth - pView->width(),
                       pFrame->height() + kViewHeight - pView->height());
        QCoreApplication::processEvents();
    }
    if (pView->width() == kViewWidth && pView->height() == kViewHeight)
        return true;
    std::fprintf(stderr, "quorrel-bench: the view is %d x %d, not %d x %d\n", pView->width(), pView->height(),
                 kViewWidth, kViewHeight);
    return false;
}

bool CEditorBench::Prepare(const QString& editPath, int subModeId, int zoom)
{
    if (!EnsureEdit(editPath) || !EnsureWall())
        return false;
    Command(subModeId);
    return FitView() && SetZoom(zoom);
}

bool CEditorBench::PrepareLoaded(int subModeId, int zoom)
{
    // Forgetting both records makes a later Prepare load its files again instead of keeping the
    // caller's images.
    m_pState->m_strEdit.clear();
    m_pState->m_bWall = false;
    Command(subModeId);
    return FitView() && SetZoom(zoom);
}

bool CEditorBench::OpenWall(const QString& path)
{
    // Stays false even after success, so the next EnsureWall brings back the scene's wall.
    m_pState->m_bWall = false;
    m_pState->m_prompt.m_strNextPath = path;
    View()->OnOpenWallImage();
    return View()->m_pWall != nullptr;
}

bool CEditorBench::SetZoom(int zoom)
{
    CMainFrame* pFrame = m_pState->m_pEditor->GetMainFrame();
    CMosvelView* pView = View();
    auto* pZoom = qobject_cast<QComboBox*>(pFrame->m_wndMainBar->GetDlgItem(IDC_ZOOM));
    if (!pZoom)
        return false;
    const int index = pZoom->findText(QString::number(zoom));
    if (index < 0)
        return false;
    pZoom->setCurrentIndex(index);
    // Sent explicitly, so the frame acts on the choice even when the index was already current and
    // Qt signals no change.
    pFrame->RouteCommand(IDC_ZOOM, CBN_SELCHANGE);
    pView->m_pHScroll->SetScrollPos(0, false);
    pView->m_pVScroll->SetScrollPos(0, false);
    pView->LayoutScrollBars(pView->width(), pView->height());
    pView->UpdateDisplay();
    pView->OnPaint();
    // Laying out the scroll bars can alter the view, so its size is checked again along with the
    // zoom.
    return pView->m_nZoom == zoom && pView->width() == kViewWidth && pView->height() == kViewHeight;
}

void CEditorBench::Command(int nID)
{
    m_pState->m_pEditor->GetMainFrame()->RouteCommand(nID);
}

namespace {

struct CFreshPages {
    void* pStart;
    size_t nBytes;
};

// A picture in pages of its own, paged in as the decode writes it, as an
// opened photo's are; never out of free memory the heap holds paged in
// already from earlier cases, which would leave the decode no page faults to
// take.
QImage FreshImage(int32_t width, int32_t height)
{
    // RGB32 takes four bytes a pixel: 4000 x 3000 gives lines of 16000 bytes and 48000000 bytes in
    // all. Widening to size_t first keeps the product from overflowing int. A zero size makes mmap
    // fail, which returns a null image.
    const size_t line = size_t(width) * 4;
    const size_t bytes = line * size_t(height);
    void* p = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED)
        return QImage();
    // munmap needs address and length, but QImage hands its cleanup function one pointer. That
    // function runs when the last QImage sharing the pixels goes.
    auto* pages = new CFreshPages{p, bytes};
    return QImage(
        static_cast<uchar*>(p), width, height, qsizetype(line), QImage::Format_RGB32,
        [](void* info) {
            auto* fresh = static_cast<CFreshPages*>(info);
            munmap(fresh->pStart, fresh->nBytes);
            delete fresh;
        },
        pages);
}

} // namespace

bool DecodeJpegAsTheEditorReads(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    CJpegRowReader reader(file);
    if (!reader.ReadHeader())
        return false;
    QImage image = FreshImage(reader.Width(), reader.Height());
    // The image has no other owner, so scanLine returns the mapped row itself; a shared image
    // would first be copied to other memory.
    if (image.isNull() || !reader.Decode([&image](int32_t y) { return image.scanLine(y); }))
        return false;
    // Keeps the compiler from treating the decoded pixels as unused.
    benchmark::DoNotOptimize(image.constBits());
    return true;
}

bool DecodeJpegWithQtsReader(const QString& path)
{
    QImageReader reader(path);
    reader.setAutoTransform(false);
    // The limit is one figure for the whole program: the file layer's goes back after.
    const int limit = QImageReader::allocationLimit();
    // Zero lifts the limit. The result is stored before the limit is restored, so a failed read
    // restores it too.
    QImageReader::setAllocationLimit(0);
    QImage image;
    const bool read = reader.read(&image);
    QImageReader::setAllocationLimit(limit);
    benchmark::DoNotOptimize(image.constBits());
    return read;
}

void SendMove(QWidget* pView, QPoint pt, Qt::MouseButtons buttons)
{
    QMouseEvent event(QEvent::MouseMove, QPointF(pt), pView->mapToGlobal(QPointF(pt)), Qt::NoButton, buttons,
                      Qt::NoModifier);
    // sendEvent returns after the widget has handled the event, so that work falls within the
    // caller's timing and the event can live on the stack.
    QApplication::sendEvent(pView, &event);
}

void SendButton(QWidget* pView, QEvent::Type type, Qt::MouseButton button, QPoint pt)
{
    // Qt reports the buttons as they are after the event: a left press includes the left button,
    // its release none.
    const Qt::MouseButtons held = type == QEvent::MouseButtonPress ? Qt::MouseButtons(button) : Qt::NoButton;
    QMouseEvent event(type, QPointF(pt), pView->mapToGlobal(QPointF(pt)), button, held, Qt::NoModifier);
    QApplication::sendEvent(pView, &event);
}
