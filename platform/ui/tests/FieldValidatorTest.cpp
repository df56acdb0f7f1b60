/*
 * Checks how FieldValidator reacts when the focus leaves a field, using small dialogs driven by
 * simulated keys and clicks. Each attached check returns true to let the focus go, or shows a box
 * and returns false to hold it. The tests then compare where the focus ended, which boxes appeared
 * and whether the click that caused the move took effect. All but one of them record the boxes
 * with ScriptedDialogs; the other answers a real modal box.
 */
#include "platform/ui/FieldValidator.h"
#include "platform/ui/MsgBox.h"

#include <QApplication>
#include <QDialog>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>
#include <gtest/gtest.h>

using namespace vbmsg;
using vbform::FieldValidator;

namespace {

const QString CodeMessage = QStringLiteral("得意先の統一企業ｺｰﾄﾞを 12 桁以内で入力してください");
const QString NameMessage = QStringLiteral("得意先名称を入力してください");

// A small dialog: a code and a name that must not be empty, Cancel (does not cause validation) and OK.
struct Form {
    // Declared first because the members below are built with its address, and so destroyed last,
    // after the validator. The dialog owns the widgets as their parent.
    QDialog dialog;
    QLineEdit *code = new QLineEdit(&dialog);
    QLineEdit *name = new QLineEdit(&dialog);
    QPushButton *cancel = new QPushButton(QStringLiteral("ｷｬﾝｾﾙ"), &dialog);
    QPushButton *ok = new QPushButton(QStringLiteral("OK"), &dialog);
    FieldValidator validator{&dialog};
    int okClicks = 0;

    Form()
    {
        auto *layout = new QVBoxLayout(&dialog);
        for (QWidget *w : {static_cast<QWidget *>(code), static_cast<QWidget *>(name), static_cast<QWidget *>(cancel),
                           static_cast<QWidget *>(ok)})
            layout->addWidget(w);
        // The focus can move to Cancel without running the check of the field it left; that check
        // stays pending.
        FieldValidator::setCausesValidation(cancel, false);
        validator.attach(code, [](QWidget *w) {
            if (!static_cast<QLineEdit *>(w)->text().isEmpty())
                return true;
            MsgBox(CodeMessage, vbOKOnly + vbExclamation, QStringLiteral("得意先情報"));
            return false;
        });
        validator.attach(name, [](QWidget *w) {
            if (!static_cast<QLineEdit *>(w)->text().isEmpty())
                return true;
            MsgBox(NameMessage, vbOKOnly + vbExclamation, QStringLiteral("入力ﾁｪｯｸ"));
            return false;
        });
        // Counts only clicks that reach the button, so a refused leave must keep this at 0.
        QObject::connect(ok, &QPushButton::clicked, [this] { ++okClicks; });
        // Activation may arrive later, so each test waits for the active window before it relies
        // on the focus.
        dialog.show();
        dialog.activateWindow();
    }
};

// Keeps the order in which the boxes were shown, so one comparison covers their number, text and
// order.
QStringList texts(const ScriptedDialogs &s)
{
    QStringList out;
    for (const ShownBox &b : s.boxes())
        out << b.text;
    return out;
}

}  // namespace

