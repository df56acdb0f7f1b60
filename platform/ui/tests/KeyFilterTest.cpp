/*
 * Drives line edits through the ways text can enter them (key presses, input method, paste and
 * drop) and checks which characters a filter lets in and how often it beeps. The filter judges
 * single characters, and one object set up in each filter test counts the beeps, so the expected
 * numbers add up from step to step within a test. The last test covers selecting the text when a
 * box gains the focus.
 */
#include "platform/ui/KeyFilter.h"
#include "platform/ui/MsgBox.h"

#include <QClipboard>
#include <QDropEvent>
#include <QGuiApplication>
#include <QInputMethodEvent>
#include <QMimeData>
#include <QLineEdit>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// Looks at the character alone and not at its place, so a minus in the middle of a number passes
// as well.
bool digitsAndMinus(QChar c) { return vbform::isAsciiDigit(c) || c == QLatin1Char('-'); }

// Types each character as one key press carrying that text; "\b" is Backspace.
void type(QLineEdit *box, const QString &keys)
{
    // Key_unknown leaves the text of the event as the only thing to judge by. Backspace needs its
    // real key code, or the box would not delete.
    for (QChar c : keys) {
        if (c == QLatin1Char('\b'))
            QTest::sendKeyEvent(QTest::Click, box, Qt::Key_Backspace, QString(c), Qt::NoModifier);
        else
            QTest::sendKeyEvent(QTest::Click, box, Qt::Key_unknown, QString(c), Qt::NoModifier);
    }
}

}  // namespace

TEST(KeyFilter, refusedCharactersAreSwallowedWithABeep)
{
    enum Kind { Digits, HalfWidth, DigitsAndMinus };
    // Each refused character typed costs one beep: in "12a3-" the a and the minus make 2.
    // Backspace is not a refused character, so "12\b3" goes 12, 1, 13 without a beep. Full-width
    // digits are not ASCII digits and are refused.
    const struct {
        Kind kind;
        QString typed;
        QString text;
        int beeps;
    } rows[] = {
        {Digits, QStringLiteral("12a3-"), QStringLiteral("123"), 2},
        {Digits, QStringLiteral("12\b3"), QStringLiteral("13"), 0},
        {Digits, QStringLiteral("１２"), QStringLiteral(""), 2},
        {HalfWidth, QStringLiteral("ｱa1 ?ｶﾞ"), QStringLiteral("ｱa1 ?ｶﾞ"), 0},
        {HalfWidth, QStringLiteral("aあbＡ"), QStringLiteral("ab"), 2},
        {HalfWidth, QStringLiteral("é€"), QStringLiteral(""), 2},   // no single-byte Shift-JIS code
        {DigitsAndMinus, QStringLiteral("-12x"), QStringLiteral("-12"), 1},
    };
    for (const auto &r : rows) {
        QLineEdit box;
        switch (r.kind) {
        case Digits: vbform::digitsOnly(&box); break;
        case HalfWidth: vbform::halfWidthOnly(&box); break;
        case DigitsAndMinus: vbform::installKeyFilter(&box, digitsAndMinus); break;
        }
        // Made anew for each row, so the count covers that row's typing only.
        vbmsg::ScriptedDialogs script;
        type(&box, r.typed);
        EXPECT_EQ(box.text(), r.text) << r.typed.toStdString();
        EXPECT_EQ(script.beeps(), r.beeps) << r.typed.toStdString();
    }
}

TEST(KeyFilter, inputMethodTextKeepsOnlyAcceptedCharactersAndFiltersCanBeReplaced)
{
    QLineEdit box;
    vbform::digitsOnly(&box);
    vbmsg::ScriptedDialogs script;
    QInputMethodEvent commit;
    commit.setCommitString(QStringLiteral("1あ2"));
    QCoreApplication::sendEvent(&box, &commit);
    EXPECT_EQ(box.text(), QStringLiteral("12"));
    EXPECT_EQ(script.beeps(), 1);

    // A second filter replaces the first; without beeping when asked.
    vbform::installKeyFilter(&box, [](QChar c) { return c == QLatin1Char('x'); }, false);
    // The x would be refused if the digit filter were still in place. The 3 is now dropped
    // silently, and the 12 already in the box stays although the new filter would not accept it.
    type(&box, QStringLiteral("x3"));
    EXPECT_EQ(box.text(), QStringLiteral("12x"));
    EXPECT_EQ(script.beeps(), 1);
    vbform::removeKeyFilter(&box);
    type(&box, QStringLiteral("3"));
    EXPECT_EQ(box.text(), QStringLiteral("12x3"));
}

TEST(KeyFilter, pastedAndDroppedTextPassesTheSameFilterAndMapping)
{
    vbmsg::ScriptedDialogs script;
    QLineEdit box;
    vbform::digitsOnly(&box);
    QGuiApplication::clipboard()->setText(QStringLiteral("-5.2"));
    QTest::keySequence(&box, QKeySequence::Paste);
    EXPECT_EQ(box.text(), QStringLiteral("52"));
    // Two characters were dropped from "-5.2", yet one paste gives one beep, unlike typing.
    EXPECT_EQ(script.beeps(), 1);

    // A drop lands where it is dropped, filtered.
    QMimeData mime;
    mime.setText(QStringLiteral("x7"));
    box.setCursorPosition(0);
    box.show();
    QDragEnterEvent enter(QPoint(1, 1), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&box, &enter);
    // The point 1, 1 lies at the left end of the box, so the 7 that remains of "x7" goes in front
    // of 52.
    QDropEvent drop(QPointF(1, 1), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&box, &drop);
    EXPECT_EQ(box.text(), QStringLiteral("752"));
    EXPECT_EQ(script.beeps(), 2);

    // A mapping turns typed and pasted letters into capitals before the filter sees them.
    QLineEdit caps;
    // This filter accepts everything, so the capitals can only come from the mapping, and the
    // beeps stay at 2.
    vbform::installKeyFilter(&caps, [](QChar) { return true; }, true, [](QChar c) { return c.toUpper(); });
    type(&caps, QStringLiteral("ab"));
    QGuiApplication::clipboard()->setText(QStringLiteral("c"));
    QTest::keySequence(&caps, QKeySequence::Paste);
    EXPECT_EQ(caps.text(), QStringLiteral("ABC"));
    EXPECT_EQ(script.beeps(), 2);
}

TEST(KeyFilter, selectAllOnFocusSelectsTheWholeText)
{
    QWidget window;
    auto *other = new QLineEdit(&window);
    auto *box = new QLineEdit(&window);
    box->move(0, 40);
    vbform::selectAllOnFocus(box);
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    box->setText(QStringLiteral("ABC ｱｲｳ"));
    box->setCursorPosition(2);
    // The focus must first be elsewhere, since setFocus on a box that already has it sends no
    // focus event.
    other->setFocus();
    // QLineEdit selects its text by itself when reached by Tab; OtherFocusReason rules that out,
    // so the selection must come from selectAllOnFocus.
    box->setFocus(Qt::OtherFocusReason);
    EXPECT_EQ(box->selectedText(), QStringLiteral("ABC ｱｲｳ"));
    EXPECT_EQ(box->selectionStart(), 0);
}
