// The crash-recovery journal in the running editor: a session in a child
// editor (offscreen) ended by SIGKILL, SIGTERM or SIGHUP comes back at the
// next start, when the question is answered はい, exactly as it was after the
// last finished gesture, history included; いいえ and キャンセル do what they
// say; a save and an orderly end leave no journal.
#include "EditingFixture.h"
#include "MouseFixture.h"

#include "../files/IccProfiles.h"
#include "../files/TaggedFiles.h"

#include "history/journal/JournalReader.h"
#include "history/journal/RecoveryFolder.h"
#include "image/files/ColourProfile.h"
#include "image/files/ImageMetadata.h"
#include "view/ViewRecovery.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QStatusBar>
#include <QTest>

#include <chrono>
#include <csignal>
#include <deque>
#include <filesystem>
#include <thread>

namespace {

constexpr char kChildFolder[] = "QUORREL_RECOVERY_CHILD";
constexpr char kChildEnding[] = "QUORREL_RECOVERY_ENDING";
const QString kQuestion =
    QStringLiteral("前回、保存されていない編集が残ったまま Quorrel が終了しました。復元しますか？");

// Answers the message boxes from a queue (IDYES when it is empty).
class CQueuePrompt : public CFilePrompt {
  public:
    int MessageBox(QWidget* pParent, const QString& text, const QString& caption, unsigned nType) override
    {
        CFilePrompt::MessageBox(pParent, text, caption, nType);
        if (m_answers.empty())
            return nType == MB_YESNOCANCEL ? IDYES : IDOK;
        const int nAnswer = m_answers.front();
        m_answers.pop_front();
        return nAnswer;
    }
    std::deque<int> m_answers;
};

void WriteRaw(const QString& path, const CImageBuffer& image)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    const int32_t size[2] = {image.GetWidth(), image.GetHeight()};
    file.write(reinterpret_cast<const char*>(size), sizeof size);
    file.write(reinterpret_cast<const char*>(image.GetBits()), qint64(image.GetByteCount()));
}

QByteArray RawOf(const CImageBuffer& image)
{
    const int32_t size[2] = {image.GetWidth(), image.GetHeight()};
    return QByteArray(reinterpret_cast<const char*>(size), sizeof size) +
           QByteArray(reinterpret_cast<const char*>(image.GetBits()), qint64(image.GetByteCount()));
}

QByteArray ReadBytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The state the journal keeps, less the names it gives the images.
CJournalState Comparable(CJournalState state)
{
    state.vecSlots.clear();
    state.nCurrent = 0;
    state.nApplied = 0;
    state.nWall = 0;
    return state;
}

// The editor of a test, with the journal on and its state folder in folder.
class CRecoveryEditor : public CMouseTest {
  protected:
    void SetUp() override
    {
        ::unsetenv("QUORREL_NO_RECOVERY");
        m_strSavedState = qgetenv("XDG_STATE_HOME");
        const QByteArray child = qgetenv(kChildFolder);
        m_strFolder = child.isEmpty() ? m_tempFolder.path() : QString::fromUtf8(child);
        qputenv("XDG_STATE_HOME", (m_strFolder + QStringLiteral("/state")).toUtf8());
        CMosvelView::s_nLastZoom = 100;
        CMouseTest::SetUp();
    }
    void TearDown() override
    {
        CMouseTest::TearDown();
        qputenv("QUORREL_NO_RECOVERY", "1");
        qputenv("XDG_STATE_HOME", m_strSavedState);
    }
    QString Path(const QString& name) const { return m_strFolder + QLatin1Char('/') + name; }
    QString RecoveryFolder() const { return Path(QStringLiteral("state/quorrel/recovery")); }
    QStringList Journals() const
    {
        return QDir(RecoveryFolder()).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    }

