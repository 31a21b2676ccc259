// The recovery journal without a window: a history and its states written by
// the worker and read back byte for byte; a record cut or damaged anywhere
// gives the state before it; the file stays bounded while the history drops
// its oldest steps; steps that queue up merge; a journal that cannot be
// written turns itself off; two editors' folders never meet.
#include "core/TestImages.h"

#include "history/EditHistory.h"
#include "history/TileMemory.h"
#include "history/journal/JournalFeed.h"
#include "history/journal/JournalReader.h"
#include "history/journal/RecoveryFolder.h"
#include "history/journal/RecoveryJournal.h"

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <iterator>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

class CFolder {
  public:
    CFolder()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "quorrel-journal-XXXXXX").string();
        if (::mkdtemp(pattern.data()))
            m_path = pattern;
    }
    ~CFolder()
    {
        std::error_code error;
        std::filesystem::remove_all(m_path, error);
    }
    std::string Path(const std::string& name = std::string()) const
    {
        return name.empty() ? m_path : m_path + "/" + name;
    }

  private:
    std::string m_path;
};

std::string ReadAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteAll(const std::string& path, const std::string& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), std::streamsize(bytes.size()));
}

// Paints a rectangle of random bytes.
void Scribble(CImageBuffer& image, int x, int y, int w, int h, std::mt19937& rng)
{
    for (int j = y; j < std::min(y + h, image.GetHeight()); ++j)
        for (int i = x; i < std::min(x + w, image.GetWidth()); ++i)
            SetPixel(image, i, j, uint8_t(rng()), uint8_t(rng()), uint8_t(rng()), uint8_t(rng()));
}

// An editing session as the window runs it: a history, an edit image, a
// state, and the feed that hands each step to the journal.
struct CSession {
    CEditHistory history{15};
    std::unique_ptr<CImageBuffer> pEdit;
    std::shared_ptr<const CImageBuffer> pApplied; // the image of the last reset
    std::shared_ptr<const CImageBuffer> pWall;
    CJournalState state;
    CJournalFeed feed;

    void Hand(CRecoveryJournal& journal)
    {
        auto images = feed.Collect(history, pApplied, pWall, state);
        journal.Submit(std::move(images), state);
    }
};

// What a session read back must hold: every slot, the cursor, the state.
void ExpectRestored(const CSession& session, const std::string& path)
{
    CRecoveredSession read;
    ASSERT_EQ(ReadJournal(path, read), EJournalRead::Restored);
    EXPECT_EQ(read.state, session.state);
    ASSERT_EQ(read.vecSlots.size(), size_t(session.history.GetLast() + 1));
    for (size_t i = 0; i < read.vecSlots.size(); ++i) {
        auto got = read.vecSlots[i]->ToImage();
        auto want = session.history.GetSnapshot(int32_t(i))->ToImage();
        EXPECT_TRUE(SameBytes(*got, *want)) << "slot " << i;
    }
    if (session.pWall) {
        ASSERT_TRUE(read.pWall);
        EXPECT_TRUE(SameBytes(*read.pWall, *session.pWall));
    }
}

TEST(RecoveryJournal, ASessionComesBackByteForByteAfterEveryStep)
{
    CFolder folder;
    std::mt19937 rng(23);
    CSession session;
    session.pEdit = RandomImage(700, 300, rng); // tiles cut at the right and bottom
    ASSERT_TRUE(session.history.Reset(*session.pEdit));
    const std::shared_ptr<const CImageBuffer> applied = CImageBuffer::CreateCopy(*session.pEdit);
    session.pApplied = applied;
    session.pWall = RandomImage(333, 111, rng);
    session.state.strToleranceRed = "48";
    session.state.strOpenedPath = "/home/someone/写真.jpg";
    session.state.vecFreePoints = {1, 2, 30, 40, 5, 60};
    CRecoveryJournal journal;
    ASSERT_TRUE(journal.Start(folder.Path()));
    const std::string path = folder.Path("journal");
    for (int step = 0; step < 24; ++step) {
        if (step == 9) {
            // A resize is a snapshot of another size.
            session.pEdit = RandomImage(260, 70, rng);
            session.history.Push(*session.pEdit);
        } else if (step == 13 || step == 14) {
            session.history.Undo();
            session.history.Undo();
        } else if (step == 17) {
            session.pWall.reset(); // the wall read back from its file from now on
            session.state.strWallPath = "/tmp/wall.png";
        } else {
            Scribble(*session.pEdit, int(rng() % 250), int(rng() % 60), 40, 30, rng);
            session.history.Push(*session.pEdit);
        }
        session.state.nWallX = step;
        session.Hand(journal);
        ASSERT_TRUE(journal.Flush(5000));
        ExpectRestored(session, path);
        // The applied image is the base of the reset until the history drops it, and after.
        CRecoveredSession read;
        ASSERT_EQ(ReadJournal(path, read), EJournalRead::Restored);
        ASSERT_TRUE(read.pApplied);
        EXPECT_TRUE(SameBytes(*read.pApplied, *applied)) << step;
    }
    journal.Stop(false);
}

