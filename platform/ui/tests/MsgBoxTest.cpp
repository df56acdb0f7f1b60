/*
 * Checks message boxes, file, input and font dialogs and error boxes in two ways. While a
 * ScriptedDialogs object lives, calls such as MsgBox() take their answers from its queues and are
 * recorded, so a test compares return values and records afterwards. The other tests open the real
 * window: a ModalWatch made beforehand runs a callback while the modal call is still waiting, and
 * that callback reads the window and closes it. What the callback saw is kept in locals outside it
 * and checked once the call has returned.
 */
#include "platform/ui/ErrorBox.h"
#include "platform/ui/MsgBox.h"
#include "platform/ui/FontDialogSetup.h"
#include "platform/ui/FontNames.h"
#include "testing/ModalWatch.h"

#include <QApplication>
#include <QFontDialog>
#include <QFontMetrics>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>
#include <algorithm>
#include <stdexcept>

using namespace vbmsg;

TEST(ScriptedDialogs, answersInOrderThenTheDefaultButtonAndRecordsEveryBox)
{
    ScriptedDialogs script;
    script.answer(vbNo);
    script.answer(vbCancel);
    // Filled while each box is being answered, so it must end up with three texts, the box
    // answered by default included.
    std::vector<QString> seenDuringBox;
    script.onBox = [&](const ShownBox &b) { seenDuringBox.push_back(b.text); };

    // Here the queued answer and the default button are both vbNo; only the next call tells the
    // queue from the default.
    EXPECT_EQ(MsgBox(QStringLiteral("削除しますか"), vbYesNo + vbQuestion + vbDefaultButton2, QStringLiteral("削除")), vbNo);
    // The default of vbYesNoCancel would be vbYes, so vbCancel can only come from the queue, and
    // from its second place.
    EXPECT_EQ(MsgBox(QStringLiteral("b"), vbYesNoCancel), vbCancel);
    // Queue empty: the default button answers.
    EXPECT_EQ(MsgBox(QStringLiteral("c\r\nd"), vbYesNo + vbDefaultButton2, QStringLiteral("t")), vbNo);

    // Stops the test here on a wrong count, because the subscripts below would read past the end
    // of the vector.
    ASSERT_EQ(script.boxes().size(), 3u);
    EXPECT_EQ(script.boxes()[0].text, QStringLiteral("削除しますか"));
    EXPECT_EQ(script.boxes()[0].style, vbYesNo + vbQuestion + vbDefaultButton2);
    EXPECT_EQ(script.boxes()[0].title, QStringLiteral("削除"));
    // The record keeps the text as the caller passed it, CR LF included, whereas a real box shows
    // a plain LF.
    EXPECT_EQ(script.boxes()[2].text, QStringLiteral("c\r\nd"));
    EXPECT_EQ(seenDuringBox, (std::vector<QString>{QStringLiteral("削除しますか"), QStringLiteral("b"), QStringLiteral("c\r\nd")}));

    Beep();
    Beep();
    EXPECT_EQ(script.beeps(), 2);
}

TEST(ScriptedDialogs, defaultAnswerFollowsButtonsAndDefaultButton)
{
    // A style is the sum of a button set, an icon and a default button. The icon must not change
    // the answer, and a default button beyond the last one falls back to the first: vbYesNo +
    // vbDefaultButton3 gives vbYes, not vbNo.
    const struct {
        int style;
        int answer;
    } rows[] = {
        {vbOKOnly, vbOK},
        {vbOKOnly + vbDefaultButton2, vbOK},   // no second button: the first is the default
        {vbOKCancel, vbOK},
        {vbOKCancel + vbDefaultButton2, vbCancel},
        {vbAbortRetryIgnore, vbAbort},
        {vbAbortRetryIgnore + vbDefaultButton2, vbRetry},
        {vbAbortRetryIgnore + vbDefaultButton3, vbIgnore},
        {vbYesNoCancel + vbExclamation, vbYes},
        {vbYesNoCancel + vbDefaultButton3 + vbQuestion, vbCancel},
        {vbYesNo + vbDefaultButton2 + vbCritical, vbNo},
        {vbYesNo + vbDefaultButton3, vbYes},
        {vbRetryCancel + vbDefaultButton2, vbCancel},
        {vbRetryCancel + vbInformation, vbRetry},
    };
    // Nothing is queued, so every MsgBox() below has to fall back to the same answer that
    // DefaultAnswer() works out.
    ScriptedDialogs script;
    for (const auto &r : rows) {
        EXPECT_EQ(DefaultAnswer(r.style), r.answer) << r.style;
        EXPECT_EQ(MsgBox(QStringLiteral("x"), r.style), r.answer) << r.style;
    }
}

