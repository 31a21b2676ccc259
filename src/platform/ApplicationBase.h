#pragma once

#include "platform/CmdTarget.h"

class CFrameBase;

// The application object: the last target a command is offered to, and the
// owner of the main window once start-up has created it. Exactly one exists
// at a time.
class CApplicationBase : public CCmdTarget {
  public:
    CApplicationBase();
    ~CApplicationBase() override;
    CApplicationBase(const CApplicationBase&) = delete;
    CApplicationBase& operator=(const CApplicationBase&) = delete;

    static CApplicationBase* GetCurrent();
    // The main window, or null until start-up has finished creating it.
    CFrameBase* GetMainWnd() const { return m_pMainWnd; }

  protected:
    CFrameBase* m_pMainWnd = nullptr;
};
