// The mouse over the view: composites at a click, the right-button tolerance
// preview, brush strokes, selections, wall positioning and the colour readout.
//
// Every handler works on the position of the event it is given. Qt merges
// queued mouse moves into the newest one, and each step here runs to its end
// (display rebuilt and painted) before the next event is read, so a slow
// composite never leaves a backlog of old positions behind it.
#include "view/MosvelView.h"

#include "compose/Brush.h"
#include "compose/ColorRange.h"
#include "compose/FloodFill.h"
#include "compose/RegionCompose.h"
#include "compose/WindowCompose.h"
#include "ids/ResourceIds.h"
#include "image/PixelRegion.h"
#include "platform/Controls.h"
#include "platform/DialogBar.h"
#include "platform/WaitCursor.h"
#include "view/TextNumber.h"
#include "view/ViewStates.h"

#include <algorithm>
#include <optional>

namespace {

// What a colour composite reads from the bars just before it runs.
struct CCompositeInputs {
    int32_t nToleranceRed = 0;
    int32_t nToleranceGreen = 0;
    int32_t nToleranceBlue = 0;
    int32_t nBlendLevel = 0;
    int32_t nEdgeSize = 0;
};

// The tolerances as typed into the range bar (red 1026, green 1025, blue
// 1024), then the frame's blend level and edge size.
CCompositeInputs ReadCompositeInputs(const CMosvelView& view)
{
    CCompositeInputs inputs;
    const CViewHost* pHost = view.GetHost();
    if (!pHost)
        return inputs;
    const CDialogBar* pRangeBar = pHost->GetBar(EViewBar::Range);
    if (pRangeBar && pRangeBar->GetPanel()) {
        const CControlPanel* pRange = pRangeBar->GetPanel();
        inputs.nToleranceRed = TextToInt(pRange->GetWindowText(IDC_TOLERANCE_RED));
        inputs.nToleranceGreen = TextToInt(pRange->GetWindowText(IDC_TOLERANCE_GREEN));
        inputs.nToleranceBlue = TextToInt(pRange->GetWindowText(IDC_TOLERANCE_BLUE));
    }
    inputs.nBlendLevel = pHost->GetBlendLevel();
    inputs.nEdgeSize = pHost->GetEdgeSize();
    return inputs;
}

bool Contains(const CImageBuffer& image, CPoint pt)
{
    return pt.x >= 0 && pt.y >= 0 && pt.x < image.GetWidth() && pt.y < image.GetHeight();
}

bool SameSize(const CImageBuffer& a, const CImageBuffer& b)
{
    return a.GetWidth() == b.GetWidth() && a.GetHeight() == b.GetHeight();
}

bool SamePoint(CPoint a, CPoint b)
{
    return a.x == b.x && a.y == b.y;
}

bool IsColourSubMode(const CMosvelView& view)
{
    return view.m_nComposeMode == kSubWhole || view.m_nComposeMode == kSubFill;
}

// The colour composites test the applied image pixel by pixel against the edit
// image, so they need the two (and the display) at the same size. After a
// resize the applied image keeps the old size until the next apply; a
// composite then is refused rather than run on images that do not line up.
bool CanComposeColours(const CMosvelView& view)
{
    return view.m_pEdit && view.m_pApplied && view.m_pDisplay && view.m_pWallLayer &&
           SameSize(*view.m_pApplied, *view.m_pEdit) && SameSize(*view.m_pDisplay, *view.m_pEdit);
}

// The complete free selection as a pixel region of target's size.
CPixelRegion FreeSelectionRegion(const CMosvelView& view, const CImageBuffer& target)
{
    const std::vector<CPoint>* pPoints = view.m_pFreePoints.get();
    const int32_t nPoints =
        pPoints ? static_cast<int32_t>(std::min<int64_t>(view.m_nFreePoints, int64_t(pPoints->size()))) : 0;
    return CPixelRegion::FromPolygon(pPoints ? pPoints->data() : nullptr, nPoints, target.GetWidth(),
                                     target.GetHeight());
}

// The sub-mode's colour composite on target: the whole image (sub-mode 0) or
// the fill from seed (sub-mode 1), with the applied image's colour at seed,
// each tolerance widened by nWiden, limited to a complete selection if there
// is one. False when it did not run.
bool ComposeColours(const CMosvelView& view, CImageBuffer& target, CPoint seed, int32_t nWiden)
{
    const CImageBuffer& applied = *view.m_pApplied;
    const CImageBuffer& layer = *view.m_pWallLayer;
    const CCompositeInputs in = ReadCompositeInputs(view);
    const int32_t red = applied.GetRed(seed.x, seed.y);
    const int32_t green = applied.GetGreen(seed.x, seed.y);
    const int32_t blue = applied.GetBlue(seed.x, seed.y);
    const int32_t tr = AddSaturated(in.nToleranceRed, nWiden);
    const int32_t tg = AddSaturated(in.nToleranceGreen, nWiden);
    const int32_t tb = AddSaturated(in.nToleranceBlue, nWiden);
    const bool bFill = view.m_nComposeMode == kSubFill;

    if (view.m_nRectSelection == kSelectionComplete) {
        if (bFill)
            return ComposeFloodFillInRect(target, applied, layer, seed.x, seed.y, red, green, blue, tr, tg,
                                          tb, in.nBlendLevel, in.nEdgeSize, view.m_rcSelection);
        return ComposeColorRangeInRect(target, applied, layer, red, green, blue, tr, tg, tb, in.nBlendLevel,
                                       in.nEdgeSize, view.m_rcSelection);
    }
    if (view.m_nFreeSelection == kSelectionComplete) {
        const CPixelRegion region = FreeSelectionRegion(view, target);
        if (bFill)
            return ComposeFloodFillInRegion(target, applied, layer, seed.x, seed.y, red, green, blue, tr, tg,
                                            tb, in.nBlendLevel, in.nEdgeSize, region);
        return ComposeColorRangeInRegion(target, applied, layer, red, green, blue, tr, tg, tb, in.nBlendLevel,
                                         in.nEdgeSize, region);
    }
    if (bFill)
        return ComposeFloodFill(target, applied, layer, seed.x, seed.y, red, green, blue, tr, tg, tb,
                                in.nBlendLevel, in.nEdgeSize);
    return ComposeColorRange(target, applied, layer, red, green, blue, tr, tg, tb, in.nBlendLevel,
                             in.nEdgeSize);
}

// The part of the edit image a colour composite may change: the complete
// rectangle selection, or the whole image.
CRect ComposedArea(const CMosvelView& view)
{
    if (view.m_nRectSelection == kSelectionComplete)
        return view.m_rcSelection;
    return {0, 0, view.m_pEdit->GetWidth(), view.m_pEdit->GetHeight()};
}

// The image columns (rows) the view shows along a side of extent view
// pixels scrolled by pos, ascending: those the picture samples.
std::vector<int32_t> ShownLines(int extent, int pos, int zoom)
{
    std::vector<int32_t> lines;
    for (int c = 0; c < extent; ++c) {
        const int32_t line = ViewToImage(c, pos, zoom);
        if (lines.empty() || line > lines.back())
            lines.push_back(line);
    }
    return lines;
}

// The whole composite for the preview, computed only where the view shows it:
// those pixels of the display are exactly the composite's; the rest is not
// shown before the preview ends and the display is rebuilt.
bool ComposeShownColours(const CMosvelView& view, CPoint seed, int32_t nWiden)
{
    const CImageBuffer& applied = *view.m_pApplied;
    const CCompositeInputs in = ReadCompositeInputs(view);
    CImageBuffer& display = *view.m_pDisplay;
    std::optional<CPixelRegion> selection;
    if (view.m_nRectSelection == kSelectionComplete)
        selection = CPixelRegion::FromRect(view.m_rcSelection, display.GetWidth(), display.GetHeight());
    else if (view.m_nFreeSelection == kSelectionComplete)
        selection = FreeSelectionRegion(view, display);
    const QRect area = view.ImageArea();
    const int h = view.m_pHScroll ? view.m_pHScroll->GetScrollPos() : 0;
    const int v = view.m_pVScroll ? view.m_pVScroll->GetScrollPos() : 0;
    return ComposeColorRangeAtPixels(
        display, *view.m_pEdit, applied, *view.m_pWallLayer, applied.GetRed(seed.x, seed.y),
        applied.GetGreen(seed.x, seed.y), applied.GetBlue(seed.x, seed.y),
        AddSaturated(in.nToleranceRed, nWiden), AddSaturated(in.nToleranceGreen, nWiden),
        AddSaturated(in.nToleranceBlue, nWiden), in.nBlendLevel, in.nEdgeSize,
        ShownLines(area.width(), h, view.m_nZoom), ShownLines(area.height(), v, view.m_nZoom),
        selection ? &*selection : nullptr);
}

// The right-button preview: the display becomes the edit image with the
// composite applied, seeded at the press point. The fill composite depends on
// pixels anywhere, so it is computed whole.
void RenderPreview(CMosvelView& view, int32_t nWiden)
{
    CImageBuffer& display = *view.m_pDisplay;
    if (view.m_nComposeMode == kSubWhole && ComposeShownColours(view, view.m_ptDrag, nWiden))
        return;
    display.CopyFrom(*view.m_pEdit, 0, 0, 0, 0, display.GetWidth(), display.GetHeight());
    ComposeColours(view, display, view.m_ptDrag, nWiden);
}

// Pixels painted by the brush sub-modes: the applied edit image (2) or the wall layer (3).
const CImageBuffer* BrushSource(const CMosvelView& view)
{
    return view.m_nComposeMode == kSubPaintEdit ? view.m_pApplied.get() : view.m_pWallLayer.get();
}

// The brush's upper-left pixel when it is centred on pt.
CPoint BrushCorner(const CImageBuffer& brush, CPoint pt)
{
    return {SubtractSaturated(pt.x, brush.GetWidth() / 2), SubtractSaturated(pt.y, brush.GetHeight() / 2)};
}

// Moves the wall so that it follows the pointer from the last drag point to
// pt, keeps it within one image size of the edit image on each axis, and
// rebuilds the wall layer at the new offset; bLast for the release, after
// which the layer may become the wall itself again. Without room for the
// layer's own pixels the wall stays where it was.
void MoveWall(CMosvelView& view, CPoint pt, bool bLast)
{
    if (!view.m_pWallLayer || !view.m_pWall)
        return;
    const int64_t w = view.m_pWallLayer->GetWidth();
    const int64_t h = view.m_pWallLayer->GetHeight();
    const int64_t x = int64_t(view.m_ptWallOffset.x) + view.m_ptDrag.x - pt.x;
    const int64_t y = int64_t(view.m_ptWallOffset.y) + view.m_ptDrag.y - pt.y;
    const CPoint previous = view.m_ptWallOffset;
    view.m_ptWallOffset.x = static_cast<int32_t>(std::clamp(x, -w, w));
    view.m_ptWallOffset.y = static_cast<int32_t>(std::clamp(y, -h, h));
    if (!view.RebuildWallLayer(bLast))
        view.m_ptWallOffset = previous;
}

void Refresh(CMosvelView& view)
{
    view.UpdateDisplay();
    view.OnPaint();
}

// Area the brush covers on a stroke from corner a to corner b (upper-left
// pixels), right and bottom excluded.
CRect StrokeArea(const CImageBuffer& brush, CPoint a, CPoint b)
{
    auto edge = [](int32_t p, int32_t q, int32_t size) { return AddSaturated(std::max(p, q), size); };
    return {std::min(a.x, b.x), std::min(a.y, b.y), edge(a.x, b.x, brush.GetWidth()),
            edge(a.y, b.y, brush.GetHeight())};
}

// After a composite that the history took: the display showed the picture
// the history compared with, so only the rows where the history found a
// change are compared again, and only that part is drawn.
void RefreshChange(CMosvelView& view, const CRect& change)
{
    if (IsEmptyRect(change))
        view.OnPaint(); // nothing changed: drawn at once all the same, as after every press
    else if (view.UpdateDisplayRows(change.top, change.bottom))
        view.OnPaintArea(change);
    else
        Refresh(view);
}

// After a brush stroke: only the part of the display under it is rebuilt.
void RefreshStroke(CMosvelView& view, const CRect& area)
{
    view.UpdateDisplayArea(area);
    view.OnPaintArea(area);
}

// Swatch 1029 shows the 3 x 3 pixels of the applied image around pt enlarged
// inside a 1-pixel margin; text 1031 gives the colour at pt, -1 outside the image.
void ShowColourReadout(const CMosvelView& view, const CImageBuffer& applied, CPoint pt)
{
    CDialogBar* pMainBar = view.GetBar(EViewBar::Main);
    if (!pMainBar)
        return;
    if (auto* pSwatch = dynamic_cast<CDrawingSurface*>(pMainBar->GetDlgItem(IDC_COLOR_SWATCH))) {
        QImage picture =
            StretchImage(applied, pSwatch->width() - 2, pSwatch->height() - 2, SubtractSaturated(pt.x, 1),
                         SubtractSaturated(pt.y, 1), 3, 3, CMosvelView::kBackgroundColour);
        view.ToScreenColours(picture);
        pSwatch->SetPicture(picture);
    }
    pMainBar->GetPanel()->SetWindowText(IDC_COLOR_TEXT, QStringLiteral("赤：%1 緑：%2 青：%3")
                                                            .arg(applied.GetRed(pt.x, pt.y))
                                                            .arg(applied.GetGreen(pt.x, pt.y))
                                                            .arg(applied.GetBlue(pt.x, pt.y)));
}

} // namespace

