#include "app/MosvelApp.h"

#include <QApplication>

int main(int argc, char* argv[])
{
    QApplication application(argc, argv);
    CMosvelApp app;
    if (!app.InitInstance(QApplication::arguments().mid(1)))
        return 0;
    const int nResult = QApplication::exec();
    app.ExitInstance();
    return nResult;
}
