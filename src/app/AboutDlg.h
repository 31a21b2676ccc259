#pragma once

#include "platform/Dialog.h"

// The about box: the program's name and version and an OK button.
class CAboutDlg : public CDialog {
  public:
    explicit CAboutDlg(QWidget* pParent = nullptr);
};