void CMosvelView::OnLButtonDown(int x, int y)
{
    // A left press during the right-button preview is ignored entirely.
    if (m_bRightPreview)
        return;
    const CPoint pt = ClientToImage(x, y);
    if (!m_pEdit || !Contains(*m_pEdit, pt))
        return;
    if (m_pWallLayer)
        SetApplied(false);
    if (m_nMode != kModeCompose)
        return;

    switch (m_nComposeMode) {
    case kSubWhole:
    case kSubFill: {
        // The composite is committed at the press; there is no left drag.
        // Its full passes over the image: the composite (reads the edit,
        // applied and layer images, writes the edit image; the whole one on
        // the row pool's cores), the history's compare of the composed area
        // with its snapshot (copying the changed tiles), and the display's
        // compare with the edit image (copying the changed pages) over the
        // rows of the tiles the history found changed, both on the row pool's
        // cores; the paint then draws the visible part of those only.
        if (!CanComposeColours(*this))
            return;
        CWaitCursor wait;
        // Nothing unrecorded: the history compares with what the display shows.
        const bool bDisplayKnown = IsEmptyRect(m_rcUnrecorded);
        if (ComposeColours(*this, *m_pEdit, pt, 0) && RecordEdit(*m_pEdit, ComposedArea(*this)) &&
            bDisplayKnown)
            RefreshChange(*this, m_pHistory->GetLastChange());
        else
            Refresh(*this);
        break;
    }
    case kSubPaintEdit:
    case kSubPaintWall: {
        const CImageBuffer* pSource = BrushSource(*this);
        if (!m_pBrush || !m_pWallLayer || !pSource)
            return;
        m_bDragging = true;
        const CPoint corner = BrushCorner(*m_pBrush, pt);
        StampBrush(*m_pEdit, *pSource, *m_pBrush, corner.x, corner.y);
        NoteUnrecordedEdit(StrokeArea(*m_pBrush, corner, corner));
        m_ptDrag = pt;
        // The whole display once per stroke; each move then rebuilds only under the brush.
        Refresh(*this);
        break;
    }
    case kSubRectSelect:
        m_bDragging = true;
        m_nFreeSelection = kSelectionNone;
        m_pFreePoints.reset();
        m_nFreePoints = 0;
        m_rcSelection = {pt.x, pt.y, pt.x, pt.y};
        m_nRectSelection = kSelectionDrawing;
        Refresh(*this);
        break;
    case kSubFreeSelect:
        m_bDragging = true;
        m_nRectSelection = kSelectionNone;
        m_nFreeSelection = kSelectionDrawing;
        m_pFreePoints = std::make_unique<std::vector<CPoint>>(1, pt);
        m_nFreePoints = 1;
        Refresh(*this);
        break;
    case kSubPosition:
        if (!m_pWallLayer || !m_pWall)
            return;
        m_bDragging = true;
        m_ptDrag = pt;
        RebuildWallLayer();
        Refresh(*this);
        break;
    default:
        break;
    }
}

