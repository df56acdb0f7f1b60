// The print-option rules, the bar-code page, the preset picker's arithmetic, the item pickers' range
// corrections and the customer list's rules, each without a window.
#include "SUBMODULE/customer/forms/BarCodePage.h"
#include "SUBMODULE/customer/forms/BarCodePresets.h"
#include "SUBMODULE/customer/forms/CustomerListRules.h"
#include "SUBMODULE/customer/forms/ItemPickerRules.h"
#include "SUBMODULE/customer/forms/PrintOptionRules.h"
#include "SUBMODULE/customer/nlCustom.h"
#include "common/NlError.h"
#include <gtest/gtest.h>
#include <functional>

using namespace Jorv_Customer;

namespace {

// Checked and enabled states of the slip boxes, as "value/enabled" letters: U, A, T, S (money),
// F (follow order), P (stamp), W (wording), I (items); then the one-sheet box and the rounding lists.
std::string slipState(const PrintOptionRules &r)
{
    std::string s;
    // Writes one box as two letters and a blank: "1e" is checked and enabled, "0d" is unchecked
    // and disabled.
    auto t = [&s](const PrintOptionRules::Toggle &x) {
        s += x.value ? '1' : '0';
        s += x.enabled ? 'e' : 'd';
        s += ' ';
    };
    for (const auto &a : r.amount)
        t(a);
    t(r.followOrder);
    t(r.stamp);
    t(r.orgWord);
    t(r.deliveryUsed);
    t(r.unity);
    // The three list states follow without blanks, in the order amount, tax, second amount, so
    // "edd" means that only the first list is open.
    s += r.cobAmountEnabled ? 'e' : 'd';
    s += r.cobTaxEnabled ? 'e' : 'd';
    s += r.cobAmount2Enabled ? 'e' : 'd';
    return s;
}

// Gives every case its own rules in the state after initialize, so that no chain of clicks starts
// from the result of another.
PrintOptionRules fresh()
{
    PrintOptionRules r;
    r.initialize(7);
    return r;
}

}  // namespace

TEST(PrintOptionRules, firstStateAndChainsOfTheMoneyColumns)
{
    struct Case {
        const char *what;
        std::function<void(PrintOptionRules &)> act;
        std::string expected;   // U A T S F P W I Unity lists
    };
    // The money boxes depend on each other in the order unit price, amount, tax, total. Checking
    // amount brings the unit price with it, and checking tax brings all four. Clearing the total
    // takes the tax but leaves unit price and amount, and clearing the unit price clears all. The
    // rounding lists follow: "edd" with unit price and amount alone, "eee" once tax and total are
    // checked. Follow order opens the lists without checking a money box. Without slips it ends
    // checked but disabled, while the other boxes are cleared and disabled.
    const Case cases[] = {
        {"created", [](PrintOptionRules &) {}, "0e 0e 0e 0e 0e 0e 0e 0e 0e ddd"},
        {"tax alone checks all four", [](PrintOptionRules &r) { r.setAmount(2, true); },
         "1e 1e 1e 1e 0e 0e 0e 0e 0e eee"},
        {"then total off takes the tax", [](PrintOptionRules &r) { r.setAmount(2, true); r.setAmount(3, false); },
         "1e 1e 0e 0e 0e 0e 0e 0e 0e edd"},
        {"unit price off takes all", [](PrintOptionRules &r) { r.setAmount(3, true); r.setAmount(0, false); },
         "0e 0e 0e 0e 0e 0e 0e 0e 0e ddd"},
        {"amount checks the unit price", [](PrintOptionRules &r) { r.setAmount(1, true); },
         "1e 1e 0e 0e 0e 0e 0e 0e 0e edd"},
        {"follow order enables every list", [](PrintOptionRules &r) { r.setFollowOrder(true); },
         "0e 0e 0e 0e 1e 0e 0e 0e 0e eee"},
        {"no slips", [](PrintOptionRules &r) {
             r.setAmount(3, true); r.setStamp(true); r.setOrgWord(true); r.setUnity(true); r.setNonDelivery(false); },
         "0d 0d 0d 0d 1d 0d 0d 0d 0d eee"},
        {"wording excludes items", [](PrintOptionRules &r) { r.setDeliveryUsed(true); r.setOrgWord(true); },
         "0e 0e 0e 0e 0e 0e 1e 0e 0e ddd"},
        {"items exclude wording", [](PrintOptionRules &r) { r.setOrgWord(true); r.setDeliveryUsed(true); },
         "0e 0e 0e 0e 0e 0e 0e 1e 0e ddd"},
    };
    for (const Case &c : cases) {
        PrintOptionRules r = fresh();
        // The acts call the setters as clicks would, and the whole state is compared, so a side
        // effect on a box the case does not name also fails.
        c.act(r);
        EXPECT_EQ(slipState(r), c.expected) << c.what;
    }
}

