// Drag and drop: files dropped on the view and on the wall preview.
#include "EditingFixture.h"

#include "platform/PathBytes.h"
#include "view/FileErrorText.h"

#include <unistd.h>

#include <QApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QUrl>

namespace {

// Sends drag and drop events by hand to the view and to the wall preview and checks what opens.
// Files packs paths into mime data, Accepts sends the enter and move events and reports the
// answer, and Drop sends the drop itself when the drag was taken. The target opens the file after
// the drop has ended, so Drop also runs the event loop before the tests look at the images. Errors
// and questions arrive at the fixture's prompt, where they are counted and compared.
class ViewDropTest : public CEditingTest {
  protected:
    QWidget* WallPreview() const { return Frame()->m_wndMainBar->GetDlgItem(IDC_WALL_PREVIEW); }

    static std::unique_ptr<QMimeData> Files(const QStringList& paths)
    {
        auto pData = std::make_unique<QMimeData>();
        QList<QUrl> urls;
        // A string containing "://" is kept as the URL it is, so a test can offer a remote
        // address; other strings become local file URLs.
        for (const QString& path : paths)
            urls << (path.contains(QLatin1String("://")) ? QUrl(path) : QUrl::fromLocalFile(path));
        pData->setUrls(urls);
        return pData;
    }

    // Whether target takes the drag as it enters and moves over it.
    static bool Accepts(QWidget* pTarget, const QMimeData& data)
    {
        QDragEnterEvent enter(QPoint(20, 20), Qt::CopyAction | Qt::MoveAction, &data, Qt::LeftButton, {});
        // Cleared first, so that an accepted event can only mean that the target accepted it. The
        // event just points to the mime data, which must outlive the call.
        enter.setAccepted(false);
        QApplication::sendEvent(pTarget, &enter);
        QDragMoveEvent move(QPoint(25, 25), Qt::CopyAction | Qt::MoveAction, &data, Qt::LeftButton, {});
        move.setAccepted(false);
        QApplication::sendEvent(pTarget, &move);
        // The target must give the same answer to both events, or the cursor would change between
        // entering and moving.
        EXPECT_EQ(enter.isAccepted(), move.isAccepted());
        return enter.isAccepted();
    }

