#include "app/CommandLine.h"
#include "app/MosvelApp.h"
#include "image/files/TempFileCleanup.h"
#include "platform/PathBytes.h"

#include <QApplication>

#include <cstdio>

int main(int argc, char* argv[])
{
    // --help, --version and a mistyped option end here, before any window and
    // without a display. The arguments are kept as given: a file name need not be UTF-8.
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments.append(PathFromBytes(argv[i]));
    const CCommandLine commandLine(arguments);
    if (!commandLine.Runs()) {
        std::fputs(commandLine.Output().toLocal8Bit().constData(), stdout);
        std::fputs(commandLine.Errors().toLocal8Bit().constData(), stderr);
        return commandLine.ExitCode();
    }
    // A save interrupted by SIGINT, SIGTERM or SIGHUP leaves no temporary file.
    InstallTempFileCleanup();
    QApplication application(argc, argv);
    CMosvelApp app;
    if (!app.InitInstance(commandLine.Files()))
        return 0;
    const int nResult = QApplication::exec();
    app.ExitInstance();
    return nResult;
}
