/*
 * Describes the confirmation shown before an edit is applied as a constant template, which the
 * constructor hands to CDialog to build. The dialog's own state is the "do not show again" flag,
 * which follows clicks on the check box and can be read by the caller afterwards.
 */
#include "view/ConfirmApplyDlg.h"

#include "ids/ResourceIds.h"
#include "platform/CmdTarget.h"

#include <QLabel>

namespace {

using K = EControlKind;
constexpr unsigned V = kVisible;

constexpr CControlTemplate s_controls[] = {
    {IDOK, K::DefPushButton, "OK", 68, 69, 50, 14, V | kGroup},
    {IDCANCEL, K::PushButton, "キャンセル", 129, 69, 50, 14, V},
    {IDC_STATIC, K::Label,
     "編集適用ブタンを押すと編集画像に実際に編集が適用されます。"
     "見た目に変化はありませんが、合成操作などに影響し、"
     "編集画像書き込みをしても編集的用後の画像が描画されます。"
     "また、アンドゥ、リドゥの履歴もクリアされます。"
     "編集適用してよろしいですか？",
     7, 7, 172, 41, V},
    {IDC_DONT_SHOW_AGAIN, K::CheckBox, "以後このダイアログを表示しない", 47, 53, 119, 10, V},
};

constexpr CDialogTemplate s_template = {IDD_CONFIRM_APPLY, "確認ダイアログ", 186, 90, s_controls};

} // namespace

CConfirmApplyDlg::CConfirmApplyDlg(QWidget* pParent) : CDialog(s_template, pParent)
{
    // The explanation runs over several lines of its box, as a static text does.
    for (const CControlPanel::CControl& control : GetPanel()->GetControls())
        if (auto* pLabel = qobject_cast<QLabel*>(control.pWnd))
            pLabel->setWordWrap(true);
}

const CDialogTemplate& CConfirmApplyDlg::Template()
{
    return s_template;
}

bool CConfirmApplyDlg::OnDialogCommand(int nID, int nCode)
{
    // The flag is flipped, not read from the box. It matches the tick as long as both start off
    // and each click arrives here once.
    if (nID == IDC_DONT_SHOW_AGAIN && nCode == BN_CLICKED) {
        m_bDontShowAgain = !m_bDontShowAgain;
        return true;
    }
    return false;
}
