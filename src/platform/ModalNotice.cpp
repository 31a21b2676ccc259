#include "platform/ModalNotice.h"

#include <QObject>
#include <QPointer>

#include <algorithm>
#include <utility>
#include <vector>

namespace {

struct CSubscriber {
    QPointer<QObject> pOwner;
    QObject* pKey; // the owner's address, to unsubscribe by
    std::function<void()> onModal;
};

std::vector<CSubscriber>& Subscribers()
{
    static std::vector<CSubscriber> s_subscribers;
    return s_subscribers;
}

bool s_bAnnouncing = false;

} // namespace

void CModalNotice::Subscribe(QObject* pOwner, std::function<void()> onModal)
{
    if (pOwner && onModal)
        Subscribers().push_back({pOwner, pOwner, std::move(onModal)});
}

void CModalNotice::Unsubscribe(QObject* pOwner)
{
    std::erase_if(Subscribers(), [pOwner](const CSubscriber& s) { return s.pKey == pOwner; });
}

void CModalNotice::Announce()
{
    if (s_bAnnouncing)
        return;
    s_bAnnouncing = true;
    // Owners that are gone leave the list; a handler may subscribe or
    // unsubscribe, so the handlers run from a copy.
    std::erase_if(Subscribers(), [](const CSubscriber& s) { return s.pOwner.isNull(); });
    const std::vector<CSubscriber> subscribers = Subscribers();
    for (const CSubscriber& subscriber : subscribers)
        if (!subscriber.pOwner.isNull())
            subscriber.onModal();
    s_bAnnouncing = false;
}
