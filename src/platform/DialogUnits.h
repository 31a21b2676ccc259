#pragma once

#include <QFont>
#include <QRect>

// Dialog units of a font: horizontally a quarter of the average character
// width, vertically an eighth of the character height. Templates place their
// controls in these units, so a dialog grows with its font.
class CDialogUnits {
  public:
    explicit CDialogUnits(const QFont& font);
    CDialogUnits(int nBaseX, int nBaseY) : m_nBaseX(nBaseX), m_nBaseY(nBaseY) {}

    int BaseX() const { return m_nBaseX; }
    int BaseY() const { return m_nBaseY; }
    int ToPixelsX(int nUnits) const;
    int ToPixelsY(int nUnits) const;
    QRect ToPixels(int x, int y, int cx, int cy) const;

  private:
    int m_nBaseX;
    int m_nBaseY;
};
