// The clipboard: Copy puts the edit image (or a selection's bounding
// rectangle) there; Paste opens its picture as the edit image or the wall, as
// opening a file would. Read back through QClipboard, which the offscreen
// platform keeps within the process.
#include "EditingFixture.h"

#include "image/files/ImageConversion.h"
#include "image/files/MemoryAdmission.h"

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QTest>

namespace {

class ViewClipboardTest : public CEditingTest {
  protected:
    QClipboard* Clipboard() const { return QGuiApplication::clipboard(); }

    // A w x h picture, different at every pixel.
    static QImage Picture(int w, int h)
    {
        QImage picture(w, h, QImage::Format_RGB32);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                picture.setPixel(x, y, qRgb(7 * x + y, 3 * y, x ^ y));
        return picture;
    }

    // Whether picture shows image's pixels from (x0, y0) on, pixel for pixel.
    static bool Shows(const QImage& picture, const CImageBuffer& image, int x0, int y0)
    {
        for (int y = 0; y < picture.height(); ++y)
            for (int x = 0; x < picture.width(); ++x) {
                const QRgb rgb = picture.pixel(x, y);
                if (qRed(rgb) != image.GetRed(x0 + x, y0 + y) ||
                    qGreen(rgb) != image.GetGreen(x0 + x, y0 + y) ||
                    qBlue(rgb) != image.GetBlue(x0 + x, y0 + y))
                    return false;
            }
        return true;
    }

    bool Enabled(int nID)
    {
        QAction* pAction = Frame()->FindMenuAction(nID);
        for (QObject* pParent = pAction->parent(); pParent; pParent = pParent->parent())
            if (auto* pMenu = qobject_cast<QMenu*>(pParent)) {
                emit pMenu->aboutToShow();
                break;
            }
        return pAction->isEnabled();
    }