TEST(RecoveryJournal, ARecordCutOrDamagedAnywhereGivesTheStateBeforeIt)
{
    CFolder folder;
    std::mt19937 rng(5);
    CSession session;
    // Smooth, so that the records are short and every byte of the last can be cut.
    session.pEdit = CImageBuffer::CreateBlankImage(300, 140);
    for (int y = 0; y < 140; ++y)
        for (int x = 0; x < 300; ++x)
            SetPixel(*session.pEdit, x, y, 0x20, 0x40, uint8_t(x < 150 ? 0x60 : 0x61));
    ASSERT_TRUE(session.history.Reset(*session.pEdit));
    session.pApplied = CImageBuffer::CreateCopy(*session.pEdit);
    CRecoveryJournal journal;
    ASSERT_TRUE(journal.Start(folder.Path()));
    for (int y = 10; y < 60; ++y)
        for (int x = 10; x < 60; ++x)
            SetPixel(*session.pEdit, x, y, 9, 8, 7);
    session.history.Push(*session.pEdit);
    session.state.nZoom = 150;
    session.Hand(journal);
    ASSERT_TRUE(journal.Flush(5000));
    const std::string before = ReadAll(journal.FilePath());
    const CJournalState stateBefore = session.state;
    // The last step: changed tiles (of one colour: a short record), then the state.
    for (int y = 90; y < 130; ++y)
        for (int x = 200; x < 260; ++x)
            SetPixel(*session.pEdit, x, y, 1, 2, 3);
    session.history.Push(*session.pEdit);
    session.state.nZoom = 300;
    session.Hand(journal);
    ASSERT_TRUE(journal.Flush(5000));
    journal.Stop(false);
    const std::string after = ReadAll(folder.Path("journal"));
    ASSERT_GT(after.size(), before.size());
    ASSERT_EQ(after.compare(0, before.size(), before), 0) << "records are appended";
    const std::string cut = folder.Path("cut");
    for (size_t length = before.size(); length < after.size(); ++length) {
        WriteAll(cut, after.substr(0, length));
        CRecoveredSession read;
        ASSERT_EQ(ReadJournal(cut, read), EJournalRead::Restored) << length;
        ASSERT_EQ(read.state, stateBefore) << length;
        ASSERT_EQ(read.vecSlots.size(), 2u);
    }
    // A byte changed in the last record (in its tiles, its length or its state).
    for (size_t at : {before.size() + 1, before.size() + 30, after.size() - 3}) {
        std::string damaged = after;
        damaged[at] = char(damaged[at] ^ 0x5A);
        WriteAll(cut, damaged);
        CRecoveredSession read;
        ASSERT_EQ(ReadJournal(cut, read), EJournalRead::Restored) << at;
        EXPECT_EQ(read.state, stateBefore) << at;
    }
    // The whole file reads as the last state; nothing but a header is empty.
    CRecoveredSession read;
    ASSERT_EQ(ReadJournal(folder.Path("journal"), read), EJournalRead::Restored);
    EXPECT_EQ(read.state.nZoom, 300);
    WriteAll(cut, after.substr(0, 8));
    EXPECT_EQ(ReadJournal(cut, read), EJournalRead::Empty);
    EXPECT_FALSE(JournalHasState(cut));
    EXPECT_EQ(ReadJournal(folder.Path("no-such-file"), read), EJournalRead::Empty);
}

