// The crash-recovery journal's side in the view: what the window shows after a
// gesture goes to the journal; at start-up an ended editor's journal is
// offered back and, when taken, puts the window back as it was.
#include "view/ViewRecovery.h"

#include "history/journal/JournalReader.h"
#include "ids/ResourceIds.h"
#include "image/files/ColourProfile.h"
#include "image/files/ImageFiles.h"
#include "image/files/ImageMetadata.h"
#include "platform/ControlPanel.h"
#include "platform/DialogBar.h"
#include "platform/PathBytes.h"
#include "platform/Prompt.h"
#include "platform/WaitCursor.h"
#include "view/MosvelView.h"
#include "view/ViewStates.h"

#include <QAbstractButton>
#include <QAbstractEventDispatcher>
#include <QComboBox>
#include <QCoreApplication>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The sub-mode radios by sub-mode, and the edge and blend radios by value.
constexpr int kSubModeRadios[] = {IDC_SUB_WHOLE,      IDC_SUB_FILL,        IDC_SUB_PAINT_EDIT,
                                  IDC_SUB_PAINT_WALL, IDC_SUB_RECT_SELECT, IDC_SUB_FREE_SELECT,
                                  IDC_SUB_POSITION,   IDC_SUB_IGNORE_AREA};

// Edge sizes run 0, 1, 3, so the cases skip 2. A size with no case of its own, such as 2 or -1
// from a journal, gets the strong radio, so Restore always has a button to click.
int EdgeRadio(int nEdgeSize)
{
    switch (nEdgeSize) {
    case 0:
        return IDC_EDGE_NONE;
    case 1:
        return IDC_EDGE_WEAK;
    case 3:
        return IDC_EDGE_MEDIUM;
    default:
        return IDC_EDGE_STRONG;
    }
}

// The level is clamped because it may come from a journal and indexes a table of four: -1 gives
// the first radio, 7 the last.
int BlendRadio(int nBlendLevel)
{
    constexpr int radios[] = {IDC_BLEND_NONE, IDC_BLEND_WEAK, IDC_BLEND_MEDIUM, IDC_BLEND_STRONG};
    return radios[std::clamp(nBlendLevel, 0, 3)];
}

// Size and modification time together stand for a file's identity. NoteWallFile stores them and
// Restore compares them before it trusts the path. The time is in nanoseconds, so 5 s and 20 ns
// give 5000000020. On failure the outputs keep the values the caller gave them.
bool FileStamp(const std::string& path, int64_t& nSize, int64_t& nTime)
{
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0)
        return false;
    nSize = int64_t(info.st_size);
    nTime = int64_t(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec;
    return true;
}

} // namespace

