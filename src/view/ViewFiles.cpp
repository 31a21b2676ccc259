// The file commands: open the edit and wall images, Save and Save As, and the
// question before unsaved changes would be lost (closing the window, opening
// another edit image).
#include "view/MosvelView.h"

#include "ids/ResourceIds.h"
#include "image/files/ImageFiles.h"
#include "image/files/ImageMetadata.h"
#include "image/files/MemoryAdmission.h"
#include "platform/Controls.h"
#include "platform/DialogBar.h"
#include "platform/FileDialog.h"
#include "platform/PathBytes.h"
#include "platform/Prompt.h"
#include "platform/WaitCursor.h"
#include "view/FileErrorText.h"
#include "view/MemoryText.h"
#include "view/OpenProgress.h"
#include "view/SaveProgress.h"
#include "view/ViewRecovery.h"
#include "view/ViewStates.h"

#include <QDir>
#include <QFileInfo>

#include <iterator>
#include <optional>

namespace {

// Filters as description and pattern pairs, each followed by a bar: what the
// file layer can open, and what it can write.
const QString kOpenFilter = QStringLiteral(
    "画像ファイル(*.bmp;*.jpg;*.jpeg;*.png;*.gif;*.tif;*.tiff;*.webp;*.avif;*.heic;*.heif;*.jxl;*.tga;*.psd;*"
    ".ico)|"
    "*.bmp;*.jpg;*.jpeg;*.png;*.gif;*.tif;*.tiff;*.webp;*.avif;*.heic;*.heif;*.jxl;*.tga;*.psd;*.ico|"
    "全てのファイル(*.*)|*.*|");
const QString kSaveFilter = QStringLiteral("BMP(*.bmp)|*.bmp|"
                                           "JPEG(*.jpg;*.jpeg)|*.jpg;*.jpeg|"
                                           "PNG(*.png)|*.png|"
                                           "GIF(*.gif)|*.gif|"
                                           "TIFF(*.tiff)|*.tiff|"
                                           "WebP(*.webp)|*.webp|");
constexpr unsigned kFileDialogFlags = OFN_HIDEREADONLY | OFN_FILEMUSTEXIST;

// Runs the open dialog; the chosen path, or empty when cancelled.
QString AskOpenPath(QWidget* pParent)
{
    CFileDialog dialog(true, QString(), QString(), kFileDialogFlags, kOpenFilter, pParent);
    if (dialog.DoModal() != IDOK)
        return QString();
    return dialog.GetPathName();
}

// How many images of its size the view holds for an opened image: for the
// edit image m_pEdit, m_pApplied, m_pDisplay, m_pWallLayer and the history's
// base; for the wall image m_pWall (its layer is counted with the edit image:
// even where it is the wall itself, it needs pixels of its own once the wall
// is moved).
constexpr int kEditImageCopies = 5;
constexpr int kWallImageCopies = 1;

// Says that the image does not fit when it does not; true when it does.
bool FitsOrSay(const CMemoryRoom& room)
{
    if (room.Fits())
        return true;
    AfxMessageBox(MemoryRefusalMessage(room));
    return false;
}

// The question before a damaged file's partial picture is opened.
const QString kOpenDamagedQuestion = QStringLiteral(
    "画像ファイルが壊れているため、一部しか読み込めませんでした。読み込めた部分を開きますか？");

// Decodes path under the wait cursor, for an image the view will hold `copies`
// times; null after telling the user why it failed or would not fit, and null
// without a word when the user cancels a long open. Nothing of the image is
// allocated when the file tells beforehand that it will not fit. A damaged
// file's partial picture comes back (with *pbDamaged set) only when the user
// answers はい to the question; いいえ gives null. *pMetadata is the file's
// metadata and colour profile.
std::unique_ptr<CImageBuffer> DecodeOrSay(QWidget* pOwner, const QString& path, int copies, bool* pbDamaged,
                                          CImageMetadata* pMetadata)
{
    *pbDamaged = false;
    CDecodeDamage damage;
    const std::string strPath = PathBytes(path);
    ELoadError eError = ELoadError::None;
    std::unique_ptr<CImageBuffer> pImage;
    {
        std::optional<CWaitCursor> wait(std::in_place);
        bool bCancelled = false;
        CMemoryRoom room;
        pImage = DecodeWithProgress(pOwner, strPath, copies, &room, &eError, &bCancelled, &damage, pMetadata);
        if (bCancelled)
            return nullptr;
        if (!room.Fits()) {
            wait.reset(); // the message box gets the ordinary cursor
            FitsOrSay(room);
            return nullptr;
        }
    }
    if (!pImage || pImage->IsEmpty()) {
        AfxMessageBox(OpenFailedMessage(path, pImage ? eError : ELoadError::OutOfMemory));
        return nullptr;
    }
    // A file that told no size beforehand: the copies still to be made.
    if (!FitsOrSay(CheckMemoryRoom(ImageBytes(pImage->GetWidth(), pImage->GetHeight(), copies - 1))))
        return nullptr;
    if (damage.IsDamaged()) {
        if (AfxMessageBox(kOpenDamagedQuestion, MB_YESNO) != IDYES)
            return nullptr;
        *pbDamaged = true;
    }
    return pImage;
}

} // namespace

