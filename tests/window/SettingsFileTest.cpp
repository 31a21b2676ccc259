// The settings file setting.set: where it lives, how it is read and written,
// and its round trip through a start and an exit of the editor.
#include "WindowFixture.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <climits>

#include <sys/stat.h>
#include <unistd.h>

namespace {

QByteArray ReadAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

void WriteAll(const QString& path, const QByteArray& content)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(content);
}

TEST(SettingsFile, ReadsTheFlagOnlyFromFormatZero)
{
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("setting.set"));
    EXPECT_EQ(CSettingsFile::ReadNoConfirmApply(path), 0) << "missing file";

    const struct {
        const char* pszContent;
        int nFlag;
    } cases[] = {
        {"", 0},                              // empty
        {"0", 0},                             // only the first line
        {"0\n", 0},                           // first line and its break
        {"0\n0", 0},                          // as written by default
        {"0\n1", 1},                          // the dialog switched off
        {"0\n5", 5},                          // any non-zero value counts as set and is kept
        {"1\n1", 0},                          // an unknown format is ignored
        {"abc\n1", 1},                        // a first line without a number is format 0
        {"0\nabc", 0},                        // a second line without a number leaves 0
        {"  0\r\n  1\r\n", 1},                // blanks and carriage returns of another system
        {"0\n-3", -3},                        // read as it stands
        {"0\n99999999999999999999", INT_MAX}, // clamped, never overflowing
        {"0\n12abc", 12},                     // leading digits
    };
    for (const auto& test : cases) {
        WriteAll(path, test.pszContent);
        EXPECT_EQ(CSettingsFile::ReadNoConfirmApply(path), test.nFlag) << '"' << test.pszContent << '"';
    }

    // A first line longer than a line buffer is one line, not two.
    WriteAll(path, QByteArray(3000, '0') + "\n1");
    EXPECT_EQ(CSettingsFile::ReadNoConfirmApply(path), 1);
}

// Anything but a regular file under the name counts as no file, and never blocks.
TEST(SettingsFile, OnlyARegularFileIsRead)
{
    QTemporaryDir folder;
    const QString fifo = folder.filePath(QStringLiteral("fifo"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0644), 0);
    EXPECT_EQ(CSettingsFile::ReadNoConfirmApply(fifo), 0);
    const QString dir = folder.filePath(QStringLiteral("dir"));
    ASSERT_TRUE(QDir().mkpath(dir));
    EXPECT_EQ(CSettingsFile::ReadNoConfirmApply(dir), 0);
    EXPECT_EQ(CSettingsFile::ReadNoConfirmApply(QStringLiteral("/dev/zero")), 0);
    // A link to a regular file is that file.
    const QString real = folder.filePath(QStringLiteral("real"));
    WriteAll(real, "0\n1");
    ASSERT_TRUE(QFile::link(real, folder.filePath(QStringLiteral("link"))));
    EXPECT_EQ(CSettingsFile::ReadNoConfirmApply(folder.filePath(QStringLiteral("link"))), 1);
}

TEST(SettingsFile, WritesTwoLinesWithoutAFinalBreak)
{
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("setting.set"));
    ASSERT_TRUE(CSettingsFile::WriteNoConfirmApply(path, 5));
    EXPECT_EQ(ReadAll(path), QByteArray("0\n5"));
    ASSERT_TRUE(CSettingsFile::WriteNoConfirmApply(path, 0));
    EXPECT_EQ(ReadAll(path), QByteArray("0\n0"));

    // The folder is created when missing, and long paths are fine.
    const QString part = QString(100, QLatin1Char('d'));
    const QString deep =
        folder.filePath(part + '/' + part + '/' + part + QStringLiteral("/quorrel/setting.set"));
    ASSERT_GT(deep.size(), 300);
    ASSERT_TRUE(CSettingsFile::WriteNoConfirmApply(deep, 1));
    EXPECT_EQ(CSettingsFile::ReadNoConfirmApply(deep), 1);

    // A place that cannot be written is reported to the caller only.
    WriteAll(folder.filePath(QStringLiteral("plain")), "x");
    EXPECT_FALSE(CSettingsFile::WriteNoConfirmApply(folder.filePath(QStringLiteral("plain/setting.set")), 1));
}

