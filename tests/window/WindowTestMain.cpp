#include <QApplication>
#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

// Every test process gets its own settings folder, profile and state folder,
// so that no test sees another's setting.set or journal and the tests may run
// in parallel.
int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QTemporaryDir folder;
    if (!folder.isValid())
        return 2;
    QDir(folder.path()).mkpath(QStringLiteral("settings"));
    qputenv("QUORREL_SETTINGS_DIR", folder.filePath(QStringLiteral("settings")).toUtf8());
    qputenv("XDG_CONFIG_HOME", folder.filePath(QStringLiteral("config")).toUtf8());
    // The recovery journal stays off but in its own tests, and private to the process.
    qputenv("XDG_STATE_HOME", folder.filePath(QStringLiteral("state")).toUtf8());
    qputenv("QUORREL_NO_RECOVERY", "1");
    QApplication application(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