void CMosvelView::OnMouseMove(int x, int y)
{
    if (!m_pApplied)
        return;
    const CPoint pt = ClientToImage(x, y);
    ShowColourReadout(*this, *m_pApplied, pt);

    if (m_nMode == kModeCompose) {
        switch (m_nComposeMode) {
        case kSubWhole:
        case kSubFill:
            if (m_bRightPreview) {
                if (!CanComposeColours(*this))
                    return;
                // Only the horizontal distance from the press counts: right widens the range.
                CWaitCursor wait;
                RenderPreview(*this, SubtractSaturated(pt.x, m_ptDrag.x));
                Refresh(*this);
            }
            break;
        case kSubPaintEdit:
        case kSubPaintWall:
            if (m_bDragging) {
                const CImageBuffer* pSource = BrushSource(*this);
                if (!m_pBrush || !m_pEdit || !m_pWallLayer || !pSource)
                    return;
                // Within the same image pixel (at high zoom) nothing is painted and
                // the display is already up to date.
                if (SamePoint(pt, m_ptDrag))
                    break;
                // Stamps from here toward the last point, which is already stamped.
                const CPoint corner = BrushCorner(*m_pBrush, pt);
                const int32_t dx = SubtractSaturated(m_ptDrag.x, pt.x);
                const int32_t dy = SubtractSaturated(m_ptDrag.y, pt.y);
                StrokeBrush(*m_pEdit, *pSource, *m_pBrush, corner.x, corner.y, dx, dy);
                m_ptDrag = pt;
                const CPoint end{AddSaturated(corner.x, dx), AddSaturated(corner.y, dy)};
                const CRect area = StrokeArea(*m_pBrush, corner, end);
                NoteUnrecordedEdit(area);
                RefreshStroke(*this, area);
            }
            break;
        case kSubRectSelect:
            if (m_bDragging && m_nRectSelection == kSelectionDrawing &&
                (m_rcSelection.right != pt.x || m_rcSelection.bottom != pt.y)) {
                // The press corner stays; the rectangle may be inverted while dragging.
                m_rcSelection.right = pt.x;
                m_rcSelection.bottom = pt.y;
                Refresh(*this);
            }
            break;
        case kSubFreeSelect:
            if (m_bDragging && m_nFreeSelection == kSelectionDrawing && m_pFreePoints) {
                m_pFreePoints->push_back(pt);
                m_nFreePoints = static_cast<int>(std::min<size_t>(m_pFreePoints->size(), INT32_MAX));
                Refresh(*this);
            }
            break;
        case kSubPosition:
            if (m_bDragging && !SamePoint(pt, m_ptDrag)) {
                MoveWall(*this, pt, false);
                m_ptDrag = pt;
                Refresh(*this);
            }
            break;
        default:
            break;
        }
    }

    if (m_pWall)
        DrawWallPreview();
}