namespace {

// SIGTERM and SIGHUP (a logout) end the editor only once the journal is on
// the disk: the handler wakes a thread of ours that flushes it, then ends the
// process as the signal would have. An end through exit() (the display's
// connection lost) flushes it on the way out.
std::atomic<CRecoveryJournal*> s_pActiveJournal{nullptr};
// The read end belongs to SignalThread, which closes it. The write end doubles as the flag that a
// watch is running: -1 means there is none.
int s_nSignalPipe[2] = {-1, -1};
struct sigaction s_previous[2];
constexpr int kEndSignals[2] = {SIGTERM, SIGHUP};

// A signal handler may not lock or allocate, so it only writes the signal's number as one byte and
// leaves the flush to SignalThread. If the byte cannot be written, it puts the earlier action back
// and raises the signal again.
void OnEndSignal(int nSignal)
{
    // The handler can interrupt code that has yet to look at errno, and write may change it, so
    // both ways out put it back.
    const int nSavedErrno = errno;
    const unsigned char byte = static_cast<unsigned char>(nSignal);
    if (s_nSignalPipe[1] >= 0 && ::write(s_nSignalPipe[1], &byte, 1) == 1) {
        errno = nSavedErrno;
        return;
    }
    // No one to flush: as before.
    for (int i = 0; i < 2; ++i)
        if (kEndSignals[i] == nSignal)
            ::sigaction(nSignal, &s_previous[i], nullptr);
    ::raise(nSignal);
    // This line is still reached after the raise: a signal is blocked while its own handler runs,
    // so it takes effect on return, under the action just put back.
    errno = nSavedErrno;
}

// Looks the journal up at exit rather than at registration. After UnwatchEndSignals the pointer is
// null and nothing is done, so the registration can stay for the life of the process.
void FlushAtExit()
{
    if (CRecoveryJournal* pJournal = s_pActiveJournal.load())
        pJournal->Flush(1000);
}

// Sleeps in read until the handler sends a byte or UnwatchEndSignals closes the write end. A
// closed pipe makes read return 0 and leaves byte at 0, which is no signal's number, so the two
// cases cannot be confused. An interrupted read is tried again.
void SignalThread(int nReadFd)
{
    unsigned char byte = 0;
    while (::read(nReadFd, &byte, 1) < 0 && errno == EINTR) {
    }
    ::close(nReadFd);
    if (byte == 0)
        return; // closed: the journal has stopped
    if (CRecoveryJournal* pJournal = s_pActiveJournal.load())
        pJournal->Flush(1000);
    const int nSignal = byte;
    // The earlier action must be back before the kill below; with OnEndSignal still installed the
    // signal would only come round to it again.
    for (int i = 0; i < 2; ++i)
        if (kEndSignals[i] == nSignal)
            ::sigaction(nSignal, &s_previous[i], nullptr);
    // The previous handler (which removes a save's temporary file) or the default action.
    ::kill(::getpid(), nSignal);
}

// Held by a pointer that no static destructor touches: the process may end
// through exit() while the thread waits.
std::thread* s_pSignalThread = nullptr;

// Points the signal handling and the exit flush at pJournal, which must stay alive until
// UnwatchEndSignals. The exit function is registered once per process. If the pipe is already open
// only the pointer changes; if it cannot be made the signals keep their actions and just the exit
// flush remains.
void WatchEndSignals(CRecoveryJournal* pJournal)
{
    s_pActiveJournal = pJournal;
    static bool s_bAtExit = false;
    if (!s_bAtExit) {
        s_bAtExit = true;
        std::atexit(FlushAtExit);
    }
    if (s_nSignalPipe[1] >= 0 || ::pipe2(s_nSignalPipe, O_CLOEXEC) != 0)
        return;
    for (int i = 0; i < 2; ++i) {
        struct sigaction current {};
        ::sigaction(kEndSignals[i], nullptr, &current);
        if (current.sa_handler == SIG_IGN)
            continue; // nohup: left alone
        // Stored before OnEndSignal is installed, since a signal may arrive at once and the
        // handler may need the earlier action.
        s_previous[i] = current;
        struct sigaction action {};
        action.sa_handler = OnEndSignal;
        sigemptyset(&action.sa_mask);
        // Restartable system calls that the handler interrupts carry on instead of failing with
        // EINTR in code that does not expect it.
        action.sa_flags = SA_RESTART;
        ::sigaction(kEndSignals[i], &action, nullptr);
    }
    // The thread may start after the handlers are in place: a byte written before then waits in
    // the pipe.
    s_pSignalThread = new std::thread(SignalThread, s_nSignalPipe[0]);
}

// Undoes WatchEndSignals in an order that matters: the handlers go before the pipe they write to,
// and the thread is joined before the caller stops the journal, as it may be in the middle of a
// flush. A call with no watch running only clears the pointer.
void UnwatchEndSignals()
{
    s_pActiveJournal = nullptr;
    if (s_nSignalPipe[1] < 0)
        return;
    for (int i = 0; i < 2; ++i) {
        struct sigaction current {};
        ::sigaction(kEndSignals[i], nullptr, &current);
        // Only our own handler is replaced. One installed later by other code stays, and so does a
        // signal that was ignored from the start, for which s_previous was never filled in.
        if (current.sa_handler == OnEndSignal)
            ::sigaction(kEndSignals[i], &s_previous[i], nullptr);
    }
    // The shared number is cleared before the close, so a handler that still runs finds no pipe
    // instead of a closed descriptor that may since have been reused.
    const int fd = s_nSignalPipe[1];
    s_nSignalPipe[1] = -1;
    ::close(fd); // the thread reads the end and returns
    // Destroying a std::thread that is still joinable ends the program, so the join must come
    // before the delete.
    if (s_pSignalThread) {
        s_pSignalThread->join();
        delete s_pSignalThread;
        s_pSignalThread = nullptr;
    }
    s_nSignalPipe[0] = -1;
}

} // namespace

