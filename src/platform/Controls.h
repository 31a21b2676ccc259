#pragma once

#include <QComboBox>
#include <QFrame>
#include <QImage>

#include <functional>

// Drop-down combo box with an editable field. Only a choice from its list
// selects an entry: Return in the field neither adds nor picks one, and no
// completion is offered. Reports the list opening and closing, Return in the
// field and the field losing the focus (not to its own list).
class CComboBoxCtrl : public QComboBox {
  public:
    explicit CComboBoxCtrl(QWidget* pParent);

    void SetDropHandlers(std::function<void()> onDropDown, std::function<void()> onCloseUp);
    void SetFieldHandlers(std::function<void()> onReturn, std::function<void()> onKillFocus);
    // Selects the first entry that starts with text (case-insensitive), as a
    // search from the top of the list; returns its index or -1.
    int SelectString(const QString& text);

    void showPopup() override;
    void hidePopup() override;

  protected:
    bool eventFilter(QObject* pWatched, QEvent* pEvent) override;
    void focusOutEvent(QFocusEvent* pEvent) override;

  private:
    std::function<void()> m_onDropDown;
    std::function<void()> m_onCloseUp;
    std::function<void()> m_onReturn;
    std::function<void()> m_onKillFocus;
};

// A framed static control that the program draws a picture into. The frame is
// the outermost pixel ring; pictures are placed inside it.
class CDrawingSurface : public QFrame {
  public:
    explicit CDrawingSurface(QWidget* pParent);

    // Shows picture with its top-left corner at (x, y) of the control until replaced.
    void SetPicture(const QImage& picture, int x = 1, int y = 1);
    const QImage& GetPicture() const { return m_imgPicture; }

  protected:
    void paintEvent(QPaintEvent* pEvent) override;

  private:
    QImage m_imgPicture;
    QPoint m_ptPicture;
};
