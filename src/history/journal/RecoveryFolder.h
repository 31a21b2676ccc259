#pragma once

#include <string>
#include <vector>

// The folders of the recovery journals: one per running editor under
// $XDG_STATE_HOME/quorrel/recovery/ (by default ~/.local/state/quorrel/recovery/),
// each locked (flock) by its editor for as long as it runs, so that no two
// editors share one and a folder whose lock is free belongs to an editor that
// has ended.

// Environment variable that turns the journal off when set to 1.
constexpr const char* kNoRecoveryVariable = "QUORREL_NO_RECOVERY";
bool RecoveryDisabled();

// The folder that holds the editors' folders (not created here).
std::string RecoveryRoot();

// A folder held by its lock while this object lives.
class CRecoveryFolder {
  public:
    CRecoveryFolder() = default;
    ~CRecoveryFolder() { Release(); }
    CRecoveryFolder(CRecoveryFolder&& other) noexcept;
    CRecoveryFolder& operator=(CRecoveryFolder&& other) noexcept;
    CRecoveryFolder(const CRecoveryFolder&) = delete;
    CRecoveryFolder& operator=(const CRecoveryFolder&) = delete;

    // A new folder of this editor's under root, made and locked before any
    // other editor can see it. False when it cannot be made.
    bool Create(const std::string& root);
    // Takes the lock of an existing folder; false when its editor still runs.
    bool Lock(const std::string& folder);
    // Lets the lock go, the folder kept.
    void Release();
    // Removes the folder with everything in it, then lets the lock go.
    void Remove();

    const std::string& Path() const { return m_strPath; }
    std::string JournalPath() const { return m_strPath + "/journal"; }
    bool IsHeld() const { return m_nLockFd >= 0; }

  private:
    std::string m_strPath;
    int m_nLockFd = -1;
};

// The folders under root whose editor no longer runs and whose journal holds a
// state to offer, each locked; the newest first. Folders left with nothing to
// offer are removed on the way.
std::vector<CRecoveryFolder> FindAbandonedJournals(const std::string& root);
