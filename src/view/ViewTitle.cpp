// The window's caption: the edit image's file name ("無題" for a picture
// that came from no file), marked with "*" while it has unsaved edits.
#include "view/MosvelView.h"

#include <QAbstractEventDispatcher>
#include <QFileInfo>

QString CMosvelView::TitleText() const
{
    if (!m_pEdit)
        return QString();
    const QString name =
        m_strEditPath.isEmpty() ? QStringLiteral("無題") : QFileInfo(m_strEditPath).fileName();
    return (m_bEditModified ? QStringLiteral("*") : QString()) + name + QStringLiteral(" — Quorrel");
}

void CMosvelView::UpdateTitle()
{
    if (m_pHost)
        m_pHost->ShowTitle(TitleText());
}

void CMosvelView::WatchIdle(bool bWatch)
{
    // Edits change the caption's mark; it follows when the window is about to wait.
    QAbstractEventDispatcher* pDispatcher = QAbstractEventDispatcher::instance(thread());
    if (!pDispatcher)
        return;
    disconnect(pDispatcher, &QAbstractEventDispatcher::aboutToBlock, this, nullptr);
    if (bWatch)
        connect(pDispatcher, &QAbstractEventDispatcher::aboutToBlock, this, [this] { OnIdle(); });
}

void CMosvelView::OnIdle()
{
    if (m_bDestroyed)
        return;
    UpdateTitle();
    UpdateStatus();
}