void CMosvelView::ShowMetadataLeftOut(const std::vector<std::string>& leftOut)
{
    if (leftOut.empty() || !m_pHost)
        return;
    QString blocks;
    for (const std::string& block : leftOut)
        blocks += (blocks.isEmpty() ? QString() : QStringLiteral("、")) +
                  (block == "metadata" ? QStringLiteral("メタデータ") : QString::fromStdString(block));
    m_pHost->ShowNotice(
        QStringLiteral("読み取れない、または書き込めないメタデータ（%1）を除いて保存しました").arg(blocks));
}

void CMosvelView::OnOpenEditImage()
{
    // Unsaved edits are offered for saving first, as when the window closes.
    if (!SaveModified())
        return;
    const QString path = AskOpenPath(DialogOwner());
    if (path.isEmpty())
        return;
    OpenEditImageFile(path);
}

bool CMosvelView::OpenEditImageFile(const QString& path, std::unique_ptr<CImageBuffer> pImage)
{
    EndInterruptedGesture(); // a drag in progress belongs to the images about to go
    // Pages of their own for the images about to go would be wasted work
    // beside the decode; taken up again if they stay.
    const bool bWasPrefaulting = IsPrefaulting();
    StopPrefault();
    struct CResumeIfKept {
        CMosvelView& view;
        bool bResume;
        ~CResumeIfKept()
        {
            if (bResume)
                view.StartPrefault();
        }
    } resume{*this, bWasPrefaulting};
    // Everything new is made before anything old goes, so that a file that
    // cannot be decoded (or no room for the copies) leaves the view as it was.
    bool bDamaged = false;
    CImageMetadata metadata; // none for a picture that came from no file
    std::unique_ptr<CImageBuffer> pEdit =
        pImage ? std::move(pImage) : DecodeOrSay(DialogOwner(), path, kEditImageCopies, &bDamaged, &metadata);
    if (!pEdit)
        return false;
    std::optional<CWaitCursor> wait(std::in_place);
    // Decoded once. The applied image, the display and the history's first
    // state start as the same pixels: where the decoded pages can be shared,
    // copies that cost nothing until written (drawing the display below writes
    // only where it differs; the history never writes its own); otherwise
    // copies, and a black display (no time to make) drawn below.
    std::unique_ptr<CImageBuffer> pApplied, pDisplay;
    std::shared_ptr<const CImageBuffer> pHistoryBase;
    const bool bShared = pEdit->IsShareable();
    if (bShared) {
        auto copies = CImageBuffer::CreateSharingCopies(*pEdit, 3);
        if (copies.size() == 3) {
            pApplied = std::move(copies[0]);
            pDisplay = std::move(copies[1]);
            pHistoryBase = std::move(copies[2]);
        }
    } else {
        pApplied = CImageBuffer::CreateCopy(*pEdit);
        pDisplay = CImageBuffer::CreateBlankImage(pEdit->GetWidth(), pEdit->GetHeight());
    }
    std::shared_ptr<CImageBuffer> pWallLayer = CreateWallLayer(pEdit->GetWidth(), pEdit->GetHeight());
    const bool bHistory =
        pApplied && pDisplay && pWallLayer &&
        (bShared ? pHistoryBase && m_pHistory->Reset(std::move(pHistoryBase)) : m_pHistory->Reset(*pEdit));
    if (!bHistory) {
        wait.reset(); // the message box gets the ordinary cursor
        AfxMessageBox(OpenFailedMessage(path, ELoadError::OutOfMemory));
        return false;
    }

    m_nRectSelection = kSelectionNone;
    m_nFreeSelection = kSelectionNone;
    m_pFreePoints.reset();
    m_nFreePoints = 0;

    m_pEdit = std::move(pEdit);
    m_pEditMetadata = std::make_unique<CImageMetadata>(std::move(metadata));
    TakeEditColours();
    m_pApplied = std::move(pApplied);
    m_pDisplay = std::move(pDisplay);
    m_pWallLayer = std::move(pWallLayer);
    // The wall keeps its offset from before.
    if (m_pWall)
        RebuildWallLayer();

    m_bCanUndo = m_pHistory->CanUndo();
    m_bCanRedo = m_pHistory->CanRedo();
    SetApplied(true);
    // What a damaged file gave is not what the file holds: unsaved until
    // saved, and never written over that file without asking.
    m_bEditModified = bDamaged;
    m_bEditFileDamaged = bDamaged;
    m_strEditPath = path;
    UpdateTitle();

    LayoutScrollBars(width(), height());
    // Switching the mode lays out the panels, draws the display (where it
    // shares the decoded pages, only a wall seen through it) and paints it
    // once; a view outside its window has no panels to lay out.
    if (m_pHost) {
        SwitchMode();
    } else {
        UpdateDisplay();
        OnPaint();
    }
    resume.bResume = bShared;
    if (m_pRecovery)
        m_pRecovery->NoteEditFile(path);
    return true;
}