// Returns true only when earlier work was put into the view. A second call keeps the existing
// CViewRecovery, whose Start does nothing while its journal runs.
bool CMosvelView::StartRecovery()
{
    if (RecoveryDisabled())
        return false;
    if (!m_pRecovery)
        m_pRecovery = std::make_unique<CViewRecovery>(*this);
    // This editor's own journal first, so that restored work is in it
    // before the journal it came from goes.
    m_pRecovery->Start();
    return m_pRecovery->OfferAbandoned();
}

QString RecoveryOffNotice()
{
    return QStringLiteral("復元用の記録を書き込めないため、記録を止めました。");
}

// For an end without Stop. The signal code holds a raw pointer to m_journal and the idle
// connection captures this, so both are cut before the journal stops. Unlike Stop, it does not ask
// for the folder to be removed.
CViewRecovery::~CViewRecovery()
{
    if (m_journal.IsRunning())
        UnwatchEndSignals();
    QObject::disconnect(m_idle);
    m_journal.Stop(false);
}

void CViewRecovery::NoteEditFile(const QString& path)
{
    m_strEditPath = PathBytes(path);
}

// Call this after m_pWall holds the image read from path, because the path is tied to that very
// buffer. Once the wall is replaced, for example when the size panel scales it, the weak pointer
// no longer matches and Capture stops naming the file. A file that cannot be stamped is not tied
// at all.
void CViewRecovery::NoteWallFile(const QString& path)
{
    m_wallFromFile = m_view.m_pWall;
    m_strWallPath = PathBytes(path);
    if (!FileStamp(m_strWallPath, m_nWallSize, m_nWallTime))
        m_wallFromFile.reset();
}

// Copies the view's plain values and changes nothing. The fields that refer to stored images
// (vecSlots, nCurrent, nApplied, nWall) are left for Tick to fill in.
CJournalState CViewRecovery::Capture() const
{
    const CMosvelView& v = m_view;
    CJournalState s;
    s.nWallX = v.m_ptWallOffset.x;
    s.nWallY = v.m_ptWallOffset.y;
    s.nRectSelection = v.m_nRectSelection;
    s.rcSelection[0] = v.m_rcSelection.left;
    s.rcSelection[1] = v.m_rcSelection.top;
    s.rcSelection[2] = v.m_rcSelection.right;
    s.rcSelection[3] = v.m_rcSelection.bottom;
    s.nFreeSelection = v.m_nFreeSelection;
    // Points are flattened to x, y pairs: (3,4) and (5,6) become 3, 4, 5, 6, which Restore reads
    // back two at a time. The loop stops at the shorter of the stored count and the vector.
    if (v.m_pFreePoints)
        for (int i = 0; i < v.m_nFreePoints && i < int(v.m_pFreePoints->size()); ++i) {
            s.vecFreePoints.push_back((*v.m_pFreePoints)[size_t(i)].x);
            s.vecFreePoints.push_back((*v.m_pFreePoints)[size_t(i)].y);
        }
    s.nMode = v.m_nMode;
    s.nPrevMode = v.m_nPrevMode;
    s.nComposeMode = v.m_nComposeMode;
    s.bWallBlend = v.m_bWallBlend;
    s.nZoom = v.m_nZoom;
    s.nScrollX = v.m_pHScroll ? v.m_pHScroll->GetScrollPos() : 0;
    s.nScrollY = v.m_pVScroll ? v.m_pVScroll->GetScrollPos() : 0;
    // The tolerances are kept as typed text, not numbers, so an empty or half-typed box comes back
    // just as it was.
    if (CDialogBar* pRange = v.GetBar(EViewBar::Range); pRange && pRange->GetPanel()) {
        s.strToleranceRed = pRange->GetPanel()->GetWindowText(IDC_TOLERANCE_RED).toStdString();
        s.strToleranceGreen = pRange->GetPanel()->GetWindowText(IDC_TOLERANCE_GREEN).toStdString();
        s.strToleranceBlue = pRange->GetPanel()->GetWindowText(IDC_TOLERANCE_BLUE).toStdString();
    }
    if (CViewHost* pHost = v.GetHost()) {
        s.nEdgeSize = pHost->GetEdgeSize();
        s.nBlendLevel = pHost->GetBlendLevel();
    }
    s.strOpenedPath = m_strEditPath;
    s.strSavePath = PathBytes(v.m_strSavePath);
    s.strSaveExt = v.m_strSaveExt.toStdString();
    s.bModified = v.m_bEditModified;
    s.bApplied = v.m_bApplied;
    // The path is given only while the wall is still the buffer NoteWallFile saw. An empty path
    // with a wall present tells Tick to hand over the wall's pixels instead.
    if (v.m_pWall && m_wallFromFile.lock() == v.m_pWall) {
        s.strWallPath = m_strWallPath;
        s.nWallFileSize = m_nWallSize;
        s.nWallFileTime = m_nWallTime;
    }
    if (v.m_pWall) {
        s.nWallWidth = v.m_pWall->GetWidth();
        s.nWallHeight = v.m_pWall->GetHeight();
    }
    return s;
}

