#pragma once

#include <QString>

class QWidget;
class CDialog;
class CFileDialog;

// Results of modal dialogs and message boxes.
constexpr int IDOK = 1;
constexpr int IDCANCEL = 2;
constexpr int IDYES = 6;
constexpr int IDNO = 7;

// Buttons of a message box.
constexpr unsigned MB_OK = 0x0;
constexpr unsigned MB_OKCANCEL = 0x1;
constexpr unsigned MB_YESNOCANCEL = 0x3;
constexpr unsigned MB_YESNO = 0x4;
// The second button (No) is the default rather than the first.
constexpr unsigned MB_DEFBUTTON2 = 0x100;

// Every modal question the program asks goes through this one interface, so
// that tests can answer in place of a person. The installed prompt is Qt's
// own dialogs unless a test sets another.
class CPrompt {
  public:
    virtual ~CPrompt() = default;

    // Returns IDOK or IDCANCEL, or for MB_YESNOCANCEL IDYES, IDNO or IDCANCEL
    // (closing the box counts as IDCANCEL; a box with only OK returns IDOK),
    // for MB_YESNO IDYES or IDNO (closing the box counts as IDNO).
    virtual int MessageBox(QWidget* pOwner, const QString& text, const QString& caption, unsigned nType) = 0;
    // Runs a file dialog; on IDOK the dialog holds the chosen path.
    virtual int RunFileDialog(CFileDialog& dialog) = 0;
    // Runs a dialog built from a template; returns its end code.
    virtual int RunDialog(CDialog& dialog) = 0;

    // The installed prompt, fetched just before one runs: the windows are
    // told (CModalNotice) that the mouse is about to be taken away.
    static CPrompt& Get();
    // Installs pPrompt (not owned); null goes back to Qt's dialogs.
    static void Set(CPrompt* pPrompt);
};

// The real dialogs.
class CQtPrompt : public CPrompt {
  public:
    int MessageBox(QWidget* pOwner, const QString& text, const QString& caption, unsigned nType) override;
    int RunFileDialog(CFileDialog& dialog) override;
    int RunDialog(CDialog& dialog) override;
};

// A message box captioned with the application's name.
int AfxMessageBox(const QString& text, unsigned nType = MB_OK);
