/*
 * Routes command ids and control notifications to the view's handlers through two constant tables.
 * One pairs an id and a notification code with the handler that does the work; the other pairs an
 * id with the handler that enables or disables its item. A single map joins both tables, and the
 * view's three methods at the end put their questions to it.
 */
#include "view/MosvelView.h"

#include "ids/ResourceIds.h"

namespace {

using V = CMosvelView;

// Every command and notification the view takes. A control whose id appears
// here is handled by the view before the frame and the application see it.
constexpr CCommandEntry<V> s_commands[] = {
    {ID_FILE_OPEN, BN_CLICKED, &V::OnOpenEditImage},
    {IDC_OPEN_EDIT_BUTTON, BN_CLICKED, &V::OnOpenEditImage},
    {ID_OPEN_WALL_IMAGE, BN_CLICKED, &V::OnOpenWallImage},
    {IDC_OPEN_WALL_BUTTON, BN_CLICKED, &V::OnOpenWallImage},
    {ID_FILE_SAVE, BN_CLICKED, &V::OnFileSave},
    {IDC_SAVE_BUTTON, BN_CLICKED, &V::OnFileSave},
    {ID_FILE_SAVE_AS, BN_CLICKED, &V::OnFileSaveAs},
    {IDC_SAVE_AS_BUTTON, BN_CLICKED, &V::OnFileSaveAs},
    {ID_EDIT_UNDO, BN_CLICKED, &V::OnEditUndo},
    {ID_EDIT_REDO, BN_CLICKED, &V::OnEditRedo},
    {IDC_APPLY_EDIT, BN_CLICKED, &V::OnApplyEdit},
    {IDC_ZOOM, CBN_SELCHANGE, &V::OnSelchangeZoom},
    {IDC_ZOOM, CBN_EDITUPDATE, &V::OnZoomNotification},
    {IDC_ZOOM, CBN_CLOSEUP, &V::OnZoomNotification},
    {IDC_ZOOM, CBN_SELENDOK, &V::OnZoomNotification},
    {IDC_ZOOM, CBN_RETURN, &V::OnZoomReturn},
    {IDC_ZOOM, CBN_KILLFOCUS, &V::OnZoomKillFocus},
    {ID_VIEW_FIT_WINDOW, BN_CLICKED, &V::OnFitWindow},
    {ID_EDIT_COPY, BN_CLICKED, &V::OnEditCopy},
    {ID_EDIT_PASTE, BN_CLICKED, &V::OnEditPaste},
    {ID_EDIT_PASTE_WALL, BN_CLICKED, &V::OnEditPasteWall},
    {IDC_WALL_BLEND, BN_CLICKED, &V::OnWallBlend},
    {IDC_MODE_COMPOSE, BN_CLICKED, &V::OnModeCompose},
    {IDC_MODE_PAINT, BN_CLICKED, &V::OnModePaint},
    {IDC_MODE_SIZE, BN_CLICKED, &V::OnModeSize},
    {IDC_MODE_EFFECT, BN_CLICKED, &V::OnModeEffect},
    {IDC_MODE_TEXT, BN_CLICKED, &V::OnModeText},
    {IDC_MODE_COLOR, BN_CLICKED, &V::OnModeColor},
    {IDC_SUB_WHOLE, BN_CLICKED, &V::OnSubWhole},
    {IDC_SUB_FILL, BN_CLICKED, &V::OnSubFill},
    {IDC_SUB_PAINT_EDIT, BN_CLICKED, &V::OnSubPaintEdit},
    {IDC_SUB_PAINT_WALL, BN_CLICKED, &V::OnSubPaintWall}, // also the hidden blend radio "中"
    {IDC_SUB_RECT_SELECT, BN_CLICKED, &V::OnSubRectSelect},
    {IDC_SUB_FREE_SELECT, BN_CLICKED, &V::OnSubFreeSelect},
    {IDC_SUB_POSITION, BN_CLICKED, &V::OnSubPosition},
    {IDC_SUB_IGNORE_AREA, BN_CLICKED, &V::OnSubIgnoreArea},
    {IDC_BRUSH_8, BN_CLICKED, &V::OnBrush8},
    {IDC_BRUSH_24, BN_CLICKED, &V::OnBrush24},
    {IDC_BRUSH_32, BN_CLICKED, &V::OnBrush32},
    {IDC_BRUSH_64, BN_CLICKED, &V::OnBrush64},
    {IDC_BRUSH_128, BN_CLICKED, &V::OnBrush128},
    {IDC_BRUSH_256, BN_CLICKED, &V::OnBrush256},
    {IDC_BRUSH_USER, BN_CLICKED, &V::OnBrushUser},
    {IDC_CLEAR_SELECTION, BN_CLICKED, &V::OnClearSelection},
    {IDC_EDIT_HALF, BN_CLICKED, &V::OnEditHalf},
    {IDC_EDIT_DOUBLE, BN_CLICKED, &V::OnEditDouble},
    {IDC_EDIT_640X480, BN_CLICKED, &V::OnEdit640x480},
    {IDC_EDIT_1024X768, BN_CLICKED, &V::OnEdit1024x768},
    {IDC_WALL_HALF, BN_CLICKED, &V::OnWallHalf},
    {IDC_WALL_DOUBLE, BN_CLICKED, &V::OnWallDouble},
    {IDC_WALL_640X480, BN_CLICKED, &V::OnWall640x480},
    {IDC_WALL_1024X768, BN_CLICKED, &V::OnWall1024x768},
    {IDC_SIZE_DECIDE, BN_CLICKED, &V::OnSizeDecide},
};

// Both paste commands share one handler, since each depends only on the clipboard holding a
// picture. Commands without a row here check their own preconditions: SaveEdit, for one, returns
// false when there is no edit image.
constexpr CUpdateEntry<V> s_updates[] = {
    {ID_EDIT_UNDO, &V::OnUpdateUndo},
    {ID_EDIT_REDO, &V::OnUpdateRedo},
    {IDC_APPLY_EDIT, &V::OnUpdateApplyEdit},
    {ID_EDIT_COPY, &V::OnUpdateEditCopy},
    {ID_EDIT_PASTE, &V::OnUpdateEditPaste},
    {ID_EDIT_PASTE_WALL, &V::OnUpdateEditPaste},
};

// Being constexpr, the map is built at compile time and needs no set-up before the first command
// arrives.
constexpr CCommandMap<V> s_map(s_commands, s_updates);

} // namespace

// Id and code together choose the handler: IDC_ZOOM with CBN_RETURN leads to OnZoomReturn, with
// CBN_KILLFOCUS to OnZoomKillFocus.
bool CMosvelView::OnCmdMsg(int nID, int nCode)
{
    return s_map.Dispatch(this, nID, nCode);
}

// The update handlers read flags the view holds: OnUpdateUndo passes on m_bCanUndo, a copy of the
// history's CanUndo(), so code that changes the history must refresh that flag too.
bool CMosvelView::OnUpdateCmdUI(int nID, CCmdUI* pCmdUI)
{
    return s_map.Update(this, nID, pCmdUI);
}

// Asks about BN_CLICKED alone, so IDC_ZOOM, listed only with combo box codes, does not count as a
// command. The map gets no view object here, so no handler can run.
bool CMosvelView::HasCommandHandler(int nID) const
{
    return s_map.Binds(nID, BN_CLICKED);
}
