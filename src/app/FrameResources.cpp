/*
 * Supplies the frame's menus, tool bar, shortcuts and prompt texts from constant tables.
 * CMainFrame reads them while it builds its window, and the command id is what ties a menu item, a
 * button, a shortcut and a prompt together. The spans look into static arrays, so callers may keep
 * them.
 */
#include "app/FrameResources.h"

#include "ids/ResourceIds.h"

namespace {

// CMainFrame::CreateMenu disables an action whose last field is true, so the two save commands
// start greyed.
constexpr CMenuItemResource s_fileMenu[] = {
    {ID_FILE_OPEN, "編集画像を開く...\tCtrl+O(&O)", false},
    {ID_OPEN_WALL_IMAGE, "壁画像を開く...\tCtrl+W(&W)", false},
    {ID_FILE_SAVE, "上書き保存\tCtrl+S(&S)", true},
    {ID_FILE_SAVE_AS, "名前を付けて保存(&A)...", true},
    {0, "", false},
    {ID_APP_EXIT, "終了(&X)", false},
};

constexpr CMenuItemResource s_editMenu[] = {
    {ID_EDIT_UNDO, "元に戻す\tCtrl+Z(&U)", false},
    {ID_EDIT_REDO, "やり直し\tCtrl+Y(&R)", false},
    {0, "", false},
    {ID_EDIT_COPY, "コピー\tCtrl+C", false},
    {ID_EDIT_PASTE, "貼り付け\tCtrl+V", false},
    {ID_EDIT_PASTE_WALL, "壁画像として貼り付け\tCtrl+Shift+V", false},
};

constexpr CMenuItemResource s_viewMenu[] = {
    {ID_VIEW_FIT_WINDOW, "ウィンドウに合わせる\tCtrl+9", false},
};

constexpr CMenuItemResource s_helpMenu[] = {
    {ID_APP_ABOUT, "バージョン情報 (&A)...", false},
};

constexpr CMenuPopupResource s_mainMenu[] = {
    {"ファイル(&F)", s_fileMenu},
    {"編集(&E)", s_editMenu},
    {"表示(&V)", s_viewMenu},
    {"ヘルプ(&H)", s_helpMenu},
};

// The 0 uses up no picture: ID_EDIT_UNDO is entry 4 here but shows picture 3.
constexpr int s_toolBar[] = {ID_FILE_NEW, ID_FILE_OPEN, ID_FILE_SAVE, 0, ID_EDIT_UNDO, ID_EDIT_REDO};

// Ctrl+Z and Ctrl+Y reach Undo and Redo, as the menu texts promise.
constexpr CAcceleratorResource s_accelerators[] = {
    {"Ctrl+O", ID_FILE_OPEN},
    {"Ctrl+S", ID_FILE_SAVE},
    {"Ctrl+W", ID_OPEN_WALL_IMAGE},
    {"Ctrl+Z", ID_EDIT_UNDO},
    {"Ctrl+Y", ID_EDIT_REDO},
    {"Ctrl+9", ID_VIEW_FIT_WINDOW},
    // The desktop's usual keys as well.
    {"Ctrl+Shift+S", ID_FILE_SAVE_AS},
    {"Ctrl+Q", ID_APP_EXIT},
    {"Ctrl+Shift+Z", ID_EDIT_REDO},
    {"Ctrl+C", ID_EDIT_COPY},
    {"Ctrl+V", ID_EDIT_PASTE},
    {"Ctrl+Shift+V", ID_EDIT_PASTE_WALL},
};

struct CPromptString {
    int nID;
    const char* pszText;
};

// Undo and Redo have no row on purpose of their tool-bar buttons, which without a prompt get no
// text and no tool tip.
constexpr CPromptString s_prompts[] = {
    {ID_FILE_NEW, "新規にファイルを作成\n新規ファイル"},
    {ID_FILE_OPEN, "既存のファイルを開く\n開く"},
    {ID_FILE_SAVE, "作業中のファイルを上書きして保存\n保存"},
    {ID_FILE_SAVE_AS, "作業中のファイルを新しい名前で保存\n名前をつけて保存"},
    {ID_APP_ABOUT, "プログラム情報、バージョン、著作権を表示します。\nバージョン情報"},
    {ID_APP_EXIT, "アプリケーションを終了し、ファイルの保存を指示\n終了"},
};

} // namespace

std::span<const CMenuPopupResource> MainMenuResource()
{
    return s_mainMenu;
}

std::span<const int> ToolBarButtons()
{
    return s_toolBar;
}

std::span<const CAcceleratorResource> Accelerators()
{
    return s_accelerators;
}

// Null is a normal answer for a command without a prompt, and callers test for it.
const char* PromptString(int nID)
{
    for (const CPromptString& prompt : s_prompts)
        if (prompt.nID == nID)
            return prompt.pszText;
    return nullptr;
}

const char* IdleMessage()
{
    return "レディ";
}
