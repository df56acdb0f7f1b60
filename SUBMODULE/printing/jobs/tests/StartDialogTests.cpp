// The start-position dialog: its place rules and the dialog as the runs use it.
#include "SUBMODULE/printing/jobs/StartPosition.h"
#include "SUBMODULE/printing/jobs/frmSetting.h"
#include "platform/ui/MsgBox.h"
#include <gtest/gtest.h>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QInputMethodEvent>
#include <QTest>

using namespace Jorv_Printing;

// Type 1 allows places 1 to 2 and type 2 places 1 to 6, while for type 3 the highest place tried,
// 9, comes through as it is. Each table feeds one function, and the streamed type and value tell
// which row failed.
TEST(StartPosition, placesAreBoundedBySheet)
{
    // Too small a value is raised to 1 and too large a one is lowered to the last place, so 5 on
    // type 1 gives "2" and 9 on type 2 gives "6".
    struct Write { quint8 type, v; const char *text; } writes[] = {
        {1, 0, "1"}, {1, 2, "2"}, {1, 5, "2"}, {2, 9, "6"}, {2, 6, "6"}, {2, 0, "1"}, {3, 9, "9"},
    };
    for (const Write &w : writes)
        EXPECT_EQ(StartPosition::textFor(w.type, w.v), QString::fromLatin1(w.text)) << int(w.type) << " " << int(w.v);
    // Reading must yield a usable place whatever the box holds: empty text, "0" and a letter each
    // come back as 1.
    struct Read { quint8 type; const char *text; quint8 place; } reads[] = {
        {1, "", 1}, {1, "0", 1}, {1, "9", 2}, {2, "9", 6}, {2, "5", 5}, {1, "a", 1}, {3, "9", 9}, {3, "", 1},
    };
    for (const Read &r : reads)
        EXPECT_EQ(StartPosition::read(r.type, QString::fromLatin1(r.text)), r.place) << int(r.type) << " " << r.text;
    // Backspace and the kana あ pass the filter while the letter a does not, so the rule is not
    // simply "digits only". Type 3 refuses even 1.
    struct Key { quint8 type; char16_t c; bool ok; } keys[] = {
        {1, u'1', true}, {1, u'2', true}, {1, u'3', false}, {1, u'a', false}, {2, u'6', true}, {2, u'7', false},
        {2, u'0', false}, {3, u'1', false}, {1, u'\b', true}, {1, u'あ', true},
    };
    for (const Key &k : keys)
        EXPECT_EQ(StartPosition::keyAccepted(k.type, QChar(k.c)), k.ok) << int(k.type) << " " << int(k.c);

    // Digits typed through the input method arrive full-width: they are read, and filtered, as
    // their digits, for slips and labels.
    struct Wide { quint8 type; const char *text; quint8 place; } wide[] = {
        {1, "２", 2}, {1, "１", 1}, {1, "３", 2}, {2, "６", 6}, {2, "４", 4}, {2, "９", 6}, {3, "７", 7}, {1, "０", 1},
    };
    for (const Wide &w : wide)
        EXPECT_EQ(StartPosition::read(w.type, QString::fromUtf8(w.text)), w.place) << int(w.type) << " " << w.text;
    struct WideKey { quint8 type; char16_t c; bool ok; } wideKeys[] = {
        {1, u'２', true}, {1, u'３', false}, {2, u'６', true}, {2, u'７', false}, {2, u'０', false}, {3, u'１', false},
    };
    for (const WideKey &k : wideKeys)
        EXPECT_EQ(StartPosition::keyAccepted(k.type, QChar(k.c)), k.ok) << int(k.type) << " " << int(k.c);
}

TEST(StartDialog, placeTypedThroughTheInputMethod)
{
    vbmsg::ScriptedDialogs dialogs;
    for (quint8 type : {quint8(1), quint8(2)}) {
        frmSetting dlg;
        dlg.setFormType(type);
        dlg.setStartPosition(1);
        dlg.show();
        dlg.txtStart()->setFocus();
        dlg.txtStart()->selectAll();
        // A commit string reaches the box without a key press, so this covers a path that
        // QTest::keyClicks does not.
        QInputMethodEvent commit;
        commit.setCommitString(QStringLiteral("２"));
        QApplication::sendEvent(dlg.txtStart(), &commit);
        EXPECT_EQ(dlg.StartPosition(), 2) << int(type) << " " << dlg.txtStart()->text().toStdString();
    }
}

TEST(StartDialog, typedPlaceStartAndCancel)
{
    vbmsg::ScriptedDialogs dialogs;
    frmSetting dlg;
    dlg.setFormType(1);
    dlg.setStartPosition(1);
    dlg.lblSetting()->setText(QStringLiteral("3 件 (1 部) の納品書の印刷を行います....."));
    dlg.show();
    QApplication::setActiveWindow(&dlg);
    dlg.txtStart()->setFocus();
    dlg.txtStart()->selectAll();
    // The old "1" is selected at this point, so a refused key must beep and also leave the
    // selection undeleted.
    QTest::keyClicks(dlg.txtStart(), QStringLiteral("3"));
    EXPECT_EQ(dialogs.beeps(), 1);
    EXPECT_EQ(dlg.txtStart()->text(), QStringLiteral("1"));
    // Selecting again makes the 2 replace the 1; otherwise it would be typed beside it.
    dlg.txtStart()->selectAll();
    QTest::keyClicks(dlg.txtStart(), QStringLiteral("2"));
    EXPECT_EQ(dlg.StartPosition(), 2);
    EXPECT_FALSE(dlg.Result());

    // Enter in the box does not start.
    QTest::keyClick(dlg.txtStart(), Qt::Key_Return);
    EXPECT_TRUE(dlg.isVisible());
    EXPECT_FALSE(dlg.Result());

    QTest::mouseClick(dlg.cmdAny(1), Qt::LeftButton);
    EXPECT_TRUE(dlg.Result());
    EXPECT_FALSE(dlg.isVisible());

    // Result is still true from the start above, so showing the dialog again and pressing Escape
    // proves that a cancel clears it.
    dlg.show();
    QTest::keyClick(&dlg, Qt::Key_Escape);
    EXPECT_FALSE(dlg.Result());
    EXPECT_FALSE(dlg.isVisible());
}

TEST(StartDialog, labelPrinterAsksNoPlace)
{
    vbmsg::ScriptedDialogs dialogs;
    frmSetting dlg;
    // With type 3 the box is hidden, yet StartPosition must still answer 1, so a caller can read
    // it without asking for the type.
    dlg.setFormType(3);
    dlg.show();
    EXPECT_FALSE(dlg.txtStart()->isVisible());
    EXPECT_FALSE(dlg.cmdAny(0)->isVisible());
    EXPECT_TRUE(dlg.cmdAny(1)->isVisible() && dlg.cmdAny(2)->isVisible());
    EXPECT_EQ(dlg.StartPosition(), 1);
    // A pasted place is bounded when read.
    frmSetting labels;
    labels.setFormType(2);
    labels.txtStart()->setText(QStringLiteral("9"));
    EXPECT_EQ(labels.StartPosition(), 6);
}
