#include "app/MosvelApp.h"
#include "image/files/TempFileCleanup.h"

#include "platform/PathBytes.h"

#include <QApplication>

int main(int argc, char* argv[])
{
    // A save interrupted by SIGINT, SIGTERM or SIGHUP leaves no temporary file.
    InstallTempFileCleanup();
    QApplication application(argc, argv);
    CMosvelApp app;
    // The arguments as given: a file name need not be UTF-8.
    QStringList arguments;
    for (int i = 1; i < argc; ++i)
        arguments << PathFromBytes(argv[i]);
    if (!app.InitInstance(arguments))
        return 0;
    const int nResult = QApplication::exec();
    app.ExitInstance();
    return nResult;
}