TEST(PrintOptionRules, buttonsListsAndLabelSwitch)
{
    PrintOptionRules r = fresh();
    // initialize leaves the two rounding choices different: 0 for the amount and 1 for the tax.
    EXPECT_EQ(r.amountFraction, 0);
    EXPECT_EQ(r.taxFraction, 1);
    EXPECT_FALSE(r.deliveryUsedButtonEnabled[0] || r.deliveryUsedButtonEnabled[1] || r.labelRemarksButtonEnabled);
    EXPECT_FALSE(r.cobUnityEnabled);

    // Wording and items exclude each other, and their buttons have to follow: checking the items
    // closes the wording button although nothing unchecked the wording directly.
    r.setOrgWord(true);
    EXPECT_TRUE(r.deliveryUsedButtonEnabled[PrintOptionRules::WordingButton]);
    r.setDeliveryUsed(true);
    EXPECT_FALSE(r.deliveryUsedButtonEnabled[PrintOptionRules::WordingButton]);
    EXPECT_TRUE(r.deliveryUsedButtonEnabled[PrintOptionRules::ItemsButton]);

    // The one-sheet box, its list and the label boxes are all set first, so that the switch below
    // has something to clear.
    r.setUnity(true);
    r.setUnityIndex(3);
    EXPECT_TRUE(r.cobUnityEnabled);
    r.setLabelRemarks(true);
    r.setSequence(true);
    EXPECT_TRUE(r.labelRemarksButtonEnabled);
    // The argument false is what turns the labels off, in spite of the setter's name. It clears
    // and disables the remarks, sequence and one-sheet boxes and closes what hangs on them.
    r.setNonLabel(false);
    EXPECT_FALSE(r.labelRemarks.value || r.labelRemarks.enabled || r.sequence.value || r.sequence.enabled);
    EXPECT_FALSE(r.unity.value || r.unity.enabled || r.cobUnityEnabled || r.labelRemarksButtonEnabled);
    EXPECT_EQ(r.unityIndex, 0) << "unchecking the one-sheet box goes back to the first form";

    // The first remarks choice prints none, so the byte boxes are closed; a later one such as 4
    // opens them.
    r.setRemarksIndex(0);
    EXPECT_FALSE(r.byteBoxesEnabled);
    r.setRemarksIndex(4);
    EXPECT_TRUE(r.byteBoxesEnabled);
}

TEST(PrintOptionRules, rangeBoxesAreCorrectedWhenLeft)
{
    struct Case {
        const char *start, *startAfter, *length, *lengthAfter;
        bool beep;
    };
    // A start below 1 or without a number becomes 1, and leading zeros go: "007" gives "7". A
    // length is held to 1 to 25. Only one that is too high beeps, so 26 gives 25 with a beep,
    // while 25, 0 and an empty box are settled silently.
    const Case cases[] = {
        {"", "1", "30", "25", true}, {"007", "7", "26", "25", true}, {"0", "1", "25", "25", false},
        {"abc", "1", "", "1", false}, {"12", "12", "0", "1", false},
    };
    for (const Case &c : cases) {
        // Starts as false for each case, since clampLength reports through this reference and a
        // beep of the case before must not carry over.
        bool beep = false;
        EXPECT_EQ(PrintOptionRules::clampStart(QString::fromUtf8(c.start)), QString::fromUtf8(c.startAfter));
        EXPECT_EQ(PrintOptionRules::clampLength(QString::fromUtf8(c.length), beep), QString::fromUtf8(c.lengthAfter));
        EXPECT_EQ(beep, c.beep) << c.length;
    }
    EXPECT_TRUE(PrintOptionRules::byteKeyAllowed(QChar(u'7')));
    EXPECT_FALSE(PrintOptionRules::byteKeyAllowed(QChar(u'a')));
    EXPECT_FALSE(PrintOptionRules::byteKeyAllowed(QChar(u'-')));
    // Backspace arrives as a character too, so a filter letting only digits through would make the
    // box impossible to correct.
    EXPECT_TRUE(PrintOptionRules::byteKeyAllowed(QChar(u'\b')));
}

