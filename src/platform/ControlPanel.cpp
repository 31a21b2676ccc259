/*
 * Builds a panel of child widgets from a dialog template and turns their Qt signals into (id,
 * code) calls on one sink. The constructor creates and places the controls first, then connects
 * them, so the handlers can refer to entries of the finished list by index. Button clicks pass
 * through OnClicked, which settles a radio group before Notify sends the command; edit and combo
 * box signals go to Notify directly. The check state is changed under a shared flag that keeps the
 * program's own changes from coming back as clicks. The functions that take an id find their
 * widget through FindControl and do nothing, or return an empty or false result, when there is
 * none.
 */
#include "platform/ControlPanel.h"

#include "platform/CheckableButton.h"
#include "platform/CmdTarget.h"
#include "platform/Controls.h"
#include "platform/CrispIcon.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>

namespace {

// The two instantiations of the button template are separate classes, so each is tried in turn; a
// widget of another class is left without a handler.
void SetToggledOutsideClickHandler(QWidget* pWnd, std::function<void()> handler)
{
    if (auto* pPushLike = dynamic_cast<CCheckableButton<QPushButton>*>(pWnd))
        pPushLike->SetToggledOutsideClickHandler(std::move(handler));
    else if (auto* pCheckBox = dynamic_cast<CCheckableButton<QCheckBox>*>(pWnd))
        pCheckBox->SetToggledOutsideClickHandler(std::move(handler));
}

} // namespace

// PushRadio and PushCheck look like push buttons but hold a check state, so they give false here.
bool IsPushButtonKind(EControlKind eKind)
{
    return eKind == EControlKind::PushButton || eKind == EControlKind::DefPushButton;
}

// The template is kept by reference and must outlive the panel, while the units are copied.
CControlPanel::CControlPanel(const CDialogTemplate& dialogTemplate, const CDialogUnits& units,
                             QWidget* pParent)
    : QWidget(pParent), m_template(dialogTemplate), m_units(units)
{
    // Sizes are rounded to whole pixels: with a base width of 6, 7 units give 7 * 6 / 4 = 10.5,
    // hence 11 pixels.
    setFixedSize(m_units.ToPixelsX(m_template.cx), m_units.ToPixelsY(m_template.cy));
    int nGroup = 0;
    m_controls.reserve(m_template.controls.size());
    for (const CControlTemplate& control : m_template.controls) {
        // The very first control never raises the number, so groups count from 0 whether or not it
        // carries kGroup. Flags of group, none, group, none give 0, 0, 1, 1.
        if ((control.nStyle & kGroup) && !m_controls.empty())
            ++nGroup;
        QWidget* pWnd = CreateControl(control);
        pWnd->setGeometry(m_units.ToPixels(control.x, control.y, control.cx, control.cy));
        if (control.eKind == EControlKind::DropDownCombo) {
            // The template's height includes the dropped list; the field keeps its own height.
            pWnd->resize(pWnd->width(), pWnd->sizeHint().height());
        }
        pWnd->setEnabled(!(control.nStyle & kDisabled));
        pWnd->setVisible(control.nStyle & kVisible);
        // The pointer does not own the widget; the panel is its Qt parent and deletes it.
        m_controls.push_back({control, pWnd, nGroup});
    }
    // Group boxes are frames behind the controls they surround.
    for (const CControl& control : m_controls)
        if (control.tmpl.eKind == EControlKind::GroupBox)
            control.pWnd->lower();
    for (size_t i = 0; i < m_controls.size(); ++i) {
        const CControl& control = m_controls[i];
        const int nID = control.tmpl.nID;
        switch (control.tmpl.eKind) {
        case EControlKind::PushRadio:
        case EControlKind::PushCheck:
        case EControlKind::PictureRadio:
        case EControlKind::CheckBox:
            // A checkable button needs both connections: this one for a check mark changed without
            // a click, and the clicked signal below for ordinary use.
            SetToggledOutsideClickHandler(control.pWnd, [this, i] { OnToggledOutsideClick(i); });
            [[fallthrough]];
        case EControlKind::PushButton:
        case EControlKind::DefPushButton:
            // The static casts in this switch are unchecked and rely on CreateControl making the
            // matching class for each kind. Change both together.
            QObject::connect(static_cast<QAbstractButton*>(control.pWnd), &QAbstractButton::clicked, this,
                             [this, i] { OnClicked(i); });
            break;
        case EControlKind::NumberEdit:
            // textChanged also fires when the program sets a different text, so SetWindowText on a
            // number field sends EN_CHANGE as well.
            QObject::connect(static_cast<QLineEdit*>(control.pWnd), &QLineEdit::textChanged, this,
                             [this, nID] { Notify(nID, EN_CHANGE); });
            break;
        case EControlKind::DropDownCombo: {
            auto* pCombo = static_cast<CComboBoxCtrl*>(control.pWnd);
            pCombo->SetDropHandlers([this, nID] { Notify(nID, CBN_DROPDOWN); },
                                    [this, nID] { Notify(nID, CBN_CLOSEUP); });
            pCombo->SetFieldHandlers([this, nID] { Notify(nID, CBN_RETURN); },
                                     [this, nID] { Notify(nID, CBN_KILLFOCUS); });
            // activated is emitted for the user's choice only, so selecting an entry with
            // setCurrentIndex sends neither code.
            QObject::connect(pCombo, &QComboBox::activated, this, [this, nID] {
                Notify(nID, CBN_SELCHANGE);
                Notify(nID, CBN_SELENDOK);
            });
            // textEdited, unlike textChanged, stays silent when the program sets the field's text.
            QObject::connect(pCombo->lineEdit(), &QLineEdit::textEdited, this, [this, nID] {
                Notify(nID, CBN_EDITUPDATE);
                Notify(nID, CBN_EDITCHANGE);
            });
            break;
        }
        default:
            break;
        }
    }
}

