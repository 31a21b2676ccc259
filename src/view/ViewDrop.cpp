// Drag and drop: an image file dropped on the view opens as the edit image, on
// the wall preview as the wall image, through the work of the two open commands.
#include "view/MosvelView.h"

#include "platform/PathBytes.h"

#include <QDragEnterEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QPointer>
#include <QUrl>

#include <functional>

#include <sys/stat.h>

namespace {

// The one local file a drag carries; empty when it carries anything else
// (several files, a folder, a web address, text).
QString SingleLocalFile(const QMimeData* pData)
{
    if (!pData || !pData->hasUrls())
        return QString();
    const QList<QUrl> urls = pData->urls();
    if (urls.size() != 1 || !urls.constFirst().isLocalFile())
        return QString();
    // The path's bytes as the address carries them (percent-encoded), so that
    // a name that is not UTF-8 stays the file's.
    const std::string bytes =
        QByteArray::fromPercentEncoding(urls.constFirst().path(QUrl::FullyEncoded).toLatin1()).toStdString();
    struct stat info {};
    if (bytes.empty() || ::stat(bytes.c_str(), &info) != 0 || !S_ISREG(info.st_mode))
        return QString();
    return PathFromBytes(bytes);
}

// Takes drags for one widget: the cursor shows whether the drop is taken, and
// a dropped file goes to open once the drop itself has ended (a question
// asked inside the drop would keep the file manager waiting).
class CFileDropFilter : public QObject {
  public:
    CFileDropFilter(QWidget* pTarget, std::function<void(const QString&)> open)
        : QObject(pTarget), m_open(std::move(open))
    {
        pTarget->setAcceptDrops(true);
        pTarget->installEventFilter(this);
    }

    bool eventFilter(QObject*, QEvent* pEvent) override
    {
        switch (pEvent->type()) {
        case QEvent::DragEnter:
        case QEvent::DragMove: {
            auto* pDrag = static_cast<QDragMoveEvent*>(pEvent);
            if (SingleLocalFile(pDrag->mimeData()).isEmpty())
                pDrag->ignore();
            else
                pDrag->acceptProposedAction();
            return true;
        }
        case QEvent::Drop: {
            auto* pDrop = static_cast<QDropEvent*>(pEvent);
            const QString path = SingleLocalFile(pDrop->mimeData());
            if (path.isEmpty()) {
                pDrop->ignore();
                return true;
            }
            pDrop->acceptProposedAction();
            QMetaObject::invokeMethod(
                this, [this, path] { m_open(path); }, Qt::QueuedConnection);
            return true;
        }
        default:
            return false;
        }
    }

  private:
    std::function<void(const QString&)> m_open;
};

} // namespace

void CMosvelView::AcceptFileDrops(QWidget* pWallTarget)
{
    new CFileDropFilter(this, [this](const QString& path) { OnDropEditImage(path); });
    if (pWallTarget)
        new CFileDropFilter(pWallTarget, [this](const QString& path) { OnDropWallImage(path); });
}

void CMosvelView::OnDropEditImage(const QString& path)
{
    // As the open command: unsaved edits first, then the file.
    if (!SaveModified())
        return;
    OpenEditImageFile(path);
}

void CMosvelView::OnDropWallImage(const QString& path)
{
    OpenWallImageFile(path);
}
