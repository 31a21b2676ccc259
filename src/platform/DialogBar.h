#pragma once

#include "platform/ControlPanel.h"

#include <QToolBar>

// A control bar built from a dialog template, docked at one side of the frame
// and fixed there: it can be shown and hidden but neither moved nor floated.
// Its controls keep the template's places; when the frame is too small the bar
// clips them rather than folding them away.
class CDialogBar : public QToolBar {
  public:
    CDialogBar();

    // Builds the controls; the caller docks the bar in eArea.
    void Create(const CDialogTemplate& dialogTemplate, const CDialogUnits& units, Qt::ToolBarArea eArea,
                CControlPanel::CommandSink sink);

    CControlPanel* GetPanel() const { return m_pPanel; }
    Qt::ToolBarArea GetArea() const { return m_eArea; }
    QWidget* GetDlgItem(int nID) const { return m_pPanel ? m_pPanel->GetDlgItem(nID) : nullptr; }

  private:
    CControlPanel* m_pPanel = nullptr;
    Qt::ToolBarArea m_eArea = Qt::TopToolBarArea;
};
