#pragma once

// The running editor with an edit image, and a prompt that also answers file
// dialogs: what the tests of modes, apply, files and history share.
#include "ViewFixture.h"
#include "WindowFixture.h"

#include "ids/ResourceIds.h"
#include "image/files/ImageFiles.h"
#include "platform/FileDialog.h"

#include <QAbstractButton>
#include <QDir>
#include <QMenu>
#include <QTemporaryDir>

#include <deque>

// What a file dialog was asked for.
struct CFileDialogRequest {
    bool bOpen;
    QString defExt;
    QString fileName;
    unsigned nFlags;
    QString filter;
    int nFilterIndex;
};

// Answers file dialogs from a queue of paths (an empty queue cancels), as the
// real prompt does: the chosen path goes to the dialog, which adds the default extension.
class CFilePrompt : public CTestPrompt {
  public:
    int RunFileDialog(CFileDialog& dialog) override
    {
        m_fileDialogs.push_back({dialog.IsOpenDialog(), dialog.GetDefExt(), dialog.GetFileName(),
                                 dialog.GetFlags(), dialog.GetFilter(), dialog.GetFilterIndex()});
        if (m_paths.empty())
            return IDCANCEL;
        dialog.SetPathName(m_paths.front());
        m_paths.pop_front();
        return IDOK;
    }

    // Texts of the message boxes shown so far.
    QStringList Texts() const
    {
        QStringList texts;
        for (const auto& message : m_messages)
            texts << message.second;
        return texts;
    }

    std::deque<QString> m_paths;
    std::vector<CFileDialogRequest> m_fileDialogs;
};

// The editor with a prompt of its own and a folder for files.
class CEditingTest : public CEditorTest {
  protected:
    void SetUp() override
    {
        CMosvelView::s_nLastZoom = 100;
        CEditorTest::SetUp();
        ASSERT_TRUE(m_folder.isValid());
    }

    QString FilePath(const QString& name) const { return m_folder.filePath(name); }

    // Writes a w x h pattern image (see FillPattern) whose pixels are shifted by nShift.
    QString WritePattern(const QString& name, int w, int h, int nShift = 0)
    {
        auto image = CImageBuffer::CreateBlankImage(w, h);
        FillPattern(*image);
        if (nShift != 0)
            for (size_t i = 0; i < image->GetByteCount(); ++i)
                image->GetBits()[i] = static_cast<uint8_t>(image->GetBits()[i] + nShift);
        const QString path = FilePath(name);
        EXPECT_EQ(SaveToFile(*image, path.toStdString(), MimeTypeForFileName(name.toStdString()), 100),
                  ESaveError::None);
        return path;
    }

    // Opens path as the edit image through the command, answering the dialog.
    void OpenEdit(const QString& path)
    {
        m_prompt.m_paths.push_back(path);
        View()->OnOpenEditImage();
    }

    void OpenWall(const QString& path)
    {
        m_prompt.m_paths.push_back(path);
        View()->OnOpenWallImage();
    }

    // Puts a w x h pattern image into the view as opening it leaves the view,
    // without a file.
    void LoadEditDirect(int w, int h)
    {
        CMosvelView& view = *View();
        view.m_pEdit = CImageBuffer::CreateBlankImage(w, h);
        FillPattern(*view.m_pEdit);
        view.m_pApplied = CImageBuffer::CreateCopy(*view.m_pEdit);
        view.m_pDisplay = CImageBuffer::CreateCopy(*view.m_pEdit);
        view.m_pWallLayer = CImageBuffer::CreateBlankImage(w, h);
        view.m_pHistory->Reset(*view.m_pEdit);
        view.m_bCanUndo = view.m_bCanRedo = false;
        view.SetApplied(true);
    }

    // Changes the edit image as a composition would: a pixel set, the edit
    // pending and recorded.
    void MakeEdit(int x, int y, uint8_t value)
    {
        CMosvelView& view = *View();
        view.SetApplied(false);
        view.m_pEdit->GetRow(y)[x * 4] = value;
        view.RecordEdit(*view.m_pEdit);
    }

    CControlPanel* ModeBar() const { return Frame()->m_wndModeBar->GetPanel(); }
    CControlPanel* SizeBar() const { return Frame()->m_wndSizeBar->GetPanel(); }

    // The frame's switchable bars as shown: compose, size, range, brush, select.
    std::vector<bool> ShownBars() const
    {
        std::vector<bool> shown;
        for (CDialogBar* pBar : {Frame()->m_wndComposeBar, Frame()->m_wndSizeBar, Frame()->m_wndRangeBar,
                                 Frame()->m_wndBrushBar, Frame()->m_wndSelectBar})
            shown.push_back(!pBar->isHidden());
        return shown;
    }

    // Chooses a menu item as a person would: the menu opens (and brings its
    // items up to date) first.
    void ChooseMenuItem(int nID)
    {
        QAction* pAction = Frame()->FindMenuAction(nID);
        ASSERT_NE(pAction, nullptr) << nID;
        for (QObject* pParent = pAction->parent(); pParent; pParent = pParent->parent())
            if (auto* pMenu = qobject_cast<QMenu*>(pParent)) {
                emit pMenu->aboutToShow();
                break;
            }
        ASSERT_TRUE(pAction->isEnabled()) << nID;
        pAction->trigger();
    }

    // Clicks a control of a dialog bar as a person would.
    static void Click(CDialogBar* pBar, int nID)
    {
        auto* pButton = qobject_cast<QAbstractButton*>(pBar->GetDlgItem(nID));
        ASSERT_NE(pButton, nullptr) << nID;
        pButton->click();
    }

    CFilePrompt m_prompt;
    QTemporaryDir m_folder;
};

inline bool SamePixels(const CImageBuffer& a, const CImageBuffer& b)
{
    return a.GetWidth() == b.GetWidth() && a.GetHeight() == b.GetHeight() &&
           std::equal(a.GetBits(), a.GetBits() + a.GetByteCount(), b.GetBits());
}