void CMosvelView::OnOpenWallImage()
{
    const QString path = AskOpenPath(DialogOwner());
    if (path.isEmpty())
        return;
    OpenWallImageFile(path);
}

bool CMosvelView::OpenWallImageFile(const QString& path, std::unique_ptr<CImageBuffer> pImage)
{
    EndInterruptedGesture(); // a drag in progress belongs to the wall about to go
    // A file that cannot be decoded leaves the previous wall in place.
    bool bDamaged = false;
    CImageMetadata metadata;
    std::unique_ptr<CImageBuffer> pWall =
        pImage ? std::move(pImage) : DecodeOrSay(DialogOwner(), path, kWallImageCopies, &bDamaged, &metadata);
    if (!pWall)
        return false;
    pWall = IntoEditColours(std::move(pWall), metadata.IccProfile());
    {
        CWaitCursor wait;
        m_pWall = std::move(pWall);
        if (m_pRecovery)
            m_pRecovery->NoteWallFile(path);
        m_ptWallOffset = CPoint{0, 0};
        RebuildWallLayer();
        SwitchMode();
        DrawWallPreview();
    }
    UpdateDisplay();
    OnPaint();
    return true;
}

void CMosvelView::DrawWallPreview()
{
    CDialogBar* pMainBar = GetBar(EViewBar::Main);
    if (!pMainBar)
        return;
    auto* pPreview = dynamic_cast<CDrawingSurface*>(pMainBar->GetDlgItem(IDC_WALL_PREVIEW));
    if (!pPreview)
        return;
    if (!m_pWall) {
        pPreview->SetPicture(QImage());
        return;
    }
    // The whole wall, squeezed without keeping its proportions into the frame
    // less a one-pixel margin; the control keeps the picture for its paints.
    QImage picture = StretchImage(*m_pWall, pPreview->width() - 2, pPreview->height() - 2, 0, 0,
                                  m_pWall->GetWidth(), m_pWall->GetHeight(), kBackgroundColour);
    ToScreenColours(picture);
    pPreview->SetPicture(picture, 1, 1);
}

void CMosvelView::OnFileSave()
{
    SaveEdit();
}

void CMosvelView::OnFileSaveAs()
{
    SaveEditAs();
}

bool CMosvelView::SaveEdit()
{
    if (!m_pEdit)
        return false;
    if (!m_strSavePath.isEmpty() && !m_strSaveExt.isEmpty())
        return SaveEditImage(m_strSavePath, m_strSaveExt);
    // No name chosen yet: the file the image came from, where its format can be written.
    const QString ext = QFileInfo(m_strEditPath).suffix();
    if (!m_strEditPath.isEmpty() && !m_bEditFileDamaged &&
        HasEncoder(MimeTypeForFileName("." + ext.toStdString())))
        return SaveEditImage(m_strEditPath, ext);
    return SaveEditAs();
}