TEST(ScriptedDialogs, nestedScriptsAndDialogQueues)
{
    // Stays alive around the inner script: it must receive nothing while the inner one exists and
    // take over again once that is destroyed.
    ScriptedDialogs outer;
    {
        ScriptedDialogs inner;
        inner.fileName(QStringLiteral("/data/a.txt"));
        inner.fileNames({QStringLiteral("/data/b.txt"), QStringLiteral("/data/c d.txt")});
        inner.input(QStringLiteral("abc"));
        // A queued nullopt is a cancelled input box, so the second InputBox() below uses up this
        // entry and the third finds the queue empty; both return nullopt.
        inner.input(std::nullopt);
        QFont f(QStringLiteral("IPAGothic"));
        inner.font(f);

        EXPECT_EQ(GetOpenFileName(nullptr, QString(), QString(), QString()), QStringLiteral("/data/a.txt"));
        EXPECT_EQ(GetOpenFileNames(nullptr, QString(), QString(), QString()),
                  (QStringList{QStringLiteral("/data/b.txt"), QStringLiteral("/data/c d.txt")}));
        EXPECT_EQ(GetSaveFileName(nullptr, QString(), QString(), QString()), QString());   // nothing queued: cancelled
        EXPECT_EQ(InputBox(nullptr, QStringLiteral("p"), QStringLiteral("t"), QStringLiteral("d")), QStringLiteral("abc"));
        EXPECT_EQ(InputBox(nullptr, QStringLiteral("p"), QStringLiteral("t"), QStringLiteral("d")), std::nullopt);
        EXPECT_EQ(InputBox(nullptr, QStringLiteral("p"), QStringLiteral("t"), QStringLiteral("d")), std::nullopt);
        const auto chosen = ChooseFont(nullptr, QFont());
        // The font is dereferenced next, so an empty result has to end the test here.
        ASSERT_TRUE(chosen.has_value());
        EXPECT_EQ(chosen->family(), QStringLiteral("IPAGothic"));
        // The one queued font is used up, and an empty queue counts as cancelled.
        EXPECT_FALSE(ChooseFont(nullptr, QFont()).has_value());

        MsgBox(QStringLiteral("inner"));
        EXPECT_EQ(inner.boxes().size(), 1u);
    }
    MsgBox(QStringLiteral("outer"));
    // Exactly one box: the one shown while the inner script was alive must not have reached this
    // one as well.
    ASSERT_EQ(outer.boxes().size(), 1u);
    EXPECT_EQ(outer.boxes()[0].text, QStringLiteral("outer"));
}

TEST(MsgBoxFilter, commonDialogFiltersBecomeQtFilters)
{
    // The input is a list of description and pattern pairs split by "|". "*.*" becomes "*", ";"
    // between patterns becomes a space, and a pattern already in the description's brackets is not
    // added twice. Brackets holding something else stay: "Data (2000 bytes)" still gets "
    // (*.dat)". Text already in Qt's form passes unchanged.
    const struct {
        const char *in;
        const char *out;
    } rows[] = {
        {"ﾃｷｽﾄ ﾌｧｲﾙ (*.txt)|*.txt|すべてのﾌｧｲﾙ (*.*)|*.*", "ﾃｷｽﾄ ﾌｧｲﾙ (*.txt);;すべてのﾌｧｲﾙ (*)"},
        {"Data|*.dat;*.txt", "Data (*.dat *.txt)"},
        {"Data (2000 bytes)|*.dat", "Data (2000 bytes) (*.dat)"},
        {"Images (*.png *.jpg);;All (*)", "Images (*.png *.jpg);;All (*)"},
        {"", ""},
    };
    for (const auto &r : rows)
        EXPECT_EQ(QtFileFilter(QString::fromUtf8(r.in)), QString::fromUtf8(r.out)) << r.in;
}