TEST(SettingsFile, LivesBesideTheProgramOrInTheUsersConfigFolder)
{
    QTemporaryDir folder;
    const QString program = folder.path();
    const QString missing = folder.filePath(QStringLiteral("no-such-folder"));
    // The override wins.
    EXPECT_EQ(CSettingsFile::ChooseFolder(QStringLiteral("/o"), program, QStringLiteral("/x"),
                                          QStringLiteral("/h")),
              QStringLiteral("/o"));
    // A writable program folder that is no installation folder holds it.
    EXPECT_EQ(CSettingsFile::ChooseFolder(QString(), program, QStringLiteral("/x"), QStringLiteral("/h")),
              program);
    // Otherwise the XDG configuration folder, by default under the home folder.
    EXPECT_EQ(CSettingsFile::ChooseFolder(QString(), missing, QStringLiteral("/x"), QStringLiteral("/h")),
              QStringLiteral("/x/quorrel"));
    EXPECT_EQ(CSettingsFile::ChooseFolder(QString(), missing, QString(), QStringLiteral("/h")),
              QStringLiteral("/h/.config/quorrel"));
    EXPECT_EQ(
        CSettingsFile::ChooseFolder(QString(), missing, QStringLiteral("relative"), QStringLiteral("/h")),
        QStringLiteral("/h/.config/quorrel"));
    // This process's tests use their own folder.
    EXPECT_EQ(CSettingsFile::DefaultPath(),
              qEnvironmentVariable(CSettingsFile::kFolderVariable) + QStringLiteral("/setting.set"));
}

// Where the file goes for a program in a build folder, in an installed layout
// and in an installed layout that already holds a setting.set.
void ExpectPlacement(const QString& bin, bool bInstalled)
{
    const QString user = QStringLiteral("/x/quorrel");
    const QString settings = bin + QStringLiteral("/setting.set");
    ASSERT_FALSE(QFileInfo::exists(settings)) << settings.toStdString();
    EXPECT_EQ(CSettingsFile::IsInstallationFolder(bin), bInstalled) << bin.toStdString();
    EXPECT_EQ(CSettingsFile::ChooseFolder(QString(), bin, QStringLiteral("/x"), QStringLiteral("/h")),
              bInstalled ? user : bin)
        << bin.toStdString();
    // A setting.set that stands there already is read and written there.
    WriteAll(settings, "0\n1");
    EXPECT_EQ(CSettingsFile::ChooseFolder(QString(), bin, QStringLiteral("/x"), QStringLiteral("/h")), bin)
        << bin.toStdString();
    // Unless this user may not write it (root may write anything).
    if (::geteuid() != 0) {
        ASSERT_EQ(::chmod(QFile::encodeName(settings).constData(), 0444), 0);
        EXPECT_EQ(CSettingsFile::ChooseFolder(QString(), bin, QStringLiteral("/x"), QStringLiteral("/h")),
                  bInstalled || !QFileInfo(bin).isWritable() ? user : bin)
            << bin.toStdString();
    }
    QFile::remove(settings);
}

TEST(SettingsFile, NeverGoesIntoAnInstallationFolder)
{
    QTemporaryDir folder;
    // A build folder, or a folder the program was unpacked to.
    const QString build = folder.filePath(QStringLiteral("build/src/app"));
    ASSERT_TRUE(QDir().mkpath(build));
    ExpectPlacement(build, false);
    // A bin folder beside share/applications/quorrel.desktop: an install into
    // a prefix of the user's own (or a staging DESTDIR).
    const QString prefix = folder.filePath(QStringLiteral("stage/usr/local"));
    ASSERT_TRUE(QDir().mkpath(prefix + QStringLiteral("/bin")));
    ExpectPlacement(prefix + QStringLiteral("/bin"), false);
    ASSERT_TRUE(QDir().mkpath(prefix + QStringLiteral("/share/applications")));
    WriteAll(prefix + QStringLiteral("/share/applications/quorrel.desktop"), "[Desktop Entry]\n");
    ExpectPlacement(prefix + QStringLiteral("/bin"), true);
    // A bin folder without the desktop entry is a folder like any other.
    ASSERT_TRUE(QDir().mkpath(folder.filePath(QStringLiteral("tools/bin"))));
    ExpectPlacement(folder.filePath(QStringLiteral("tools/bin")), false);

    // System prefixes, whether or not they can be written; sources built
    // under /usr/src are build folders.
    for (const char* pszFolder : {"/usr/bin", "/usr/local/bin", "/bin", "/opt/quorrel/bin", "/usr/games"})
        EXPECT_TRUE(CSettingsFile::IsInstallationFolder(QLatin1String(pszFolder))) << pszFolder;
    for (const char* pszFolder :
         {"/usr/src/quorrel/build", "/usr/local/src/q/build", "/home/u/quorrel", "/usrx"})
        EXPECT_FALSE(CSettingsFile::IsInstallationFolder(QLatin1String(pszFolder))) << pszFolder;
    if (!QFileInfo::exists(QStringLiteral("/usr/bin/setting.set"))) {
        EXPECT_EQ(CSettingsFile::ChooseFolder(QString(), QStringLiteral("/usr/bin"), QStringLiteral("/x"),
                                              QStringLiteral("/h")),
                  QStringLiteral("/x/quorrel"));
    }
}

