/*
 * Builds a tool bar around a dialog panel that keeps its full size and is cut off at the end when
 * room runs out. Create derives the orientation from the docking side, then nests the panel in a
 * clip widget and that widget in the tool bar, so Qt's parent ownership deletes them together. The
 * panel needs its final size before SetPanel, which takes the bar's thickness from it.
 */
#include "platform/DialogBar.h"

namespace {

// Holds the panel at its top-left corner and may shrink below the panel's
// size along the bar, so the tool bar never moves the panel into its overflow menu.
class CClipWidget : public QWidget {
  public:
    CClipWidget(QWidget* pParent, Qt::Orientation eOrientation)
        : QWidget(pParent), m_eOrientation(eOrientation)
    {
        if (m_eOrientation == Qt::Horizontal)
            setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        else
            setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
    }

    void SetPanel(QWidget* pPanel)
    {
        m_pPanel = pPanel;
        m_pPanel->move(0, 0);
        // Along the bar the minimum is 0, across it the panel's full size: a 600 by 40 panel in a
        // horizontal bar gives 0 by 40.
        if (m_eOrientation == Qt::Horizontal)
            setMinimumSize(0, m_pPanel->height());
        else
            setMinimumSize(m_pPanel->width(), 0);
        updateGeometry();
    }

    QSize sizeHint() const override { return m_pPanel ? m_pPanel->size() : QSize(); }
    QSize minimumSizeHint() const override { return minimumSize(); }

  private:
    Qt::Orientation m_eOrientation;
    QWidget* m_pPanel = nullptr;
};

} // namespace

CDialogBar::CDialogBar()
{
    setMovable(false);
    setFloatable(false);
    setContextMenuPolicy(Qt::PreventContextMenu);
}

void CDialogBar::Create(const CDialogTemplate& dialogTemplate, const CDialogUnits& units,
                        Qt::ToolBarArea eArea, CControlPanel::CommandSink sink)
{
    m_eArea = eArea;
    setAllowedAreas(eArea);
    // QMainWindow::saveState identifies tool bars by object name, so each bar needs its own
    // template id; id 130 gives "DialogBar130".
    setObjectName(QStringLiteral("DialogBar%1").arg(dialogTemplate.nID));
    const Qt::Orientation eOrientation =
        (eArea == Qt::LeftToolBarArea || eArea == Qt::RightToolBarArea) ? Qt::Vertical : Qt::Horizontal;
    setOrientation(eOrientation);
    auto* pClip = new CClipWidget(this, eOrientation);
    m_pPanel = new CControlPanel(dialogTemplate, units, pClip);
    m_pPanel->SetCommandSink(std::move(sink));
    pClip->SetPanel(m_pPanel);
    addWidget(pClip);
}
