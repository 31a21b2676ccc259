#pragma once

#include "history/EditHistory.h"
#include "image/Geometry.h"
#include "image/ImageBuffer.h"
#include "image/display/ImageDisplay.h"
#include "image/files/ColourProfile.h"
#include "image/files/ImageMetadata.h"
#include "platform/CmdTarget.h"
#include "platform/ScrollBarCtrl.h"
#include "view/ViewHost.h"

#include <QPoint>
#include <QString>
#include <QWidget>

#include <memory>
#include <optional>
#include <string>
#include <vector>

class CViewRecovery;
class QPainter;
class QTimer;

// The editor's single view. It owns every image, the edit history and all
// editing state, and draws the display image scaled by the zoom over a grey
// background, with two scroll bars of its own along the right and bottom edges.
//
// Handlers live in files by concern: creation and settings (MosvelView.cpp),
// drawing (ViewDisplay.cpp), scrolling (ViewScroll.cpp), command bindings
// (ViewCommandMap.cpp), modes and zoom (ViewModes.cpp), mouse (ViewMouse.cpp),
// gestures that do not end with one press and one release (ViewGestureEnd.cpp),
// sub-modes, brushes and selections (ViewSubModes.cpp), size panel
// (ViewSizePanel.cpp), apply (ViewApply.cpp), file commands (ViewFiles.cpp),
// undo and redo (ViewHistory.cpp), zooms outside the list and the fitting zoom
// (ViewFitZoom.cpp), the caption and the idle work (ViewTitle.cpp), the status
// panes (ViewStatus.cpp), the clipboard (ViewClipboard.cpp).
class CMosvelView : public QWidget, public CCmdTarget {
  public:
    // Width of the scroll bars and of the strips they take from the client area.
    static constexpr int kScrollBarSize = 18;
    // Colour of the background around the image.
    static constexpr uint32_t kBackgroundColour = 0x404040;
    static constexpr int kHistoryCapacity = 15;

    explicit CMosvelView(QWidget* pParent);
    ~CMosvelView() override;

    // Creation and destruction (the frame calls them around the view's life).
    int OnCreate();
    void OnDestroy();
    bool IsDestroyed() const { return m_bDestroyed; }

    // Drawing.
    void OnPaint();
    // Draws now only the part of the view showing area (image pixels, right and
    // bottom excluded), after a change of the display within it.
    void OnPaintArea(const CRect& area);
    // The client area less the scroll-bar strips, where the image is shown.
    QRect ImageArea() const;
    bool OnEraseBkgnd();
    void OnSize(int nType, int cx, int cy);
    void UpdateDisplay();
    // The same for a change of the edit image within area (image pixels,
    // right and bottom excluded): only that part is rebuilt when nothing else
    // on the display needs the whole image rebuilt.
    void UpdateDisplayArea(const CRect& area);
    // The same for rows [top, bottom), compared page by page as the whole
    // image is, when the display showed the edit image as it was outside them
    // and shows nothing over it; false, doing nothing, when it must be
    // rebuilt whole.
    bool UpdateDisplayRows(int32_t top, int32_t bottom);
    // Whether the display can only be rebuilt whole (edit and display images present).
    bool DisplayRebuiltWhole() const;
    // Whether the display shows the wall layer mixed in at half strength.
    bool ShowsWallBlended() const;

    // Scrolling.
    void CreateScrollBars();
    void LayoutScrollBars(int cx, int cy);
    void OnScroll(int nSBCode, int nPos, CScrollBarCtrl* pScrollBar);
    // Sets a bar's position to p clamped to its range (and by the bar to its reach); no repaint.
    static void MoveScrollBar(CScrollBarCtrl* pScrollBar, int64_t p);
    // Zoomed extent of an image dimension: D * Z / 100, plus 1 when Z is not a
    // multiple of 100; 0 without an edit image (dimension 0).
    static int ZoomedExtent(int32_t nDimension, int32_t nZoom);

    // Wheel and trackpad (ViewWheel.cpp): scroll by dx, dy view pixels
    // through the scroll bars' own rule.
    void ScrollBy(int dx, int dy);

