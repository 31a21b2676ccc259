#include "platform/Controls.h"

#include <QEvent>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>

CComboBoxCtrl::CComboBoxCtrl(QWidget* pParent) : QComboBox(pParent)
{
    setEditable(true);
    setInsertPolicy(QComboBox::NoInsert);
    setCompleter(nullptr);
    lineEdit()->installEventFilter(this);
    // When the field loses focus Qt's combo box would pick the entry that
    // matches the typed text and report it as chosen; here only the list chooses.
    QObject::disconnect(lineEdit(), &QLineEdit::editingFinished, this, nullptr);
}

void CComboBoxCtrl::SetDropHandlers(std::function<void()> onDropDown, std::function<void()> onCloseUp)
{
    m_onDropDown = std::move(onDropDown);
    m_onCloseUp = std::move(onCloseUp);
}

void CComboBoxCtrl::SetFieldHandlers(std::function<void()> onReturn, std::function<void()> onKillFocus)
{
    m_onReturn = std::move(onReturn);
    m_onKillFocus = std::move(onKillFocus);
}

void CComboBoxCtrl::focusOutEvent(QFocusEvent* pEvent)
{
    QComboBox::focusOutEvent(pEvent);
    if (pEvent->reason() != Qt::PopupFocusReason && m_onKillFocus)
        m_onKillFocus();
}

int CComboBoxCtrl::SelectString(const QString& text)
{
    for (int i = 0; i < count(); ++i)
        if (itemText(i).startsWith(text, Qt::CaseInsensitive)) {
            setCurrentIndex(i);
            return i;
        }
    return -1;
}

void CComboBoxCtrl::showPopup()
{
    if (m_onDropDown)
        m_onDropDown();
    QComboBox::showPopup();
}

void CComboBoxCtrl::hidePopup()
{
    QComboBox::hidePopup();
    if (m_onCloseUp)
        m_onCloseUp();
}

bool CComboBoxCtrl::eventFilter(QObject* pWatched, QEvent* pEvent)
{
    // Qt's combo box would pick the entry matching the typed text on Return;
    // here Return only reports itself, and the owner decides.
    if (pWatched == lineEdit() && pEvent->type() == QEvent::KeyPress) {
        const int nKey = static_cast<QKeyEvent*>(pEvent)->key();
        if (nKey == Qt::Key_Return || nKey == Qt::Key_Enter) {
            if (m_onReturn)
                m_onReturn();
            return true;
        }
    }
    return QComboBox::eventFilter(pWatched, pEvent);
}

CDrawingSurface::CDrawingSurface(QWidget* pParent) : QFrame(pParent)
{
    setFrameStyle(QFrame::Box | QFrame::Plain);
    setLineWidth(1);
}

void CDrawingSurface::SetPicture(const QImage& picture, int x, int y)
{
    m_imgPicture = picture;
    m_ptPicture = QPoint(x, y);
    update();
}

void CDrawingSurface::paintEvent(QPaintEvent* pEvent)
{
    QFrame::paintEvent(pEvent);
    if (!m_imgPicture.isNull()) {
        QPainter painter(this);
        painter.drawImage(m_ptPicture, m_imgPicture);
    }
}
