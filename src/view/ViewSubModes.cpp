// The composition bar's sub-mode radios, the brush bar, "選択範囲解除" and
// "壁画像ブレンド表示". None of them touches the edit image or the history.
#include "view/MosvelView.h"

#include "ids/ResourceIds.h"
#include "image/files/ImageFiles.h"
#include "platform/FileDialog.h"
#include "platform/PathBytes.h"
#include "platform/Prompt.h"
#include "view/ViewStates.h"

namespace {

// User brushes larger than this in either direction are refused.
constexpr int32_t kMaxUserBrushSize = 512;
// The all-black square that stands in for a user brush that cannot be used.
constexpr int32_t kFallbackBrushSize = 32;

const char* const kBrushFilter =
    "画像ファイル(*.bmp;*.jpg;*.jpeg;*.png;*.gif;*.tif;*.tiff;*.webp;*.avif;*.heic;*.heif;*.jxl;*.tga;*.psd;*"
    ".ico)|"
    "*.bmp;*.jpg;*.jpeg;*.png;*.gif;*.tif;*.tiff;*.webp;*.avif;*.heic;*.heif;*.jxl;*.tga;*.psd;*.ico|"
    "全てのファイル(*.*)|*.*|";

} // namespace

// A sub-mode change keeps everything else: the selections, the brush, the wall
// offset and any pending edit.
void CMosvelView::OnSubWhole()
{
    m_nComposeMode = kSubWhole;
    UpdateComposePanel();
}

void CMosvelView::OnSubFill()
{
    m_nComposeMode = kSubFill;
    UpdateComposePanel();
}

void CMosvelView::OnSubPaintEdit()
{
    m_nComposeMode = kSubPaintEdit;
    UpdateComposePanel();
}

void CMosvelView::OnSubPaintWall()
{
    m_nComposeMode = kSubPaintWall;
    UpdateComposePanel();
}

void CMosvelView::OnSubRectSelect()
{
    m_nComposeMode = kSubRectSelect;
    UpdateComposePanel();
}

void CMosvelView::OnSubFreeSelect()
{
    m_nComposeMode = kSubFreeSelect;
    UpdateComposePanel();
}

void CMosvelView::OnSubPosition()
{
    m_nComposeMode = kSubPosition;
    UpdateComposePanel();
}

void CMosvelView::OnSubIgnoreArea()
{
    m_nComposeMode = kSubIgnoreArea;
    UpdateComposePanel();
}

// The built-in masks are reloaded on every choice, also of the radio already selected.
void CMosvelView::OnBrush8()
{
    m_pBrush = LoadImageResource(IDB_BRUSH_8);
}

void CMosvelView::OnBrush24()
{
    m_pBrush = LoadImageResource(IDB_BRUSH_24);
}

void CMosvelView::OnBrush32()
{
    m_pBrush = LoadImageResource(IDB_BRUSH_32);
}

void CMosvelView::OnBrush64()
{
    m_pBrush = LoadImageResource(IDB_BRUSH_64);
}

void CMosvelView::OnBrush128()
{
    m_pBrush = LoadImageResource(IDB_BRUSH_128);
}

void CMosvelView::OnBrush256()
{
    m_pBrush = LoadImageResource(IDB_BRUSH_256);
}

void CMosvelView::OnBrushUser()
{
    CFileDialog dialog(true, QString(), QString(), OFN_HIDEREADONLY | OFN_FILEMUSTEXIST,
                       QString::fromUtf8(kBrushFilter));
    // Cancelling keeps the brush, although the "ユーザー" radio now shows as selected.
    if (dialog.DoModal() != IDOK)
        return;
    m_pBrush.reset();
    std::unique_ptr<CImageBuffer> pImage = LoadImageFile(PathBytes(dialog.GetPathName()));
    if (!pImage || pImage->GetHeight() == 0) {
        // A file that cannot be decoded gives the black square without a word.
        m_pBrush = CImageBuffer::CreateBlankImage(kFallbackBrushSize, kFallbackBrushSize);
        return;
    }
    if (pImage->GetWidth() > kMaxUserBrushSize || pImage->GetHeight() > kMaxUserBrushSize) {
        AfxMessageBox(QStringLiteral("画像のサイズが大きすぎます(最大512*512)"), MB_OK);
        pImage.reset();
        m_pBrush = CImageBuffer::CreateBlankImage(kFallbackBrushSize, kFallbackBrushSize);
        return;
    }
    // Colour images serve as they are: only the red byte of each pixel weighs.
    m_pBrush = std::move(pImage);
}

// The rectangle and the points keep their values but are no longer used.
void CMosvelView::OnClearSelection()
{
    m_nRectSelection = kSelectionNone;
    m_nFreeSelection = kSelectionNone;
    UpdateDisplay();
    OnPaint();
}

// Flipped on every click and never read back from the check box; both start off.
void CMosvelView::OnWallBlend()
{
    m_bWallBlend = !m_bWallBlend;
    UpdateDisplay();
    OnPaint();
}