    void Idle() { emit QAbstractEventDispatcher::instance()->aboutToBlock(); }
};

TEST_F(ViewClipboardTest, CopyPutsTheEditImageOrTheSelectionsBoundsThere)
{
    EXPECT_FALSE(Enabled(ID_EDIT_COPY)) << "nothing to copy";
    OpenEdit(WritePattern(QStringLiteral("edit.png"), 40, 30));
    MakeEdit(2, 2, 0x99); // unapplied edits are copied too
    ASSERT_TRUE(Enabled(ID_EDIT_COPY));
    const CImageBuffer& edit = *View()->m_pEdit;

    const struct {
        int nRect, nFree;
        CRect rect;
        std::vector<CPoint> points;
        QRect copied;
    } cases[] = {
        {0, 0, {}, {}, {0, 0, 40, 30}},
        {2, 0, {5, 6, 15, 20}, {}, {5, 6, 10, 14}},
        {2, 0, {-5, 20, 10, 50}, {}, {0, 20, 10, 10}},           // reaching out of the image
        {0, 2, {}, {{3, 4}, {20, 5}, {10, 25}}, {3, 4, 17, 21}}, // a pixel is inside by its centre
        {0, 2, {}, {{30, 25}, {60, 28}, {45, 90}, {31, 26}}, {30, 25, 10, 5}},
        {1, 0, {5, 6, 15, 20}, {}, {0, 0, 40, 30}}, // still being dragged: no selection yet
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(::testing::Message() << test.copied.x() << ',' << test.copied.y());
        View()->m_nRectSelection = test.nRect;
        View()->m_rcSelection = test.rect;
        View()->m_nFreeSelection = test.nFree;
        View()->m_pFreePoints = std::make_unique<std::vector<CPoint>>(test.points);
        View()->m_nFreePoints = int(test.points.size());
        Clipboard()->clear();
        Frame()->RouteCommand(ID_EDIT_COPY);
        const QImage copied = Clipboard()->image();
        ASSERT_EQ(copied.size(), test.copied.size());
        EXPECT_TRUE(Shows(copied, edit, test.copied.x(), test.copied.y()));
    }
    EXPECT_EQ(edit.GetBlue(2, 2), 0x99);

    // A selection wholly outside the image copies nothing.
    View()->m_nRectSelection = 2;
    View()->m_rcSelection = {50, 50, 60, 60};
    View()->m_nFreeSelection = 0;
    Clipboard()->setText(QStringLiteral("kept"));
    Frame()->RouteCommand(ID_EDIT_COPY);
    EXPECT_EQ(Clipboard()->text(), QStringLiteral("kept"));
}

TEST_F(ViewClipboardTest, PasteOpensThePictureAsAnImageOfNoFile)
{
    Clipboard()->setText(QStringLiteral("no picture"));
    EXPECT_FALSE(Enabled(ID_EDIT_PASTE));
    EXPECT_FALSE(Enabled(ID_EDIT_PASTE_WALL));
    Frame()->RouteCommand(ID_EDIT_PASTE);
    EXPECT_EQ(View()->m_pEdit, nullptr);

    OpenEdit(WritePattern(QStringLiteral("edit.png"), 40, 30));
    View()->m_strSavePath = FilePath(QStringLiteral("chosen.png"));
    View()->m_strSaveExt = QStringLiteral("png");
    MakeEdit(1, 1, 0x42);
    const QImage picture = Picture(12, 9);
    Clipboard()->setImage(picture);
    ASSERT_TRUE(Enabled(ID_EDIT_PASTE));
    ASSERT_TRUE(Enabled(ID_EDIT_PASTE_WALL));
    const QString question = QStringLiteral("編集画像は保存されていません。保存しますか？");

    // Unsaved edits: the question first; Cancel keeps everything.
    m_prompt.m_nMessageAnswer = IDCANCEL;
    Frame()->RouteCommand(ID_EDIT_PASTE);
    EXPECT_EQ(m_prompt.Texts(), QStringList{question});
    EXPECT_EQ(View()->m_pEdit->GetWidth(), 40);

    // Too little memory for the copies the view keeps: refused, nothing changes.
    m_prompt.m_messages.clear();
    m_prompt.m_nMessageAnswer = IDNO;
    qputenv(kAvailableMemoryVariable, QByteArray::number(12 * 9 * 4 * 5 - 1));
    Frame()->RouteCommand(ID_EDIT_PASTE);
    qunsetenv(kAvailableMemoryVariable);
    ASSERT_EQ(m_prompt.m_messages.size(), 2u);
    EXPECT_EQ(m_prompt.m_messages[0].second, question);
    EXPECT_TRUE(m_prompt.m_messages[1].second.startsWith(QStringLiteral("画像が大きすぎて開けません")));
    EXPECT_EQ(View()->m_pEdit->GetWidth(), 40);

    // No: pasted, as an opened image of no file.
    m_prompt.m_messages.clear();
    qputenv(kAvailableMemoryVariable, QByteArray::number(12 * 9 * 4 * 5));
    Frame()->RouteCommand(ID_EDIT_PASTE);
    qunsetenv(kAvailableMemoryVariable);
    EXPECT_EQ(m_prompt.Texts(), QStringList{question});
    ASSERT_EQ(View()->m_pEdit->GetWidth(), 12);
    EXPECT_TRUE(Shows(picture, *View()->m_pEdit, 0, 0));
    EXPECT_TRUE(Shows(picture, *View()->m_pApplied, 0, 0));
    EXPECT_FALSE(View()->m_bCanUndo);
    EXPECT_FALSE(View()->m_bEditModified);
    EXPECT_EQ(Frame()->windowTitle(), QStringLiteral("無題 — Quorrel"));
    MakeEdit(0, 0, 1);
    Idle();
    EXPECT_EQ(Frame()->windowTitle(), QStringLiteral("*無題 — Quorrel"));

    // Save asks for a name, as before any Save As.
    m_prompt.m_fileDialogs.clear();
    const QString named = FilePath(QStringLiteral("named.png"));
    m_prompt.m_paths.push_back(named);
    View()->OnFileSave();
    ASSERT_EQ(m_prompt.m_fileDialogs.size(), 1u);
    EXPECT_EQ(m_prompt.m_fileDialogs[0].fileName, QStringLiteral("*.bmp"));
    auto pSaved = LoadImageFile(named.toStdString());
    ASSERT_NE(pSaved, nullptr);
    EXPECT_EQ(pSaved->GetWidth(), 12);
    EXPECT_EQ(Frame()->windowTitle(), QStringLiteral("named.png — Quorrel"));
}

TEST_F(ViewClipboardTest, PasteAsWallTakesThePictureAsTheWall)
{
    OpenEdit(WritePattern(QStringLiteral("edit.png"), 40, 30));
    MakeEdit(1, 1, 0x42);
    View()->m_ptWallOffset = CPoint{3, 4};
    const QImage picture = Picture(50, 20);
    Clipboard()->setImage(picture);
    m_prompt.m_nMessageAnswer = IDCANCEL; // a wall open never asks
    Frame()->RouteCommand(ID_EDIT_PASTE_WALL);
    EXPECT_TRUE(m_prompt.m_messages.empty());
    ASSERT_NE(View()->m_pWall, nullptr);
    EXPECT_EQ(View()->m_pWall->GetWidth(), 50);
    EXPECT_TRUE(Shows(picture, *View()->m_pWall, 0, 0));
    EXPECT_EQ(View()->m_ptWallOffset.x, 0);
    EXPECT_TRUE(Shows(picture.copy(0, 0, 40, 20), *View()->m_pWallLayer, 0, 0));
    EXPECT_EQ(View()->m_pEdit->GetBlue(1, 1), 0x42) << "the edit image stays";

    // Too little memory: the wall stays as it was.
    qputenv(kAvailableMemoryVariable, QByteArray::number(10));
    Clipboard()->setImage(Picture(70, 70));
    Frame()->RouteCommand(ID_EDIT_PASTE_WALL);
    qunsetenv(kAvailableMemoryVariable);
    EXPECT_EQ(m_prompt.m_messages.size(), 1u);
    EXPECT_EQ(View()->m_pWall->GetWidth(), 50);
}

TEST_F(ViewClipboardTest, TheKeysAndTheTextFieldsOwnCopyAndPaste)
{
    Frame()->show();
    QApplication::setActiveWindow(Frame());
    ASSERT_TRUE(QTest::qWaitForWindowActive(Frame()));
    const QImage picture = Picture(16, 8);
    Clipboard()->setImage(picture);
    QTest::keyClick(Frame(), Qt::Key_V, Qt::ControlModifier);
    ASSERT_NE(View()->m_pEdit, nullptr);
    EXPECT_EQ(View()->m_pEdit->GetWidth(), 16);
    Clipboard()->setImage(Picture(20, 10));
    QTest::keyClick(Frame(), Qt::Key_V, Qt::ControlModifier | Qt::ShiftModifier);
    ASSERT_NE(View()->m_pWall, nullptr);
    EXPECT_EQ(View()->m_pWall->GetWidth(), 20);
    Clipboard()->clear();
    QTest::keyClick(Frame(), Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(Clipboard()->image().size(), QSize(16, 8));
    EXPECT_TRUE(Shows(Clipboard()->image(), *View()->m_pEdit, 0, 0));

    // In the zoom field Ctrl+C copies its text, not the picture.
    auto* pZoom = qobject_cast<QComboBox*>(Frame()->m_wndMainBar->GetDlgItem(IDC_ZOOM));
    pZoom->setFocus();
    pZoom->lineEdit()->selectAll();
    QTest::keyClick(pZoom->lineEdit(), Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(Clipboard()->text(), QStringLiteral("100"));
    EXPECT_FALSE(Clipboard()->mimeData()->hasImage());
    // With no picture, Ctrl+V in the view's window pastes nothing.
    View()->setFocus();
    QTest::keyClick(Frame(), Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(View()->m_pEdit->GetWidth(), 16);
}

} // namespace
