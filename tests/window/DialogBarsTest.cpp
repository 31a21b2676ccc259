// The seven dialog bars as the frame builds them: every control with its id,
// kind, text, place and size in dialog units, visibility and start state.
#include "WindowFixture.h"

#include "ids/ResourceIds.h"
#include "platform/Controls.h"

#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QValidator>

namespace {

// The value picks the branch of ExpectKind that checks a control. Three pairs differ in one
// property only: Label and CLabel in horizontal alignment, Button and FlatButton in the flat look,
// Edit and REdit in right alignment. Radio and Check share one branch, since both must be
// checkable push buttons; how they react to clicks is tested separately.
enum class K {
    Label,
    CLabel,
    Group,
    Button,
    FlatButton,
    Radio,
    Check,
    PictureRadio,
    Edit,
    REdit,
    Combo,
    Surface
};

// One row of a bar's table. Rows are filled by position, so a change in the order of the fields
// has to be carried through all the tables. Ids are unique only within a bar: 1015 stands in both
// the compose and the range table, 1025 and 1026 in both the main and the range table.
struct CExpected {
    int nID;
    K eKind;
    // Read as UTF-8. It is not compared for Surface and PictureRadio; a picture radio must even
    // show no text, whatever its row says.
    const char* pszText; // what the control shows at start
    // In dialog units, relative to the panel. For a combo box, cy is the height with the list
    // dropped down, so it is only an upper bound for the field.
    int x, y, cx, cy;
    // The control's own state, whatever its bar's: rows of a hidden bar still say Y unless the
    // control itself is hidden.
    bool bShown;
    bool bChecked;
    bool bEnabled;
};

// Short names that keep the table rows readable; the three at the end of a row are shown, checked
// and enabled, in that order.
constexpr bool Y = true;
constexpr bool N = false;

// Rows are compared by index with the panel's controls, so they stand in the panel's order, not by
// id or by place: 1005 comes last although it sits at x = 136, between 1004 and 1006.
const CExpected s_modeBar[] = {
    {1002, K::Radio, "合成", 8, 4, 64, 16, Y, Y, Y},
    {1003, K::Radio, "ペイント", 264, 4, 64, 16, N, N, Y},
    {1004, K::Radio, "サイズ", 72, 4, 64, 16, Y, N, Y},
    {1006, K::Radio, "エフェクト", 200, 4, 64, 16, N, N, Y},
    {1007, K::Radio, "文字列挿入", 328, 4, 64, 16, N, N, Y},
    {1005, K::Radio, "色調補正", 136, 4, 64, 16, N, N, Y},
};

// Row 1027 is the only one in all the tables that starts disabled.
const CExpected s_mainBar[] = {
    {-1, K::Label, "壁画像", 7, 2, 25, 8, Y, N, Y},
    {1030, K::Surface, "", 7, 10, 64, 48, Y, N, Y},
    {1029, K::Surface, "", 75, 10, 32, 32, Y, N, Y},
    {1031, K::Label, "赤：0 緑：0 青：0", 111, 29, 96, 8, Y, N, Y},
    {1027, K::FlatButton, "編集適用", 75, 44, 50, 14, Y, N, N},
    {1025, K::FlatButton, "編集画像読み込み", 135, 44, 80, 14, Y, N, Y},
    {1026, K::FlatButton, "壁画像読み込み", 219, 44, 80, 14, Y, N, Y},
    {1032, K::FlatButton, "上書き保存", 312, 44, 48, 14, Y, N, Y},
    {1028, K::FlatButton, "編集画像保存", 364, 44, 56, 14, Y, N, Y},
    {1047, K::Check, "壁画像ブレンド表示", 335, 9, 71, 16, Y, N, Y},
    {-1, K::Label, "表示倍率", 336, 32, 32, 8, Y, N, Y},
    {1043, K::Combo, "100", 372, 28, 36, 164, Y, N, Y},
    {-1, K::Label, "%", 408, 32, 12, 8, Y, N, Y},
};

const CExpected s_composeBar[] = {
    {-1, K::Group, "合成メニュー", 4, 4, 94, 129, Y, N, Y},
    {1014, K::Radio, "全体合成", 12, 17, 80, 16, Y, Y, Y},
    {1013, K::Radio, "塗り潰し合成", 12, 33, 80, 16, Y, N, Y},
    {1012, K::Radio, "編集画像描き込み", 12, 49, 80, 16, Y, N, Y},
    {1015, K::Radio, "壁画像描き込み", 12, 65, 80, 16, Y, N, Y},
    {1011, K::Radio, "矩形選択", 12, 80, 80, 16, Y, N, Y},
    {1010, K::Radio, "自由選択", 12, 96, 80, 16, Y, N, Y},
    {1009, K::Radio, "位置調節", 12, 112, 80, 16, Y, N, Y},
    {1008, K::Radio, "無視領域設定", 12, 128, 80, 16, N, N, Y},
};

// Two radio groups share this bar, so two rows start checked: 1019 in the visible group and 1017
// in the hidden one. Hidden controls need their rows too, because the number of controls is
// compared.
const CExpected s_rangeBar[] = {
    {-1, K::Group, "差替え色範囲(0～128)", 16, 4, 98, 32, Y, N, Y},
    {-1, K::CLabel, "赤", 21, 22, 8, 8, Y, N, Y},
    {1026, K::REdit, "48", 31, 18, 18, 14, Y, N, Y},
    {-1, K::CLabel, "青", 51, 22, 8, 8, Y, N, Y},
    {1024, K::REdit, "48", 61, 18, 18, 14, Y, N, Y},
    {-1, K::CLabel, "緑", 81, 22, 8, 8, Y, N, Y},
    {1025, K::REdit, "48", 91, 18, 18, 14, Y, N, Y},
    {-1, K::Group, "淵をきれいにする", 120, 4, 84, 32, Y, N, Y},
    {1019, K::Radio, "無", 121, 17, 20, 16, Y, Y, Y},
    {1020, K::Radio, "弱", 141, 17, 20, 16, Y, N, Y},
    {1021, K::Radio, "中", 161, 17, 20, 16, Y, N, Y},
    {1022, K::Radio, "強", 181, 17, 20, 16, Y, N, Y},
    {-1, K::Group, "ブレンド合成", 212, 4, 85, 32, N, N, Y},
    {1017, K::Radio, "無", 215, 17, 20, 16, N, Y, Y},
    {1018, K::Radio, "弱", 235, 17, 20, 16, N, N, Y},
    {1015, K::Radio, "中", 255, 17, 20, 16, N, N, Y},
    {1016, K::Radio, "強", 275, 17, 20, 16, N, N, Y},
};

// The eight radios from 1065 on are hidden but still belong to the panel and to the table.
const CExpected s_brushBar[] = {
    {1041, K::PictureRadio, "オプション1", 4, 4, 24, 24, Y, Y, Y},
    {1062, K::PictureRadio, "オプション1", 28, 4, 24, 24, Y, N, Y},
    {1063, K::PictureRadio, "オプション1", 52, 4, 24, 24, Y, N, Y},
    {1064, K::PictureRadio, "オプション1", 76, 4, 24, 24, Y, N, Y},
    {1073, K::Radio, "ユーザー", 104, 4, 36, 24, Y, N, Y},
    {1065, K::PictureRadio, "オプション1", 156, 0, 24, 24, N, N, Y},
    {1066, K::PictureRadio, "オプション1", 180, 0, 24, 24, N, N, Y},
    {1042, K::PictureRadio, "オプション1", 204, 0, 24, 24, N, N, Y},
    {1068, K::PictureRadio, "オプション1", 228, 0, 24, 24, N, N, Y},
    {1069, K::PictureRadio, "オプション1", 252, 0, 24, 24, N, N, Y},
    {1070, K::PictureRadio, "オプション1", 276, 0, 24, 24, N, N, Y},
    {1071, K::PictureRadio, "オプション1", 300, 0, 24, 24, N, N, Y},
    {1072, K::PictureRadio, "オプション1", 324, 0, 24, 24, N, N, Y},
};

const CExpected s_selectBar[] = {
    {1044, K::Button, "選択範囲解除", 8, 4, 60, 14, Y, N, Y},
};

const CExpected s_sizeBar[] = {
    {-1, K::Group, "編集画像", 4, 18, 110, 100, Y, N, Y},
    {-1, K::Label, "X", 12, 40, 8, 8, Y, N, Y},
    {1053, K::Edit, "", 24, 36, 32, 14, Y, N, Y},
    {-1, K::Label, "Y", 64, 40, 8, 8, Y, N, Y},
    {1054, K::Edit, "", 74, 36, 32, 14, Y, N, Y},
    {1049, K::Button, "半分", 18, 55, 50, 14, Y, N, Y},
    {1050, K::Button, "倍", 18, 70, 50, 14, Y, N, Y},
    {1051, K::Button, "640x480", 18, 84, 50, 14, Y, N, Y},
    {1052, K::Button, "1024x768", 18, 98, 50, 14, Y, N, Y},
    {-1, K::Group, "壁画像", 4, 124, 108, 96, Y, N, Y},
    {-1, K::Label, "X", 12, 142, 8, 8, Y, N, Y},
    {1059, K::Edit, "", 24, 138, 32, 14, Y, N, Y},
    {-1, K::Label, "Y", 64, 142, 8, 8, Y, N, Y},
    {1060, K::Edit, "", 74, 138, 32, 14, Y, N, Y},
    {1055, K::Button, "半分", 18, 158, 50, 14, Y, N, Y},
    {1056, K::Button, "倍", 18, 172, 50, 14, Y, N, Y},
    {1057, K::Button, "640x480", 18, 186, 50, 14, Y, N, Y},
    {1058, K::Button, "1024x768", 18, 200, 50, 14, Y, N, Y},
    {1061, K::Button, "決定", 60, 230, 44, 14, Y, N, Y},
};

struct CBarCase {
    const char* pszName;
    // A pointer to member, because this constant table exists without any frame; the test applies
    // it to the frame of its own fixture.
    CDialogBar* CMainFrame::*pBar;
    int nDialog;
    int cx, cy;
    Qt::ToolBarArea eArea;
    bool bShown;
    // Only a view of one of the arrays above, which are static and so outlive it. The row count
    // comes from the array itself.
    std::span<const CExpected> controls;
};

const CBarCase s_bars[] = {
    {"mode", &CMainFrame::m_wndModeBar, 9, 400, 24, Qt::TopToolBarArea, true, s_modeBar},
    {"main", &CMainFrame::m_wndMainBar, 135, 448, 62, Qt::TopToolBarArea, true, s_mainBar},
    {"compose", &CMainFrame::m_wndComposeBar, 133, 104, 156, Qt::LeftToolBarArea, true, s_composeBar},
    {"range", &CMainFrame::m_wndRangeBar, 134, 304, 40, Qt::BottomToolBarArea, true, s_rangeBar},
    {"brush", &CMainFrame::m_wndBrushBar, 136, 348, 32, Qt::BottomToolBarArea, false, s_brushBar},
    {"select", &CMainFrame::m_wndSelectBar, 137, 348, 24, Qt::BottomToolBarArea, false, s_selectBar},
    {"size", &CMainFrame::m_wndSizeBar, 155, 122, 256, Qt::LeftToolBarArea, false, s_sizeBar},
};

// Checks the widget's class and look against the expected kind.
void ExpectKind(QWidget* pWnd, K eKind, const QString& text)
{
    // Null for anything but a push button, which is why only the button cases assert it. A failed
    // ASSERT leaves just this function; the caller goes on to check the control's place and state.
    auto* pButton = qobject_cast<QPushButton*>(pWnd);
    switch (eKind) {
    case K::Label:
    case K::CLabel: {
        auto* pLabel = qobject_cast<QLabel*>(pWnd);
        ASSERT_NE(pLabel, nullptr);
        EXPECT_EQ(pLabel->text(), text);
        // Tests the horizontal flag alone, so the vertical alignment is free.
        EXPECT_TRUE(pLabel->alignment() & (eKind == K::CLabel ? Qt::AlignHCenter : Qt::AlignLeft));
        break;
    }
    case K::Group: {
        auto* pGroup = qobject_cast<QGroupBox*>(pWnd);
        ASSERT_NE(pGroup, nullptr);
        EXPECT_EQ(pGroup->title(), text);
        break;
    }
    case K::Button:
    case K::FlatButton:
        ASSERT_NE(pButton, nullptr);
        EXPECT_FALSE(pButton->isCheckable());
        EXPECT_EQ(pButton->isFlat(), eKind == K::FlatButton);
        EXPECT_EQ(pButton->text(), text);
        break;
    case K::Radio:
    case K::Check:
        ASSERT_NE(pButton, nullptr);
        EXPECT_TRUE(pButton->isCheckable());
        // Qt's own exclusion works among all auto-exclusive buttons of one parent and would not
        // keep apart two groups on the same parent. It must be off, so that grouping is left to
        // the panel.
        EXPECT_FALSE(pButton->autoExclusive());
        EXPECT_EQ(pButton->text(), text);
        break;
    case K::PictureRadio:
        ASSERT_NE(pButton, nullptr);
        EXPECT_TRUE(pButton->isCheckable());
        EXPECT_TRUE(pButton->text().isEmpty()) << "the template's text is not shown";
        // The brush buttons are named by their brush sizes (AccessibilityTest.cpp).
        break;
    case K::Edit:
    case K::REdit: {
        auto* pEdit = qobject_cast<QLineEdit*>(pWnd);
        ASSERT_NE(pEdit, nullptr);
        EXPECT_EQ(pEdit->text(), text);
        EXPECT_EQ(bool(pEdit->alignment() & Qt::AlignRight), eKind == K::REdit);
        // The validator must accept plain digits and reject a letter outright: Invalid, unlike
        // Intermediate, keeps the character from being typed. validate() takes its text by
        // non-const reference, hence the named strings.
        ASSERT_NE(pEdit->validator(), nullptr);
        QString digits = QStringLiteral("128");
        QString letters = QStringLiteral("1a");
        int nPos = 0;
        EXPECT_EQ(pEdit->validator()->validate(digits, nPos), QValidator::Acceptable);
        EXPECT_EQ(pEdit->validator()->validate(letters, nPos), QValidator::Invalid);
        break;
    }
    case K::Combo: {
        auto* pCombo = qobject_cast<QComboBox*>(pWnd);
        ASSERT_NE(pCombo, nullptr);
        EXPECT_TRUE(pCombo->isEditable());
        EXPECT_EQ(pCombo->currentText(), text);
        break;
    }
    case K::Surface:
        // dynamic_cast goes by the C++ type and, unlike qobject_cast, does not need the class to
        // declare Q_OBJECT.
        EXPECT_NE(dynamic_cast<CDrawingSurface*>(pWnd), nullptr);
        break;
    }
}

class DialogBarsTest : public CEditorTest {};

TEST_F(DialogBarsTest, EveryControlStandsAsItsTemplateSays)
{
    for (const CBarCase& bar : s_bars) {
        SCOPED_TRACE(bar.pszName);
        CDialogBar* pBar = Frame()->*bar.pBar;
        ASSERT_NE(pBar, nullptr);
        // isHidden() reads the widget's own flag, whereas isVisible() would also depend on whether
        // its parents are shown.
        EXPECT_EQ(!pBar->isHidden(), bar.bShown);
        EXPECT_EQ(Frame()->toolBarArea(pBar), bar.eArea);
        EXPECT_FALSE(pBar->isMovable());
        EXPECT_FALSE(pBar->isFloatable());
        // With a single allowed area the bar cannot be docked at another edge either.
        EXPECT_EQ(pBar->allowedAreas(), bar.eArea);

        const CControlPanel* pPanel = pBar->GetPanel();
        EXPECT_EQ(pPanel->GetTemplate().nID, bar.nDialog);
        const CDialogUnits& units = pPanel->GetUnits();
        EXPECT_EQ(pPanel->size(), QSize(units.ToPixelsX(bar.cx), units.ToPixelsY(bar.cy)));

        const auto& controls = pPanel->GetControls();
        // Must hold before the loop, which indexes both lists with the same i. A mismatch ends the
        // whole test, so the bars after this one are not checked.
        ASSERT_EQ(controls.size(), bar.controls.size());
        for (size_t i = 0; i < controls.size(); ++i) {
            const CExpected& expected = bar.controls[i];
            const CControlPanel::CControl& control = controls[i];
            SCOPED_TRACE(testing::Message() << "control " << i << " id " << expected.nID);
            EXPECT_EQ(control.tmpl.nID, expected.nID);
            ExpectKind(control.pWnd, expected.eKind, QString::fromUtf8(expected.pszText));
            // Both edges are converted and the size is their difference, so rounding can differ
            // from converting the width alone. With a base width of 7, x = 2 and cx = 2 give 3.5,
            // rounded to 4, and 7: a width of 3, not 4.
            const QRect place = units.ToPixels(expected.x, expected.y, expected.cx, expected.cy);
            if (expected.eKind == K::Combo) {
                // The height in the template is the dropped list's; the field keeps its own.
                EXPECT_EQ(control.pWnd->pos(), place.topLeft());
                EXPECT_EQ(control.pWnd->width(), place.width());
                EXPECT_LT(control.pWnd->height(), place.height());
            } else {
                EXPECT_EQ(control.pWnd->geometry(), place);
            }
            EXPECT_EQ(!control.pWnd->isHidden(), expected.bShown);
            EXPECT_EQ(control.pWnd->isEnabled(), expected.bEnabled);
            // Null for labels, groups, edits, the combo box and surfaces, whose bChecked is
            // therefore not looked at.
            if (auto* pButton = qobject_cast<QAbstractButton*>(control.pWnd)) {
                EXPECT_EQ(pButton->isChecked(), expected.bChecked);
            }
            // Static controls share one id, so a lookup by it could not tell them apart.
            if (expected.nID != IDC_STATIC) {
                EXPECT_EQ(pBar->GetDlgItem(expected.nID), control.pWnd);
            }
        }
    }
}

TEST_F(DialogBarsTest, ZoomBoxListsElevenEntriesInOrderWithHundredSelected)
{
    auto* pZoom = qobject_cast<QComboBox*>(Frame()->m_wndMainBar->GetDlgItem(IDC_ZOOM));
    ASSERT_NE(pZoom, nullptr);
    QStringList entries;
    for (int i = 0; i < pZoom->count(); ++i)
        entries << pZoom->itemText(i);
    EXPECT_EQ(entries,
              QStringList({"25", "50", "75", "100", "150", "200", "250", "300", "400", "800", "1000"}));
    // Checks the selected entry and not just the shown text, since an editable box can show a text
    // without selecting its entry.
    EXPECT_EQ(pZoom->currentIndex(), 3) << "\"100\", not \"1000\"";
}

TEST_F(DialogBarsTest, RadioButtonsOfOneGroupExcludeEachOther)
{
    CControlPanel* pCompose = Frame()->m_wndComposeBar->GetPanel();
    qobject_cast<QAbstractButton*>(pCompose->GetDlgItem(IDC_SUB_FILL))->click();
    EXPECT_TRUE(pCompose->IsDlgButtonChecked(IDC_SUB_FILL));
    EXPECT_FALSE(pCompose->IsDlgButtonChecked(IDC_SUB_WHOLE));
    // Clicking the checked radio keeps it checked.
    qobject_cast<QAbstractButton*>(pCompose->GetDlgItem(IDC_SUB_FILL))->click();
    // A lone checkable push button would be switched off by the second click, so this shows that
    // the group handling holds the state.
    EXPECT_TRUE(pCompose->IsDlgButtonChecked(IDC_SUB_FILL));

    // The edge radios and the hidden blend radios are separate groups.
    CControlPanel* pRange = Frame()->m_wndRangeBar->GetPanel();
    qobject_cast<QAbstractButton*>(pRange->GetDlgItem(IDC_EDGE_STRONG))->click();
    EXPECT_TRUE(pRange->IsDlgButtonChecked(IDC_EDGE_STRONG));
    EXPECT_FALSE(pRange->IsDlgButtonChecked(IDC_EDGE_NONE));
    // Still checked from the start: the click on an edge radio must not reach the other group in
    // the same panel.
    EXPECT_TRUE(pRange->IsDlgButtonChecked(IDC_BLEND_NONE));

    // All thirteen brush radios, the text radio "ユーザー" included, are one group.
    CControlPanel* pBrush = Frame()->m_wndBrushBar->GetPanel();
    // click() works on a button in a hidden bar as well, as long as the button is enabled, so the
    // bar need not be shown first.
    qobject_cast<QAbstractButton*>(pBrush->GetDlgItem(IDC_BRUSH_USER))->click();
    EXPECT_TRUE(pBrush->IsDlgButtonChecked(IDC_BRUSH_USER));
    EXPECT_FALSE(pBrush->IsDlgButtonChecked(IDC_BRUSH_8));

    // The blend check box toggles on every click.
    auto* pBlend = qobject_cast<QAbstractButton*>(Frame()->m_wndMainBar->GetDlgItem(IDC_WALL_BLEND));
    pBlend->click();
    EXPECT_TRUE(pBlend->isChecked());
    pBlend->click();
    EXPECT_FALSE(pBlend->isChecked());
}

TEST_F(DialogBarsTest, BrushRadiosShowTheirPictures)
{
    // Each id with the side of its icon in pixels. The side stops at 32: the last three ids share
    // it with IDC_BRUSH_32.
    const std::pair<int, int> pictures[] = {{IDC_BRUSH_8, 8},   {IDC_BRUSH_24, 24},  {IDC_BRUSH_32, 32},
                                            {IDC_BRUSH_64, 32}, {IDC_BRUSH_128, 32}, {IDC_BRUSH_256, 32}};
    for (const auto& [nID, nSize] : pictures) {
        auto* pButton = qobject_cast<QAbstractButton*>(Frame()->m_wndBrushBar->GetDlgItem(nID));
        ASSERT_NE(pButton, nullptr);
        EXPECT_FALSE(pButton->icon().isNull()) << nID;
        EXPECT_EQ(pButton->iconSize(), QSize(nSize, nSize)) << nID;
    }
    for (const QImage& picture : Frame()->m_bmpBrushButton)
        EXPECT_FALSE(picture.isNull());
    // The spare radios have no picture.
    auto* pSpare = qobject_cast<QAbstractButton*>(Frame()->m_wndBrushBar->GetDlgItem(IDC_BRUSH_SPARE_1));
    EXPECT_TRUE(pSpare->icon().isNull());
}

TEST(DialogUnits, ConvertEachEdgeFromTheFontsBaseUnits)
{
    // Four horizontal units make one base width and eight vertical units one base height, so x
    // becomes x * 7 / 4 and y becomes y * 16 / 8, rounded to the nearest pixel.
    const CDialogUnits units(7, 16); // average width 7, height 16 pixels
    EXPECT_EQ(units.ToPixelsX(4), 7);
    EXPECT_EQ(units.ToPixelsY(8), 16);
    EXPECT_EQ(units.ToPixelsX(75), 131); // 131.25
    EXPECT_EQ(units.ToPixelsX(2), 4);    // 3.5 rounds up
    // The right edge is converted, not the width: 7 + 25 -> 12 .. 56.
    EXPECT_EQ(units.ToPixels(7, 2, 25, 8), QRect(12, 4, 44, 16));
    const CDialogUnits fromFont(QFont(QStringLiteral("DejaVu Sans"), 9));
    // Only lower bounds, because the exact metrics depend on the fonts and the screen resolution
    // of the machine.
    EXPECT_GT(fromFont.BaseX(), 3);
    EXPECT_GT(fromFont.BaseY(), 8);
}

} // namespace