TEST(BarCodePage, switchAndFormsSetBoxesAndColours)
{
    // The page holds two frames of seven boxes in one array: 0 to 6 for the slip and 7 to 13 for
    // the label, so box i of the label is at 7 + i.
    BarCodePage p;
    p.setChecked(true);
    // Choice 0 gives the slip frame the absolute form: its first box is fixed at -1 and the widths
    // and the digit count can be edited.
    p.chooseForm(0);
    const std::array<QString, 7> absolute{"-1", "2", "9", "6", "15", "9", "23"};
    for (int i = 0; i < 7; ++i)
        EXPECT_EQ(p.texts[std::size_t(i)], absolute[std::size_t(i)]);
    EXPECT_FALSE(p.enabled[0]);
    EXPECT_TRUE(p.enabled[1] && p.enabled[5] && p.enabled[6]);
    EXPECT_TRUE(p.texts[7].isEmpty()) << "the label frame is left alone";

    // Choice 3 gives the label frame the relative form. It uses the first two boxes and the digit
    // count; the four between them are emptied and closed.
    p.chooseForm(3);
    const std::array<QString, 7> relative{"3", "-1", "", "", "", "", "27"};
    for (int i = 0; i < 7; ++i)
        EXPECT_EQ(p.texts[std::size_t(7 + i)], relative[std::size_t(i)]);
    EXPECT_TRUE(p.enabled[7] && p.enabled[8] && p.enabled[13]);
    EXPECT_FALSE(p.enabled[9] || p.enabled[12]);

    p.setChecked(false);
    EXPECT_FALSE(p.framesEnabled);
    for (bool w : p.windowColour)
        EXPECT_FALSE(w) << "all boxes greyed";
    // Switched on again, only the boxes that the chosen forms use may regain the window colour, so
    // colour and enabled state are compared box by box.
    p.setChecked(true);
    for (int i = 0; i < BarCodePage::Boxes; ++i)
        EXPECT_EQ(p.windowColour[std::size_t(i)], p.enabled[std::size_t(i)]) << i;

    // Restoring from stored texts chooses the forms and keeps the texts.
    p.setText(0, QStringLiteral("0"));
    p.setText(7, QStringLiteral("-1"));
    // The first box of a frame decides its form: -1 means absolute, another value such as 0 means
    // relative. Both frames change their form here. Unlike chooseForm this writes no default
    // values, so the 0 in box 0 and the -1 that the relative form left in box 8 stay.
    p.SetBarcodeView();
    EXPECT_EQ(p.form[0], BarCodePage::Relative);
    EXPECT_EQ(p.form[1], BarCodePage::Absolute);
    EXPECT_EQ(p.texts[0], QStringLiteral("0"));
    EXPECT_EQ(p.texts[8], QStringLiteral("-1"));

    EXPECT_FALSE(BarCodePage::keyAllowed(QChar(u'x')));
    // The minus has to be let in, as -1 is a regular value on this page; the byte boxes of the
    // print options refuse it.
    EXPECT_TRUE(BarCodePage::keyAllowed(QChar(u'-')));
}

