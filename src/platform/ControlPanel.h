#pragma once

#include "platform/DialogTemplate.h"
#include "platform/DialogUnits.h"

#include <QWidget>

#include <functional>
#include <vector>

class QAbstractButton;

// The controls of one dialog template, built as child widgets at the places
// the template gives in dialog units. Every control reports its notifications
// as (id, code) to one sink, as a dialog's controls report to their owner.
class CControlPanel : public QWidget {
  public:
    using CommandSink = std::function<void(int nID, int nCode)>;

    struct CControl {
        CControlTemplate tmpl;
        QWidget* pWnd;
        int nGroup; // index of the control's group (groups start at kGroup controls)
    };

    CControlPanel(const CDialogTemplate& dialogTemplate, const CDialogUnits& units, QWidget* pParent);

    void SetCommandSink(CommandSink sink) { m_sink = std::move(sink); }
    const CDialogTemplate& GetTemplate() const { return m_template; }
    const CDialogUnits& GetUnits() const { return m_units; }
    const std::vector<CControl>& GetControls() const { return m_controls; }

    // The control with this id, or null.
    QWidget* GetDlgItem(int nID) const;
    const CControl* FindControl(int nID) const;

    QString GetWindowText(int nID) const;
    void SetWindowText(int nID, const QString& text);
    // Sets one button's check state only; the others of its group are left
    // alone and no command is sent.
    void CheckDlgButton(int nID, bool bCheck);
    bool IsDlgButtonChecked(int nID) const;
    void EnableWindow(int nID, bool bEnable);
    void SetButtonPicture(int nID, const QImage& picture);

  private:
    QWidget* CreateControl(const CControlTemplate& control);
    void OnClicked(size_t nIndex);
    void OnToggledOutsideClick(size_t nIndex);
    // Sets a button's check mark as the program's own change, which sends nothing.
    void SetChecked(const CControl& control, bool bCheck);
    void Notify(int nID, int nCode);

    const CDialogTemplate& m_template;
    CDialogUnits m_units;
    std::vector<CControl> m_controls;
    CommandSink m_sink;
    bool m_bSettingChecks = false;
};

// True for the controls the command-state update disables when nothing handles
// their command: push buttons (check boxes and radio buttons check themselves).
bool IsPushButtonKind(EControlKind eKind);
