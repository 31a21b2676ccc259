// The size panel: quick buttons that edit the boxes, and "決定", which rescales
// each image whose pair holds a usable size.
#include "MouseFixture.h"

#include "compose/ScaledDraw.h"
#include "image/files/ImageFiles.h"

namespace {

// Drives the size panel through its text boxes and commands, then inspects the images the view
// holds. The quick buttons rewrite only the text, and the decide command reads both pairs and
// rescales the edit image, the wall or both. Expected images are made with the same kind of buffer
// and a plain scaled draw, and compared by bytes. Pointer comparisons show in addition that a
// buffer was not replaced. A refused size shows up as a message collected by the prompt member.
class ViewSizePanelTest : public CMouseTest {
  protected:
    CControlPanel* Panel() const { return Frame()->m_wndSizeBar->GetPanel(); }
    QString Text(int nID) const { return Panel()->GetWindowText(nID); }
    void SetText(int nID, const QString& text) { Panel()->SetWindowText(nID, text); }
    // Fills the edit pair first and the wall pair second. Tests pass empty text for a pair that
    // decide should pass over.
    void SetPairs(const QString& w, const QString& h, const QString& wWall, const QString& hWall)
    {
        SetText(IDC_EDIT_WIDTH, w);
        SetText(IDC_EDIT_HEIGHT, h);
        SetText(IDC_WALL_WIDTH, wWall);
        SetText(IDC_WALL_HEIGHT, hWall);
    }

    // Stretches the whole source over a new w x h image. Take it before the decide command, which
    // replaces the image it reads from.
    static std::unique_ptr<CImageBuffer> Scaled(const CImageBuffer& source, int w, int h)
    {
        auto image = CImageBuffer::CreateBlankImage(w, h);
        DrawScaledFrom(*image, source, 0, 0, w, h, 0, 0, source.GetWidth(), source.GetHeight());
        return image;
    }

