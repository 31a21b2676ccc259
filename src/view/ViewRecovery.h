#pragma once

#include "history/journal/JournalFeed.h"
#include "history/journal/JournalState.h"
#include "history/journal/RecoveryFolder.h"
#include "history/journal/RecoveryJournal.h"

#include <QMetaObject>
#include <QString>

#include <memory>

class CMosvelView;
struct CRecoveredSession;

// The view's crash-recovery journal: after each finished gesture (looked at
// whenever the event loop is about to wait) what changed goes to the journal's
// worker; at start-up a journal left by an editor that has ended is offered
// back. QUORREL_NO_RECOVERY=1 turns all of it off.
class CViewRecovery {
  public:
    explicit CViewRecovery(CMosvelView& view) : m_view(view) {}
    ~CViewRecovery();

    // Offers the journals of ended editors, newest first; true when one was restored.
    bool OfferAbandoned();
    // Starts this editor's own journal.
    void Start();
    // Ends it; the folder goes (a normal end: nothing is left unsaved).
    void Stop();
    // Hands over the state after the last finished gesture, if it changed.
    void Tick();
    // Waits until everything handed over is on the disk, at most nMilliseconds.
    bool Flush(int nMilliseconds);

    // The files the images came from (the journal names the wall's instead of writing it).
    void NoteEditFile(const QString& path);
    void NoteWallFile(const QString& path);

    bool IsRunning() const { return m_journal.IsRunning(); }
    const CRecoveryJournal& Journal() const { return m_journal; }
    const CRecoveryFolder& Folder() const { return m_folder; }

    // The view's state as the journal keeps it, and putting it back.
    CJournalState Capture() const;
    bool Restore(CRecoveredSession& session);

  private:
    CMosvelView& m_view;
    CRecoveryFolder m_folder;
    CRecoveryJournal m_journal;
    CJournalFeed m_feed;
    CJournalState m_lastState;
    bool m_bHanded = false; // something is in the journal since it was last emptied
    bool m_bNoticeShown = false;
    QMetaObject::Connection m_idle;
    std::string m_strEditPath;
    std::weak_ptr<CImageBuffer> m_wallFromFile;
    std::string m_strWallPath;
    int64_t m_nWallSize = -1, m_nWallTime = 0;
};

// The notice on the status bar when the journal cannot be written.
QString RecoveryOffNotice();
