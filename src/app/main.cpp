#include "app/MosvelApp.h"
#include "image/files/TempFileCleanup.h"

#include <QApplication>

int main(int argc, char* argv[])
{
    // A save interrupted by SIGINT, SIGTERM or SIGHUP leaves no temporary file.
    InstallTempFileCleanup();
    QApplication application(argc, argv);
    CMosvelApp app;
    if (!app.InitInstance(QApplication::arguments().mid(1)))
        return 0;
    const int nResult = QApplication::exec();
    app.ExitInstance();
    return nResult;
}