namespace {

// What the callback copies out of the box while it is up, since the tests compare it only after
// MsgBox() has returned.
struct RealBox {
    QString title, text;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QStringList buttonsLeftToRight;
    QString defaultButton;
    bool stillOpenAfterEscape = false;
    // Stays false when the callback never ran; the other fields then hold only their defaults and
    // say nothing about a box.
    bool shown = false;
};

// Shows a real box; once it is up, inspects it and then presses Escape (clicking `then` when the box
// ignores it), presses Return, or clicks the button whose text is the action. A box that does not come
// up fails the test within seconds.
int showRealBox(const QString &text, int style, const QString &title, const QString &action, RealBox &seen,
                const QString &then = QString())
{
    // Has to exist before MsgBox() is called, because that call does not return until the box is
    // closed. The callback refers to this function's parameters, which live until then.
    nalotest::ModalWatch watch(QStringLiteral("the box \"%1\"").arg(title), nalotest::isWindowOf<QMessageBox>(),
                               [&](QWidget *shown) {
        // The cast relies on the watch's match, which accepts a QMessageBox only.
        auto *box = static_cast<QMessageBox *>(shown);
        seen.shown = true;
        seen.title = box->windowTitle();
        seen.text = box->text();
        seen.icon = box->icon();
        QList<QAbstractButton *> buttons = box->buttons();
        // The order of buttons() need not be the order on screen, so they are sorted by their
        // global x position.
        std::sort(buttons.begin(), buttons.end(),
                  [](QAbstractButton *a, QAbstractButton *b) { return a->mapToGlobal(QPoint()).x() < b->mapToGlobal(QPoint()).x(); });
        for (QAbstractButton *b : buttons)
            seen.buttonsLeftToRight << b->text();
        if (box->defaultButton())
            seen.defaultButton = box->defaultButton()->text();
        // Compares the whole text with its "&" mnemonic, so "はい(&Y)" matches and "はい" does not. A
        // label that matches nothing presses nothing.
        auto click = [&](const QString &label) {
            for (QAbstractButton *b : buttons)
                if (b->text() == label)
                    b->click();
        };
        if (action == QLatin1String("Escape")) {
            QTest::keyClick(box, Qt::Key_Escape);
            // Read straight after the key: a box that ignored Escape is still visible and needs
            // the click on `then`, or MsgBox() would go on waiting.
            seen.stillOpenAfterEscape = box->isVisible();
            if (seen.stillOpenAfterEscape)
                click(then);
        } else if (action == QLatin1String("Return")) {
            // Sent to the box and not to a button, so the box itself has to pick its default
            // button.
            QTest::keyClick(box, Qt::Key_Return);
        } else {
            click(action);
        }
    });
    return MsgBox(text, style, title);
}

}  // namespace

