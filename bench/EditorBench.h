#pragma once

#include "BenchImages.h"

#include <QEvent>
#include <QPoint>
#include <QString>

#include <memory>

class CMosvelView;
class QWidget;

// Mouse events sent to pView as the window system sends them: a move with
// buttons held, and a press (the button then held) or a release.
// One decode of a JPEG by the reader the editor opens it with (the row
// reader), into a picture of its own in top-down rows, as a reader that
// allocates its output gives it, in pages fresh from the system as an opened
// photo's are; false where that reader does not take the file. Qt's own
// reader is timed beside it for comparison.
bool DecodeJpegAsTheEditorReads(const QString& path);
bool DecodeJpegWithQtsReader(const QString& path);

void SendMove(QWidget* pView, QPoint pt, Qt::MouseButtons buttons);
void SendButton(QWidget* pView, QEvent::Type type, Qt::MouseButton button, QPoint pt);

// The editor running offscreen for the editor cases: its own settings folder,
// the scene's images written as files, a prompt that answers in place of a
// person, and the view sized to a 1600 x 1000 client area.
class CEditorBench {
  public:
    static constexpr int kViewWidth = 1600;
    static constexpr int kViewHeight = 1000;

    // Starts the editor once for the program's life; null when it could not.
    static CEditorBench* Start(const CBenchScene& scene);
    static void Stop();

    CMosvelView* View() const;
    QString PhotoPath() const; // the scene's photo, lossless (BMP)
    QString WallPath() const;  // the scene's wall, lossless (BMP)
    QString JpegPath() const;  // the photo as a camera would store it (JPEG, quality 90)
    QString OutputPath(const QString& name) const;

    // Opens path as the edit image through the file command; false when it failed.
    bool OpenEdit(const QString& path);
    // Opens path unless it is the edit image already (and unchanged).
    bool EnsureEdit(const QString& path);
    // Opens the scene's wall unless it is loaded already.
    bool EnsureWall();
    // The scene's edit image and wall loaded, the compose sub-mode chosen (its
    // bar may change the view's height, so the view is fitted again), the zoom
    // chosen from the zoom list as a person does, scrolled to the origin.
    bool Prepare(const QString& editPath, int subModeId, int zoom);
    // The same for images the caller put into the view itself: the edit
    // image counts as not opened from a file afterwards.
    bool PrepareLoaded(int subModeId, int zoom);
    // Sends a command as a bar or the menu sends it.
    void Command(int nID);
    // Opens path as the wall image through the file command; false when it failed.
    bool OpenWall(const QString& path);

    ~CEditorBench();

  private:
    CEditorBench();
    // Resizes the frame so that the view is 1600 x 1000; false if it cannot be.
    bool FitView();
    bool SetZoom(int zoom);
    struct CState;
    std::unique_ptr<CState> m_pState;
};
