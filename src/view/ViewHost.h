#pragma once

class CDialogBar;
class QString;
class QWidget;

// The dialog bars around the view, as the view names them.
enum class EViewBar {
    Mode,    // the mode radios
    Main,    // open, save, apply, colour readout, wall preview, zoom box, wall blend
    Compose, // the composition sub-mode radios
    Size,    // the size panel
    Range,   // tolerances, blend level and edge size
    Brush,   // the brush choice
    Select,  // clearing the selection
};

// What the view needs of the window around it: the bars it reads, fills and
// shows, the edge size and blend level chosen on the range bar, and the
// window that owns its dialogs. The main frame implements it; the view knows
// the frame only through it.
class CViewHost {
  public:
    // The bar, or null while the window has not created it.
    virtual CDialogBar* GetBar(EViewBar eBar) const = 0;
    // Shows or hides a bar.
    virtual void ShowBar(CDialogBar* pBar, bool bShow) = 0;
    // Brings the window's layout up to date at once, so that the view has its
    // new size before its scroll bars are laid out.
    virtual void RecalcLayout() = 0;
    virtual int GetEdgeSize() const = 0;
    virtual int GetBlendLevel() const = 0;
    // The top-level window, owner of the view's dialogs and prompts.
    virtual QWidget* GetWindow() = 0;
    // The window's caption for the edit image; empty for the program's own
    // caption, shown while there is no edit image.
    virtual void ShowTitle(const QString& title) = 0;
    // The status bar's panes beside the command prompts: the pointer's pixel
    // (or the tolerances of a preview), the image's size and the zoom; empty
    // texts leave a pane blank.
    virtual void ShowStatus(const QString& pointer, const QString& size, const QString& zoom) = 0;
    // A passing notice on the status bar, in the place of the command prompts.
    virtual void ShowNotice(const QString& text) = 0;

  protected:
    ~CViewHost() = default;
};