    // Runs the child session ended by nSignal; false when it did not get ready.
    // With a display (and nSignal 0) the child shows its window there, and
    // ending the display's server ends it.
    bool RunChild(int nSignal, const QString& display = QString(), QProcess* pServer = nullptr)
    {
        QProcess child;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QString::fromLatin1(kChildFolder), m_strFolder);
        environment.insert(QString::fromLatin1(kChildEnding), QString::number(nSignal));
        if (display.isEmpty()) {
            environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        } else {
            environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
            environment.insert(QStringLiteral("DISPLAY"), display);
        }
        child.setProcessEnvironment(environment);
        child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        child.start(QCoreApplication::applicationFilePath(),
                    {QStringLiteral("--gtest_filter=RecoveryChild.MakesASession")});
        if (!child.waitForStarted(30000))
            return false;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
        while (!QFile::exists(Path(QStringLiteral("ready"))) && std::chrono::steady_clock::now() < deadline &&
               child.state() == QProcess::Running)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        const bool bReady = QFile::exists(Path(QStringLiteral("ready")));
        if (bReady && pServer) {
            pServer->kill(); // the display goes away under the editor
            pServer->waitForFinished(10000);
            if (!child.waitForFinished(30000))
                ::kill(pid_t(child.processId()), SIGKILL);
        } else {
            ::kill(pid_t(child.processId()), bReady ? nSignal : SIGKILL);
        }
        child.waitForFinished(30000);
        m_nChildExit = child.exitCode();
        QFile::remove(Path(QStringLiteral("ready")));
        return bReady;
    }

    CQueuePrompt m_prompt;
    int m_nChildExit = -1;
    QTemporaryDir m_tempFolder;
    QString m_strFolder;
    QByteArray m_strSavedState;
};

class RecoveryChild : public CRecoveryEditor {};

// The child: a session of composites, a stroke, a selection, a wall move, a
// resize and two undos; then what the next start must show is written beside
// the journal, and the child waits for its end.
TEST_F(RecoveryChild, MakesASession)
{
    if (qEnvironmentVariableIsEmpty(kChildFolder))
        GTEST_SKIP() << "runs only as the child of the ViewRecovery tests";
    CMosvelView& view = *View();
    auto edit = CImageBuffer::CreateBlankImage(300, 180);
    FillGradient(*edit);
    auto wall = CImageBuffer::CreateBlankImage(260, 200);
    FillWall(*wall);
    ASSERT_EQ(SaveToFile(*edit, Path(QStringLiteral("edit.png")).toStdString(), "image/png", 80),
              ESaveError::None);
    ASSERT_EQ(SaveToFile(*wall, Path(QStringLiteral("wall.png")).toStdString(), "image/png", 80),
              ESaveError::None);
    ASSERT_TRUE(view.OpenEditImageFile(Path(QStringLiteral("edit.png"))));
    ASSERT_TRUE(view.OpenWallImageFile(Path(QStringLiteral("wall.png"))));
    view.m_bNoConfirmApply = 1;
    // A resize (the size panel), applied on the way back to composing.
    Command(IDC_MODE_SIZE);
    view.OnEditHalf();
    view.OnSizeDecide();
    Command(IDC_MODE_COMPOSE);
    SetTolerance(QStringLiteral("30"));
    Command(IDC_EDGE_MEDIUM);
    SubMode(IDC_SUB_WHOLE);
    for (const QPoint& at : {QPoint(20, 20), QPoint(100, 40), QPoint(60, 70)})
        Click(at.x(), at.y());
    SubMode(IDC_SUB_PAINT_WALL);
    Press(Qt::LeftButton, 10, 10);
    for (int i = 1; i <= 8; ++i)
        Move(10 + 12 * i, 10 + 6 * i, Qt::LeftButton);
    Release(Qt::LeftButton, 106, 58);
    SubMode(IDC_SUB_RECT_SELECT);
    Press(Qt::LeftButton, 15, 12);
    Move(90, 70, Qt::LeftButton);
    Release(Qt::LeftButton, 90, 70);
    SubMode(IDC_SUB_POSITION);
    Press(Qt::LeftButton, 50, 50);
    Move(43, 46, Qt::LeftButton);
    Release(Qt::LeftButton, 43, 46);
    SubMode(IDC_SUB_WHOLE);
    Click(120, 60);
    view.OnEditUndo();
    view.OnEditUndo();
    ASSERT_GE(view.m_pHistory->GetLast(), 4);
    // A zoom of its own for each ending (100 must not come back as 1000).
    const int nEnding = qgetenv(kChildEnding).toInt();
    view.ChooseZoom(nEnding == SIGKILL ? 200 : nEnding == SIGTERM ? 150 : 50, QPoint(10, 10));
    view.ChooseZoom(nEnding == SIGKILL ? 100 : nEnding == SIGTERM ? 150 : 50, QPoint(10, 10));

    // The gesture has ended: the idle look hands it over.
    ASSERT_TRUE(view.GetRecovery());
    view.GetRecovery()->Tick();
    if (qgetenv(kChildEnding).toInt() == SIGKILL) {
        ASSERT_TRUE(view.GetRecovery()->Flush(10000)); // nothing flushes after SIGKILL
    }

    for (int32_t slot = 0; slot <= view.m_pHistory->GetLast(); ++slot)
        WriteRaw(Path(QStringLiteral("slot-%1").arg(slot)), *view.m_pHistory->GetSnapshot(slot)->ToImage());
    WriteRaw(Path(QStringLiteral("edit")), *view.m_pEdit);
    WriteRaw(Path(QStringLiteral("applied")), *view.m_pApplied);
    WriteRaw(Path(QStringLiteral("layer")), *view.m_pWallLayer);
    WriteRaw(Path(QStringLiteral("display")), *view.m_pDisplay);
    CJournalState state = view.GetRecovery()->Capture();
    state.nCurrent = view.m_pHistory->GetCurrent();
    state.vecSlots.assign(size_t(view.m_pHistory->GetLast() + 1), 1);
    {
        QFile file(Path(QStringLiteral("expected-state")));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        const std::string bytes = state.Serialize();
        file.write(bytes.data(), qint64(bytes.size()));
    }
    QFile(Path(QStringLiteral("ready"))).open(QIODevice::WriteOnly);
    // Waiting for the end, the event loop running as in the editor.
    for (;;)
        QTest::qWait(20);
}