    // Zoom steps (ViewZoomStep.cpp): the next (nSteps > 0) or previous entry
    // of the zoom list, chosen as in the zoom box, keeping the image pixel
    // under the view point anchor (client coordinates) where it was.
    void StepZoom(int nSteps, QPoint anchor);
    // Ctrl++ and Ctrl+- step from the middle of the image area; Ctrl+0 chooses 100.
    void StepZoomFromKeys(int nSteps);
    // Any zoom kMinZoom..kMaxZoom, through the zoom box where it lists it.
    void ChooseZoom(int nZoom, QPoint anchor);

    // Zooms outside the list (ViewFitZoom.cpp).
    static constexpr int kMinZoom = 1;
    static constexpr int kMaxZoom = 1000;
    // The largest zoom at which an image of w x h needs no scrolling in an
    // image area of cx x cy; kMinZoom when none does.
    static int FitZoom(int32_t nWidth, int32_t nHeight, int cx, int cy);
    // The same for the edit image and the view as they are; 0 without an edit image.
    int FitZoom() const;
    // The zooms the wheel and the zoom keys step through, ascending: the
    // list's, the small ones below it and the fitting one.
    std::vector<int> ZoomSteps() const;
    void OnFitWindow();
    // A zoom the box does not list: set, shown in the box as its number, laid out.
    void SetOtherZoom(int nZoom);
    // The zoom box shows the zoom in force.
    void ShowZoomInBox();
    // Return in the zoom box's field: a number 1..1000 becomes the zoom,
    // anything else puts back the zoom in force; so does leaving the field.
    void OnZoomReturn();
    void OnZoomKillFocus();

    // Screen and image coordinates.
    CPoint ClientToImage(int x, int y) const;
    // The client point of a pointer position. With more device pixels than view
    // pixels, one whose image pixel (by ClientToImage) is the one drawn under
    // the pointer, where the view's whole pixels can name it.
    QPoint EventClientPoint(QPointF position) const;

    // Command states.
    void SetApplied(bool bApplied);
    void OnUpdateUndo(CCmdUI* pCmdUI);
    void OnUpdateRedo(CCmdUI* pCmdUI);
    void OnUpdateApplyEdit(CCmdUI* pCmdUI);

    // Settings file.
    void ReadSettings();
    void WriteSettings();

    // Modes, panels and zoom.
    void OnModeCompose();
    void OnModePaint();
    void OnModeSize();
    void OnModeEffect();
    void OnModeText();
    void OnModeColor();
    void SwitchMode();
    // Mode and radio back to the mode before the switch that was not made.
    void RestorePreviousMode();
    void UpdateComposePanel();
    void OnSelchangeZoom();
    void OnZoomNotification();

    // Mouse (client coordinates).
    void OnLButtonDown(int x, int y);
    void OnLButtonUp(int x, int y);
    void OnRButtonDown(int x, int y);
    void OnRButtonUp(int x, int y);
    void OnMouseMove(int x, int y);
    // The work of the left release at image point pt.
    void EndLeftDrag(CPoint pt);
    // Ends a gesture whose release will not come in time (a modal prompt or
    // another window took the mouse, or the images are about to be replaced):
    // as the release would end it at the last point reached, or dropped where
    // the release would commit.
    void EndInterruptedGesture();

    // Sub-modes, brushes, selections and the wall blend.
    void OnSubWhole();
    void OnSubFill();
    void OnSubPaintEdit();
    void OnSubPaintWall();
    void OnSubRectSelect();
    void OnSubFreeSelect();
    void OnSubPosition();
    void OnSubIgnoreArea();
    void OnBrush8();
    void OnBrush24();
    void OnBrush32();
    void OnBrush64();
    void OnBrush128();
    void OnBrush256();
    void OnBrushUser();
    void OnClearSelection();
    void OnWallBlend();

    // Size panel.
    void OnEditHalf();
    void OnEditDouble();
    void OnEdit640x480();
    void OnEdit1024x768();
    void OnWallHalf();
    void OnWallDouble();
    void OnWall640x480();
    void OnWall1024x768();
    void OnSizeDecide();

    // Apply.
    void OnApplyEdit();
    // The work of Apply; false when the confirmation was cancelled (or no
    // room for the copy), true when applied or nothing is loaded.
    bool ApplyEdit();

