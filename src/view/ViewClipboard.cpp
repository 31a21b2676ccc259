// The clipboard: "コピー" puts the edit image (the bounding rectangle of a
// complete selection) there as a picture; "貼り付け" opens the clipboard's
// picture as the edit image, "壁画像として貼り付け" as the wall, each as an open
// of a file would (the same question about unsaved edits, the same memory
// check), except that a pasted edit image has no file: the caption says "無題"
// and Save asks for a name.
#include "view/MosvelView.h"

#include "image/files/ImageConversion.h"
#include "image/files/MemoryAdmission.h"
#include "platform/Prompt.h"
#include "view/MemoryText.h"
#include "view/ViewStates.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>

#include <algorithm>

namespace {

// Images of the picture's size the view holds, as for an opened file (ViewFiles.cpp).
constexpr int kEditImageCopies = 5;
constexpr int kWallImageCopies = 1;

QImage ClipboardPicture()
{
    const QClipboard* pClipboard = QGuiApplication::clipboard();
    const QMimeData* pData = pClipboard ? pClipboard->mimeData() : nullptr;
    if (!pData || !pData->hasImage())
        return QImage();
    return pClipboard->image();
}

// The clipboard's picture as an image the view may hold `copies` times; null
// after saying why not.
std::unique_ptr<CImageBuffer> TakePicture(int copies)
{
    const QImage picture = ClipboardPicture();
    if (picture.isNull())
        return nullptr;
    const CMemoryRoom room = CheckMemoryRoom(ImageBytes(picture.width(), picture.height(), copies));
    if (!room.Fits()) {
        AfxMessageBox(MemoryRefusalMessage(room));
        return nullptr;
    }
    std::unique_ptr<CImageBuffer> pImage = ImageFromQImage(picture);
    if (!pImage || pImage->IsEmpty()) {
        AfxMessageBox(QStringLiteral("クリップボードの画像を貼り付けられませんでした。メモリが足りません。"));
        return nullptr;
    }
    return pImage;
}

} // namespace

bool CMosvelView::ClipboardHasPicture()
{
    const QClipboard* pClipboard = QGuiApplication::clipboard();
    const QMimeData* pData = pClipboard ? pClipboard->mimeData() : nullptr;
    return pData && pData->hasImage();
}

CRect CMosvelView::CopyRect() const
{
    const int32_t w = m_pEdit->GetWidth();
    const int32_t h = m_pEdit->GetHeight();
    CRect rect{0, 0, w, h};
    if (m_nRectSelection == kSelectionComplete) {
        rect = m_rcSelection;
    } else if (m_nFreeSelection == kSelectionComplete && m_pFreePoints && !m_pFreePoints->empty()) {
        // A pixel belongs to the polygon by its centre: the points' maxima are outside.
        rect = {INT32_MAX, INT32_MAX, INT32_MIN, INT32_MIN};
        for (const CPoint& point : *m_pFreePoints) {
            rect.left = std::min(rect.left, point.x);
            rect.top = std::min(rect.top, point.y);
            rect.right = std::max(rect.right, point.x);
            rect.bottom = std::max(rect.bottom, point.y);
        }
    }
    rect.left = std::clamp(rect.left, 0, w);
    rect.right = std::clamp(rect.right, 0, w);
    rect.top = std::clamp(rect.top, 0, h);
    rect.bottom = std::clamp(rect.bottom, 0, h);
    return rect;
}

void CMosvelView::OnEditCopy()
{
    if (!m_pEdit)
        return;
    EndInterruptedGesture(); // a stroke in progress is part of the image copied
    const CRect rect = CopyRect();
    if (rect.right <= rect.left || rect.bottom <= rect.top)
        return; // a selection wholly outside the image holds no pixel
    const QImage whole = QImageFromImage(*m_pEdit);
    if (whole.isNull()) {
        AfxMessageBox(QStringLiteral("コピーできませんでした。メモリが足りません。"));
        return;
    }
    QGuiApplication::clipboard()->setImage(
        whole.copy(rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top));
}

void CMosvelView::OnEditPaste()
{
    if (!ClipboardHasPicture())
        return;
    // Unsaved edits are offered for saving first, as before opening a file.
    if (!SaveModified())
        return;
    std::unique_ptr<CImageBuffer> pEdit = TakePicture(kEditImageCopies);
    if (!pEdit || !OpenEditImageFile(QString(), std::move(pEdit)))
        return;
    // No file, so no name to save under: Save asks for one.
    m_strSavePath.clear();
    m_strSaveExt.clear();
}

void CMosvelView::OnEditPasteWall()
{
    if (!ClipboardHasPicture())
        return;
    if (std::unique_ptr<CImageBuffer> pWall = TakePicture(kWallImageCopies))
        OpenWallImageFile(QString(), std::move(pWall));
}

void CMosvelView::OnUpdateEditCopy(CCmdUI* pCmdUI)
{
    pCmdUI->Enable(m_pEdit != nullptr);
}

void CMosvelView::OnUpdateEditPaste(CCmdUI* pCmdUI)
{
    pCmdUI->Enable(ClipboardHasPicture());
}
