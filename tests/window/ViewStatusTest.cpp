// The status bar's panes: the pixel under the pointer, the image's size and
// the zoom, and the tolerances in force during a right-button preview; the
// menus' prompts keep the message pane.
#include "MouseFixture.h"

#include <QAbstractEventDispatcher>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QStatusBar>

namespace {

class ViewStatusTest : public CMouseTest {
  protected:
    // The window about to wait, when the panes catch up.
    QStringList Panes()
    {
        emit QAbstractEventDispatcher::instance()->aboutToBlock();
        QStringList texts;
        for (const QLabel* pPane : Frame()->GetViewPanes())
            texts << pPane->text();
        return texts;
    }
};

TEST_F(ViewStatusTest, HoverShowsThePixelTheSizeAndTheZoom)
{
    Move(10, 20);
    EXPECT_EQ(Panes(), QStringList({"", "", ""})) << "no image";
    LoadEdit(300, 200);
    const struct {
        int nZoom, h, v, x, y;
        const char* pszPointer;
    } cases[] = {
        {100, 0, 0, 10, 20, "10, 20"},     {100, 0, 0, 0, 0, "0, 0"},
        {100, 0, 0, 299, 199, "299, 199"}, {100, 0, 0, 300, 50, ""}, // right of the image
        {200, 0, 0, 31, 41, "15, 20"},     {1000, 100, 30, 31, 41, "13, 7"},
        {5, 0, 0, 14, 9, "280, 180"},      {5, 0, 0, 15, 9, ""}, // 15 * 100 / 5 = 300: past the last column
        {333, 0, 0, 100, 100, "30, 30"},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.pszPointer);
        SetZoom(test.nZoom);
        View()->m_pHScroll->SetScrollPos(test.h);
        View()->m_pVScroll->SetScrollPos(test.v);
        Move(test.x, test.y);
        EXPECT_EQ(Panes(), QStringList({QString::fromUtf8(test.pszPointer), QStringLiteral("300 × 200"),
                                        QString::number(test.nZoom) + QLatin1Char('%')}));
    }
    // Over a scroll bar, or once the pointer has left: no pixel.
    SetZoom(25);
    Move(5, View()->height() - 5);
    EXPECT_EQ(Panes().at(0), QString());
    Move(10, 10);
    EXPECT_EQ(Panes().at(0), QStringLiteral("40, 40"));
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(View(), &leave);
    EXPECT_EQ(Panes(), QStringList({"", "300 × 200", "25%"}));
}

TEST_F(ViewStatusTest, ARightDragShowsTheTolerancesInForce)
{
    LoadEdit(300, 200);
    LoadWall(300, 200);
    SubMode(IDC_SUB_WHOLE);
    SetTolerances(QStringLiteral("48"), QStringLiteral("40"), QStringLiteral("30"));
    Press(Qt::RightButton, 100, 100);
    ASSERT_TRUE(View()->m_bRightPreview);
    EXPECT_EQ(Panes().at(0), QStringLiteral("許容値 赤 48 緑 40 青 30"));
    Move(112, 150, Qt::RightButton); // only the sideways distance counts
    EXPECT_EQ(Panes().at(0), QStringLiteral("許容値 赤 60 緑 52 青 42"));
    Move(65, 100, Qt::RightButton); // narrowed below 0: the engine takes 0
    EXPECT_EQ(Panes().at(0), QStringLiteral("許容値 赤 13 緑 5 青 0"));
    // The pointer leaving the view during the drag: the preview goes on, so does its text.
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(View(), &leave);
    EXPECT_EQ(Panes().at(0), QStringLiteral("許容値 赤 13 緑 5 青 0"));
    Release(Qt::RightButton, 65, 100);
    EXPECT_FALSE(View()->m_bRightPreview);
    EXPECT_EQ(Panes().at(0), QStringLiteral("65, 100"));
}

TEST_F(ViewStatusTest, MenuPromptsKeepTheMessagePane)
{
    LoadEdit(300, 200);
    Move(10, 20);
    const QStringList panes = Panes();
    QMenu* pFile = Frame()->menuBar()->actions()[0]->menu();
    Frame()->menuBar()->setActiveAction(Frame()->menuBar()->actions()[0]);
    QCoreApplication::processEvents();
    pFile->setActiveAction(Frame()->FindMenuAction(ID_APP_EXIT));
    EXPECT_EQ(Frame()->m_wndStatusBar->currentMessage(),
              QStringLiteral("アプリケーションを終了し、ファイルの保存を指示"));
    EXPECT_EQ(Panes(), panes);
    // The panes stand right of the message pane and left of the indicators.
    int nLeft = Frame()->GetMessagePane()->geometry().right();
    for (const QLabel* pPane : Frame()->GetViewPanes()) {
        EXPECT_TRUE(pPane->isVisible());
        EXPECT_GT(pPane->geometry().left(), nLeft);
        nLeft = pPane->geometry().left();
    }
    EXPECT_GT(Frame()->GetIndicators()[0]->geometry().left(), nLeft);
    pFile->hide();
}

} // namespace
