#pragma once

#include "app/MosvelDoc.h"
#include "app/RecentFileList.h"
#include "platform/ApplicationBase.h"

#include <QStringList>

#include <memory>

class CMainFrame;
class QTranslator;

// The application object: starts the program in a fixed order (profile,
// document, frame with its view and bars, maximised window) and ends it. The
// QApplication is created before it and runs the event loop.
class CMosvelApp : public CApplicationBase {
  public:
    static constexpr const char* kOrganisation =
        "アプリケーション ウィザードで生成されたローカル アプリケーション";
    static constexpr const char* kApplicationName = "Quorrel";

    CMosvelApp();
    ~CMosvelApp() override;

    // Start-up; false ends the program at once. files are the files named
    // on the command line (CCommandLine::Files()): the edit image, the wall.
    bool InitInstance(const QStringList& files = {});
    // Destroys the frame (the view writes its settings) and writes the profile.
    int ExitInstance();

    CMainFrame* GetMainFrame() const;
    CMosvelDoc* GetDocument() const { return m_pDocument.get(); }
    const CRecentFileList& GetRecentFileList() const { return m_recentFiles; }

    bool OnCmdMsg(int nID, int nCode) override;
    bool OnUpdateCmdUI(int nID, CCmdUI* pCmdUI) override;
    bool HasCommandHandler(int nID) const override;

    void OnAppAbout();
    void OnFileNew();
    void OnAppExit();

  private:
    void LoadTranslations();

    std::unique_ptr<CMosvelDoc> m_pDocument;
    std::unique_ptr<CMainFrame> m_pFrame;
    std::unique_ptr<QTranslator> m_pQtTranslator;
    CRecentFileList m_recentFiles{4};
};