    // File commands.
    void OnOpenEditImage();
    void OnOpenWallImage();
    // After an open whose images share the decoded pages: the edit image and
    // the display are given pages of their own a step at a time while the
    // window is idle (ViewPrefault.cpp). IsPrefaulting while steps remain.
    void StartPrefault();
    void StopPrefault();
    bool IsPrefaulting() const;
    // The work of the two open commands once the file is chosen: decode path and
    // make it the edit (wall) image; on failure says why, changes nothing and
    // returns false.
    // With pImage given (a picture from no file when path is empty), that
    // image, already admitted, in place of the decoded file.
    bool OpenEditImageFile(const QString& path, std::unique_ptr<CImageBuffer> pImage = nullptr);
    bool OpenWallImageFile(const QString& path, std::unique_ptr<CImageBuffer> pImage = nullptr);
    void OnFileSave();
    void OnFileSaveAs();
    // Places the wall at m_ptWallOffset in the wall layer. Where the wall has
    // the layer's size and lies at offset 0 the layer is the wall itself
    // (unless bMayShare is false: a wall drag keeps pixels of its own, so that
    // passing offset 0 does not free and take them again). False, leaving the
    // layer as it was, when there is no room for pixels of its own.
    bool RebuildWallLayer(bool bMayShare = true);
    // A wall layer for an edit image of w x h: the wall itself where it covers
    // exactly that at the offset, else an image of its own, black; null when
    // there is no room for it.
    std::shared_ptr<CImageBuffer> CreateWallLayer(int32_t w, int32_t h) const;
    // Writes the edit image in the format of ext; on failure says so and returns false.
    bool SaveEditImage(const QString& path, const QString& ext);
    // Says on the status bar which metadata blocks a save left out.
    void ShowMetadataLeftOut(const std::vector<std::string>& leftOut);
    // Colour profiles (ViewColours.cpp). The edit image's profile, empty for sRGB.
    const std::string& EditColours() const;
    // After an edit image is opened: the screen's conversion made, the wall
    // converted into the new edit image's colours.
    void TakeEditColours();
    // The screen's conversion alone, for the edit image's colours.
    void TakeScreenColours();
    // A wall just decoded in the colours of wallColours, converted into the
    // edit image's (its own numbers kept beside for another edit image).
    std::unique_ptr<CImageBuffer> IntoEditColours(std::unique_ptr<CImageBuffer> pWall,
                                                  const std::string& wallColours);
    // After the wall's pixels were remade from the converted ones (scaled):
    // they count as the wall's own from now on.
    void WallNumbersAreEditColours();
    // A picture of the edit image's numbers (or the wall's, which are in the
    // same colours) converted to sRGB for the screen; unchanged without a conversion.
    // Only the part given, when one is.
    void ToScreenColours(QImage& picture, QRect part = QRect()) const;
    // m_imgDevicePicture just rendered, where it shows the image.
    void DevicePictureToScreenColours(int h, int v, CPixelRatio ratio);
    // The renderer's picture with part converted for the screen where it shows
    // the image (the background stays); the picture itself without a conversion.
    const QImage& ScreenPicture(const QImage& picture, const QRect& part, int h, int v);
    // The work of Save and Save As; true when the file was written.
    bool SaveEdit();
    bool SaveEditAs();
    // Before the window closes: asks to save unsaved changes; false to stay open.
    bool SaveModified();
    // The whole wall squeezed into the preview frame 1030 of the main bar.
    void DrawWallPreview();
    // What Save As proposes: the edit image's folder and name, with the
    // filter (counted from 1) of its format; "*.bmp" for a picture of no file.
    QString SaveAsProposal(int* pFilterIndex) const;

    // The window's caption (ViewTitle.cpp): "NAME — Quorrel", "*NAME — Quorrel"
    // with unsaved edits, empty (the program's caption) without an edit image.
    QString TitleText() const;
    void UpdateTitle();
    // Work done whenever the window is about to wait: the caption follows the
    // edits, the status panes the pointer.
    void OnIdle();

    // The status panes (ViewStatus.cpp): "X, Y" of the image pixel under the
    // pointer (empty off the image) or, during the right-button preview,
    // "許容値 赤 N 緑 N 青 N"; the size and zoom while there is an edit image.
    QString PointerStatusText() const;
    void UpdateStatus();
    // The pointer's last place over the view, in client coordinates.
    void NotePointer(QPoint client);

    // The clipboard (ViewClipboard.cpp).
    static bool ClipboardHasPicture();
    // What Copy takes: the whole edit image, or the bounding rectangle of a
    // complete selection, within the image (right and bottom excluded).
    CRect CopyRect() const;
    void OnEditCopy();
    void OnEditPaste();
    void OnEditPasteWall();
    void OnUpdateEditCopy(CCmdUI* pCmdUI);
    void OnUpdateEditPaste(CCmdUI* pCmdUI);