TEST(RecoveryJournal, TheFileStaysWithinTheHistoryAndOneImage)
{
    CFolder folder;
    std::mt19937 rng(9);
    CSession session;
    session.pEdit = RandomImage(1024, 512, rng); // noise: compresses to about its size
    ASSERT_TRUE(session.history.Reset(*session.pEdit));
    session.pApplied = CImageBuffer::CreateCopy(*session.pEdit);
    CRecoveryJournal journal;
    ASSERT_TRUE(journal.Start(folder.Path()));
    const uint64_t image = session.pEdit->GetByteCount();
    for (int step = 0; step < 60; ++step) {
        Scribble(*session.pEdit, int(rng() % 900), int(rng() % 400), 120, 100, rng);
        session.history.Push(*session.pEdit);
        session.Hand(journal);
        ASSERT_TRUE(journal.Flush(5000));
        // The history's own bytes, the applied image (the history drops it),
        // and an eighth of an image of what no state needs before the file
        // is written anew.
        const uint64_t bound = session.history.GetByteCount() + image + image / 8 + 256 * 1024;
        EXPECT_LE(journal.FileBytes(), bound) << step;
    }
    EXPECT_GT(journal.Compactions(), 0);
    ExpectRestored(session, journal.FilePath());
    // Emptied (a save): nothing to offer, and the next step writes everything again.
    journal.Clear();
    ASSERT_TRUE(journal.Flush(5000));
    EXPECT_FALSE(JournalHasState(journal.FilePath()));
    session.feed.Forget();
    Scribble(*session.pEdit, 0, 0, 10, 10, rng);
    session.history.Push(*session.pEdit);
    session.Hand(journal);
    ASSERT_TRUE(journal.Flush(5000));
    ExpectRestored(session, journal.FilePath());
    // The history dropped the reset's snapshot long ago: the applied image
    // comes from the window's own copy.
    CRecoveredSession read;
    ASSERT_EQ(ReadJournal(journal.FilePath(), read), EJournalRead::Restored);
    ASSERT_TRUE(read.pApplied);
    EXPECT_TRUE(SameBytes(*read.pApplied, *session.pApplied));
}

TEST(RecoveryJournal, TheFeedHoldsNoTileTheHistoryDrops)
{
    // Each step paints one row of tiles the steps before left alone, so the
    // snapshot the full history drops holds the reset's tiles there: their
    // memory must take the next step's tiles, journal or not.
    CFolder folder;
    std::mt19937 rng(4);
    CSession session;
    constexpr int kRows = 48;
    session.pEdit = RandomImage(8 * CTiledSnapshot::kTileWidth, kRows * CTiledSnapshot::kTileHeight, rng);
    ASSERT_TRUE(session.history.Reset(*session.pEdit));
    session.pApplied = CImageBuffer::CreateCopy(*session.pEdit);
    CRecoveryJournal journal;
    ASSERT_TRUE(journal.Start(folder.Path()));
    size_t heldWhenFull = 0;
    for (int step = 0; step < kRows; ++step) {
        Scribble(*session.pEdit, 0, step * CTiledSnapshot::kTileHeight, session.pEdit->GetWidth(), 1, rng);
        session.history.Push(*session.pEdit);
        session.Hand(journal);
        ASSERT_TRUE(journal.Flush(5000));
        if (step == 15)
            heldWhenFull = TileMemory::GetHeldBytes();
    }
    EXPECT_EQ(TileMemory::GetHeldBytes(), heldWhenFull);
    ExpectRestored(session, journal.FilePath());
}

TEST(RecoveryJournal, StepsThatQueueUpMergeWithinOneImage)
{
    CFolder folder;
    std::mt19937 rng(11);
    CSession session;
    session.pEdit = RandomImage(512, 256, rng);
    ASSERT_TRUE(session.history.Reset(*session.pEdit));
    session.pApplied = CImageBuffer::CreateCopy(*session.pEdit);
    CRecoveryJournal journal;
    ASSERT_TRUE(journal.Start(folder.Path()));
    session.Hand(journal);
    ASSERT_TRUE(journal.Flush(5000));
    journal.SetHeld(true); // the disk is slow
    for (int step = 0; step < 40; ++step) {
        // Whole composites: every tile changes.
        Scribble(*session.pEdit, 0, 0, 512, 256, rng);
        session.history.Push(*session.pEdit);
        session.Hand(journal);
        // One image waits, and the step being handed over.
        EXPECT_LE(journal.QueuedBytes(), 2 * session.pEdit->GetByteCount()) << step;
    }
    journal.SetHeld(false);
    ASSERT_TRUE(journal.Flush(10000));
    // The last state comes back exactly; the merged steps are no undo steps of their own.
    CRecoveredSession read;
    ASSERT_EQ(ReadJournal(journal.FilePath(), read), EJournalRead::Restored);
    ASSERT_GE(read.vecSlots.size(), 1u);
    EXPECT_LT(read.vecSlots.size(), 16u);
    EXPECT_EQ(read.state.nCurrent, int32_t(read.vecSlots.size()) - 1);
    EXPECT_TRUE(SameBytes(*read.vecSlots.back()->ToImage(), *session.pEdit));
    // Once the disk keeps up again, every step comes back.
    for (int step = 0; step < 16; ++step) {
        Scribble(*session.pEdit, 0, 0, 100, 100, rng);
        session.history.Push(*session.pEdit);
        session.Hand(journal);
        ASSERT_TRUE(journal.Flush(5000));
    }
    ExpectRestored(session, journal.FilePath());
}