// Does nothing if the journal already runs. When the folder or the journal cannot be started the
// editor goes on without a record: no idle connection is made and no signals are watched.
void CViewRecovery::Start()
{
    if (RecoveryDisabled() || m_journal.IsRunning())
        return;
    if (!m_folder.Create(RecoveryRoot()) || !m_journal.Start(m_folder.Path())) {
        m_folder.Remove();
        return;
    }
    // aboutToBlock comes once the pending events are dealt with, so a burst of input leads to one
    // Tick. The connection has no receiver object to end it, which is why m_idle is kept and
    // disconnected by hand.
    if (auto* pDispatcher = QAbstractEventDispatcher::instance())
        m_idle = QObject::connect(pDispatcher, &QAbstractEventDispatcher::aboutToBlock, [this] { Tick(); });
    WatchEndSignals(&m_journal);
}

// The journal stops before its folder is removed, since it was started on that folder's path. The
// signal watch goes first because it points at the journal.
void CViewRecovery::Stop()
{
    UnwatchEndSignals();
    QObject::disconnect(m_idle);
    m_journal.Stop(true);
    m_folder.Remove();
}

// Ticks first so that the latest finished gesture is included. During a drag Tick hands over
// nothing, and the wait covers only what went before. Returns false when no journal runs.
bool CViewRecovery::Flush(int nMilliseconds)
{
    Tick();
    return m_journal.IsRunning() && m_journal.Flush(nMilliseconds);
}

// Runs at every idle moment, so it leaves early whenever it can: on a failed journal, during a
// gesture, with nothing unsaved, or with a state equal to the last one handed over. Only past
// those tests are images collected and submitted.
void CViewRecovery::Tick()
{
    if (!m_journal.IsRunning())
        return;
    if (m_journal.TakeFailure() && !m_bNoticeShown) {
        m_bNoticeShown = true;
        if (CViewHost* pHost = m_view.GetHost())
            pHost->ShowNotice(RecoveryOffNotice());
    }
    if (m_journal.IsFailed())
        return;
    CMosvelView& v = m_view;
    // Only between gestures: the edit image then holds the history's snapshot.
    if (v.m_bDragging || v.m_bRightPreview || !v.m_pEdit || !v.m_pHistory || !IsEmptyRect(v.m_rcUnrecorded))
        return;
    // m_bHanded makes the clearing happen once rather than at every idle moment. The feed and
    // m_lastState are reset with the journal, so the next hand-over is not measured against images
    // that have been cleared.
    if (!v.m_bEditModified) {
        // Saved or just opened: nothing to recover.
        if (m_bHanded) {
            m_journal.Clear();
            m_feed.Forget();
            m_bHanded = false;
            m_lastState = CJournalState{};
        }
        return;
    }
    CJournalState state = Capture();
    // The history and images as the journal names them.
    state.vecSlots.clear();
    // Serials stand for the snapshots, so a change in the history shows up in the comparison below
    // without any look at pixels.
    for (int32_t slot = 0; slot <= v.m_pHistory->GetLast(); ++slot)
        if (const CTiledSnapshot* pSnapshot = v.m_pHistory->GetSnapshot(slot))
            state.vecSlots.push_back(pSnapshot->GetSerial());
    state.nCurrent = std::max(v.m_pHistory->GetCurrent(), 0);
    // Capture does not set these two, so they are carried over from the last hand-over. Otherwise
    // the comparison below could find a difference where nothing has changed.
    state.nApplied = m_lastState.nApplied;
    state.nWall = m_lastState.nWall;
    const bool bWallWhole = v.m_pWall && state.strWallPath.empty();
    // nWall was just copied from m_lastState, so the equality test cannot tell whether the wall's
    // pixels are now needed. The last condition does: it forces a new hand-over when a wall image
    // was stored but is no longer wanted, or the reverse.
    if (m_bHanded && state == m_lastState && (state.nWall != 0) == bWallWhole)
        return;
    std::vector<CRecoveryJournal::CImage> images = m_feed.Collect(
        *v.m_pHistory, v.m_pApplied, bWallWhole ? std::shared_ptr<const CImageBuffer>(v.m_pWall) : nullptr, state);
    m_journal.Submit(std::move(images), state);
    m_lastState = state;
    m_bHanded = true;
}

