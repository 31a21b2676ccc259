#include "platform/DialogUnits.h"

#include <QFontMetrics>

namespace {

// a * b / c rounded to the nearest integer, halves away from zero.
int MulDivRound(int a, int b, int c)
{
    const long long product = static_cast<long long>(a) * b;
    const long long half = c / 2;
    return static_cast<int>(product >= 0 ? (product + half) / c : (product - half) / c);
}

} // namespace

CDialogUnits::CDialogUnits(const QFont& font)
{
    // The average width of the 52 Latin letters, rounded, as the classic
    // dialog-unit rule measures it; the height is the font's line height.
    const QFontMetrics metrics(font);
    const int nLetters =
        metrics.horizontalAdvance(QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"));
    m_nBaseX = (nLetters / 26 + 1) / 2;
    m_nBaseY = metrics.height();
}

int CDialogUnits::ToPixelsX(int nUnits) const
{
    return MulDivRound(nUnits, m_nBaseX, 4);
}

int CDialogUnits::ToPixelsY(int nUnits) const
{
    return MulDivRound(nUnits, m_nBaseY, 8);
}

QRect CDialogUnits::ToPixels(int x, int y, int cx, int cy) const
{
    // Each edge is converted on its own, so neighbouring controls stay flush.
    const int nLeft = ToPixelsX(x);
    const int nTop = ToPixelsY(y);
    return QRect(nLeft, nTop, ToPixelsX(x + cx) - nLeft, ToPixelsY(y + cy) - nTop);
}
