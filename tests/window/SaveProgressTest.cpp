// Long saves: written while the window stays painted, with a busy dialog that
// nothing can close and nothing getting past it to the view.
#include "EditingFixture.h"

#include "image/files/FileFaults.h"
#include "view/FileErrorText.h"

#include <QApplication>
#include <QDragEnterEvent>
#include <QFile>
#include <QMimeData>
#include <QProgressBar>
#include <QProgressDialog>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QUrl>

#include <cerrno>
#include <functional>

namespace {

// Long enough for the dialog to show and be looked at.
constexpr int kSlowWriteMs = 700;

// Counts the mouse presses that reach a widget.
class CPressCounter : public QObject {
  public:
    int m_nPresses = 0;

  protected:
    bool eventFilter(QObject*, QEvent* pEvent) override
    {
        if (pEvent->type() == QEvent::MouseButtonPress)
            ++m_nPresses;
        return false;
    }
};

class SaveProgressTest : public CEditingTest {
  protected:
    void TearDown() override
    {
        ClearFileFaults();
        CEditingTest::TearDown();
    }

    // Saves the edit image to name while watching for the busy dialog; once
    // it shows, fnSeen runs once with it.
    bool SaveWatched(const QString& name, const std::function<void(QProgressDialog&)>& fnSeen = {})
    {
        m_bDialogSeen = false;
        QTimer watch;
        watch.setInterval(10);
        QObject::connect(&watch, &QTimer::timeout, [&] {
            auto* pDialog = qobject_cast<QProgressDialog*>(QApplication::activeModalWidget());
            if (!pDialog || !pDialog->isVisible() || m_bDialogSeen)
                return;
            m_bDialogSeen = true;
            if (fnSeen)
                fnSeen(*pDialog);
        });
        watch.start();
        const bool bSaved = View()->SaveEditImage(FilePath(name), QStringLiteral("png"));
        watch.stop();
        return bSaved;
    }

    QByteArray Bytes(const QString& name) const
    {
        QFile file(FilePath(name));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    bool m_bDialogSeen = false;
};

// A fast save and a slow one end the same way, the slow one behind the dialog.
TEST_F(SaveProgressTest, ASlowSaveShowsTheBusyDialogAndEndsAsAFastOne)
{
    LoadEditDirect(300, 200);
    CMosvelView& view = *View();
    for (int nDelayMs : {0, kSlowWriteMs}) {
        SCOPED_TRACE(nDelayMs);
        const bool bSlow = nDelayMs > 0;
        const QString name = bSlow ? QStringLiteral("slow.png") : QStringLiteral("fast.png");
        ClearFileFaults();
        SetWriteDelayMs(nDelayMs);

        MakeEdit(1, 2, 0xAB);
        ASSERT_TRUE(view.m_bEditModified);
        EXPECT_TRUE(SaveWatched(name));
        EXPECT_EQ(m_bDialogSeen, bSlow);
        EXPECT_FALSE(view.m_bEditModified);

        // A failed save says why as ever and stays unsaved.
        MakeEdit(1, 2, 0xAB);
        SetFileFault(EFileCall::Write, 1, ENOSPC);
        EXPECT_FALSE(SaveWatched(QStringLiteral("full.png")));
        EXPECT_EQ(m_bDialogSeen, bSlow);
        EXPECT_TRUE(view.m_bEditModified);
        EXPECT_EQ(m_prompt.Texts(),
                  QStringList{SaveFailedMessage(FilePath(QStringLiteral("full.png")), ESaveError::NoSpace)});
        EXPECT_FALSE(QFile::exists(FilePath(QStringLiteral("full.png"))));
        m_prompt.m_messages.clear();
        EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    }
    EXPECT_FALSE(Bytes(QStringLiteral("fast.png")).isEmpty());
    EXPECT_EQ(Bytes(QStringLiteral("slow.png")), Bytes(QStringLiteral("fast.png")));
}

// While the save runs nothing can close the window or the dialog, and no
// click, drop or Escape gets through to change the image being written.
TEST_F(SaveProgressTest, TheBusyDialogCannotBeCancelledAndHoldsEverythingBack)
{
    LoadEditDirect(300, 200);
    CMosvelView& view = *View();
    const uint8_t* pBits = view.m_pEdit->GetBits();
    const QString otherPath = WritePattern(QStringLiteral("other.png"), 20, 10);
    QMimeData drag;
    drag.setUrls({QUrl::fromLocalFile(otherPath)});
    const auto DragEnterTaken = [&] {
        QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &drag, Qt::LeftButton, {});
        QApplication::sendEvent(&view, &enter);
        return enter.isAccepted();
    };
    ASSERT_TRUE(DragEnterTaken()); // the view takes the file at other times
    CPressCounter presses;
    view.installEventFilter(&presses);
    // As the window system delivers it (a click sent to the widget itself would pass any dialog).
    const auto ClickView = [&] {
        QTest::mouseClick(Frame()->windowHandle(), Qt::LeftButton, {}, view.mapTo(Frame(), QPoint(10, 10)));
    };
    ClickView();
    ASSERT_EQ(presses.m_nPresses, 1); // clicks reach the view at other times
    presses.m_nPresses = 0;

    SetWriteDelayMs(kSlowWriteMs);
    bool bWindowClosed = true;
    bool bDialogClosed = true;
    bool bDragTaken = true;
    bool bDialogStayed = false;
    bool bWaitCursor = false;
    QString strText;
    QString strTitle;
    int nButtons = -1;
    int nMaximum = -1;
    EXPECT_TRUE(SaveWatched(QStringLiteral("busy.png"), [&](QProgressDialog& dialog) {
        strText = dialog.labelText();
        strTitle = dialog.windowTitle();
        nButtons = static_cast<int>(dialog.findChildren<QPushButton*>().size());
        nMaximum = dialog.maximum();
        bWaitCursor =
            QApplication::overrideCursor() && QApplication::overrideCursor()->shape() == Qt::WaitCursor;
        bWindowClosed = Frame()->close();
        bDialogClosed = dialog.close();
        QTest::keyClick(&dialog, Qt::Key_Escape);
        ClickView();
        bDragTaken = DragEnterTaken();
        bDialogStayed = dialog.isVisible();
    }));
    view.removeEventFilter(&presses);

    EXPECT_TRUE(m_bDialogSeen);
    EXPECT_EQ(strText, QStringLiteral("画像を保存しています…"));
    EXPECT_EQ(strTitle, QApplication::applicationDisplayName());
    EXPECT_EQ(nButtons, 0);
    EXPECT_EQ(nMaximum, 0); // busy: no amount to show
    EXPECT_FALSE(bWindowClosed);
    EXPECT_FALSE(bDialogClosed);
    EXPECT_TRUE(bDialogStayed);
    EXPECT_TRUE(bWaitCursor);
    EXPECT_FALSE(bDragTaken);
    EXPECT_EQ(presses.m_nPresses, 0);
    EXPECT_TRUE(Frame()->isVisible());
    EXPECT_EQ(view.m_pEdit->GetBits(), pBits);
    EXPECT_TRUE(m_prompt.m_messages.empty());
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

} // namespace