// The child on a full disk: its state folder is a tiny tmpfs. The journal
// turns itself off with one notice and the session loses nothing.
TEST_F(RecoveryChild, GoesOnWhenTheDiskIsFull)
{
    if (qEnvironmentVariableIsEmpty(kChildFolder))
        GTEST_SKIP() << "runs only as the child of the ViewRecovery tests";
    CMosvelView& view = *View();
    ASSERT_TRUE(view.GetRecovery());
    ASSERT_TRUE(view.GetRecovery()->IsRunning());
    auto edit = CImageBuffer::CreateBlankImage(600, 400);
    FillGradient(*edit);
    for (size_t i = 0; i < edit->GetByteCount(); i += 7)
        edit->GetBits()[i] = uint8_t(i * 2654435761u >> 24); // noise: compresses poorly
    ASSERT_EQ(SaveToFile(*edit, Path(QStringLiteral("edit.bmp")).toStdString(), "image/bmp", 80),
              ESaveError::None);
    ASSERT_TRUE(view.OpenEditImageFile(Path(QStringLiteral("edit.bmp"))));
    SubMode(IDC_SUB_WHOLE);
    auto* pStatus = Frame()->statusBar();
    int nNotices = 0;
    QString last;
    for (int i = 0; i < 12; ++i) {
        Click(10 + 20 * i, 10 + 10 * i);
        view.GetRecovery()->Tick();
        view.GetRecovery()->Flush(2000);
        view.GetRecovery()->Tick(); // takes the failure, once
        if (pStatus->currentMessage() == RecoveryOffNotice() && last != RecoveryOffNotice())
            ++nNotices;
        last = pStatus->currentMessage();
    }
    EXPECT_EQ(nNotices, 1);
    EXPECT_TRUE(view.GetRecovery()->Journal().IsFailed());
    EXPECT_EQ(view.m_pHistory->GetLast(), 12) << "every gesture is in the history";
}