TEST(BarCodePage, fillTextsFromTheCustomerOrThePrinterAndReadBack)
{
    // A set of zeros stands for values that were not stored.
    const BarValues none{};
    const BarValues relative{3, -1, 0, 0, 0, 0, 27};
    const BarValues printerLabel{-1, 3, 9, 9, 18, 9, 20};
    std::array<QString, BarCodePage::Boxes> empty;

    // With true the customer's own sets are taken, slip first and label second, and the two
    // printer sets after them are not used. Zeros are shown as empty boxes. Text 11 is the fifth
    // label value, 7 + 4, hence 18.
    auto own = BarCodePage::fillTexts(empty, true, relative, printerLabel, none, none);
    EXPECT_EQ(own[0], QStringLiteral("3"));
    EXPECT_EQ(own[1], QStringLiteral("-1"));
    EXPECT_TRUE(own[2].isEmpty() && own[5].isEmpty());
    EXPECT_EQ(own[6], QStringLiteral("27"));
    EXPECT_EQ(own[11], QStringLiteral("18"));
    // Reading back turns empty boxes into zeros again, so a set survives the way through the texts
    // unchanged.
    EXPECT_EQ(BarCodePage::valuesOf(own, 0), relative);

    // With false the customer's sets are ignored and the printer's are taken. The printer has none
    // for the slip, so that frame gets the built-in values, while its label set is used as it is.
    auto printer = BarCodePage::fillTexts(empty, false, relative, relative, none, printerLabel);
    const std::array<QString, 7> builtIn{"-1", "2", "9", "6", "15", "9", "23"};
    for (int i = 0; i < 7; ++i)
        EXPECT_EQ(printer[std::size_t(i)], builtIn[std::size_t(i)]);
    EXPECT_EQ(BarCodePage::valuesOf(printer, 7), printerLabel);
    auto labelBuiltIn = BarCodePage::fillTexts(empty, false, none, none, none, none);
    // The built-in digit count differs by frame: 24 for the label where the slip has 23.
    EXPECT_EQ(labelBuiltIn[13], QStringLiteral("24"));
}

TEST(BarCodePresets, maximumDigitsPerPreset)
{
    struct Case {
        qint32 p0;
        std::array<qint32, 5> widths;
        QVariant resolution;
        int target;
        std::optional<qint32> expected;
    };
    const std::array<qint32, 5> standard{2, 9, 6, 15, 9};
    // The same widths give more digits the finer the resolution: 9 at 300, 23 at 600 and 51 at
    // 1200 for target 0. Target 1 gives 24 at 600 and 54 at 1200, but the same 9 at 300. A null
    // resolution counts like 0 and gives no result.
    const Case cases[] = {
        {-1, standard, 600, 0, 23}, {-1, standard, 600, 1, 24}, {-1, standard, 300, 0, 9},
        {-1, standard, 300, 1, 9},  {-1, standard, 1200, 0, 51}, {-1, standard, 1200, 1, 54},
        {3, {-1, 0, 0, 0, 0}, 600, 0, 27}, {3, {-1, 0, 0, 0, 0}, 300, 1, 21}, {3, {-1, 0, 0, 0, 0}, 1200, 0, 21},
        // No computable count: an empty cell, never a division by zero.
        {-1, {0, 0, 0, 0, 0}, 600, 0, std::nullopt}, {-1, standard, 0, 0, std::nullopt},
        {-1, standard, QVariant(), 1, std::nullopt}, {3, {-1, 0, 0, 0, 0}, 0, 0, std::nullopt},
    };
    for (const Case &c : cases)
        EXPECT_EQ(BarCodePresets::maxDigits(c.p0, c.widths, c.resolution, c.target), c.expected)
            << c.p0 << " " << c.resolution.toInt() << " " << c.target;

    // The cells are the name, p0, the five widths and the count, so the fourth width, 0 here,
    // belongs in cell 5. Leaving it out makes room for more digits: 31 where the standard widths
    // give 23.
    const auto cells = BarCodePresets::rowCells(QStringLiteral("A"), -1, {2, 9, 6, 0, 9}, 600, 0);
    EXPECT_TRUE(cells[5].isEmpty()) << "a width of 0 leaves its cell empty";
    // The values are read from the cell texts without the name, and an empty cell becomes 0 again.
    const auto values = BarCodePresets::pickedValues(cells);
    EXPECT_EQ(values, (std::array<qint32, 7>{-1, 2, 9, 6, 0, 9, 31}));
    const auto broken = BarCodePresets::rowCells(QStringLiteral("B"), -1, {0, 0, 0, 0, 0}, 600, 0);
    EXPECT_TRUE(broken[7].isEmpty());
    // A preset without a count can still be picked; its last value is then 0.
    EXPECT_EQ(BarCodePresets::pickedValues(broken)[6], 0);
}