    // Drag and drop (ViewDrop.cpp): a file dropped on the view opens as the
    // edit image, on pWallTarget (the wall preview) as the wall image.
    void AcceptFileDrops(QWidget* pWallTarget);
    void OnDropEditImage(const QString& path);
    void OnDropWallImage(const QString& path);

    // Undo and redo.
    void RecordEdit(const CImageBuffer& image);
    // The same after an edit that changed image only within area (image
    // pixels, right and bottom excluded); true when the history took it.
    bool RecordEdit(const CImageBuffer& image, const CRect& area);
    // The edit image changed within area, not yet recorded (a brush stroke in progress).
    void NoteUnrecordedEdit(const CRect& area);
    void OnEditUndo();
    void OnEditRedo();
    // Puts snapshot into the working images and paints what changed on screen.
    // False, changing nothing, when there is no room for the images.
    bool RestoreSnapshot(const CTiledSnapshot& snapshot);

    // The crash-recovery journal (ViewRecovery.cpp): at start-up, offers what
    // an ended editor left unsaved, then journals this one's gestures. True
    // when a session was restored.
    bool StartRecovery();
    CViewRecovery* GetRecovery() const { return m_pRecovery.get(); }

    // Command bindings (ViewCommandMap.cpp).
    bool OnCmdMsg(int nID, int nCode) override;
    bool OnUpdateCmdUI(int nID, CCmdUI* pCmdUI) override;
    bool HasCommandHandler(int nID) const override;

    // The window around the view, handed over by the application once
    // start-up has finished and taken back before the window goes; null
    // before and after, and for a view of its own.
    void SetHost(CViewHost* pHost);
    CViewHost* GetHost() const { return m_pHost; }
    // The host's window, owner of the view's dialogs; null without a host.
    QWidget* DialogOwner() const;
    // One of the host's bars; null without a host.
    CDialogBar* GetBar(EViewBar eBar) const;

    // ---- Data model (in declaration order) ----
    std::unique_ptr<CImageBuffer> m_pBackBuffer; // screen-sized, filled with the background grey
    std::unique_ptr<CImageBuffer> m_pDisplay;    // what is shown: the edit image with overlays
    std::unique_ptr<CImageBuffer> m_pEdit;       // the working edit image
    // The edit image as of the last apply. Never written, only replaced: the
    // recovery journal may still be reading a copy it was handed.
    std::shared_ptr<CImageBuffer> m_pApplied;
    // The wall placed at m_ptWallOffset, edit image's size, black where the
    // wall does not reach. It is the same image as m_pWall while it would be an
    // exact copy of it (same size, offset 0), so only RebuildWallLayer writes it.
    std::shared_ptr<CImageBuffer> m_pWallLayer;
    std::shared_ptr<CImageBuffer> m_pWall;       // the wall image as loaded
    std::unique_ptr<CImageBuffer> m_pBrush;      // brush mask
    std::unique_ptr<CEditHistory> m_pHistory;
    CScrollBarCtrl* m_pHScroll = nullptr; // child widgets, owned by the view
    CScrollBarCtrl* m_pVScroll = nullptr;
    CScrollInfo m_siScroll;
    int m_nZoom = 100;
    int m_nMode = 0;
    int m_nPrevMode = 0;
    int m_nComposeMode = 0;
    CPoint m_ptDrag;
    bool m_bCanUndo = false;
    bool m_bCanRedo = false;
    bool m_bApplied = true;
    bool m_bDragging = false;
    bool m_bRightPreview = false;
    bool m_bWallBlend = false;
    QString m_strSavePath;
    QString m_strSaveExt;
    // What the edit image's file says beside its pixels (EXIF, IPTC, XMP, the
    // colour profile), written into the saved file; null before an open.
    std::unique_ptr<CImageMetadata> m_pEditMetadata;
    // To sRGB from the edit image's colours, null where they are sRGB (or untagged).
    std::unique_ptr<CColourTransform> m_pScreenTransform;
    std::unique_ptr<CColourTable> m_pScreenTable; // its result for every colour; null without room
    std::string m_strWallColours; // the wall file's profile; empty for sRGB
    // The wall file's own numbers where m_pWall holds them converted into the
    // edit image's colours; null where m_pWall holds them as they are.
    std::shared_ptr<const CImageBuffer> m_pWallFile;
    CRect m_rcSelection;
    std::unique_ptr<std::vector<CPoint>> m_pFreePoints; // null when there is no point array
    int m_nRectSelection = 0;
    int m_nFreeSelection = 0;
    int m_nFreePoints = 0;
    CPoint m_ptWallOffset;
    int m_bNoConfirmApply = 0;
    // The edit image changed since it was opened or last saved.
    bool m_bEditModified = false;
    // The file the edit image was opened from or last saved to; empty for none.
    QString m_strEditPath;
    // That file is damaged and the edit image holds only the part of it that
    // could be read: 上書き保存 asks for a name rather than write over it.
    bool m_bEditFileDamaged = false;
    // Where the edit image may differ from the history's idea of it: the part
    // changed since the last recorded step or restore (empty when none).
    CRect m_rcUnrecorded;