class ViewRecovery : public CRecoveryEditor {
  protected:
    // The window after はい: every image, the history through every step, the state.
    void ExpectRestored()
    {
        CMosvelView& view = *View();
        ASSERT_FALSE(m_prompt.m_messages.empty());
        EXPECT_EQ(m_prompt.m_messages.front().second, kQuestion);
        CJournalState expected;
        const QByteArray stateBytes = ReadBytes(Path(QStringLiteral("expected-state")));
        ASSERT_TRUE(expected.Parse(stateBytes.toStdString()));
        ASSERT_TRUE(view.m_pEdit);
        EXPECT_EQ(RawOf(*view.m_pEdit), ReadBytes(Path(QStringLiteral("edit"))));
        EXPECT_EQ(RawOf(*view.m_pApplied), ReadBytes(Path(QStringLiteral("applied"))));
        EXPECT_EQ(RawOf(*view.m_pWallLayer), ReadBytes(Path(QStringLiteral("layer"))));
        EXPECT_EQ(RawOf(*view.m_pDisplay), ReadBytes(Path(QStringLiteral("display"))));
        EXPECT_EQ(view.m_pHistory->GetLast() + 1, int32_t(expected.vecSlots.size()));
        EXPECT_EQ(view.m_pHistory->GetCurrent(), expected.nCurrent);
        CJournalState got = view.GetRecovery()->Capture();
        EXPECT_EQ(Comparable(got), Comparable(expected));
        auto* pZoom = qobject_cast<QComboBox*>(Frame()->m_wndMainBar->GetDlgItem(IDC_ZOOM));
        ASSERT_TRUE(pZoom);
        EXPECT_EQ(pZoom->currentText().left(pZoom->currentText().indexOf(QLatin1Char('%'))).toInt(),
                  expected.nZoom)
            << pZoom->currentText().toStdString();
        EXPECT_TRUE(view.m_bEditModified);
        EXPECT_TRUE(view.m_bCanUndo);
        EXPECT_TRUE(view.m_bCanRedo);
        // Undo to the first step and redo to the last, each step as it was.
        while (view.m_pHistory->CanUndo())
            view.OnEditUndo();
        for (int32_t slot = 0;; ++slot) {
            EXPECT_EQ(RawOf(*view.m_pEdit), ReadBytes(Path(QStringLiteral("slot-%1").arg(slot)))) << slot;
            if (!view.m_pHistory->CanRedo())
                break;
            view.OnEditRedo();
        }
        EXPECT_EQ(view.m_pHistory->GetCurrent(), view.m_pHistory->GetLast());
    }
};

TEST_F(ViewRecovery, EveryKindOfEndingGivesTheSessionBack)
{
    for (const int nSignal : {SIGKILL, SIGTERM, SIGHUP}) {
        SCOPED_TRACE(nSignal);
        StopEditor();
        ASSERT_TRUE(RunChild(nSignal));
        ASSERT_EQ(Journals().size(), 1) << "the ended editor's journal is left";
        m_prompt.m_messages.clear();
        StartEditor(); // the question comes at start-up
        ExpectRestored();
        // Restored: the old journal has gone, this editor keeps its own.
        ASSERT_EQ(Journals().size(), 1);
        ASSERT_TRUE(View()->GetRecovery());
        // ... which already holds the restored work, before any gesture.
        EXPECT_TRUE(JournalHasState(View()->GetRecovery()->Journal().FilePath()));
        StopEditor();
        EXPECT_TRUE(Journals().isEmpty()) << "an orderly end leaves nothing";
        StartEditor();
    }
}

TEST_F(ViewRecovery, TheDisplayGoingAwayKeepsTheWork)
{
    if (QStandardPaths::findExecutable(QStringLiteral("Xvfb")).isEmpty())
        GTEST_SKIP() << "needs Xvfb (Debian xvfb) for a display that can go away";
    const QString display = QStringLiteral(":%1").arg(200 + ::getpid() % 500);
    QProcess server;
    server.start(QStringLiteral("Xvfb"),
                 {display, QStringLiteral("-screen"), QStringLiteral("0"), QStringLiteral("1280x1024x24"),
                  QStringLiteral("-nolisten"), QStringLiteral("tcp")});
    ASSERT_TRUE(server.waitForStarted(10000));
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    if (server.state() != QProcess::Running)
        GTEST_SKIP() << "Xvfb did not start on " << display.toStdString();
    StopEditor();
    ASSERT_TRUE(RunChild(0, display, &server));
    // Qt ends the editor through exit() when the display is lost (status 1;
    // another under the leak checker).
    EXPECT_NE(m_nChildExit, 0);
    ASSERT_EQ(Journals().size(), 1);
    m_prompt.m_messages.clear();
    StartEditor();
    ExpectRestored();
}

TEST_F(ViewRecovery, NoAndCancelDoWhatTheySay)
{
    StopEditor();
    ASSERT_TRUE(RunChild(SIGKILL));
    ASSERT_EQ(Journals().size(), 1);
    const QString left = Journals().front();
    // キャンセル: kept for a later start.
    m_prompt.m_answers = {IDCANCEL};
    StartEditor();
    EXPECT_FALSE(View()->m_pEdit);
    EXPECT_TRUE(Journals().contains(left));
    StopEditor();
    // いいえ, then いいえ to discarding: kept as well.
    m_prompt.m_answers = {IDNO, IDNO};
    StartEditor();
    EXPECT_FALSE(View()->m_pEdit);
    EXPECT_TRUE(Journals().contains(left));
    StopEditor();
    // いいえ, then はい to discarding: gone.
    m_prompt.m_messages.clear();
    m_prompt.m_answers = {IDNO, IDYES};
    StartEditor();
    EXPECT_FALSE(View()->m_pEdit);
    EXPECT_FALSE(Journals().contains(left));
    ASSERT_EQ(m_prompt.m_messages.size(), 2u);
    EXPECT_EQ(m_prompt.m_messages[0].second, kQuestion);
}