TEST(MsgBoxReal, showsTheVbButtonsIconsAndDefaultsAndReturnsTheAnswer)
{
    const QString yes = QStringLiteral("はい(&Y)"), no = QStringLiteral("いいえ(&N)"), cancel = QStringLiteral("キャンセル"),
                  ok = QStringLiteral("OK");
    // In the vbYesNo row with Escape there is no cancel button, so the key is ignored and the
    // click on `no` closes the box; vbNo differs from the default there, which is Yes. In the
    // first row Escape gives vbCancel although No is the default, and a lone OK button lets Escape
    // answer vbOK.
    const struct {
        int style;
        QString action;
        QString then;
        int answer;
        QStringList buttons;
        QString defaultButton;
        QMessageBox::Icon icon;
        bool escapeIgnored;
    } rows[] = {
        {vbYesNoCancel + vbQuestion + vbDefaultButton2, QStringLiteral("Escape"), QString(), vbCancel, {yes, no, cancel}, no, QMessageBox::Question, false},
        {vbYesNo + vbExclamation + vbDefaultButton2, yes, QString(), vbYes, {yes, no}, no, QMessageBox::Warning, false},
        {vbYesNo + vbDefaultButton2, QStringLiteral("Return"), QString(), vbNo, {yes, no}, no, QMessageBox::NoIcon, false},
        {vbYesNo, QStringLiteral("Escape"), no, vbNo, {yes, no}, yes, QMessageBox::NoIcon, true},
        {vbOKOnly + vbCritical, QStringLiteral("Escape"), QString(), vbOK, {ok}, ok, QMessageBox::Critical, false},
        {vbOKCancel + vbInformation, cancel, QString(), vbCancel, {ok, cancel}, ok, QMessageBox::Information, false},
        {vbAbortRetryIgnore + vbDefaultButton3, QStringLiteral("Return"), QString(), vbIgnore,
         {QStringLiteral("中止(&A)"), QStringLiteral("再試行(&R)"), QStringLiteral("無視(&I)")}, QStringLiteral("無視(&I)"), QMessageBox::NoIcon, false},
        {vbRetryCancel, QStringLiteral("再試行(&R)"), QString(), vbRetry, {QStringLiteral("再試行(&R)"), cancel}, QStringLiteral("再試行(&R)"), QMessageBox::NoIcon, false},
    };
    for (const auto &r : rows) {
        RealBox seen;
        const int answer = showRealBox(QStringLiteral("1行目\r\n2行目"), r.style, QStringLiteral("確認"), r.action, seen, r.then);
        ASSERT_TRUE(seen.shown) << r.style;   // no box: the rows after it would wait as long again
        EXPECT_EQ(answer, r.answer) << r.style;
        EXPECT_EQ(seen.title, QStringLiteral("確認")) << r.style;
        // The CR LF passed in must reach the box as a single LF.
        EXPECT_EQ(seen.text, QStringLiteral("1行目\n2行目")) << r.style;
        EXPECT_EQ(seen.icon, r.icon) << r.style;
        EXPECT_EQ(seen.buttonsLeftToRight, r.buttons) << r.style;
        EXPECT_EQ(seen.defaultButton, r.defaultButton) << r.style;
        EXPECT_EQ(seen.stillOpenAfterEscape, r.escapeIgnored) << r.style;
    }
}

TEST(ErrorBox, showsDescriptionAndNumberUnderTheTitleInTheStyleGiven)
{
    ScriptedDialogs script;
    script.answer(vbOK);
    const NlError e(3022, QStringLiteral("DAO.Recordset"), QStringLiteral("値が重複しています"));
    // Only this call uses the queued answer; the two after it get the default button.
    EXPECT_EQ(showError(e, vbExclamation, QStringLiteral("削除 (完全)")), vbOK);
    // The last argument replaces the text between description and number: "(" gives
    // "値が重複しています(3022)", where the default gives " (3022)" with a space.
    showError(e, vbOKOnly | vbCritical, QString(), nullptr, QStringLiteral("("));
    // An ordinary C++ exception carries no number, so 0 is shown after its what() text.
    showError(toNlError(std::runtime_error("disk gone"), QStringLiteral("x")));

    ASSERT_EQ(script.boxes().size(), 3u);
    EXPECT_EQ(script.boxes()[0].text, QStringLiteral("値が重複しています (3022)"));
    EXPECT_EQ(script.boxes()[0].style, vbExclamation);
    EXPECT_EQ(script.boxes()[0].title, QStringLiteral("削除 (完全)"));
    EXPECT_EQ(script.boxes()[1].text, QStringLiteral("値が重複しています(3022)"));
    EXPECT_EQ(script.boxes()[1].style, vbCritical);
    EXPECT_EQ(script.boxes()[2].text, QStringLiteral("disk gone (0)"));
    EXPECT_EQ(script.boxes()[2].style, vbExclamation);
}

