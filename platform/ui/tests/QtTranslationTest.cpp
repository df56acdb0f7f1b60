// Qt's own texts in Japanese. Its own process: the translation, once installed, is process-wide.
#include "platform/ui/QtTranslation.h"
#include "platform/ui/FileDialogSetup.h"

#include <QAbstractFileIconProvider>
#include <QAction>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QHeaderView>
#include <QLocale>
#include <QFile>
#include <QTreeView>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QScrollBar>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>

namespace {

QString cancelText()
{
    QDialogButtonBox box(QDialogButtonBox::Cancel);
    return box.button(QDialogButtonBox::Cancel)->text();
}

QStringList contextMenuTexts()
{
    QLineEdit edit;
    edit.setText(QStringLiteral("abc"));
    const std::unique_ptr<QMenu> menu(edit.createStandardContextMenu());
    QStringList texts;
    for (const QAction *a : menu->actions())
        if (!a->isSeparator())
            texts << a->text();
    return texts;
}

}  // namespace

TEST(QtTranslation, aMissingFileIsNoErrorThenTheJapaneseTextsAreShown)
{
    // A folder without the translation: nothing is installed, nothing fails.
    const QTemporaryDir empty;
    ASSERT_TRUE(empty.isValid());
    EXPECT_FALSE(vbform::installQtTranslation(empty.path()));
    EXPECT_EQ(cancelText(), QStringLiteral("Cancel"));

    ASSERT_TRUE(vbform::installQtTranslation()) << "Qt's Japanese translation (qt6-translations-l10n) is missing";
    EXPECT_EQ(cancelText(), QStringLiteral("キャンセル"));
    const QStringList menu = contextMenuTexts();
    ASSERT_FALSE(menu.isEmpty());
    EXPECT_TRUE(menu.first().startsWith(QStringLiteral("元に戻す"))) << menu.join(u'|').toStdString();
    EXPECT_FALSE(menu.contains(QStringLiteral("&Undo"))) << menu.join(u'|').toStdString();
    EXPECT_FALSE(menu.contains(QStringLiteral("&Paste"))) << menu.join(u'|').toStdString();

    // The file dialog of the take-in list and the export names its parts in Japanese.
    QFileDialog dialog(nullptr, QStringLiteral("取り込み ﾌｧｲﾙ の選択"));
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    QStringList labels;
    for (const QLabel *l : dialog.findChildren<QLabel *>())
        labels << l->text();
    EXPECT_FALSE(labels.contains(QStringLiteral("Look in:"))) << labels.join(u'|').toStdString();
    EXPECT_FALSE(labels.contains(QStringLiteral("File &name:"))) << labels.join(u'|').toStdString();
    QStringList buttons;
    for (const QPushButton *b : dialog.findChildren<QPushButton *>())
        buttons << b->text();
    EXPECT_TRUE(buttons.contains(QStringLiteral("キャンセル"))) << buttons.join(u'|').toStdString();
    EXPECT_FALSE(buttons.contains(QStringLiteral("&Open"))) << buttons.join(u'|').toStdString();

    // Once is enough: a second call keeps the one in use.
    EXPECT_TRUE(vbform::installQtTranslation(empty.path()));
}