TEST_F(ViewRecovery, FilesOnTheCommandLineOpenAfterTheQuestion)
{
    StopEditor();
    ASSERT_TRUE(RunChild(SIGKILL));
    auto picture = CImageBuffer::CreateBlankImage(40, 30);
    FillGradient(*picture);
    const QString path = Path(QStringLiteral("named.png"));
    ASSERT_EQ(SaveToFile(*picture, path.toStdString(), "image/png", 80), ESaveError::None);
    // キャンセル: the journal stays, and the named file opens once the question is answered.
    m_prompt.m_messages.clear();
    m_prompt.m_answers = {IDCANCEL};
    m_pApp = std::make_unique<CMosvelApp>();
    ASSERT_TRUE(m_pApp->InitInstance({path}));
    QCoreApplication::processEvents();
    ASSERT_EQ(m_prompt.m_messages.size(), 1u);
    EXPECT_EQ(m_prompt.m_messages[0].second, kQuestion);
    ASSERT_TRUE(View()->m_pEdit);
    EXPECT_EQ(View()->m_pEdit->GetWidth(), 40);
    EXPECT_EQ(Journals().size(), 2) << "the ended editor's and this one's";
    StopEditor();
    // はい: restored, then the named file opens as it would (asking to save the restored work first).
    m_prompt.m_messages.clear();
    m_prompt.m_answers = {IDYES, IDNO};
    m_pApp = std::make_unique<CMosvelApp>();
    ASSERT_TRUE(m_pApp->InitInstance({path}));
    QCoreApplication::processEvents();
    ASSERT_EQ(m_prompt.m_messages.size(), 2u);
    EXPECT_EQ(m_prompt.m_messages[0].second, kQuestion);
    EXPECT_EQ(m_prompt.m_messages[1].second, QStringLiteral("編集画像は保存されていません。保存しますか？"));
    ASSERT_TRUE(View()->m_pEdit);
    EXPECT_EQ(View()->m_pEdit->GetWidth(), 40);
    StopEditor();
    // はい, then キャンセル to saving: the restored work stays, the file does not open.
    ASSERT_TRUE(RunChild(SIGKILL));
    m_prompt.m_messages.clear();
    m_prompt.m_answers = {IDYES, IDCANCEL};
    m_pApp = std::make_unique<CMosvelApp>();
    ASSERT_TRUE(m_pApp->InitInstance({path}));
    QCoreApplication::processEvents();
    ASSERT_TRUE(View()->m_pEdit);
    EXPECT_EQ(RawOf(*View()->m_pEdit), ReadBytes(Path(QStringLiteral("edit"))));
}

TEST_F(ViewRecovery, ASaveEmptiesTheJournalAndTheNextGestureFillsIt)
{
    CMosvelView& view = *View();
    ASSERT_TRUE(view.GetRecovery());
    auto edit = CImageBuffer::CreateBlankImage(120, 90);
    FillGradient(*edit);
    ASSERT_EQ(SaveToFile(*edit, Path(QStringLiteral("e.png")).toStdString(), "image/png", 80),
              ESaveError::None);
    ASSERT_TRUE(view.OpenEditImageFile(Path(QStringLiteral("e.png"))));
    const std::string journal = view.GetRecovery()->Journal().FilePath();
    view.GetRecovery()->Tick();
    ASSERT_TRUE(view.GetRecovery()->Flush(5000) || !JournalHasState(journal));
    EXPECT_FALSE(JournalHasState(journal)) << "an image just opened has nothing to recover";
    SubMode(IDC_SUB_WHOLE);
    Click(30, 30);
    ASSERT_TRUE(view.m_bEditModified);
    ASSERT_TRUE(view.GetRecovery()->Flush(5000));
    EXPECT_TRUE(JournalHasState(journal));
    // Saved: nothing is left to recover.
    ASSERT_TRUE(view.SaveEditImage(Path(QStringLiteral("saved.png")), QStringLiteral("png")));
    ASSERT_TRUE(view.GetRecovery()->Flush(5000));
    EXPECT_FALSE(JournalHasState(journal));
    Click(60, 40);
    ASSERT_TRUE(view.GetRecovery()->Flush(5000));
    EXPECT_TRUE(JournalHasState(journal));
    // Closing without saving (いいえ to the question) leaves nothing either.
    m_prompt.m_answers = {IDNO};
    EXPECT_TRUE(view.SaveModified());
    StopEditor();
    EXPECT_TRUE(Journals().isEmpty());
    StartEditor();
}