TEST(ItemPickerRules, rangesProposedAndCorrected)
{
    struct Proposal {
        const char *attr, *length, *start, *len;
        bool enabled;
    };
    // X and K are text items and open the range boxes with the whole item, but at most 98
    // characters: length 120 proposes 98, length 12 proposes 12. 9 and D are shown as * and stay
    // closed. DT and an empty attribute leave both boxes empty.
    const Proposal proposals[] = {
        {"X", "120", "1", "98", true}, {"K", "12", "1", "12", true}, {"9", "10", "*", "*", false},
        {"D", "6", "*", "*", false},   {"DT", "14", "", "", false},  {"", "", "", "", false},
    };
    for (const Proposal &p : proposals) {
        const auto r = ItemPickerRules::proposedRange(QString::fromUtf8(p.attr), QString::fromUtf8(p.length));
        EXPECT_EQ(r.start, QString::fromUtf8(p.start)) << p.attr;
        EXPECT_EQ(r.length, QString::fromUtf8(p.len)) << p.attr;
        EXPECT_EQ(r.enabled, p.enabled) << p.attr;
    }

    struct Leave {
        bool startBox;
        const char *itemLength, *start, *length, *startAfter, *lengthAfter;
    };
    // The box that was left decides what gives way. A start is kept within 1 and the item length,
    // and the length is cut to what remains: 15 of 12 gives 12 and 1. A length above the item
    // length is cut to fit behind the start, so 20 at start 5 gives 8. One that would fit the item
    // but not behind its start moves the start: 5 at start 10 gives start 8, ending at 12. An
    // empty length becomes 1.
    const Leave leaves[] = {
        {false, "120", "1", "99", "1", "98"}, {false, "12", "5", "20", "5", "8"}, {false, "12", "10", "5", "8", "5"},
        {true, "12", "15", "4", "12", "1"},   {true, "12", "0", "4", "1", "4"},   {true, "12", "abc", "4", "1", "4"},
        {true, "12", "", "4", "1", "4"},      {false, "12", "3", "", "3", "1"},
    };
    for (const Leave &l : leaves) {
        const auto t = l.startBox ? ItemPickerRules::leaveStart(QString::fromUtf8(l.itemLength), QString::fromUtf8(l.start),
                                                                QString::fromUtf8(l.length))
                                  : ItemPickerRules::leaveLength(QString::fromUtf8(l.itemLength), QString::fromUtf8(l.start),
                                                                 QString::fromUtf8(l.length));
        EXPECT_EQ(t.start, QString::fromUtf8(l.startAfter)) << l.start << "/" << l.length;
        EXPECT_EQ(t.length, QString::fromUtf8(l.lengthAfter)) << l.start << "/" << l.length;
    }
}

TEST(ItemPickerRules, remarksEntries)
{
    // The refusals each have their own reason: F00164 is left out although it is a text item,
    // attribute 9 is no text, and a number starting with G is not taken even with attribute K.
    EXPECT_TRUE(ItemPickerRules::remarksItem(QStringLiteral("F00012"), QStringLiteral("X")));
    EXPECT_FALSE(ItemPickerRules::remarksItem(QStringLiteral("F00164"), QStringLiteral("X")));
    EXPECT_FALSE(ItemPickerRules::remarksItem(QStringLiteral("F00013"), QStringLiteral("9")));
    EXPECT_FALSE(ItemPickerRules::remarksItem(QStringLiteral("G00012"), QStringLiteral("K")));
    // The entry shows the number without its F, then the padded name, and carries the full number
    // after a colon at its end. This lets remarksItemOf get the item back from the text alone.
    const QString entry = ItemPickerRules::remarksEntryText(QStringLiteral("F00012"), QStringLiteral("単位"));
    EXPECT_TRUE(entry.startsWith(QStringLiteral("00012 単位     ")));
    EXPECT_TRUE(entry.endsWith(QStringLiteral(":F00012")));
    EXPECT_TRUE(ItemPickerRules::remarksEntryMatches(entry, QStringLiteral("F00012")));
    EXPECT_FALSE(ItemPickerRules::remarksEntryMatches(entry, QStringLiteral("F00013")));
    EXPECT_EQ(ItemPickerRules::remarksItemOf(entry), QStringLiteral("F00012"));
    // The two conversions undo each other: the edit box works with a bare line feed, while the
    // wording is kept with CR LF.
    EXPECT_EQ(ItemPickerRules::wordingOf(QStringLiteral("a\nb")), QStringLiteral("a\r\nb"));
    EXPECT_EQ(ItemPickerRules::plainTextOf(QStringLiteral("a\r\nb")), QStringLiteral("a\nb"));
}