void CMosvelView::OnLButtonUp(int x, int y)
{
    EndLeftDrag(ClientToImage(x, y));
}

void CMosvelView::EndLeftDrag(CPoint pt)
{
    const bool bDragging = m_bDragging;
    // A left release ends any left drag, also one whose sub-mode or selection
    // changed under it, so that right presses are not locked out afterwards.
    m_bDragging = false;
    if (m_nMode != kModeCompose || !bDragging)
        return;

    switch (m_nComposeMode) {
    case kSubPaintEdit:
    case kSubPaintWall:
        // The whole stroke is one undo step; the release stamps nothing. What
        // it changed is the part noted while it was painted.
        if (m_pEdit)
            RecordEdit(*m_pEdit, m_rcUnrecorded);
        break;
    case kSubRectSelect:
        if (m_nRectSelection == kSelectionDrawing) {
            CRect& rc = m_rcSelection;
            rc.right = pt.x;
            rc.bottom = pt.y;
            m_nRectSelection =
                (rc.left == rc.right || rc.top == rc.bottom) ? kSelectionNone : kSelectionComplete;
            if (rc.left > rc.right)
                std::swap(rc.left, rc.right);
            if (rc.top > rc.bottom)
                std::swap(rc.top, rc.bottom);
            Refresh(*this);
        }
        break;
    case kSubFreeSelect:
        if (m_nFreeSelection == kSelectionDrawing && m_pFreePoints) {
            m_nFreeSelection = kSelectionComplete;
            m_pFreePoints->push_back(pt);
            m_nFreePoints = static_cast<int>(std::min<size_t>(m_pFreePoints->size(), INT32_MAX));
            Refresh(*this);
        }
        break;
    case kSubPosition:
        MoveWall(*this, pt, true);
        Refresh(*this);
        break;
    default:
        break;
    }
}

