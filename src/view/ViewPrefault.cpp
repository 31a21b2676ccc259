// After an open, the edit image and the display share the decoded pages with
// the applied image and the history's first state. The first edit that writes
// a shared page has the system copy it on the spot, page by page, which costs
// a large composite several times its own time. So the two images are given
// pages of their own ahead, a few megabytes whenever the window is idle: the
// open shows the picture at once, and the copying is done before the user
// composes. Nothing changes a byte.
#include "view/MosvelView.h"

#include <QTimer>

#include <algorithm>

namespace {

// About a millisecond or two of the system's copying.
constexpr size_t kPrefaultStep = size_t(4) << 20;

} // namespace

void CMosvelView::StartPrefault()
{
    m_nPrefaultOffset = 0;
    if (!m_pPrefaultTimer) {
        m_pPrefaultTimer = new QTimer(this);
        m_pPrefaultTimer->setInterval(0); // whenever no event waits
        QObject::connect(m_pPrefaultTimer, &QTimer::timeout, this, [this] { PrefaultStep(); });
    }
    m_pPrefaultTimer->start();
}

void CMosvelView::StopPrefault()
{
    if (m_pPrefaultTimer)
        m_pPrefaultTimer->stop();
}

bool CMosvelView::IsPrefaulting() const
{
    return m_pPrefaultTimer && m_pPrefaultTimer->isActive();
}

void CMosvelView::PrefaultStep()
{
    // The images as they are now: one opened later starts the steps again,
    // and an image that shares no pages (any more) is passed over.
    size_t start = 0;
    for (CImageBuffer* pImage : {m_pEdit.get(), m_pDisplay.get()}) {
        const size_t bytes = pImage ? pImage->GetByteCount() : 0;
        if (m_nPrefaultOffset < start + bytes) {
            const size_t offset = m_nPrefaultOffset - start;
            const size_t step = std::min(kPrefaultStep, bytes - offset);
            m_nPrefaultOffset =
                pImage->PrefaultSharedPages(offset, step) ? m_nPrefaultOffset + step : start + bytes;
            return;
        }
        start += bytes;
    }
    m_pPrefaultTimer->stop();
}