TEST(MsgBoxReal, aBoxIsWideEnoughForItsWholeTitle)
{
    // The second row pairs a very short text with a long title, so the text alone cannot make that
    // box wide enough.
    const struct {
        QString text, title;
    } rows[] = {
        {QStringLiteral("ﾃﾞｰﾀﾍﾞｰｽがｵｰﾌﾟﾝされていません"), QStringLiteral("ViewData - ShowData")},
        {QStringLiteral("OK?"), QStringLiteral("取り込み - 納入指示情報(1D)の書き込み")},
        {QStringLiteral("x"), QStringLiteral("ﾌｧｲﾙ一覧の保存 - 3022")},
    };
    for (const auto &r : rows) {
        // Still -1 after the call when the callback never ran, which the ASSERT_GT below reports.
        int boxWidth = -1, titleWidth = -1;
        nalotest::ModalWatch watch(QStringLiteral("the box \"%1\"").arg(r.title), nalotest::isWindowOf<QMessageBox>(),
                               [&](QWidget *shown) {
            auto *box = static_cast<QMessageBox *>(shown);
            boxWidth = box->width();
            // Measured in bold on a copy of the box's font, so a title bar drawn in bold is
            // allowed for.
            QFont bold = box->font();
            bold.setBold(true);
            titleWidth = QFontMetrics(bold).horizontalAdvance(r.title);
            QTest::keyClick(box, Qt::Key_Return);
        });
        MsgBox(r.text, vbOKOnly, r.title);
        ASSERT_GT(boxWidth, 0) << r.title.toStdString();
        // The title's own width and the window manager's icon and buttons beside it.
        EXPECT_GE(boxWidth, titleWidth + 100) << r.title.toStdString();
    }
}

// The font dialog opens on the current font, in Japanese (style names, sample), and OK without a
// change gives that font back.
TEST(FontDialog, opensOnTheCurrentFontInJapaneseAndOkWithoutAChangeKeepsIt)
{
    // Combined names are translated as a whole, and a name without a translation, such as "Light",
    // comes back unchanged.
    EXPECT_EQ(japaneseStyleName(QStringLiteral("Regular")), QStringLiteral("標準"));
    EXPECT_EQ(japaneseStyleName(QStringLiteral("Bold Oblique")), QStringLiteral("太字 斜体"));
    EXPECT_EQ(japaneseStyleName(QStringLiteral("Italic")), QStringLiteral("斜体"));
    EXPECT_EQ(japaneseStyleName(QStringLiteral("Light")), QStringLiteral("Light"));

    const QFont current = vbform::makeFont(QStringLiteral("ＭＳ Ｐゴシック"), 11);
    QStringList shown;
    nalotest::ModalWatch watch(QStringLiteral("the font dialog"), nalotest::isWindowOf<QFontDialog>(), [&](QWidget *w) {
        // Gathers the text of every input field before the dialog closes; the style name and the
        // sample are looked for among them.
        for (const QLineEdit *edit : w->findChildren<QLineEdit *>())
            shown << edit->text();
        auto *dialog = static_cast<QFontDialog *>(w);
        // Accepts without touching a selection, so whatever ChooseFont() returns comes from the
        // font it was opened with.
        dialog->accept();
    });
    const std::optional<QFont> chosen = ChooseFont(nullptr, current);
    ASSERT_TRUE(chosen.has_value());
    EXPECT_EQ(vbform::storedFontName(*chosen), QStringLiteral("ＭＳ Ｐゴシック"));
    EXPECT_FALSE(chosen->bold());
    EXPECT_FALSE(chosen->italic());
    EXPECT_DOUBLE_EQ(chosen->pointSizeF(), 11.0);
    EXPECT_TRUE(shown.contains(QStringLiteral("標準"))) << shown.join(u'|').toStdString();
    EXPECT_TRUE(shown.contains(fontSampleText())) << shown.join(u'|').toStdString();
}