// Whatever the machine's locale (the tests run with none), the program's locale is Japanese once the
// translation is installed, and the file dialog's detail columns are wide enough for what they show
// in it: the largest size below a MiB, a date and time, a folder's type.
TEST(QtTranslation, theProgramsLocaleIsJapaneseAndTheFileDialogsColumnsFitTheirContent)
{
    ASSERT_TRUE(vbform::installQtTranslation());
    EXPECT_EQ(QLocale().language(), QLocale::Japanese);
    EXPECT_EQ(QLocale().territory(), QLocale::Japan);
    const QString folderType = vbmsg::NameOnlyIconProvider().type(QFileInfo(QDir::tempPath()));
    EXPECT_EQ(folderType, QStringLiteral("ファイル フォルダー"));
    // A file's type is its content type's comment in the program's language.
    const QTemporaryDir files;
    ASSERT_TRUE(files.isValid());
    QFile text(files.filePath(QStringLiteral("a.txt")));
    ASSERT_TRUE(text.open(QIODevice::WriteOnly));
    text.close();
    EXPECT_EQ(vbmsg::NameOnlyIconProvider().type(QFileInfo(text.fileName())), QStringLiteral("平文テキストドキュメント"));

    QFileDialog dialog(nullptr, QStringLiteral("取り込み ﾌｧｲﾙ の選択"));
    vbmsg::setupFileDialog(dialog);
    dialog.setViewMode(QFileDialog::Detail);
    auto *view = dialog.findChild<QTreeView *>(QStringLiteral("treeView"));
    ASSERT_NE(view, nullptr);
    const QFontMetrics metrics(view->font());
    const QDateTime late(QDate(2000, 12, 28), QTime(23, 58, 58));
    const struct {
        int section;
        QString content;
    } columns[] = {
        {1, QLocale().formattedDataSize(1023 * 1024 + 1000)},
        {2, folderType},
        {2, QStringLiteral("平文テキストドキュメント")},
        {3, QLocale().toString(late, QLocale::ShortFormat)},
    };
    for (const auto &c : columns) {
        SCOPED_TRACE(c.content.toStdString());
        EXPECT_GT(view->header()->sectionSize(c.section), metrics.horizontalAdvance(c.content));
        EXPECT_GE(view->header()->sectionSize(c.section), view->header()->sectionSizeHint(c.section));
    }
}

// The file dialog lists a file's size and date in the program's form whatever the machine's locale
// (the tests run with none), and opens wide enough that every detail column shows without scrolling.
TEST(QtTranslation, theFileDialogShowsSizesAndDatesInTheProgramsFormAndEveryColumn)
{
    ASSERT_TRUE(vbform::installQtTranslation());
    const QTemporaryDir files;
    ASSERT_TRUE(files.isValid());
    QFile text(files.filePath(QStringLiteral("a.txt")));
    ASSERT_TRUE(text.open(QIODevice::WriteOnly));
    ASSERT_EQ(text.write("12345"), 5);
    ASSERT_TRUE(text.flush());
    ASSERT_TRUE(text.setFileTime(QDateTime(QDate(2000, 12, 28), QTime(23, 58, 58)), QFileDevice::FileModificationTime));
    text.close();

    QFileDialog dialog(nullptr, QStringLiteral("取り込み ﾌｧｲﾙ の選択"), files.path());
    vbmsg::setupFileDialog(dialog);
    dialog.setViewMode(QFileDialog::Detail);
    dialog.show();
    auto *view = dialog.findChild<QTreeView *>(QStringLiteral("treeView"));
    ASSERT_NE(view, nullptr);
    // The folder is listed by a thread of the model: awaited, at most 10 s.
    QModelIndex file;
    for (QDeadlineTimer deadline(10000); !file.isValid() && !deadline.hasExpired();) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        const QModelIndex root = view->rootIndex();
        for (int row = 0; row < view->model()->rowCount(root); ++row)
            if (view->model()->index(row, 0, root).data().toString() == QStringLiteral("a.txt"))
                file = view->model()->index(row, 0, root);
    }
    ASSERT_TRUE(file.isValid()) << "the folder was not listed";
    EXPECT_EQ(file.siblingAtColumn(1).data().toString(), QStringLiteral("5 バイト"));
    EXPECT_EQ(file.siblingAtColumn(3).data().toString(), QStringLiteral("2000/12/28 23:58"));
    QCoreApplication::processEvents();
    EXPECT_GE(view->viewport()->width(), view->header()->length())
        << dialog.width() << "x" << dialog.height() << ": the list is narrower than its columns";
    EXPECT_FALSE(view->horizontalScrollBar()->isVisible());
    dialog.hide();
}