// Each row sets the field contents, performs its steps in order and states the resulting focus,
// boxes and OK clicks.
TEST(FieldValidator, leavingAFieldRunsItsCheckAndAFailureKeepsTheFocus)
{
    enum Step { TabFromCode, ClickCancel, ClickName, ClickOk, BackToCode };
    const struct {
        const char *what;
        QString code, name;
        bool startInName;
        std::vector<Step> steps;
        const char *focusAfter;   // objectName
        QStringList boxes;
        int okClicks;
    } rows[] = {
        {"empty code, Tab", "", "n", false, {TabFromCode}, "code", {CodeMessage}, 0},
        {"code given, Tab", "1234", "", false, {TabFromCode}, "name", {}, 0},
        {"Cancel does not check", "", "", false, {ClickCancel}, "cancel", {}, 0},
        {"the check left pending by Cancel runs on the next field", "", "n", false, {ClickCancel, ClickName}, "code", {CodeMessage}, 0},
        {"OK refused by the code check does not click", "", "n", false, {ClickOk}, "code", {CodeMessage}, 0},
        {"OK refused by the name check", "1", "", true, {ClickOk}, "name", {NameMessage}, 0},
        {"OK with good fields clicks", "1", "n", false, {ClickOk}, "ok", {}, 1},
        {"a second leave checks again", "", "n", false, {TabFromCode, TabFromCode}, "code", {CodeMessage, CodeMessage}, 0},
        {"back from Cancel into the field itself", "", "n", false, {ClickCancel, BackToCode}, "code", {}, 0},
    };
    // A new form for each row keeps a check left pending by one row from reaching the next.
    for (const auto &r : rows) {
        Form form;
        form.code->setObjectName(QStringLiteral("code"));
        form.name->setObjectName(QStringLiteral("name"));
        form.cancel->setObjectName(QStringLiteral("cancel"));
        form.ok->setObjectName(QStringLiteral("ok"));
        ASSERT_TRUE(QTest::qWaitForWindowActive(&form.dialog)) << r.what;
        // From here boxes are recorded instead of shown. No answers are queued, so each box gets
        // its default button's answer and nothing blocks.
        ScriptedDialogs script;
        // The code is filled before the focus is placed, so a row that starts in the name can
        // leave the code without a refusal. The row's own values go in afterwards, because setText
        // does not move the focus; no box may have appeared by then.
        form.code->setText(QStringLiteral("start"));
        (r.startInName ? form.name : form.code)->setFocus();
        ASSERT_EQ(QApplication::focusWidget(), r.startInName ? form.name : form.code);
        form.code->setText(r.code);
        form.name->setText(r.name);
        ASSERT_TRUE(script.boxes().empty());
        for (Step s : r.steps) {
            switch (s) {
            case TabFromCode: QTest::keyClick(form.code, Qt::Key_Tab); break;
            // Sets the focus directly, with the reason a mouse click would give.
            case BackToCode: form.code->setFocus(Qt::MouseFocusReason); break;
            case ClickCancel: QTest::mouseClick(form.cancel, Qt::LeftButton); break;
            case ClickName: QTest::mouseClick(form.name, Qt::LeftButton); break;
            case ClickOk: QTest::mouseClick(form.ok, Qt::LeftButton); break;
            }
        }
        // Delivers events the steps have posted before the outcome is read.
        QApplication::processEvents();
        // Stops the test here when nothing has the focus, since the next line dereferences it.
        ASSERT_TRUE(QApplication::focusWidget()) << r.what;
        EXPECT_EQ(QApplication::focusWidget()->objectName().toStdString(), r.focusAfter) << r.what;
        EXPECT_EQ(texts(script), r.boxes) << r.what;
        for (const ShownBox &b : script.boxes())
            EXPECT_EQ(b.style, vbOKOnly + vbExclamation) << r.what;
        EXPECT_EQ(form.okClicks, r.okClicks) << r.what;
    }
}