// Asks about the journals one by one until one is restored, so at most one session comes back per
// call. A journal that is refused or cannot be read does not stop the loop.
bool CViewRecovery::OfferAbandoned()
{
    if (RecoveryDisabled())
        return false;
    std::vector<CRecoveryFolder> found = FindAbandonedJournals(RecoveryRoot());
    for (CRecoveryFolder& folder : found) {
        const int nAnswer = AfxMessageBox(
            QStringLiteral("前回、保存されていない編集が残ったまま Quorrel が終了しました。復元しますか？"),
            MB_YESNOCANCEL);
        if (nAnswer == IDCANCEL) {
            folder.Release(); // kept for a later start
            continue;
        }
        // Discarding takes two answers: "no" here and then "yes" to the second question. Anything
        // else there keeps the folder.
        if (nAnswer == IDNO) {
            if (AfxMessageBox(QStringLiteral("保存されていない編集を破棄しますか？"), MB_YESNOCANCEL) ==
                IDYES)
                folder.Remove();
            else
                folder.Release();
            continue;
        }
        CRecoveredSession session;
        EJournalRead eRead;
        {
            // The inner block ends the wait cursor before a failure message can appear.
            CWaitCursor wait;
            eRead = ReadJournal(folder.JournalPath(), session);
        }
        if (eRead != EJournalRead::Restored || !Restore(session)) {
            AfxMessageBox(QStringLiteral("編集を復元できませんでした。"));
            folder.Release();
            continue;
        }
        // Restored: the work lives in this editor (and its journal) now.
        Tick();
        // Tick has just handed the restored work to this editor's journal. While that journal
        // runs, the old folder goes only after Flush reports the work written within 10 seconds,
        // so the old copy outlives the making of the new one.
        if (!m_journal.IsRunning() || m_journal.Flush(10000))
            folder.Remove();
        else
            folder.Release(); // this editor's journal could not take it: kept
        // Any further journals stay for a later start.
        for (CRecoveryFolder& rest : found)
            rest.Release();
        return true;
    }
    return false;
}