    // Collects message boxes. The test framework builds a new fixture for each test, so the list
    // starts empty there, but a loop within one test has to clear it itself.
    CFilePrompt m_prompt;
};

TEST_F(ViewSizePanelTest, QuickButtonsEditOnlyTheText)
{
    struct Case {
        int nCommand;
        const char16_t* before;
        const char16_t* after;
    };
    // Halving truncates toward zero, so -7 gives -3. A number too large for 32 bits is halved from
    // the largest int: 2147483647 / 2 = 1073741823. Doubling -1073741824 gives exactly the
    // smallest int and is accepted, while one less would need -2147483650 and is not.
    const Case cases[] = {
        {IDC_EDIT_HALF, u"101", u"50"},
        {IDC_EDIT_HALF, u"", u"0"},
        {IDC_EDIT_HALF, u"1", u"0"},
        {IDC_EDIT_HALF, u"-7", u"-3"},
        {IDC_EDIT_HALF, u"99999999999", u"1073741823"},
        {IDC_EDIT_DOUBLE, u"7", u"14"},
        {IDC_EDIT_DOUBLE, u"abc", u"0"},
        {IDC_EDIT_DOUBLE, u"1073741823", u"2147483646"},
        {IDC_EDIT_DOUBLE, u"-1073741824", u"-2147483648"},
        // Doubles that leave the 32-bit range keep the old text.
        {IDC_EDIT_DOUBLE, u"1073741824", u"1073741824"},
        {IDC_EDIT_DOUBLE, u"-1073741825", u"-1073741825"},
        {IDC_EDIT_DOUBLE, u"99999999999", u"99999999999"},
        {IDC_WALL_HALF, u"640", u"320"},
        {IDC_WALL_DOUBLE, u"640", u"1280"},
    };
    LoadEdit(100, 80);
    const auto original = Bytes(*View()->m_pEdit);
    for (const Case& c : cases) {
        // The command decides which pair is under test. The width box of the other pair gets 33 as
        // a marker, which shows whether a button reaches into the wrong pair.
        const bool bWall = c.nCommand == IDC_WALL_HALF || c.nCommand == IDC_WALL_DOUBLE;
        const int nWidth = bWall ? IDC_WALL_WIDTH : IDC_EDIT_WIDTH;
        const int nHeight = bWall ? IDC_WALL_HEIGHT : IDC_EDIT_HEIGHT;
        const int nOtherWidth = bWall ? IDC_EDIT_WIDTH : IDC_WALL_WIDTH;
        const QString before = QString::fromUtf16(c.before);
        SCOPED_TRACE(before.toStdString());
        SetText(nWidth, before);
        SetText(nHeight, before);
        SetText(nOtherWidth, QStringLiteral("33"));
        Command(c.nCommand);
        EXPECT_EQ(Text(nWidth), QString::fromUtf16(c.after));
        EXPECT_EQ(Text(nHeight), QString::fromUtf16(c.after));
        EXPECT_EQ(Text(nOtherWidth), QStringLiteral("33"));
    }

    // Presets don't read the old text: an empty width and a height that is no number are simply
    // overwritten.
    const std::tuple<int, int, int, const char*, const char*> presets[] = {
        {IDC_EDIT_640X480, IDC_EDIT_WIDTH, IDC_EDIT_HEIGHT, "640", "480"},
        {IDC_EDIT_1024X768, IDC_EDIT_WIDTH, IDC_EDIT_HEIGHT, "1024", "768"},
        {IDC_WALL_640X480, IDC_WALL_WIDTH, IDC_WALL_HEIGHT, "640", "480"},
        {IDC_WALL_1024X768, IDC_WALL_WIDTH, IDC_WALL_HEIGHT, "1024", "768"},
    };
    for (auto [nCommand, nWidth, nHeight, pszWidth, pszHeight] : presets) {
        SetText(nWidth, QString());
        SetText(nHeight, QStringLiteral("junk"));
        Command(nCommand);
        EXPECT_EQ(Text(nWidth), QString::fromLatin1(pszWidth));
        EXPECT_EQ(Text(nHeight), QString::fromLatin1(pszHeight));
    }
    // No image is touched until "決定".
    EXPECT_EQ(View()->m_pEdit->GetWidth(), 100);
    EXPECT_EQ(Bytes(*View()->m_pEdit), original);
    EXPECT_EQ(HistorySteps(), 0);
}

// Resizes from 100 x 80 to 640 x 480 with the wall pair emptied, then follows the effect on the
// display, layer, history and scroll bars.
TEST_F(ViewSizePanelTest, DecideRescalesOnlyTheEditImageWithOneHistoryStep)
{
    LoadEdit(100, 80);
    LoadWall(120, 90);
    View()->SetApplied(true);
    // Pointer and bytes are both kept, so the test notices a wall that was rebuilt with equal
    // content as well as one that was changed.
    const CImageBuffer* pWall = View()->m_pWall.get();
    const auto wall = Bytes(*pWall);
    auto expected = Scaled(*View()->m_pEdit, 640, 480);
    Command(IDC_EDIT_640X480);
    SetText(IDC_WALL_WIDTH, QString());
    SetText(IDC_WALL_HEIGHT, QString());
    Command(IDC_SIZE_DECIDE);

    EXPECT_EQ(Bytes(*View()->m_pEdit), Bytes(*expected));
    EXPECT_EQ(View()->m_pDisplay->GetWidth(), 640);
    EXPECT_EQ(View()->m_pDisplay->GetHeight(), 480);
    EXPECT_EQ(Bytes(*View()->m_pDisplay), Bytes(*expected));
    // The applied image keeps its size until the next apply.
    EXPECT_EQ(View()->m_pApplied->GetWidth(), 100);
    EXPECT_EQ(View()->m_pWall.get(), pWall);
    EXPECT_EQ(Bytes(*View()->m_pWall), wall);
    // The layer is the wall at the unchanged offset, at the new size.
    EXPECT_EQ(Bytes(*View()->m_pWallLayer), Bytes(*ExpectedLayer()));
    EXPECT_EQ(HistorySteps(), 1);
    EXPECT_TRUE(ApplyEnabled());
    int nMin = 0, nMax = 0;
    // The range maximum equals the new image width, which shows that the bars were laid out again
    // after the resize.
    View()->m_pHScroll->GetScrollRange(&nMin, &nMax);
    EXPECT_EQ(nMax, 640);
    EXPECT_TRUE(m_prompt.m_messages.empty());

    // Undo right after brings back the earlier size.
    Command(ID_EDIT_UNDO);
    // Undo has to bring the wall layer back to the edit image's size too, not just the edit image.
    EXPECT_EQ(View()->m_pEdit->GetWidth(), 100);
    EXPECT_EQ(View()->m_pEdit->GetHeight(), 80);
    EXPECT_EQ(View()->m_pWallLayer->GetWidth(), 100);
}

// The wall shrinks to two thirds, 120 x 90 to 80 x 60, but the offset (5, 7) is not scaled with
// it. Resizing the wall adds no history step, yet it does enable the apply button.
TEST_F(ViewSizePanelTest, DecideWithTheWallPairAloneRescalesTheWallAndRebuildsTheLayer)
{
    LoadEdit(100, 80);
    View()->m_ptWallOffset = {5, 7};
    LoadWall(120, 90);
    View()->SetApplied(true);
    const auto edit = Bytes(*View()->m_pEdit);
    auto expectedWall = Scaled(*View()->m_pWall, 80, 60);
    SetPairs(QString(), QString(), QStringLiteral("80"), QStringLiteral("60"));
    Command(IDC_SIZE_DECIDE);
    EXPECT_EQ(Bytes(*View()->m_pWall), Bytes(*expectedWall));
    EXPECT_EQ(View()->m_ptWallOffset.x, 5);
    EXPECT_EQ(View()->m_ptWallOffset.y, 7);
    EXPECT_EQ(Bytes(*View()->m_pWallLayer), Bytes(*ExpectedLayer()));
    EXPECT_EQ(Bytes(*View()->m_pEdit), edit);
    EXPECT_EQ(HistorySteps(), 0);
    EXPECT_TRUE(ApplyEnabled());
}

// Neither pair is usable here: the edit pair is halved from 1 to 0, and the wall pair has a height
// of -4, which rules it out despite its good width of 60. Such pairs are passed over without a
// message, unlike sizes too large to make.
TEST_F(ViewSizePanelTest, HalvedToZeroLeavesThatImageAlone)
{
    LoadEdit(100, 80);
    LoadWall(120, 90);
    View()->SetApplied(true);
    const CImageBuffer* pEdit = View()->m_pEdit.get();
    SetPairs(QStringLiteral("1"), QStringLiteral("1"), QStringLiteral("60"), QStringLiteral("-4"));
    Command(IDC_EDIT_HALF);
    EXPECT_EQ(Text(IDC_EDIT_WIDTH), QStringLiteral("0"));
    Command(IDC_SIZE_DECIDE);
    EXPECT_EQ(View()->m_pEdit.get(), pEdit);
    EXPECT_EQ(View()->m_pWall->GetWidth(), 120);
    EXPECT_EQ(HistorySteps(), 0);
    EXPECT_FALSE(ApplyEnabled());
    EXPECT_TRUE(m_prompt.m_messages.empty());
}

// The edit pair holds a usable 50 x 50 but there is no image to apply it to, so it has no effect.
// Without an edit image no wall layer is built either.
TEST_F(ViewSizePanelTest, DecideWithoutAnEditImageRescalesOnlyTheWall)
{
    View()->m_pWall = CImageBuffer::CreateBlankImage(30, 20);
    SetPairs(QStringLiteral("50"), QStringLiteral("50"), QStringLiteral("15"), QStringLiteral("10"));
    Command(IDC_SIZE_DECIDE);
    EXPECT_FALSE(View()->m_pEdit);
    EXPECT_FALSE(View()->m_pWallLayer);
    EXPECT_EQ(View()->m_pWall->GetWidth(), 15);
    EXPECT_EQ(View()->m_pWall->GetHeight(), 10);
}

TEST_F(ViewSizePanelTest, SizeThatCannotBeMadeIsRefusedAndChangesNothing)
{
    // Some products would look small in 32-bit arithmetic: 65536 x 65536 wraps to 0, and
    // 2147483647 squared wraps to 1. The limit therefore has to be checked without that wrap.
    // 16384 x 16385 is over by a single row of 16384 pixels.
    const std::tuple<const char*, const char*, const char*, const char*> cases[] = {
        {"100000", "100000", "", ""}, // far beyond the pixel limit
        {"16384", "16385", "", ""},   // one row beyond it
        {"2147483647", "2147483647", "", ""},
        {"50", "40", "2147483647", "3"}, // a usable edit pair does not go through alone
        {"", "", "65536", "65536"},
    };
    for (auto [w, h, wWall, hWall] : cases) {
        SCOPED_TRACE(testing::Message() << w << "x" << h << " " << wWall << "x" << hWall);
        LoadEdit(100, 80);
        LoadWall(120, 90);
        View()->SetApplied(true);
        m_prompt.m_messages.clear();
        // These addresses are compared after the command. If one image were replaced before the
        // other was refused, the change would show here.
        const CImageBuffer* pEdit = View()->m_pEdit.get();
        const CImageBuffer* pDisplay = View()->m_pDisplay.get();
        const CImageBuffer* pLayer = View()->m_pWallLayer.get();
        const CImageBuffer* pWall = View()->m_pWall.get();
        SetPairs(QString::fromLatin1(w), QString::fromLatin1(h), QString::fromLatin1(wWall),
                 QString::fromLatin1(hWall));
        Command(IDC_SIZE_DECIDE);
        // Must be an ASSERT, since the next line reads the first entry. Exactly one message is
        // expected even when both pairs are filled in.
        ASSERT_EQ(m_prompt.m_messages.size(), 1u);
        EXPECT_EQ(m_prompt.m_messages[0].second, QStringLiteral("指定されたサイズの画像を作成できません"));
        EXPECT_EQ(View()->m_pEdit.get(), pEdit);
        EXPECT_EQ(View()->m_pDisplay.get(), pDisplay);
        EXPECT_EQ(View()->m_pWallLayer.get(), pLayer);
        EXPECT_EQ(View()->m_pWall.get(), pWall);
        EXPECT_EQ(View()->m_pEdit->GetWidth(), 100);
        EXPECT_EQ(View()->m_pWall->GetWidth(), 120);
        EXPECT_EQ(HistorySteps(), 0);
        EXPECT_FALSE(ApplyEnabled());
    }
}

// Whether the wait cursor shows at each paint of the view, and at each message box.
class CCursorWatch : public CFilePrompt, public QObject {
  public:
    // Records the cursor before the view handles the paint; returning false lets the event go on
    // to the view.
    bool eventFilter(QObject*, QEvent* pEvent) override
    {
        if (pEvent->type() == QEvent::Paint)
            m_paints.push_back(IsWaiting());
        return false;
    }
    // Notes the cursor first and then lets the base class answer, so the box is recorded and
    // answered as usual.
    int MessageBox(QWidget* pOwner, const QString& text, const QString& caption, unsigned nType) override
    {
        m_messageBoxes.push_back(IsWaiting());
        return CFilePrompt::MessageBox(pOwner, text, caption, nType);
    }
    // The override cursor is null when none is set, which counts as not waiting.
    static bool IsWaiting()
    {
        const QCursor* pCursor = QApplication::overrideCursor();
        return pCursor && pCursor->shape() == Qt::WaitCursor;
    }
    std::vector<bool> m_paints, m_messageBoxes;
};

TEST_F(ViewSizePanelTest, WaitCursorShowsAroundTheResize)
{
    CCursorWatch watch;
    View()->installEventFilter(&watch);
    // The first size can be made, the second cannot, so one pass goes through each branch below.
    for (auto [w, h] : {std::pair{"640", "480"}, std::pair{"2147483647", "2"}}) {
        SCOPED_TRACE(w);
        LoadEdit(100, 80);
        LoadWall(120, 90);
        // Cleared after loading, so that only paints and boxes from the decide command are
        // counted.
        watch.m_paints.clear();
        watch.m_messageBoxes.clear();
        SetPairs(QString::fromLatin1(w), QString::fromLatin1(h), QStringLiteral("60"), QStringLiteral("45"));
        Command(IDC_SIZE_DECIDE);
        EXPECT_EQ(QApplication::overrideCursor(), nullptr) << "taken down again";
        if (watch.m_messageBoxes.empty()) {
            // The view is painted at the end of the resize, under the wait cursor.
            EXPECT_EQ(View()->m_pEdit->GetWidth(), 640);
            // At least one paint under the wait cursor is enough; further paints with the ordinary
            // cursor are allowed.
            EXPECT_NE(std::count(watch.m_paints.begin(), watch.m_paints.end(), true), 0);
        } else {
            // A size that cannot be made is refused with the ordinary cursor.
            EXPECT_EQ(watch.m_messageBoxes, std::vector<bool>{false});
        }
    }
    View()->removeEventFilter(&watch);
    // The list is cleared in each pass, so what it holds here comes from the second size.
    EXPECT_FALSE(watch.m_messageBoxes.empty()) << "the refusal was seen";
}

} // namespace
