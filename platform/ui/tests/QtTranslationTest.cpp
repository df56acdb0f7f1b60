// Qt's own texts in Japanese. Its own process: the translation, once installed, is process-wide.
#include "platform/ui/QtTranslation.h"

#include <QAction>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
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