QString CMosvelView::SaveAsProposal(int* pFilterIndex) const
{
    *pFilterIndex = 0;
    if (m_strEditPath.isEmpty())
        return QStringLiteral("*.bmp");
    const QFileInfo file(m_strEditPath);
    const QString ext = file.suffix().toLower();
    // The filters in the order of kSaveFilter, with the extension each writes.
    const struct {
        const char* pszExts;
        const char* pszWritten;
    } formats[] = {{"bmp", "bmp"}, {"jpg jpeg", "jpg"},  {"png", "png"},
                   {"gif", "gif"}, {"tiff tif", "tiff"}, {"webp", "webp"}};
    QString written = QStringLiteral("bmp");
    for (int i = 0; i < int(std::size(formats)); ++i)
        if (QString::fromLatin1(formats[i].pszExts).split(QLatin1Char(' ')).contains(ext)) {
            *pFilterIndex = i + 1;
            written = QString::fromLatin1(formats[i].pszWritten);
        }
    // A name whose extension cannot be written gets that of its format's filter (BMP without one).
    QString name = file.fileName();
    if (!HasEncoder(MimeTypeForFileName("." + file.suffix().toStdString())))
        name = file.completeBaseName() + QLatin1Char('.') + written;
    return file.dir().filePath(name);
}

bool CMosvelView::SaveEditAs()
{
    if (!m_pEdit)
        return false;
    int nFilterIndex = 0;
    QString proposal = SaveAsProposal(&nFilterIndex);
    CFileDialog dialog(false, QStringLiteral("bmp"), proposal, kFileDialogFlags, kSaveFilter, DialogOwner());
    dialog.SetFilterIndex(nFilterIndex);
    for (;;) {
        if (dialog.DoModal() != IDOK || dialog.GetPathName().isEmpty())
            return false;
        // A file the user may not mean to lose is replaced only when the user says so;
        // otherwise the dialog comes again with the name chosen.
        const QFileInfo chosen(dialog.GetPathName());
        if (!chosen.exists())
            break;
        const QString question = chosen.fileName() + QStringLiteral(" は既に存在します。置き換えますか？");
        if (AfxMessageBox(question, MB_YESNO | MB_DEFBUTTON2) == IDYES)
            break;
        CFileDialog again(false, QStringLiteral("bmp"), chosen.filePath(), kFileDialogFlags, kSaveFilter,
                          DialogOwner());
        again.SetFilterIndex(nFilterIndex);
        dialog = again;
    }
    // The dialog's path already carries the default extension when the name had none.
    m_strSaveExt = dialog.GetFileExt();
    m_strSavePath = dialog.GetPathName();
    return SaveEditImage(m_strSavePath, m_strSaveExt);
}

bool CMosvelView::SaveEditImage(const QString& path, const QString& ext)
{
    if (!m_pEdit)
        return false;
    // The format follows the extension, not the filter chosen in the dialog.
    const std::string mimeType = MimeTypeForFileName("." + ext.toStdString());
    ESaveError eError;
    std::vector<std::string> leftOut;
    {
        // The user can change nothing while it runs: the edit image stays as
        // it is. A gesture that the busy dialog ends only reads it.
        CWaitCursor wait;
        eError = SaveWithBusyDialog(DialogOwner(), *m_pEdit, PathBytes(path), mimeType, 80,
                                    m_pEditMetadata.get(), &leftOut);
    }
    if (eError != ESaveError::None) {
        AfxMessageBox(SaveFailedMessage(path, eError));
        return false;
    }
    ShowMetadataLeftOut(leftOut);
    m_bEditModified = false;
    // The image is now that file's: the caption names it, Save As proposes it.
    m_strEditPath = path;
    m_bEditFileDamaged = false;
    UpdateTitle();
    return true;
}

bool CMosvelView::SaveModified()
{
    EndInterruptedGesture(); // a stroke in progress is an unsaved change too
    if (!m_pEdit || !m_bEditModified)
        return true;
    const int nAnswer =
        AfxMessageBox(QStringLiteral("編集画像は保存されていません。保存しますか？"), MB_YESNOCANCEL);
    if (nAnswer == IDYES)
        return SaveEdit();
    return nAnswer == IDNO;
}