// Covers checkFocused() in three situations: a focused field that fails, a pending field that
// fails while Cancel has the focus, and nothing to check.
TEST(FieldValidator, checkOfTheFocusedFieldOnRequest)
{
    Form form;
    ASSERT_TRUE(QTest::qWaitForWindowActive(&form.dialog));
    ScriptedDialogs script;
    form.code->setText(QStringLiteral("1"));

    // The name has been empty since the form was built, while the code holds "1" and so lets the
    // focus go.
    form.name->setFocus();
    EXPECT_FALSE(form.validator.checkFocused());   // the empty name
    EXPECT_EQ(texts(script), QStringList{NameMessage});

    // The focus on Cancel, the empty code still waiting for its check: the request checks the code.
    script.clear();
    // The name is filled first so that leaving it passes. The code is emptied before it gets the
    // focus, and the click on Cancel then leaves its check pending.
    form.name->setText(QStringLiteral("n"));
    form.code->clear();
    form.code->setFocus();
    QTest::mouseClick(form.cancel, Qt::LeftButton);
    ASSERT_EQ(QApplication::focusWidget(), form.cancel);
    EXPECT_FALSE(form.validator.checkFocused());
    EXPECT_EQ(texts(script), QStringList{CodeMessage});
    // The failed pending check also brings the focus back from Cancel to the code.
    EXPECT_EQ(QApplication::focusWidget(), form.code);

    // Focus outside every field and nothing pending: nothing to refuse.
    script.clear();
    // Making the code valid before the move lets its check pass, so nothing is left pending for
    // the request.
    form.code->setText(QStringLiteral("1"));
    form.ok->setFocus();
    EXPECT_TRUE(form.validator.checkFocused());
    EXPECT_TRUE(script.boxes().empty());
}

TEST(FieldValidator, aRealMessageBoxInTheCheckStillReturnsTheFocus)
{
    // No ScriptedDialogs is alive in this test, so the check's MsgBox opens a real modal box.
    Form form;
    ASSERT_TRUE(QTest::qWaitForWindowActive(&form.dialog));
    form.code->setText(QStringLiteral("1"));
    form.code->setFocus();
    form.code->clear();
    QString shown;
    // Queued before the click, because the click does not return while the box is open. The timer
    // fires inside the box's own event loop and closes it with Return. If no box is open, shown
    // stays empty and the comparison below fails.
    QTimer::singleShot(0, [&] {
        if (QWidget *box = QApplication::activeModalWidget()) {
            shown = box->windowTitle();
            QTest::keyClick(box, Qt::Key_Return);
        }
    });
    QTest::mouseClick(form.ok, Qt::LeftButton);
    EXPECT_EQ(shown, QStringLiteral("得意先情報"));
    // The desktop gives the dialog back its activation when the box closes; offscreen, the test does.
    form.dialog.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&form.dialog));
    EXPECT_EQ(QApplication::focusWidget(), form.code);
    // The click on OK started the check, and its refusal must hold even after a real box has taken
    // the activation away and closed.
    EXPECT_EQ(form.okClicks, 0);
}

TEST(FieldValidator, aRefusedLeaveDropsTheClickOnAListToo)
{
    // A click into a list lands on the list's viewport, not on the list that takes the focus.
    QDialog dialog;
    auto *code = new QLineEdit(&dialog);
    auto *list = new QListWidget(&dialog);
    list->addItems({QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C")});
    auto *layout = new QVBoxLayout(&dialog);
    layout->addWidget(code);
    layout->addWidget(list);
    FieldValidator validator(&dialog);
    // Only the code has a check; the list is merely where the focus tries to go.
    validator.attach(code, [](QWidget *w) {
        if (!static_cast<QLineEdit *>(w)->text().isEmpty())
            return true;
        MsgBox(CodeMessage, vbOKOnly + vbExclamation, QStringLiteral("得意先情報"));
        return false;
    });
    dialog.show();
    dialog.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog));
    ScriptedDialogs script;
    // Gives the list a known choice, row 0, so that a click on B that slipped through would show
    // up as row 1.
    list->setCurrentRow(0);
    code->setFocus();

    // The rectangle is in viewport coordinates, which is why the click is sent to the viewport.
    const QPoint onB = list->visualItemRect(list->item(1)).center();
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, onB);
    EXPECT_EQ(texts(script), QStringList{CodeMessage});
    EXPECT_EQ(QApplication::focusWidget(), code);
    EXPECT_EQ(list->currentRow(), 0) << "the refused leave must not change the list's choice";

    // Once the field is valid the same click goes through.
    code->setText(QStringLiteral("1"));
    // Repeating the identical click shows that the refusal dropped just that one click and left
    // the list usable.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, onB);
    EXPECT_EQ(list->currentRow(), 1);
    EXPECT_EQ(QApplication::focusWidget(), list);
}
