/*
 * Holds the layouts of the dialog bars and the about box as constant tables and hands them out by
 * reference. A control row gives id, kind, text, x, y, width, height and flags; s_templates joins
 * each set of rows to a dialog id, a caption and an overall size. CMainFrame passes the bar
 * templates to CreateDialogBar, which supplies units made from the frame's font, so the
 * coordinates are dialog units and not pixels. The accessors pick by position, which makes the
 * order of s_templates part of their contract.
 */
#include "app/BarTemplates.h"

#include "ids/ResourceIds.h"

namespace {

using K = EControlKind;
// Shorthand for the rows below. A row whose flags lack V keeps its id and place in the table but
// is not marked visible.
constexpr unsigned V = kVisible;

// The rows are not in left-to-right order: by x the buttons run compose 8, size 72, colour 136,
// effect 200, paint 264, text 328, each 64 wide and touching the next. Only compose and size carry
// V.
constexpr CControlTemplate s_modeBar[] = {
    {IDC_MODE_COMPOSE, K::PushRadio, "合成", 8, 4, 64, 16, V | kGroup},
    {IDC_MODE_PAINT, K::PushRadio, "ペイント", 264, 4, 64, 16, 0},
    {IDC_MODE_SIZE, K::PushRadio, "サイズ", 72, 4, 64, 16, V},
    {IDC_MODE_EFFECT, K::PushRadio, "エフェクト", 200, 4, 64, 16, 0},
    {IDC_MODE_TEXT, K::PushRadio, "文字列挿入", 328, 4, 64, 16, 0},
    {IDC_MODE_COLOR, K::PushRadio, "色調補正", 136, 4, 64, 16, 0},
};

// The zoom combo's height of 164 from y 28 reaches 192, far past the bar's 62: as in Win32 dialog
// templates, a drop-down's height counts its open list.
constexpr CControlTemplate s_mainBar[] = {
    {IDC_STATIC, K::Label, "壁画像", 7, 2, 25, 8, V},
    {IDC_WALL_PREVIEW, K::Surface, "", 7, 10, 64, 48, V},
    {IDC_COLOR_SWATCH, K::Surface, "", 75, 10, 32, 32, V},
    {IDC_COLOR_TEXT, K::Label, "赤：0 緑：0 青：0", 111, 29, 96, 8, V},
    {IDC_APPLY_EDIT, K::PushButton, "編集適用", 75, 44, 50, 14, V | kFlat | kDisabled},
    {IDC_OPEN_EDIT_BUTTON, K::PushButton, "編集画像読み込み", 135, 44, 80, 14, V | kFlat},
    {IDC_OPEN_WALL_BUTTON, K::PushButton, "壁画像読み込み", 219, 44, 80, 14, V | kFlat},
    {IDC_SAVE_BUTTON, K::PushButton, "上書き保存", 312, 44, 48, 14, V | kFlat},
    {IDC_SAVE_AS_BUTTON, K::PushButton, "編集画像保存", 364, 44, 56, 14, V | kFlat},
    {IDC_WALL_BLEND, K::PushCheck, "壁画像ブレンド表示", 335, 9, 71, 16, V},
    {IDC_STATIC, K::Label, "表示倍率", 336, 32, 32, 8, V},
    {IDC_ZOOM, K::DropDownCombo, "", 372, 28, 36, 164, V | kVScroll},
    {IDC_STATIC, K::Label, "%", 408, 32, 12, 8, V},
};

// The radios step down by 16 units, or 15 between 65 and 80, so that neighbours touch. The last
// row, without V, would run from 128 to 144, past the group box's lower edge at 4 + 129 = 133.
constexpr CControlTemplate s_composeBar[] = {
    {IDC_STATIC, K::GroupBox, "合成メニュー", 4, 4, 94, 129, V},
    {IDC_SUB_WHOLE, K::PushRadio, "全体合成", 12, 17, 80, 16, V | kGroup},
    {IDC_SUB_FILL, K::PushRadio, "塗り潰し合成", 12, 33, 80, 16, V},
    {IDC_SUB_PAINT_EDIT, K::PushRadio, "編集画像描き込み", 12, 49, 80, 16, V},
    {IDC_SUB_PAINT_WALL, K::PushRadio, "壁画像描き込み", 12, 65, 80, 16, V},
    {IDC_SUB_RECT_SELECT, K::PushRadio, "矩形選択", 12, 80, 80, 16, V},
    {IDC_SUB_FREE_SELECT, K::PushRadio, "自由選択", 12, 96, 80, 16, V},
    {IDC_SUB_POSITION, K::PushRadio, "位置調節", 12, 112, 80, 16, V},
    {IDC_SUB_IGNORE_AREA, K::PushRadio, "無視領域設定", 12, 128, 80, 16, 0},
};

// Two radio sets share this table, and kGroup on IDC_EDGE_NONE and IDC_BLEND_NONE marks where each
// begins. The tolerance fields run red, blue, green from left to right, 30 units apart, so tell
// them apart by id and not by the usual colour order.
constexpr CControlTemplate s_rangeBar[] = {
    {IDC_STATIC, K::GroupBox, "差替え色範囲(0～128)", 16, 4, 98, 32, V},
    {IDC_STATIC, K::CentredLabel, "赤", 21, 22, 8, 8, V},
    {IDC_TOLERANCE_RED, K::NumberEdit, "", 31, 18, 18, 14, V | kRight},
    {IDC_STATIC, K::CentredLabel, "青", 51, 22, 8, 8, V},
    {IDC_TOLERANCE_BLUE, K::NumberEdit, "", 61, 18, 18, 14, V | kRight},
    {IDC_STATIC, K::CentredLabel, "緑", 81, 22, 8, 8, V},
    {IDC_TOLERANCE_GREEN, K::NumberEdit, "", 91, 18, 18, 14, V | kRight},
    {IDC_STATIC, K::GroupBox, "淵をきれいにする", 120, 4, 84, 32, V},
    {IDC_EDGE_NONE, K::PushRadio, "無", 121, 17, 20, 16, V | kGroup},
    {IDC_EDGE_WEAK, K::PushRadio, "弱", 141, 17, 20, 16, V},
    {IDC_EDGE_MEDIUM, K::PushRadio, "中", 161, 17, 20, 16, V},
    {IDC_EDGE_STRONG, K::PushRadio, "強", 181, 17, 20, 16, V},
    {IDC_STATIC, K::GroupBox, "ブレンド合成", 212, 4, 85, 32, 0},
    {IDC_BLEND_NONE, K::PushRadio, "無", 215, 17, 20, 16, kGroup},
    {IDC_BLEND_WEAK, K::PushRadio, "弱", 235, 17, 20, 16, 0},
    {IDC_BLEND_MEDIUM, K::PushRadio, "中", 255, 17, 20, 16, 0},
    {IDC_BLEND_STRONG, K::PushRadio, "強", 275, 17, 20, 16, 0},
};

// The picture radios all have the same text, which cannot tell them apart; CMainFrame::OnCreate
// gives the six sized ones a picture and an accessible name by id. The last spare ends at 324 + 24
// = 348, exactly the bar's width.
constexpr CControlTemplate s_brushBar[] = {
    {IDC_BRUSH_8, K::PictureRadio, "オプション1", 4, 4, 24, 24, V | kGroup},
    {IDC_BRUSH_24, K::PictureRadio, "オプション1", 28, 4, 24, 24, V},
    {IDC_BRUSH_32, K::PictureRadio, "オプション1", 52, 4, 24, 24, V},
    {IDC_BRUSH_64, K::PictureRadio, "オプション1", 76, 4, 24, 24, V},
    {IDC_BRUSH_USER, K::PushRadio, "ユーザー", 104, 4, 36, 24, V},
    {IDC_BRUSH_128, K::PictureRadio, "オプション1", 156, 0, 24, 24, 0},
    {IDC_BRUSH_256, K::PictureRadio, "オプション1", 180, 0, 24, 24, 0},
    {IDC_BRUSH_SPARE_1, K::PictureRadio, "オプション1", 204, 0, 24, 24, 0},
    {IDC_BRUSH_SPARE_2, K::PictureRadio, "オプション1", 228, 0, 24, 24, 0},
    {IDC_BRUSH_SPARE_3, K::PictureRadio, "オプション1", 252, 0, 24, 24, 0},
    {IDC_BRUSH_SPARE_4, K::PictureRadio, "オプション1", 276, 0, 24, 24, 0},
    {IDC_BRUSH_SPARE_5, K::PictureRadio, "オプション1", 300, 0, 24, 24, 0},
    {IDC_BRUSH_SPARE_6, K::PictureRadio, "オプション1", 324, 0, 24, 24, 0},
};

constexpr CControlTemplate s_selectBar[] = {
    {IDC_CLEAR_SELECTION, K::PushButton, "選択範囲解除", 8, 4, 60, 14, V},
};

// Two blocks of the same shape with separate ids, the edit image's above the wall image's. Each
// field and button of the lower block sits 102 or 103 units below its twin, as the width fields at
// 36 and 138 do.
constexpr CControlTemplate s_sizeBar[] = {
    {IDC_STATIC, K::GroupBox, "編集画像", 4, 18, 110, 100, V},
    {IDC_STATIC, K::Label, "X", 12, 40, 8, 8, V},
    {IDC_EDIT_WIDTH, K::NumberEdit, "", 24, 36, 32, 14, V},
    {IDC_STATIC, K::Label, "Y", 64, 40, 8, 8, V},
    {IDC_EDIT_HEIGHT, K::NumberEdit, "", 74, 36, 32, 14, V},
    {IDC_EDIT_HALF, K::PushButton, "半分", 18, 55, 50, 14, V},
    {IDC_EDIT_DOUBLE, K::PushButton, "倍", 18, 70, 50, 14, V},
    {IDC_EDIT_640X480, K::PushButton, "640x480", 18, 84, 50, 14, V},
    {IDC_EDIT_1024X768, K::PushButton, "1024x768", 18, 98, 50, 14, V},
    {IDC_STATIC, K::GroupBox, "壁画像", 4, 124, 108, 96, V},
    {IDC_STATIC, K::Label, "X", 12, 142, 8, 8, V},
    {IDC_WALL_WIDTH, K::NumberEdit, "", 24, 138, 32, 14, V},
    {IDC_STATIC, K::Label, "Y", 64, 142, 8, 8, V},
    {IDC_WALL_HEIGHT, K::NumberEdit, "", 74, 138, 32, 14, V},
    {IDC_WALL_HALF, K::PushButton, "半分", 18, 158, 50, 14, V},
    {IDC_WALL_DOUBLE, K::PushButton, "倍", 18, 172, 50, 14, V},
    {IDC_WALL_640X480, K::PushButton, "640x480", 18, 186, 50, 14, V},
    {IDC_WALL_1024X768, K::PushButton, "1024x768", 18, 200, 50, 14, V},
    {IDC_SIZE_DECIDE, K::PushButton, "決定", 60, 230, 44, 14, V},
};

constexpr CControlTemplate s_aboutBox[] = {
    {IDC_STATIC, K::Label, "Quorrel Version 0.2.7α", 20, 15, 119, 8, V},
    {1, K::DefPushButton, "OK", 145, 7, 50, 16, V | kGroup},
};

// The indexes in the accessors below fix this order. A row inserted in the middle shifts the later
// ones, and their accessors would then return a neighbour's layout; a new row belongs at the end.
const CDialogTemplate s_templates[] = {
    {IDD_MODEBAR, "", 400, 24, s_modeBar},        {IDD_MAINBAR, "", 448, 62, s_mainBar},
    {IDD_COMPOSEBAR, "", 104, 156, s_composeBar}, {IDD_RANGEBAR, "", 304, 40, s_rangeBar},
    {IDD_BRUSHBAR, "", 348, 32, s_brushBar},      {IDD_SELECTBAR, "", 348, 24, s_selectBar},
    {IDD_SIZEBAR, "", 122, 256, s_sizeBar},       {IDD_ABOUTBOX, "バージョン情報", 206, 56, s_aboutBox},
};

} // namespace

// The table has static storage, so the reference stays valid for the whole run. The other
// accessors work the same way.
const CDialogTemplate& ModeBarTemplate()
{
    return s_templates[0];
}

const CDialogTemplate& MainBarTemplate()
{
    return s_templates[1];
}

const CDialogTemplate& ComposeBarTemplate()
{
    return s_templates[2];
}

const CDialogTemplate& RangeBarTemplate()
{
    return s_templates[3];
}

const CDialogTemplate& BrushBarTemplate()
{
    return s_templates[4];
}

const CDialogTemplate& SelectBarTemplate()
{
    return s_templates[5];
}

const CDialogTemplate& SizeBarTemplate()
{
    return s_templates[6];
}

const CDialogTemplate& AboutBoxTemplate()
{
    return s_templates[7];
}
