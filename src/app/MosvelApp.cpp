#include "app/MosvelApp.h"

#include "app/AboutDlg.h"
#include "app/MainFrame.h"
#include "ids/ResourceIds.h"
#include "platform/PathBytes.h"
#include "view/MosvelView.h"

#include <QApplication>
#include <QFileInfo>
#include <QLibraryInfo>
#include <QTranslator>

namespace {

using A = CMosvelApp;

constexpr CCommandEntry<A> s_commands[] = {
    {ID_APP_ABOUT, BN_CLICKED, &A::OnAppAbout},
    {ID_FILE_NEW, BN_CLICKED, &A::OnFileNew},
    {ID_APP_EXIT, BN_CLICKED, &A::OnAppExit},
};

constexpr CCommandMap<A> s_map(s_commands, {});

} // namespace

CMosvelApp::CMosvelApp() = default;

CMosvelApp::~CMosvelApp()
{
    if (m_pFrame)
        ExitInstance();
}

void CMosvelApp::LoadTranslations()
{
    // Qt's own dialogs and buttons speak Japanese like the rest of the program.
    m_pQtTranslator = std::make_unique<QTranslator>();
    const QString folder = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
    if (m_pQtTranslator->load(QStringLiteral("qtbase_ja"), folder) ||
        m_pQtTranslator->load(QStringLiteral("qt_ja"), folder))
        QCoreApplication::installTranslator(m_pQtTranslator.get());
    else
        m_pQtTranslator.reset();
}

bool CMosvelApp::InitInstance(const QStringList& files)
{
    LoadTranslations();
    // The per-user profile lives under the organisation and application name.
    QCoreApplication::setOrganizationName(QString::fromUtf8(kOrganisation));
    QCoreApplication::setApplicationName(QString::fromUtf8(kApplicationName));
    m_recentFiles.ReadList();

    // The document, then the frame, which creates the view and then its bars.
    m_pDocument = std::make_unique<CMosvelDoc>();
    if (!m_pDocument->OnNewDocument())
        return false;
    m_pFrame = std::make_unique<CMainFrame>();
    if (!m_pFrame->LoadFrame()) {
        m_pFrame.reset();
        return false;
    }
    m_pMainWnd = m_pFrame.get();
    // Start-up has finished: the view may reach the window around it now.
    if (CMosvelView* pView = m_pFrame->GetView())
        pView->SetHost(m_pFrame.get());

    // A file named on the command line also goes through the document, which
    // reads nothing; it enters the recently-used list.
    if (!files.isEmpty() && QFileInfo(files.constFirst()).isFile()) {
        m_pDocument->OnOpenDocument(PathBytes(files.constFirst()).c_str());
        m_recentFiles.Add(QFileInfo(files.constFirst()).absoluteFilePath());
    }

    m_pFrame->show();
    // Work an ended editor left unsaved is offered before anything opens.
    bool bRestored = false;
    if (CMosvelView* pView = m_pFrame->GetView())
        bRestored = pView->StartRecovery();
    // `quorrel FILE [WALL]`: the files open as the two open commands open them,
    // each on its own (a failure says why and leaves that image out); work
    // just restored is offered for saving first, as before any open.
    if (CMosvelView* pView = m_pFrame->GetView()) {
        if (files.size() >= 1 && (!bRestored || pView->SaveModified()))
            pView->OpenEditImageFile(files.at(0));
        if (files.size() >= 2)
            pView->OpenWallImageFile(files.at(1));
    }
    return true;
}

int CMosvelApp::ExitInstance()
{
    if (m_pFrame) {
        m_pFrame->DestroyWindow();
        if (CMosvelView* pView = m_pFrame->GetView())
            pView->SetHost(nullptr);
        m_pMainWnd = nullptr;
        m_pFrame.reset();
    }
    m_recentFiles.WriteList();
    if (m_pQtTranslator) {
        QCoreApplication::removeTranslator(m_pQtTranslator.get());
        m_pQtTranslator.reset();
    }
    return 0;
}

CMainFrame* CMosvelApp::GetMainFrame() const
{
    return m_pFrame.get();
}

bool CMosvelApp::OnCmdMsg(int nID, int nCode)
{
    return s_map.Dispatch(this, nID, nCode);
}

bool CMosvelApp::OnUpdateCmdUI(int nID, CCmdUI* pCmdUI)
{
    return s_map.Update(this, nID, pCmdUI);
}

bool CMosvelApp::HasCommandHandler(int nID) const
{
    return s_map.Binds(nID, BN_CLICKED);
}

void CMosvelApp::OnAppAbout()
{
    CAboutDlg dialog(m_pFrame.get());
    dialog.DoModal();
}

void CMosvelApp::OnFileNew()
{
    // Re-initialises the empty document and repaints; the view's images stay.
    m_pDocument->OnNewDocument();
    if (m_pFrame && m_pFrame->GetView())
        m_pFrame->GetView()->update();
}

void CMosvelApp::OnAppExit()
{
    // Closing the window ends the event loop; ExitInstance then destroys it.
    if (m_pFrame)
        m_pFrame->close();
}