    // The zoom in force after the last zoom change, program-wide.
    static int s_nLastZoom;

    // Scroll positions to take once a zoom step has laid out the bars for the
    // new zoom (set only around a zoom step, taken by UpdateComposePanel).
    std::optional<QPoint> m_ptZoomScroll;

    // Where the pointer last was over the view (none once it left).
    std::optional<QPoint> m_ptPointer;

  protected:
    // Gestures that do not end with one press and one release (ViewGestureEnd.cpp).
    bool event(QEvent* pEvent) override;
    void mouseDoubleClickEvent(QMouseEvent* pEvent) override;

    void paintEvent(QPaintEvent* pEvent) override;
    void resizeEvent(QResizeEvent* pEvent) override;
    void mousePressEvent(QMouseEvent* pEvent) override;
    void mouseReleaseEvent(QMouseEvent* pEvent) override;
    void mouseMoveEvent(QMouseEvent* pEvent) override;
    void wheelEvent(QWheelEvent* pEvent) override;
    void keyPressEvent(QKeyEvent* pEvent) override;
    void keyReleaseEvent(QKeyEvent* pEvent) override;
    void focusOutEvent(QFocusEvent* pEvent) override;
    void leaveEvent(QEvent* pEvent) override;
    // Space for panning, whichever widget of the window has the focus (ViewPan.cpp).
    bool eventFilter(QObject* pWatched, QEvent* pEvent) override;

  private:
    void CreateZoomKeys();
    // Takes m_ptZoomScroll, if set, as the scroll positions.
    void TakeZoomScroll();

    // Panning (ViewPan.cpp): each returns true when the event was a panning one.
    bool PanPress(const QMouseEvent& event);
    bool PanMove(const QMouseEvent& event);
    bool PanRelease(const QMouseEvent& event);
    // Ends a pan in progress where it is (its release, or the mouse taken away).
    void EndPan();
    void WatchSpaceKey();
    void WatchIdle(bool bWatch);
    void HoldSpace(bool bHeld);

    // Draws the asked parts of the image area sampled at device pixels.
    void PaintDevicePicture(QPainter& painter, const QPaintEvent& event, CPixelRatio ratio);

    // One step of the prefault: the next few megabytes of the edit image, then of the display.
    void PrefaultStep();
    QTimer* m_pPrefaultTimer = nullptr;
    size_t m_nPrefaultOffset = 0; // into the edit image's bytes followed by the display's

    CZoomRenderer m_renderer;  // keeps the scaled picture between paints
    QImage m_imgDevicePicture; // the same at device resolution, when that differs
    QImage m_imgScreen;        // the picture converted to sRGB, for an edit image of other colours
    QImage m_imgScreenSource;  // the picture's pixels m_imgScreen holds converted; 0 where not converted
    // Wheel travel not yet turned into whole pixels or zoom steps.
    QPoint m_ptWheelRest;
    int m_nZoomWheelRest = 0;
    // Panning: the button that drags the picture (NoButton when none), where
    // the drag started and the scroll positions then; whether Space is held.
    Qt::MouseButton m_ePanButton = Qt::NoButton;
    QPoint m_ptPanStart;
    QPoint m_ptPanScroll;
    bool m_bSpaceHeld = false;
    bool m_bCreated = false;
    bool m_bDestroyed = false;
    CViewHost* m_pHost = nullptr;
    std::unique_ptr<CViewRecovery> m_pRecovery;
};
