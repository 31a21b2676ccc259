#pragma once

#include <QAbstractButton>

#include <functional>
#include <utility>

// A check box or a push-like radio or check button that tells a click apart
// from any other change of its check mark. A click (mouse, keyboard, or an
// accessibility tool's Press action) changes the mark and then reports
// clicked(); a change made any other way (an accessibility tool's Toggle
// action, setChecked from outside) reports itself to the handler given here,
// so that the owner can make it act as a click.
template <class TButton> class CCheckableButton : public TButton {
  public:
    template <class... TArgs>
    explicit CCheckableButton(TArgs&&... args) : TButton(std::forward<TArgs>(args)...)
    {
        this->setCheckable(true);
        QObject::connect(this, &QAbstractButton::toggled, this, [this] {
            if (!m_bClicking && m_onToggledOutsideClick)
                m_onToggledOutsideClick();
        });
    }

    void SetToggledOutsideClickHandler(std::function<void()> handler)
    {
        m_onToggledOutsideClick = std::move(handler);
    }

  protected:
    // Qt changes the check mark of a click here, and only here.
    void nextCheckState() override
    {
        m_bClicking = true;
        TButton::nextCheckState();
        m_bClicking = false;
    }

  private:
    bool m_bClicking = false;
    std::function<void()> m_onToggledOutsideClick;
};