void CMosvelView::OnRButtonDown(int x, int y)
{
    // A right press during a left drag is ignored entirely.
    if (m_bDragging)
        return;
    const CPoint pt = ClientToImage(x, y);
    if (!m_pEdit || !Contains(*m_pEdit, pt))
        return;
    if (m_pWallLayer)
        SetApplied(false);
    if (m_nMode != kModeCompose || !IsColourSubMode(*this) || m_bRightPreview)
        return;
    if (!CanComposeColours(*this))
        return;

    m_bRightPreview = true;
    CWaitCursor wait;
    m_ptDrag = pt;
    RenderPreview(*this, 0);
    Refresh(*this);
}

void CMosvelView::OnRButtonUp(int x, int y)
{
    const CPoint pt = ClientToImage(x, y);
    if (m_pEdit && m_pWallLayer)
        SetApplied(false);
    if (!m_bRightPreview)
        return;
    m_bRightPreview = false;
    if (m_nMode != kModeCompose || !IsColourSubMode(*this) || !CanComposeColours(*this)) {
        // The mode changed or the images went away under the preview: drop it.
        Refresh(*this);
        return;
    }

    bool bComposed = false;
    {
        CWaitCursor wait;
        bComposed = ComposeColours(*this, *m_pEdit, m_ptDrag, SubtractSaturated(pt.x, m_ptDrag.x));
        // The display is rebuilt from the edit image, replacing the preview.
        Refresh(*this);
    }
    if (bComposed)
        RecordEdit(*m_pEdit, ComposedArea(*this));
}