QWidget* CControlPanel::CreateControl(const CControlTemplate& control)
{
    const QString text = QString::fromUtf8(control.pszText ? control.pszText : "");
    switch (control.eKind) {
    case EControlKind::Label:
    case EControlKind::CentredLabel: {
        auto* pLabel = new QLabel(text, this);
        pLabel->setAlignment(
            Qt::AlignTop | (control.eKind == EControlKind::CentredLabel ? Qt::AlignHCenter : Qt::AlignLeft));
        return pLabel;
    }
    case EControlKind::GroupBox:
        return new QGroupBox(text, this);
    case EControlKind::PushButton:
    case EControlKind::DefPushButton: {
        auto* pButton = new QPushButton(text, this);
        if (control.nStyle & kFlat) {
            // A flat button: one thin frame, no bevel.
            pButton->setFlat(true);
            pButton->setStyleSheet(QStringLiteral("QPushButton { border: 1px solid palette(dark); "
                                                  "background: palette(button); padding: 0px 2px; }"
                                                  "QPushButton:hover { background: palette(light); }"
                                                  "QPushButton:pressed { background: palette(mid); }"
                                                  "QPushButton:disabled { color: palette(mid); }"));
        }
        // Inside a QDialog push buttons are auto-default, so one with the focus would take over
        // Return. Switching that off leaves the role to the DefPushButton.
        pButton->setAutoDefault(false);
        pButton->setDefault(control.eKind == EControlKind::DefPushButton);
        return pButton;
    }
    case EControlKind::PushRadio:
    case EControlKind::PushCheck: {
        auto* pButton = new CCheckableButton<QPushButton>(text, this);
        pButton->setAutoDefault(false);
        return pButton;
    }
    case EControlKind::PictureRadio: {
        // The template's text is not shown; the picture stands in its place.
        auto* pButton = new CCheckableButton<QPushButton>(this);
        pButton->setAutoDefault(false);
        // The text remains available to screen readers as the accessible name.
        pButton->setAccessibleName(text);
        return pButton;
    }
    case EControlKind::CheckBox:
        return new CCheckableButton<QCheckBox>(text, this);
    case EControlKind::NumberEdit: {
        auto* pEdit = new QLineEdit(text, this);
        // The pattern also matches no digits at all, so an empty field is valid and readers of the
        // text must expect it.
        pEdit->setValidator(
            new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), pEdit));
        pEdit->setAlignment((control.nStyle & kRight) ? Qt::AlignRight : Qt::AlignLeft);
        return pEdit;
    }
    case EControlKind::DropDownCombo: {
        auto* pCombo = new CComboBoxCtrl(this);
        const int nDropped = m_units.ToPixelsY(control.cy);
        const int nItem = std::max(1, pCombo->fontMetrics().height());
        // The list gets what remains of the template's height below the field: 120 pixels dropped,
        // a field of 24 and lines of 16 give (120 - 24) / 16 = 6 entries. Both lower limits of 1
        // matter: one prevents a division by zero, the other keeps an entry visible when the
        // template's height is too small.
        pCombo->setMaxVisibleItems(std::max(1, (nDropped - pCombo->sizeHint().height()) / nItem));
        return pCombo;
    }
    case EControlKind::Surface:
        return new CDrawingSurface(this);
    }
    // A kind outside the enumeration still yields a widget, because the constructor uses the
    // result without a null test.
    return new QWidget(this);
}

void CControlPanel::OnClicked(size_t nIndex)
{
    const CControl& clicked = m_controls[nIndex];
    const EControlKind eKind = clicked.tmpl.eKind;
    if (eKind == EControlKind::PushRadio || eKind == EControlKind::PictureRadio) {
        // An automatic radio button checks itself and clears the other radio
        // buttons of its group before its owner hears of the click.
        for (const CControl& other : m_controls) {
            // Numbers are compared rather than positions, so the group's members before and after
            // the clicked button are both reached.
            if (other.nGroup != clicked.nGroup || &other == &clicked)
                continue;
            if (other.tmpl.eKind == EControlKind::PushRadio || other.tmpl.eKind == EControlKind::PictureRadio)
                SetChecked(other, false);
        }
        // Set even if it was checked already, so a second click cannot leave the group with
        // nothing chosen.
        SetChecked(clicked, true);
    }
    // Sent last, so a sink that asks IsDlgButtonChecked sees the group in its final state.
    Notify(clicked.tmpl.nID, BN_CLICKED);
}