// Run by window.SettingsInInstalledLayout on a DESTDIR install of this build.
TEST(SettingsFile, TheInstalledEditorKeepsItInTheUsersFolder)
{
    const QString bin = qEnvironmentVariable("QUORREL_TEST_INSTALLED_BIN");
    if (bin.isEmpty())
        GTEST_SKIP() << "run by window.SettingsInInstalledLayout on a DESTDIR install";
    ASSERT_TRUE(QFileInfo(bin + QStringLiteral("/quorrel")).isExecutable()) << bin.toStdString();
    ExpectPlacement(bin, true);
}

TEST(SettingsFile, ParsesIntegersLikeAScanForADecimal)
{
    const struct {
        const char* pszText;
        std::optional<int> value;
    } cases[] = {
        {"0", 0},
        {"42\n", 42},
        {" \t7", 7},
        {"+3", 3},
        {"-12x", -12},
        {"", {}},
        {"x1", {}},
        {"-", {}},
        {" ", {}},
        {"2147483647", INT_MAX},
        {"2147483648", INT_MAX},
        {"-2147483648", INT_MIN},
        {"-99999999999999", INT_MIN},
    };
    for (const auto& test : cases)
        EXPECT_EQ(CSettingsFile::ParseInteger(test.pszText), test.value) << '"' << test.pszText << '"';
}

class SettingsRoundTripTest : public CEditorTest {
  protected:
    void SetUp() override {}
    QString Path() const { return CSettingsFile::DefaultPath(); }
};

TEST_F(SettingsRoundTripTest, NoFileGivesZeroAndExitCreatesIt)
{
    QFile::remove(Path());
    StartEditor();
    EXPECT_EQ(View()->m_bNoConfirmApply, 0);
    StopEditor();
    EXPECT_EQ(ReadAll(Path()), QByteArray("0\n0"));
}

TEST_F(SettingsRoundTripTest, FlagSurvivesARestart)
{
    const struct {
        const char* pszBefore;
        int nFlag;
        const char* pszAfter;
    } cases[] = {
        {"0\n1", 1, "0\n1"}, {"0\n5", 5, "0\n5"}, {"1\n1", 0, "0\n0"}, {"", 0, "0\n0"}, {"0", 0, "0\n0"},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.pszBefore);
        WriteAll(Path(), test.pszBefore);
        StartEditor();
        EXPECT_EQ(View()->m_bNoConfirmApply, test.nFlag);
        StopEditor();
        EXPECT_EQ(ReadAll(Path()), QByteArray(test.pszAfter));
    }

    // A flag set during a run is read back by the next run.
    StartEditor();
    View()->m_bNoConfirmApply = 1;
    StopEditor();
    StartEditor();
    EXPECT_EQ(View()->m_bNoConfirmApply, 1);
    StopEditor();
}

TEST_F(SettingsRoundTripTest, AFifoNamedLikeTheFileDoesNotBlockTheStart)
{
    QFile::remove(Path());
    ASSERT_EQ(::mkfifo(QFile::encodeName(Path()).constData(), 0644), 0);
    StartEditor();
    EXPECT_EQ(View()->m_bNoConfirmApply, 0);
    StopEditor();
    // The exit wrote a settings file in its place.
    ASSERT_TRUE(QFileInfo(Path()).isFile());
    EXPECT_EQ(ReadAll(Path()), QByteArray("0\n0"));
}

TEST_F(SettingsRoundTripTest, RecentFilesGoToTheUsersProfile)
{
    QTemporaryDir folder;
    const QString file = folder.filePath(QStringLiteral("named.png"));
    WriteAll(file, "not read");
    m_pApp = std::make_unique<CMosvelApp>();
    ASSERT_TRUE(m_pApp->InitInstance({file}));
    EXPECT_EQ(QCoreApplication::organizationName(),
              QStringLiteral("アプリケーション ウィザードで生成されたローカル アプリケーション"));
    EXPECT_EQ(View()->m_pEdit, nullptr) << "no image: nothing is loaded, the name is still remembered";
    StopEditor();
    StartEditor();
    EXPECT_EQ(m_pApp->GetRecentFileList().GetFiles(), QStringList({file}));
}

} // namespace