TEST(CustomerListRules, sortingKeysAndTheDeleteWalk)
{
    CustomerListRules::SortState s;
    // A click on the current column turns the order round, and a click on another one starts
    // ascending. The first click on column 0 already gives descending, because the list starts out
    // ascending by that column.
    const std::pair<int, bool> clicks[] = {{0, true}, {0, false}, {2, false}, {2, true}, {1, false}};
    for (const auto &[column, descending] : clicks) {
        s.headerClicked(column);
        EXPECT_EQ(s.column, column);
        EXPECT_EQ(s.descending, descending);
    }
    // Ascending order has to put the rows without the mark before the marked ones.
    EXPECT_LT(CustomerListRules::sortText(false), CustomerListRules::sortText(true));
    EXPECT_EQ(CustomerListRules::customerKey(CustomerListRules::rowKey(QStringLiteral("17"))), QStringLiteral("17"));

    using C = CustomerListRules::Command;
    // Ctrl is what makes N a command; an added Shift does not matter, and N alone does nothing.
    EXPECT_EQ(CustomerListRules::commandForKey(Qt::Key_N, Qt::ControlModifier | Qt::ShiftModifier), C::New);
    EXPECT_EQ(CustomerListRules::commandForKey(Qt::Key_N, Qt::NoModifier), C::None);
    EXPECT_EQ(CustomerListRules::commandForKey(Qt::Key_Return, Qt::NoModifier), C::Edit);
    EXPECT_EQ(CustomerListRules::commandForKey(Qt::Key_F5, Qt::NoModifier), C::Refresh);
    EXPECT_EQ(CustomerListRules::commandForKey(Qt::Key_Delete, Qt::NoModifier), C::Delete);

    // Two adjacent selected rows both go; a refused one stays and the walk goes on.
    std::vector<std::pair<char, bool>> rows{{'a', false}, {'b', true}, {'c', true}, {'d', false}, {'e', true}, {'f', true}};
    // The walk has to ask for the row count again and look at the same index after a deletion.
    // Once b at 1 is gone, c slides into its place, and a forward walk that stepped on would miss
    // it. After the refused e it must step on, or it would never end; f is still deleted, which
    // leaves a, d and e.
    CustomerListRules::deleteSelectedRows(
        [&] { return int(rows.size()); }, [&](int i) { return rows[std::size_t(i)].second; },
        [&](int i) {
            // False reports a refusal: the row stays in the list and keeps its index.
            if (rows[std::size_t(i)].first == 'e')
                return false;
            rows.erase(rows.begin() + i);
            return true;
        });
    std::string left;
    for (const auto &r : rows)
        left += r.first;
    EXPECT_EQ(left, "ade");
}

TEST(CustomerWindows, registeredWhenTheLibraryIsLoaded)
{
    // Nothing here registers the windows: loading the library did. The dialog then runs, and fails
    // for want of a database, where an unregistered ShowDialog would quietly return false.
    nlCustom c;
    try {
        c.ShowDialog();
        ADD_FAILURE() << "no dialog was run";
    } catch (const NlError &e) {
        // The number is checked as well, so that an NlError raised for another reason does not
        // pass as the missing database.
        EXPECT_EQ(e.number(), 91);
    }
}
