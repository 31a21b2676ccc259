#pragma once

#include <span>

// Notification codes that travel with a control's command id. Menu items,
// tool-bar buttons, accelerators and button clicks all send code 0.
constexpr int BN_CLICKED = 0;
constexpr int CBN_SELCHANGE = 1;
constexpr int CBN_KILLFOCUS = 4;
constexpr int CBN_EDITCHANGE = 5;
constexpr int CBN_EDITUPDATE = 6;
constexpr int CBN_DROPDOWN = 7;
constexpr int CBN_CLOSEUP = 8;
constexpr int CBN_SELENDOK = 9;
// Our own: Return pressed in a combo box's field.
constexpr int CBN_RETURN = 0x100;
constexpr int EN_CHANGE = 0x0300;

// The user-interface element whose state a command-state update sets: a menu
// item, a tool-bar button or a control of a dialog bar.
class CCmdUI {
  public:
    explicit CCmdUI(int nID) : m_nID(nID) {}
    virtual ~CCmdUI() = default;
    virtual void Enable(bool bOn = true) = 0;
    virtual void SetCheck(int nCheck) { (void)nCheck; }

    int m_nID;
};

// Something that binds command ids to handlers: view, frame, application, dialog.
class CCmdTarget {
  public:
    virtual ~CCmdTarget() = default;
    // Runs the handler bound to (id, code); false when this target binds none.
    virtual bool OnCmdMsg(int nID, int nCode) = 0;
    // Runs the state handler bound to id; false when this target has none.
    virtual bool OnUpdateCmdUI(int nID, CCmdUI* pCmdUI) = 0;
    // Whether a command handler (code 0) is bound to id.
    virtual bool HasCommandHandler(int nID) const = 0;
};

// One class's table of bindings, the counterpart of a message map:
// (id, code) -> member handler and id -> member state handler.
template <class T> struct CCommandEntry {
    int nID;
    int nCode;
    void (T::*pfn)();
};

template <class T> struct CUpdateEntry {
    int nID;
    void (T::*pfn)(CCmdUI*);
};

template <class T> class CCommandMap {
  public:
    constexpr CCommandMap(std::span<const CCommandEntry<T>> commands,
                          std::span<const CUpdateEntry<T>> updates)
        : m_commands(commands), m_updates(updates)
    {
    }

    bool Dispatch(T* pTarget, int nID, int nCode) const
    {
        for (const auto& entry : m_commands)
            if (entry.nID == nID && entry.nCode == nCode) {
                (pTarget->*entry.pfn)();
                return true;
            }
        return false;
    }

    bool Update(T* pTarget, int nID, CCmdUI* pCmdUI) const
    {
        for (const auto& entry : m_updates)
            if (entry.nID == nID) {
                (pTarget->*entry.pfn)(pCmdUI);
                return true;
            }
        return false;
    }

    bool Binds(int nID, int nCode) const
    {
        for (const auto& entry : m_commands)
            if (entry.nID == nID && entry.nCode == nCode)
                return true;
        return false;
    }

  private:
    std::span<const CCommandEntry<T>> m_commands;
    std::span<const CUpdateEntry<T>> m_updates;
};