    // A drag that enters, moves and is dropped, as the desktop delivers it: the
    // drop comes only when the target took the drag.
    static void Drop(QWidget* pTarget, const QMimeData& data)
    {
        // A refused drag ends here without a failure. Tests that need the drop to happen therefore
        // assert Accepts beforehand.
        if (!Accepts(pTarget, data))
            return;
        QDropEvent drop(QPointF(25, 25), Qt::CopyAction | Qt::MoveAction, &data, Qt::LeftButton, {});
        QApplication::sendEvent(pTarget, &drop);
        QCoreApplication::processEvents(); // the file opens after the drop has ended
    }
};

TEST_F(ViewDropTest, AFileDroppedOnTheViewOpensAsTheEditImageOnThePreviewAsTheWall)
{
    const QString edit = WritePattern(QStringLiteral("edit.png"), 40, 30);
    const QString wall = WritePattern(QStringLiteral("wall.bmp"), 50, 20, 7);
    auto pEditData = Files({edit});
    ASSERT_TRUE(Accepts(View(), *pEditData));
    Drop(View(), *pEditData);
    ASSERT_TRUE(View()->m_pEdit);
    EXPECT_EQ(View()->m_pEdit->GetWidth(), 40);
    EXPECT_EQ(View()->m_pEdit->GetHeight(), 30);
    // A newly opened edit image is also the applied one, so nothing is pending after the drop.
    EXPECT_TRUE(SamePixels(*View()->m_pEdit, *View()->m_pApplied));
    EXPECT_FALSE(View()->m_pWall);

    auto pWallData = Files({wall});
    ASSERT_TRUE(Accepts(WallPreview(), *pWallData));
    Drop(WallPreview(), *pWallData);
    ASSERT_TRUE(View()->m_pWall);
    EXPECT_EQ(View()->m_pWall->GetWidth(), 50);
    EXPECT_EQ(View()->m_pEdit->GetWidth(), 40) << "the edit image stays";
    EXPECT_TRUE(m_prompt.m_messages.empty());
}

TEST_F(ViewDropTest, SeveralFilesAreRefusedANonImageSaysWhyAndNothingChanges)
{
    const QString a = WritePattern(QStringLiteral("a.png"), 10, 10);
    const QString b = WritePattern(QStringLiteral("b.png"), 12, 12);
    // Named like a picture but holding words, so the name gives no hint and the failure has to
    // come from reading the contents.
    const QString text = FilePath(QStringLiteral("notes.png"));
    {
        QFile file(text);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("not a picture");
    }
    OpenEdit(a);
    ASSERT_TRUE(View()->m_pEdit);
    // Keeps the pixels by value; the view's buffer could be replaced or written to before the
    // comparison at the end.
    const std::vector<uint8_t> before(View()->m_pEdit->GetBits(),
                                      View()->m_pEdit->GetBits() + View()->m_pEdit->GetByteCount());

    // What the cursor shows: only one local file is taken.
    for (QWidget* pTarget : {static_cast<QWidget*>(View()), WallPreview()}) {
        // Two files, a remote address, a folder and plain text are refused. The temporary mime
        // data lives until the end of the statement, long enough for both events.
        EXPECT_FALSE(Accepts(pTarget, *Files({a, b})));
        EXPECT_FALSE(Accepts(pTarget, *Files({QStringLiteral("https://example.org/a.png")})));
        EXPECT_FALSE(Accepts(pTarget, *Files({m_folder.path()})));
        QMimeData plain;
        plain.setText(QStringLiteral("a.png"));
        EXPECT_FALSE(Accepts(pTarget, plain));
        // Accepted although it is no image: the drag is judged by being one local file, and the
        // contents are examined when it opens.
        EXPECT_TRUE(Accepts(pTarget, *Files({text})));
    }

    // A refused drag is never dropped; a file that is no image says why and changes nothing.
    Drop(View(), *Files({a, b}));
    EXPECT_TRUE(m_prompt.Texts().isEmpty());
    Drop(View(), *Files({text}));
    ASSERT_EQ(m_prompt.Texts().size(), 1);
    EXPECT_EQ(m_prompt.Texts().back(), OpenFailedMessage(text, ELoadError::NotAnImage));
    Drop(WallPreview(), *Files({text}));
    ASSERT_EQ(m_prompt.Texts().size(), 2);
    EXPECT_EQ(m_prompt.Texts().back(), OpenFailedMessage(text, ELoadError::NotAnImage));
    // Even a drop event that comes uninvited opens nothing.
    const auto pBoth = Files({a, b});
    // Built here and not through Drop, which would stop at the refusal. The mime data is a named
    // variable because the event points to it.
    QDropEvent drop(QPointF(5, 5), Qt::CopyAction, pBoth.get(), Qt::LeftButton, {});
    QApplication::sendEvent(View(), &drop);
    QCoreApplication::processEvents();
    EXPECT_EQ(View()->m_pEdit->GetWidth(), 10);
    EXPECT_TRUE(std::equal(before.begin(), before.end(), View()->m_pEdit->GetBits()));
    EXPECT_FALSE(View()->m_pWall);
}

TEST_F(ViewDropTest, UnsavedEditsAreAskedAboutFirst)
{
    const QString a = WritePattern(QStringLiteral("a.png"), 10, 10);
    const QString b = WritePattern(QStringLiteral("b.png"), 12, 12);
    OpenEdit(a);
    MakeEdit(1, 1, 99);
    // Set by hand so that the question about unsaved work must appear.
    View()->m_bEditModified = true;
    m_prompt.m_nMessageAnswer = IDCANCEL;
    Drop(View(), *Files({b}));
    ASSERT_EQ(m_prompt.Texts().size(), 1);
    EXPECT_EQ(m_prompt.Texts().front(), QStringLiteral("編集画像は保存されていません。保存しますか？"));
    EXPECT_EQ(View()->m_pEdit->GetWidth(), 10) << "cancelled: the edit stays";

    // Answering No gives up the unsaved edit and opens the new file. The count of 2 includes the
    // question from the first drop, since the list is not cleared.
    m_prompt.m_nMessageAnswer = IDNO;
    Drop(View(), *Files({b}));
    EXPECT_EQ(m_prompt.Texts().size(), 2);
    EXPECT_EQ(View()->m_pEdit->GetWidth(), 12);
}

} // namespace

// A file whose name is not UTF-8 (Latin-1 bytes), dropped as a file manager
// sends it (the bytes percent-encoded): it opens.
TEST_F(ViewDropTest, AFileNamedInLatin1Opens)
{
    const std::string path = PathBytes(FilePath(QString())) + "/caf\xE9.png";
    auto image = CImageBuffer::CreateBlankImage(21, 13);
    ASSERT_EQ(SaveToFile(*image, path, "image/png", 80), ESaveError::None);
    QMimeData data;
    data.setUrls({QUrl::fromEncoded("file://" + QByteArray::fromStdString(path).toPercentEncoding("/"))});
    Drop(View(), data);
    ASSERT_TRUE(View()->m_pEdit);
    EXPECT_EQ(View()->m_pEdit->GetWidth(), 21);
    EXPECT_TRUE(m_prompt.m_messages.empty());
    ::unlink(path.c_str()); // the temporary folder's own clean-up cannot name it
}
