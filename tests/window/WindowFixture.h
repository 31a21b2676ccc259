#pragma once

#include "app/MainFrame.h"
#include "app/MosvelApp.h"
#include "platform/Dialog.h"
#include "platform/Prompt.h"
#include "settings/SettingsFile.h"
#include "view/MosvelView.h"

#include <QCoreApplication>
#include <QFile>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <utility>
#include <vector>

// Answers modal questions in place of a person and remembers what was asked.
class CTestPrompt : public CPrompt {
  public:
    CTestPrompt() { CPrompt::Set(this); }
    ~CTestPrompt() override { CPrompt::Set(nullptr); }

    int MessageBox(QWidget*, const QString& text, const QString& caption, unsigned) override
    {
        m_messages.push_back({caption, text});
        return m_nMessageAnswer;
    }
    int RunFileDialog(CFileDialog&) override { return IDCANCEL; }
    int RunDialog(CDialog& dialog) override
    {
        ++m_nDialogs;
        return m_onDialog ? m_onDialog(dialog) : IDCANCEL;
    }

    std::vector<std::pair<QString, QString>> m_messages;
    int m_nMessageAnswer = IDOK;
    int m_nDialogs = 0;
    std::function<int(CDialog&)> m_onDialog;
};

// Binds every command and records what reaches it; stands in for the view
// where a test wants to see the commands themselves.
class CCommandSpy : public CCmdTarget {
  public:
    bool OnCmdMsg(int nID, int nCode) override
    {
        m_commands.push_back({nID, nCode});
        return true;
    }
    bool OnUpdateCmdUI(int, CCmdUI*) override { return false; }
    bool HasCommandHandler(int) const override { return true; }

    bool Received(int nID, int nCode = 0) const
    {
        for (const auto& command : m_commands)
            if (command.first == nID && command.second == nCode)
                return true;
        return false;
    }

    std::vector<std::pair<int, int>> m_commands;
};

// The whole editor started as the program starts it, without its event loop.
class CEditorTest : public ::testing::Test {
  protected:
    // Answers every modal prompt (Cancel for dialogs) unless a fixture installs
    // its own: a real dialog would wait for a person forever.
    CTestPrompt m_defaultPrompt;

    void SetUp() override
    {
        QFile::remove(CSettingsFile::DefaultPath());
        StartEditor();
    }

    void TearDown() override { StopEditor(); }

    void StartEditor()
    {
        m_pApp = std::make_unique<CMosvelApp>();
        ASSERT_TRUE(m_pApp->InitInstance());
        QCoreApplication::processEvents();
    }

    void StopEditor()
    {
        if (m_pApp) {
            m_pApp->ExitInstance();
            m_pApp.reset();
        }
    }

    CMainFrame* Frame() const { return m_pApp->GetMainFrame(); }
    CMosvelView* View() const { return Frame()->GetView(); }

    std::unique_ptr<CMosvelApp> m_pApp;
};
