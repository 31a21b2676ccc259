#pragma once

#include <functional>

class QObject;

// Tells the program's windows that a modal prompt is about to take the mouse
// and the keyboard away. A window in the middle of a mouse gesture will not
// see the release that would end it (the prompt swallows it), so it ends the
// gesture itself when it hears this.
class CModalNotice {
  public:
    // onModal runs before every modal prompt for as long as pOwner exists.
    static void Subscribe(QObject* pOwner, std::function<void()> onModal);
    static void Unsubscribe(QObject* pOwner);
    // Runs every subscriber's handler, in the order they subscribed. A prompt
    // raised by one of the handlers announces nothing more.
    static void Announce();
};