// Everything that can fail is built in local variables first, and the view's images and state are
// assigned only after Adopt succeeds. The session is used up on the way: its images and slots are
// moved out, so it cannot be restored a second time.
bool CViewRecovery::Restore(CRecoveredSession& session)
{
    CMosvelView& v = m_view;
    const CJournalState& s = session.state;
    // nCurrent indexes vecSlots directly below. With three slots only 0, 1 and 2 pass.
    if (session.vecSlots.empty() || s.nCurrent < 0 || size_t(s.nCurrent) >= session.vecSlots.size())
        return false;
    const CTiledSnapshot& current = *session.vecSlots[size_t(s.nCurrent)];
    std::unique_ptr<CImageBuffer> pEdit = current.ToImage();
    std::unique_ptr<CImageBuffer> pDisplay =
        pEdit ? CImageBuffer::CreateBlankImage(pEdit->GetWidth(), pEdit->GetHeight()) : nullptr;
    // A session without an applied image gets a copy of the current edit image instead.
    std::unique_ptr<CImageBuffer> pApplied =
        session.pApplied ? std::move(session.pApplied) : (pEdit ? CImageBuffer::CreateCopy(*pEdit) : nullptr);
    if (!pEdit || !pDisplay || !pApplied)
        return false;
    // The metadata and colours of the file the work came from, where it is
    // still there: a save carries them on and the screen shows its colours.
    auto pMetadata = std::make_unique<CImageMetadata>(ReadImageMetadata(s.strOpenedPath));
    // The wall: written whole (in the edit image's colours already), or read
    // again from its file if that is unchanged and converted as an open does.
    std::shared_ptr<CImageBuffer> pWall;
    // Remembered because NoteWallFile reads the view's m_pWall and so has to wait until the new
    // wall is in place.
    bool bWallFromFile = false;
    if (session.pWall) {
        pWall = std::move(session.pWall);
    } else if (!s.strWallPath.empty()) {
        int64_t nSize = -1, nTime = 0;
        // Both size and time must match, as a file changed since would give a different wall. If
        // they do not, the restore still goes on, without a wall.
        if (FileStamp(s.strWallPath, nSize, nTime) && nSize == s.nWallFileSize && nTime == s.nWallFileTime) {
            ELoadError eError = ELoadError::None;
            std::shared_ptr<CImageBuffer> pRead = LoadImageFile(s.strWallPath, &eError);
            if (pRead && pRead->GetWidth() == s.nWallWidth && pRead->GetHeight() == s.nWallHeight) {
                if (const std::unique_ptr<CColourTransform> transform = CColourTransform::Create(
                        ReadImageMetadata(s.strWallPath).IccProfile(), pMetadata->IccProfile()))
                    transform->ApplyToImage(*pRead);
                pWall = std::move(pRead);
                bWallFromFile = true;
            }
        }
    }
    const int32_t nSlots = int32_t(session.vecSlots.size());
    // The last step that can refuse. The slots are moved away here, so the current reference taken
    // above must not be used after it.
    if (!v.m_pHistory->Adopt(std::move(session.vecSlots), s.nCurrent))
        return false;
    (void)nSlots;
    m_feed.AdoptApplied(std::move(session.pAppliedSnapshot));

    v.m_pEdit = std::move(pEdit);
    v.m_pEditMetadata = std::move(pMetadata);
    v.TakeScreenColours();
    v.m_pDisplay = std::move(pDisplay);
    v.m_pApplied = std::move(pApplied);
    v.m_pWall = pWall;
    // The offset and the edit image are set before the wall layer is made: the layer takes its
    // size from the edit image. If no layer can be created, a blank one takes its place.
    v.m_ptWallOffset = CPoint{s.nWallX, s.nWallY};
    v.m_pWallLayer = v.CreateWallLayer(v.m_pEdit->GetWidth(), v.m_pEdit->GetHeight());
    if (!v.m_pWallLayer)
        v.m_pWallLayer = CImageBuffer::CreateBlankImage(v.m_pEdit->GetWidth(), v.m_pEdit->GetHeight());
    if (v.m_pWall)
        v.RebuildWallLayer();
    // Tick hands over nothing while this rectangle is not empty, so it must be cleared for the
    // restored work to reach the new journal.
    v.m_rcUnrecorded = {};
    v.m_nRectSelection = s.nRectSelection;
    v.m_rcSelection = CRect{s.rcSelection[0], s.rcSelection[1], s.rcSelection[2], s.rcSelection[3]};
    v.m_nFreeSelection = s.nFreeSelection;
    v.m_pFreePoints.reset();
    v.m_nFreePoints = 0;
    if (!s.vecFreePoints.empty()) {
        v.m_pFreePoints = std::make_unique<std::vector<CPoint>>();
        // Stops before an unpaired last number: 3, 4, 5 gives the single point (3,4).
        for (size_t i = 0; i + 1 < s.vecFreePoints.size(); i += 2)
            v.m_pFreePoints->push_back(CPoint{s.vecFreePoints[i], s.vecFreePoints[i + 1]});
        v.m_nFreePoints = int(v.m_pFreePoints->size());
    }
    v.m_strSavePath = PathFromBytes(s.strSavePath);
    v.m_strSaveExt = QString::fromStdString(s.strSaveExt);
    m_strEditPath = s.strOpenedPath;
    // The caption names the file the work came from, and 上書き保存 follows it.
    v.m_strEditPath = PathFromBytes(s.strOpenedPath);
    // Ties the path to the new buffer, so later hand-overs name the file again instead of storing
    // the pixels. A wall that came whole is not tied and is stored whole again.
    if (bWallFromFile)
        NoteWallFile(PathFromBytes(s.strWallPath));
    v.m_bCanUndo = v.m_pHistory->CanUndo();
    v.m_bCanRedo = v.m_pHistory->CanRedo();
    v.SetApplied(s.bApplied);
    // Tick takes an unmodified image to need no recovery. Without this flag the restored work
    // would not enter the new journal before OfferAbandoned lets the old folder go.
    v.m_bEditModified = true; // unsaved, whatever it was

    // The bars: the range bar's boxes and radios as they were, then the modes.
    if (CDialogBar* pRange = v.GetBar(EViewBar::Range); pRange && pRange->GetPanel()) {
        CControlPanel* pPanel = pRange->GetPanel();
        pPanel->SetWindowText(IDC_TOLERANCE_RED, QString::fromStdString(s.strToleranceRed));
        pPanel->SetWindowText(IDC_TOLERANCE_GREEN, QString::fromStdString(s.strToleranceGreen));
        pPanel->SetWindowText(IDC_TOLERANCE_BLUE, QString::fromStdString(s.strToleranceBlue));
        // The buttons are clicked rather than just checked so that whatever is connected to the
        // click runs too, as when the user chooses them.
        for (const int nRadio : {EdgeRadio(s.nEdgeSize), BlendRadio(s.nBlendLevel)})
            if (auto* pButton = qobject_cast<QAbstractButton*>(pPanel->GetDlgItem(nRadio)))
                pButton->click();
    }
    v.m_nMode = s.nMode;
    v.m_nPrevMode = s.nPrevMode;
    // Clamped because the value comes from a journal and has to match one of the eight sub-mode
    // radios: 9 becomes 7.
    v.m_nComposeMode = std::clamp(s.nComposeMode, 0, 7);
    v.m_bWallBlend = s.bWallBlend;
    if (CDialogBar* pMode = v.GetBar(EViewBar::Mode); pMode && pMode->GetPanel()) {
        // Just these two modes have a visible radio, so any other stored mode leaves both
        // unchecked.
        pMode->GetPanel()->CheckDlgButton(IDC_MODE_COMPOSE, v.m_nMode == 0);
        pMode->GetPanel()->CheckDlgButton(IDC_MODE_SIZE, v.m_nMode == 2);
    }
    if (CDialogBar* pCompose = v.GetBar(EViewBar::Compose); pCompose && pCompose->GetPanel())
        for (int i = 0; i < 8; ++i)
            pCompose->GetPanel()->CheckDlgButton(kSubModeRadios[i], i == v.m_nComposeMode);
    if (CDialogBar* pMain = v.GetBar(EViewBar::Main); pMain && pMain->GetPanel()) {
        pMain->GetPanel()->CheckDlgButton(IDC_WALL_BLEND, v.m_bWallBlend);
        if (auto* pZoom = qobject_cast<QComboBox*>(pMain->GetDlgItem(IDC_ZOOM)))
            for (int i = 0; i < pZoom->count(); ++i) {
                // The entry's leading number ("100%" is 100, never 1000).
                const QString text = pZoom->itemText(i);
                // Counts the digits at the start of the entry, so "50%" is compared as 50. An
                // entry that starts with no digit is skipped.
                int nDigits = 0;
                while (nDigits < text.size() && text.at(nDigits).isDigit())
                    ++nDigits;
                if (nDigits > 0 && text.left(nDigits).toInt() == s.nZoom)
                    pZoom->setCurrentIndex(i);
            }
    }
    // Set whatever the list did, so a stored zoom with no matching entry still takes effect.
    v.m_nZoom = s.nZoom;
    CMosvelView::s_nLastZoom = s.nZoom;
    // The bars are laid out for the restored image and zoom before the stored scroll positions are
    // applied to them further down.
    v.LayoutScrollBars(v.width(), v.height());
    if (v.GetHost())
        v.SwitchMode();
    v.DrawWallPreview();
    CMosvelView::MoveScrollBar(v.m_pHScroll, s.nScrollX);
    CMosvelView::MoveScrollBar(v.m_pVScroll, s.nScrollY);
    v.UpdateDisplay();
    v.OnPaint();
    v.update();
    return true;
}