TEST(RecoveryJournal, AJournalThatCannotBeWrittenTurnsItselfOff)
{
    CFolder folder;
    // In a child whose files may not grow past 64 KiB, as on a full disk.
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        ::signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{64 * 1024, 64 * 1024};
        ::setrlimit(RLIMIT_FSIZE, &limit);
        std::mt19937 rng(3);
        CSession session;
        session.pEdit = RandomImage(400, 400, rng);
        session.history.Reset(*session.pEdit);
        session.pApplied = CImageBuffer::CreateCopy(*session.pEdit);
        CRecoveryJournal journal;
        if (!journal.Start(folder.Path()))
            ::_exit(2);
        int notices = 0;
        for (int step = 0; step < 5; ++step) {
            Scribble(*session.pEdit, 0, 0, 400, 400, rng);
            session.history.Push(*session.pEdit);
            session.Hand(journal);
            journal.Flush(2000);
            notices += journal.TakeFailure();
        }
        // One notice, turned off, and the session goes on (the history has every step).
        ::_exit(notices == 1 && journal.IsFailed() && session.history.GetLast() == 5 ? 0 : 1);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

TEST(RecoveryFolder, TwoEditorsNeverShareAFolderAndAnEndedOnesIsFound)
{
    CFolder root;
    CRecoveryFolder first, second;
    ASSERT_TRUE(first.Create(root.Path()));
    ASSERT_TRUE(second.Create(root.Path()));
    EXPECT_NE(first.Path(), second.Path());
    // Each journal holds a state.
    for (CRecoveryFolder* pFolder : {&first, &second}) {
        std::mt19937 rng(1);
        CSession session;
        session.pEdit = RandomImage(20, 20, rng);
        session.history.Reset(*session.pEdit);
        session.pApplied = CImageBuffer::CreateCopy(*session.pEdit);
        CRecoveryJournal journal;
        ASSERT_TRUE(journal.Start(pFolder->Path()));
        session.Hand(journal);
        ASSERT_TRUE(journal.Flush(5000));
        journal.Stop(false);
    }
    // Both editors run: nothing to offer, and no one else takes their lock.
    EXPECT_TRUE(FindAbandonedJournals(root.Path()).empty());
    CRecoveryFolder intruder;
    EXPECT_FALSE(intruder.Lock(first.Path()));
    // The first ends without removing its folder (a crash): it is offered, locked.
    const std::string ended = first.Path();
    first.Release();
    auto found = FindAbandonedJournals(root.Path());
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].Path(), ended);
    EXPECT_TRUE(FindAbandonedJournals(root.Path()).empty()) << "held while it is offered";
    // Kept for a later start, then removed.
    found[0].Release();
    found = FindAbandonedJournals(root.Path());
    ASSERT_EQ(found.size(), 1u);
    found[0].Remove();
    EXPECT_FALSE(std::filesystem::exists(ended));
    // A folder whose journal holds no state is removed, not offered.
    second.Release();
    WriteAll(second.Path() + "/journal", "QRLJRNL1");
    EXPECT_TRUE(FindAbandonedJournals(root.Path()).empty());
    EXPECT_FALSE(std::filesystem::exists(second.Path()));
}

TEST(RecoveryFolder, TheRootFollowsTheStateHome)
{
    const char* saved = std::getenv("XDG_STATE_HOME");
    const std::string keep = saved ? saved : "";
    ::setenv("XDG_STATE_HOME", "/somewhere/state", 1);
    EXPECT_EQ(RecoveryRoot(), "/somewhere/state/quorrel/recovery");
    ::unsetenv("XDG_STATE_HOME");
    const char* home = std::getenv("HOME");
    if (home) {
        EXPECT_EQ(RecoveryRoot(), std::string(home) + "/.local/state/quorrel/recovery");
    }
    if (saved)
        ::setenv("XDG_STATE_HOME", keep.c_str(), 1);
    ::setenv(kNoRecoveryVariable, "1", 1);
    EXPECT_TRUE(RecoveryDisabled());
    ::unsetenv(kNoRecoveryVariable);
    EXPECT_FALSE(RecoveryDisabled());
}

} // namespace