// Work on a photo tagged with a colour profile comes back in its colours: the
// screen shows it converted, and a save carries the profile on.
TEST_F(ViewRecovery, ATaggedPhotoComesBackWithItsColours)
{
    CMosvelView& view = *View();
    ASSERT_TRUE(view.GetRecovery());
    const std::string adobe = AdobeLikeProfile();
    auto edit = CImageBuffer::CreateBlankImage(120, 90);
    FillGradient(*edit);
    const QString photo = Path(QStringLiteral("adobe.png"));
    ASSERT_EQ(SaveToFile(*edit, photo.toStdString(), "image/png", 80), ESaveError::None);
    ASSERT_TRUE(SetIccProfile(photo.toStdString(), adobe));
    ASSERT_TRUE(view.OpenEditImageFile(photo));
    SubMode(IDC_SUB_WHOLE);
    Click(30, 30);
    ASSERT_TRUE(view.m_bEditModified);
    ASSERT_TRUE(view.GetRecovery()->Flush(5000));
    const QByteArray composed = RawOf(*view.m_pEdit);
    // A copy of the journal stands in for one left by an editor that died:
    // nobody holds its lock.
    const QStringList journals = Journals();
    ASSERT_EQ(journals.size(), 1);
    const std::filesystem::path folder = RecoveryFolder().toStdString();
    std::filesystem::copy(folder / journals.front().toStdString(), folder / "left-by-a-crash",
                          std::filesystem::copy_options::recursive);
    m_prompt.m_answers = {IDNO}; // the closing question: the copy stays
    EXPECT_TRUE(view.SaveModified());
    StopEditor();
    m_prompt.m_answers = {IDYES};
    StartEditor();
    CMosvelView& restored = *View();
    ASSERT_TRUE(restored.m_pEdit);
    EXPECT_EQ(RawOf(*restored.m_pEdit), composed);
    ASSERT_TRUE(restored.m_pEditMetadata);
    EXPECT_EQ(restored.m_pEditMetadata->IccProfile(), adobe);
    EXPECT_NE(restored.m_pScreenTransform, nullptr);
    const QString saved = Path(QStringLiteral("saved.png"));
    ASSERT_TRUE(restored.SaveEditImage(saved, QStringLiteral("png")));
    EXPECT_EQ(ReadImageMetadata(saved.toStdString()).IccProfile(), adobe);
}

TEST_F(ViewRecovery, AFullDiskTurnsTheJournalOffWithOneNotice)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root for a small tmpfs in a mount namespace of its own (unshare -m)";
    QDir().mkpath(Path(QStringLiteral("state")));
    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QString::fromLatin1(kChildFolder), m_strFolder);
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    child.setProcessEnvironment(environment);
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(QStringLiteral("unshare"),
                {QStringLiteral("-m"), QStringLiteral("sh"), QStringLiteral("-c"),
                 QStringLiteral("mount -t tmpfs -o size=256k tmpfs \"$1/state\" && exec \"$2\" "
                                "--gtest_filter=RecoveryChild.GoesOnWhenTheDiskIsFull"),
                 QStringLiteral("sh"), m_strFolder, QCoreApplication::applicationFilePath()});
    ASSERT_TRUE(child.waitForFinished(120000));
    const QString output = QString::fromUtf8(child.readAll());
    if (output.contains(QStringLiteral("mount:")) || output.contains(QStringLiteral("unshare:")))
        GTEST_SKIP() << "no mount namespace here: " << output.toStdString();
    EXPECT_EQ(child.exitCode(), 0) << output.toStdString();
    EXPECT_TRUE(output.contains(QStringLiteral("[  PASSED  ] 1 test"))) << output.toStdString();
}

TEST_F(ViewRecovery, TheJournalIsOffWhenAskedTo)
{
    StopEditor();
    qputenv("QUORREL_NO_RECOVERY", "1");
    StartEditor();
    EXPECT_FALSE(View()->GetRecovery());
    EXPECT_TRUE(Journals().isEmpty());
    ::unsetenv("QUORREL_NO_RECOVERY");
}

} // namespace
