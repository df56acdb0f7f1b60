/*
 * Checks the delete dialog's results and the options window's paging and buttons by clicking and
 * typing into the real widgets. The delete dialog blocks its caller, so its input is scheduled
 * beforehand, while the options window is shown without blocking and driven directly.
 */
#include "main/frmDelDialog.h"
#include "main/frmOptions.h"
#include "platform/ui/MsgBox.h"
#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QTabBar>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

TEST(DeleteDialog, eachButtonGivesItsIndexAndEscapeCancels)
{
    struct Case {
        const char *button;   // nullptr: Escape
        int result;
    };
    const Case cases[] = {{"cmdAction_1", 1}, {"cmdAction_2", 2}, {"cmdAction_0", 0}, {nullptr, 0}};
    for (const Case &c : cases) {
        QString shownText;
        // Queued before ask(), whose modal event loop then runs it. Scheduled afterwards it would
        // come too late, as ask() returns only once the dialog has closed.
        QTimer::singleShot(0, [&] {
            auto *dialog = qobject_cast<frmDelDialog *>(QApplication::activeModalWidget());
            ASSERT_NE(dialog, nullptr);
            shownText = dialog->findChild<QLabel *>(QStringLiteral("lblMessage"))->text();
            if (c.button)
                dialog->findChild<QPushButton *>(QString::fromUtf8(c.button))->click();
            else
                QTest::keyClick(dialog, Qt::Key_Escape);
        });
        EXPECT_EQ(frmDelDialog::ask(nullptr, 7), c.result) << (c.button ? c.button : "Escape");
        EXPECT_EQ(shownText, QStringLiteral("7 件の ﾃﾞｰﾀ を削除します"));
    }
}

TEST(OptionsWindow, aTabShowsItsPageAndCtrlTabGoesRound)
{
    vbmsg::ScriptedDialogs dialogs;
    frmOptions options;
    options.show();
    // Gives the index of the page that is enabled and not placed left of the window's edge, or -1
    // if there is none.
    const auto shown = [&] {
        int at = -1;
        for (int i = 0; i < 4; ++i)
            if (options.page(i)->isEnabled() && options.page(i)->x() >= 0)
                at = i;
        return at;
    };
    EXPECT_EQ(shown(), 0);
    options.tabStrip()->setCurrentIndex(2);
    EXPECT_EQ(shown(), 2);
    QTest::keyClick(&options, Qt::Key_Tab, Qt::ControlModifier);
    EXPECT_EQ(shown(), 3);
    QTest::keyClick(&options, Qt::Key_Tab, Qt::ControlModifier);
    EXPECT_EQ(shown(), 0);
    // Ctrl+Shift+Tab reaches Qt as Key_Backtab. From page 0 it wraps to 3, the reverse of the step
    // before.
    QTest::keyClick(&options, Qt::Key_Backtab, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(shown(), 3);

    options.findChild<QPushButton *>(QStringLiteral("cmdApply"))->click();
    options.findChild<QPushButton *>(QStringLiteral("cmdOK"))->click();
    ASSERT_EQ(dialogs.boxes().size(), 2u);
    EXPECT_EQ(dialogs.boxes()[0].text, QStringLiteral("ﾀﾞｲｱﾛｸﾞを閉じないで、ｵﾌﾟｼｮﾝの設定を適用する処理をここに記述します !"));
    EXPECT_EQ(dialogs.boxes()[1].text, QStringLiteral("ｵﾌﾟｼｮﾝを設定後、ﾀﾞｲｱﾛｸﾞを閉じる処理をここに記述します !"));
    EXPECT_EQ(dialogs.boxes()[1].style, 0);
    EXPECT_FALSE(options.isVisible());
}
