// The real file dialogs behind the prompt interface: Qt's own dialog, answered
// by a timer as a person would answer it.
#include "platform/FileDialog.h"
#include "platform/Prompt.h"

#include <QApplication>
#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>

namespace {

const QString kSaveFilter = QStringLiteral("BMP(*.bmp)|*.bmp|JPEG(*.jpg;*.jpeg)|*.jpg;*.jpeg|PNG(*.png)|*."
                                           "png|GIF(*.gif)|*.gif|TIFF(*.tiff)|*.tiff|");
const QString kOpenFilter = QStringLiteral("画像ファイル(*.bmp;*.png)|*.bmp;*.png|全てのファイル(*.*)|*.*|");

// Types name into the dialog's file name field, as a person would.
void TypeName(QFileDialog& qtDialog, const QString& name)
{
    auto* pEdit = qtDialog.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    ASSERT_NE(pEdit, nullptr);
    pEdit->setText(name);
}

// Presses the dialog's accepting button, once the timer's handler has returned:
// a message box that accepting opens must find the timer free to answer it.
void Accept(QFileDialog& qtDialog)
{
    QMetaObject::invokeMethod(&qtDialog, "accept", Qt::QueuedConnection);
}

// Runs dialog through Qt's prompt; answer gets the open QFileDialog once it shows.
// Any message box that appears on top (an overwrite question) is recorded and refused.
int RunAnswered(CFileDialog& dialog, std::function<void(QFileDialog&)> answer, int* pMessageBoxes)
{
    QTimer timer;
    bool bAnswered = false;
    QObject::connect(&timer, &QTimer::timeout, [&] {
        QWidget* pModal = QApplication::activeModalWidget();
        if (auto* pBox = qobject_cast<QMessageBox*>(pModal)) {
            ++*pMessageBoxes;
            pBox->reject();
        } else if (auto* pDialog = qobject_cast<QFileDialog*>(pModal); pDialog && !bAnswered) {
            bAnswered = true;
            answer(*pDialog);
        } else if (auto* pDialog = qobject_cast<QFileDialog*>(pModal)) {
            pDialog->reject(); // still open after the answer: give up
        }
    });
    timer.start(50);
    CQtPrompt prompt;
    return prompt.RunFileDialog(dialog);
}

TEST(QtFileDialog, SaveAddsTheDefaultSuffixAndNeverAsksAboutOverwriting)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString existing = folder.filePath(QStringLiteral("old.bmp"));
    {
        QFile file(existing);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("x");
    }
    struct CCase {
        QString typed;
        QString expected;
    };
    const CCase cases[] = {
        {folder.filePath(QStringLiteral("plain")), folder.filePath(QStringLiteral("plain.bmp"))},
        {folder.filePath(QStringLiteral("a.jpg")), folder.filePath(QStringLiteral("a.jpg"))},
        {existing, existing},
    };
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.typed.toStdString());
        CFileDialog dialog(false, QStringLiteral("bmp"), QStringLiteral("*.bmp"),
                           OFN_HIDEREADONLY | OFN_FILEMUSTEXIST, kSaveFilter);
        int nMessageBoxes = 0;
        QStringList filters;
        QString initialName;
        const int nResult = RunAnswered(
            dialog,
            [&](QFileDialog& qtDialog) {
                filters = qtDialog.nameFilters();
                initialName = qtDialog.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))->text();
                TypeName(qtDialog, c.typed);
                Accept(qtDialog);
            },
            &nMessageBoxes);
        EXPECT_EQ(nResult, IDOK);
        EXPECT_EQ(nMessageBoxes, 0);
        EXPECT_EQ(dialog.GetPathName().toStdString(), c.expected.toStdString());
        // The pattern "*.bmp" is the filter's business; as a name it would be saved under it.
        EXPECT_TRUE(initialName.isEmpty()) << initialName.toStdString();
        EXPECT_EQ(filters, (QStringList{QStringLiteral("BMP (*.bmp)"), QStringLiteral("JPEG (*.jpg *.jpeg)"),
                                        QStringLiteral("PNG (*.png)"), QStringLiteral("GIF (*.gif)"),
                                        QStringLiteral("TIFF (*.tiff)")}));
    }
}

TEST(QtFileDialog, OpenTakesOnlyAnExistingFile)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString existing = folder.filePath(QStringLiteral("there.png"));
    {
        QFile file(existing);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("x");
    }
    {
        CFileDialog dialog(true, QString(), QString(), OFN_HIDEREADONLY | OFN_FILEMUSTEXIST, kOpenFilter);
        int nMessageBoxes = 0;
        QFileDialog::FileMode eMode = QFileDialog::AnyFile;
        QStringList filters;
        const int nResult = RunAnswered(
            dialog,
            [&](QFileDialog& qtDialog) {
                eMode = qtDialog.fileMode();
                filters = qtDialog.nameFilters();
                TypeName(qtDialog, existing);
                Accept(qtDialog);
            },
            &nMessageBoxes);
        EXPECT_EQ(nResult, IDOK);
        EXPECT_EQ(dialog.GetPathName().toStdString(), existing.toStdString());
        EXPECT_EQ(eMode, QFileDialog::ExistingFile);
        EXPECT_EQ(filters, (QStringList{QStringLiteral("画像ファイル (*.bmp *.png)"),
                                        QStringLiteral("全てのファイル (*)")}));
    }
    {
        // A name that does not exist is not taken; the dialog stays until cancelled.
        CFileDialog dialog(true, QString(), QString(), OFN_HIDEREADONLY | OFN_FILEMUSTEXIST, kOpenFilter);
        int nMessageBoxes = 0;
        const int nResult = RunAnswered(
            dialog,
            [&](QFileDialog& qtDialog) {
                TypeName(qtDialog, folder.filePath(QStringLiteral("missing.png")));
                Accept(qtDialog);
            },
            &nMessageBoxes);
        EXPECT_EQ(nResult, IDCANCEL);
        EXPECT_TRUE(dialog.GetPathName().isEmpty());
    }
}

} // namespace