// Reports that arrive while SetChecked is at work are dropped; otherwise clearing the other radio
// buttons in OnClicked would count as clicks on them.
void CControlPanel::OnToggledOutsideClick(size_t nIndex)
{
    // The check mark changed without a click (an accessibility tool's Toggle
    // action, setChecked from outside). It counts as a click, so that what a
    // control shows is always what its command put in effect: a radio button
    // ends up checked alone in its group, and the command is sent.
    if (!m_bSettingChecks)
        OnClicked(nIndex);
}

void CControlPanel::SetChecked(const CControl& control, bool bCheck)
{
    auto* pButton = qobject_cast<QAbstractButton*>(control.pWnd);
    if (!pButton)
        return;
    // The former value is restored rather than false, so a nested call does not lift the guard
    // while the outer one is still running.
    const bool bWasSetting = m_bSettingChecks;
    m_bSettingChecks = true;
    pButton->setChecked(bCheck);
    m_bSettingChecks = bWasSetting;
}

// Controls with IDC_STATIC stay silent since their shared id could not tell them apart, and
// notifications sent before a sink is set are lost.
void CControlPanel::Notify(int nID, int nCode)
{
    if (nID != IDC_STATIC && m_sink)
        m_sink(nID, nCode);
}

// IDC_STATIC is refused because several controls may carry it; if another id occurs twice, the
// first in template order wins. The pointer refers into m_controls, which is filled only in the
// constructor, so adding or removing entries later would make it dangle.
const CControlPanel::CControl* CControlPanel::FindControl(int nID) const
{
    if (nID == IDC_STATIC)
        return nullptr;
    for (const CControl& control : m_controls)
        if (control.tmpl.nID == nID)
            return &control;
    return nullptr;
}

QWidget* CControlPanel::GetDlgItem(int nID) const
{
    const CControl* pControl = FindControl(nID);
    return pControl ? pControl->pWnd : nullptr;
}

// The widget's class decides where the text comes from. A combo box gives the text in its field,
// which need not be an entry of its list; an unknown id or a surface gives a null string.
QString CControlPanel::GetWindowText(int nID) const
{
    QWidget* pWnd = GetDlgItem(nID);
    if (auto* pEdit = qobject_cast<QLineEdit*>(pWnd))
        return pEdit->text();
    if (auto* pCombo = qobject_cast<QComboBox*>(pWnd))
        return pCombo->currentText();
    if (auto* pLabel = qobject_cast<QLabel*>(pWnd))
        return pLabel->text();
    if (auto* pButton = qobject_cast<QAbstractButton*>(pWnd))
        return pButton->text();
    if (auto* pGroup = qobject_cast<QGroupBox*>(pWnd))
        return pGroup->title();
    return QString();
}

void CControlPanel::SetWindowText(int nID, const QString& text)
{
    QWidget* pWnd = GetDlgItem(nID);
    if (auto* pEdit = qobject_cast<QLineEdit*>(pWnd))
        pEdit->setText(text);
    else if (auto* pCombo = qobject_cast<QComboBox*>(pWnd))
        pCombo->setEditText(text);
    else if (auto* pLabel = qobject_cast<QLabel*>(pWnd))
        pLabel->setText(text);
    else if (auto* pButton = qobject_cast<QAbstractButton*>(pWnd))
        pButton->setText(text);
    else if (auto* pGroup = qobject_cast<QGroupBox*>(pWnd))
        pGroup->setTitle(text);
}

void CControlPanel::CheckDlgButton(int nID, bool bCheck)
{
    if (const CControl* pControl = FindControl(nID))
        SetChecked(*pControl, bCheck);
}

// False also when the id is unknown or belongs to something other than a button.
bool CControlPanel::IsDlgButtonChecked(int nID) const
{
    auto* pButton = qobject_cast<QAbstractButton*>(GetDlgItem(nID));
    return pButton && pButton->isChecked();
}

void CControlPanel::EnableWindow(int nID, bool bEnable)
{
    if (QWidget* pWnd = GetDlgItem(nID))
        pWnd->setEnabled(bEnable);
}

void CControlPanel::SetButtonPicture(int nID, const QImage& picture)
{
    if (auto* pButton = qobject_cast<QAbstractButton*>(GetDlgItem(nID))) {
        pButton->setIcon(CrispIcon(picture));
        // Without this Qt would fit the icon to the style's default size and shrink a larger
        // picture.
        pButton->setIconSize(picture.size());
    }
}
