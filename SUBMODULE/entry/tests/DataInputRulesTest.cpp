// The entry form's rules without a window: one table per rule family.
#include "SUBMODULE/entry/modDataInput.h"

#include <QDateTime>
#include <gtest/gtest.h>

using namespace Jorv_Input;

namespace {
// Gives the failure messages a UTF-8 std::string, which a standard stream can print.
std::string s(const QString &t) { return t.toStdString(); }
}

TEST(DataInputRules, keyFiltersDropWhatCannotBelongToTheValue)
{
    // The point is the one row on which the two filters differ. The rows on both sides of the
    // printable range, Backspace and Enter below it and a kana above it, pin that the filters
    // reject by range and do not merely accept digits.
    const struct { QChar c; bool numeric; bool date; } rows[] = {
        {u'5', true, true}, {u'.', true, false}, {u'-', false, false}, {u'+', false, false},
        {u',', false, false}, {u' ', false, false}, {u'a', false, false}, {u'~', false, false},
        {QChar(8), true, true},          // Backspace
        {QChar(13), true, true},         // Enter
        {u'あ', true, true},             // a double-byte character passes the filter
    };
    for (const auto &r : rows) {
        // The code is printed as a number because control characters would be invisible in a
        // failure message.
        EXPECT_EQ(numericKeyPasses(r.c), r.numeric) << int(r.c.unicode());
        EXPECT_EQ(dateKeyPasses(r.c), r.date) << int(r.c.unicode());
    }
    // The digit and the hyphen are there to show that characters without a capital come through
    // unchanged.
    QString typed = QStringLiteral("abc1-z");
    for (QChar &c : typed)
        c = toCapital(c);
    EXPECT_EQ(typed, QStringLiteral("ABC1-Z"));
}

TEST(DataInputRules, widthChecksConvertTrimAndQuoteTheMaximum)
{
    // The maximum applies to the converted text, not to the typed one: ガギグ is three characters as
    // typed but six once narrowed, so it fails a maximum of 5, while ガギ becomes four and just fits
    // 4. In the other direction the two characters ｶﾞ widen to the single ガ.
    const struct { bool half; QString in; int max; bool ok; QString out; } rows[] = {
        {true, QStringLiteral("ＡＢＣ  "), 23, true, QStringLiteral("ABC")},
        {true, QStringLiteral("ＡＢ山"), 23, false, QStringLiteral("AB山")},
        {true, QStringLiteral("ｶﾞｷﾞ"), 4, true, QStringLiteral("ｶﾞｷﾞ")},
        // A voiced katakana narrows to two characters: three of them no longer fit in five.
        {true, QStringLiteral("ガギグ"), 5, false, QStringLiteral("ｶﾞｷﾞｸﾞ")},
        {true, QStringLiteral("ガギ"), 4, true, QStringLiteral("ｶﾞｷﾞ")},
        {false, QStringLiteral("abc "), 7, true, QStringLiteral("ａｂｃ")},
        {false, QStringLiteral("ｶﾞ"), 7, true, QStringLiteral("ガ")},
        {false, QStringLiteral("　　"), 7, true, QStringLiteral("　　")},   // full-width blanks are kept
        {false, QStringLiteral("é"), 7, false, QStringLiteral("é")},
        // No Shift-JIS code: it would print, export and come back as "?".
        {true, QStringLiteral("café"), 23, false, QStringLiteral("café")},
        {true, QStringLiteral("A–B"), 23, false, QStringLiteral("A–B")},
        {true, QStringLiteral("A?B"), 23, true, QStringLiteral("A?B")},
        {true, QStringLiteral("ｱ-1"), 23, true, QStringLiteral("ｱ-1")},
    };
    for (const auto &r : rows) {
        const WidthResult w = r.half ? checkHalfWidth(r.in, r.max) : checkFullWidth(r.in, r.max);
        EXPECT_EQ(w.ok, r.ok) << s(r.in);
        // The text is compared for refused rows too: a refusal still hands back the trimmed and
        // converted text, so ＡＢ山 comes back as AB山.
        EXPECT_EQ(w.text, r.out) << s(r.in);
        if (!r.ok && r.half) {
            EXPECT_EQ(w.title, QStringLiteral("入力ﾁｪｯｸ - 半角項目"));
            EXPECT_EQ(w.message, QStringLiteral("半角文字のみ入力可能です\r\n最大文字数は %1 桁です").arg(r.max));
        } else if (!r.ok) {
            EXPECT_EQ(w.title, QStringLiteral("入力ﾁｪｯｸ - 漢字項目"));
            // The maximum can be written out here because the full-width rows all use 7; a row
            // with another maximum would need it filled in as in the half-width branch.
            EXPECT_EQ(w.message, QStringLiteral("全角文字のみ入力可能です\r\n最大文字数は 7 桁です"));
        }
    }
}

TEST(DataInputRules, keyItemsLoseBlanksOfBothWidthsAtBothEndsAsTheTakeInReadsThem)
{
    // Blanks go before the length is judged. With the maximum of 23 used below, 22 letters and two
    // full-width blanks are 24 characters as typed but 22 afterwards, and 24 blanks before a K
    // leave just one.
    const struct { QString in; bool ok; QString out; } rows[] = {
        {QStringLiteral(" A1 "), true, QStringLiteral("A1")},
        {QStringLiteral("AB　"), true, QStringLiteral("AB")},        // a trailing full-width blank
        {QStringLiteral("AB 　"), true, QStringLiteral("AB")},
        {QStringLiteral("ＡＢ　 　"), true, QStringLiteral("AB")},
        {QStringLiteral("　 AB　"), true, QStringLiteral("AB")},
        {QStringLiteral("A　B　"), true, QStringLiteral("A B")},     // a blank inside stays, narrowed
        {QString(22, u'K') + QStringLiteral("　　"), true, QString(22, u'K')},   // fits once the blanks are gone
        {QStringLiteral("山　"), false, QStringLiteral("山")},
        {QStringLiteral("　ＡＢ"), true, QStringLiteral("AB")},      // a full-width blank too
        {QStringLiteral("  A B"), true, QStringLiteral("A B")},       // blanks inside stay
        {QString(24, u' ') + QStringLiteral("K"), true, QStringLiteral("K")},   // fits once the blanks are gone
        {QStringLiteral(" 山"), false, QStringLiteral("山")},
    };
    for (const auto &r : rows) {
        const WidthResult w = checkKeyItem(r.in, 23);
        EXPECT_EQ(w.ok, r.ok) << s(r.in);
        // A refused key has lost its outer blanks as well: " 山" fails because of the double-byte
        // character, yet returns 山 alone.
        EXPECT_EQ(w.text, r.out) << s(r.in);
    }
}

TEST(DataInputRules, quantitiesRoundHalfToEvenAndClampWithoutRefusing)
{
    // Rounding comes before the comparison with the maximum: 999999999.9996 rounds to
    // 1000000000.000, which is over 999999999.999 and is therefore clamped. The two small rows are
    // exact ties: 0.0005 lies between 0.000 and 0.001 and goes to the even 0.000, 0.0015 lies
    // between 0.001 and 0.002 and goes to 0.002. A second point ends the number, so 12.3.4 reads
    // as 12.3.
    const struct { QString in; QString out; bool clamped; } rows[] = {
        {QStringLiteral("12.50"), QStringLiteral("12.5"), false},
        {QStringLiteral("12."), QStringLiteral("12"), false},
        {QString(), QStringLiteral("0"), false},
        {QStringLiteral("0.0005"), QStringLiteral("0"), false},      // half to the even neighbour
        {QStringLiteral("0.0015"), QStringLiteral("0.002"), false},
        {QStringLiteral("1 2.3"), QStringLiteral("12.3"), false},    // blanks are skipped
        {QStringLiteral("12.3.4"), QStringLiteral("12.3"), false},
        {QStringLiteral("-5"), QStringLiteral("0"), false},          // a sign is no part of a quantity
        {QStringLiteral("999999999.999"), QStringLiteral("999999999.999"), false},
        {QStringLiteral("1000000000"), QStringLiteral("999999999.999"), true},
        {QStringLiteral("999999999.9996"), QStringLiteral("999999999.999"), true},
    };
    for (const auto &r : rows) {
        const QuantityResult q = normaliseQuantity(r.in);
        EXPECT_EQ(q.text, r.out) << s(r.in);
        EXPECT_EQ(q.clamped, r.clamped) << s(r.in);
    }
    // The last row fixes the boundary: a package quantity equal to the delivered one also reports
    // the whole delivery, though the text does not change. 4.0004 is rounded to three places like
    // other quantities and, being below 12, stays a package size of its own.
    const struct { QString in; QString delivered; QString out; bool whole; } pkgs[] = {
        {QStringLiteral("0"), QStringLiteral("12"), QStringLiteral("12"), true},
        {QString(), QStringLiteral("12"), QStringLiteral("12"), true},
        {QStringLiteral("15"), QStringLiteral("12"), QStringLiteral("12"), true},
        {QStringLiteral("4.0004"), QStringLiteral("12"), QStringLiteral("4"), false},
        {QStringLiteral("12"), QStringLiteral("12"), QStringLiteral("12"), true},
    };
    for (const auto &r : pkgs) {
        const PackageQuantityResult p = normalisePackageQuantity(r.in, r.delivered);
        EXPECT_EQ(p.text, r.out) << s(r.in);
        EXPECT_EQ(p.wholeDelivery, r.whole) << s(r.in);
    }
}

TEST(DataInputRules, unitPriceKeepsThePlacesOfItsCurrency)
{
    // Unlike a quantity, a price must be a number as a whole: 1.2.3 gives 0 here, where a quantity
    // would keep the leading 1.2. A price over the maximum is refused rather than clamped, and its
    // text stays as typed. The same rounding works at different places: 1234.5678 becomes 1234.568
    // for yen, and 1.123456 becomes 1.12346 for other currencies.
    const struct { QString in; bool yen; bool ok; QString out; } rows[] = {
        {QStringLiteral("1234.5678"), true, true, QStringLiteral("1234.568")},
        {QStringLiteral("1.123456"), false, true, QStringLiteral("1.12346")},
        {QString(), true, true, QStringLiteral("0")},
        {QStringLiteral("1.2.3"), false, true, QStringLiteral("0")},
        {QStringLiteral("12.0"), true, true, QStringLiteral("12")},
        {QStringLiteral("999999999.999"), true, true, QStringLiteral("999999999.999")},
        {QStringLiteral("1000000000"), true, false, QStringLiteral("1000000000")},
        {QStringLiteral("99999999999.99999"), false, true, QStringLiteral("99999999999.99999")},
        {QStringLiteral("100000000000"), false, false, QStringLiteral("100000000000")},
    };
    for (const auto &r : rows) {
        const UnitPriceResult p = checkUnitPrice(r.in, r.yen);
        EXPECT_EQ(p.ok, r.ok) << s(r.in);
        EXPECT_EQ(p.text, r.out) << s(r.in);
    }
    // Title and message both follow the yen flag, so each currency kind is refused once with its
    // own wording and limit.
    const UnitPriceResult yen = checkUnitPrice(QStringLiteral("1000000000"), true);
    EXPECT_EQ(yen.title, QStringLiteral("[単価] - 入力ﾁｪｯｸ"));
    EXPECT_EQ(yen.message, QStringLiteral("単価の最大値は 999,999,999.999 です"));
    const UnitPriceResult usd = checkUnitPrice(QStringLiteral("100000000000"), false);
    EXPECT_EQ(usd.title, QStringLiteral("[単価 (外貨)] - 入力ﾁｪｯｸ"));
    EXPECT_EQ(usd.message, QStringLiteral("単価 (外貨)の最大値は 99,999,999,999.99999 です"));
    EXPECT_TRUE(isYen(QStringLiteral(" JPY ")));
    // Outer blanks are forgiven but case is not: a lower-case code counts as a foreign currency
    // and gets five decimals.
    EXPECT_FALSE(isYen(QStringLiteral("jpy")));
}

TEST(DataInputRules, datesTakeSixOrEightDigitsInsideTheWindow)
{
    const QString length = QStringLiteral("日付の入力が不正です\r\n6 桁 または 8 桁で入力してください");
    const QString invalid = QStringLiteral("入力された値は日付として認識できません");
    const QString range = QStringLiteral("日付が入力可能範囲外です\r\n\r\n入力可能範囲 ： 1952年 1月 1日 ～ 2051年12月31日");
    // Two-digit years read as the take-in reads the files that the export writes: 00-51 this century.
    const struct { QString in; QString out; QString message; } rows[] = {
        {QString(), QString(), QString()},
        {QStringLiteral("500101"), QStringLiteral("20500101"), QString()},
        {QStringLiteral("511231"), QStringLiteral("20511231"), QString()},
        {QStringLiteral("520101"), QStringLiteral("19520101"), QString()},
        {QStringLiteral("000229"), QStringLiteral("20000229"), QString()},
        {QStringLiteral("20050110"), QStringLiteral("20050110"), QString()},
        {QStringLiteral("19520101"), QStringLiteral("19520101"), QString()},
        {QStringLiteral("20511231"), QStringLiteral("20511231"), QString()},
        {QStringLiteral("19511231"), QString(), range},
        {QStringLiteral("20520101"), QString(), range},
        {QStringLiteral("20050230"), QString(), invalid},
        {QStringLiteral("2005011"), QString(), length},
        {QStringLiteral("12"), QString(), length},
        {QStringLiteral("2005ab10"), QString(), invalid},
    };
    for (const auto &r : rows) {
        const DateResult d = checkDate(r.in);
        EXPECT_EQ(d.ok, r.message.isEmpty()) << s(r.in);
        EXPECT_EQ(d.message, r.message) << s(r.in);
        // After a refusal the returned text is left open; only the message is pinned.
        if (d.ok) {
            EXPECT_EQ(d.text, r.out) << s(r.in);
        }
    }
}

TEST(DataInputRules, dataKindCaptionsAndTaxClasses)
{
    // A default-constructed QVariant stands for a database Null.
    const QVariant null;
    // The sub value matters in the 0502 rows, where 2 adds the waiting note and both 1 and Null
    // leave it out. Kinds are compared with case, so 999g, like an unknown or Null kind, falls
    // back to the manual-entry caption.
    const struct { QVariant kind; QVariant sub; QString caption; } rows[] = {
        {QStringLiteral("0502"), QStringLiteral("2"), QStringLiteral("[注文情報 納入指示待ち]")},
        {QStringLiteral("0502"), QStringLiteral("1"), QStringLiteral("[注文情報]")},
        {QStringLiteral("0502"), null, QStringLiteral("[注文情報]")},
        {QStringLiteral("0703"), null, QStringLiteral("[納入指示情報]")},
        {QStringLiteral("9999"), null, QStringLiteral("[納品情報(1D)]")},
        {QStringLiteral("9990"), null, QStringLiteral("[納品情報(2E)]")},
        {QStringLiteral("999G"), null, QStringLiteral("[納品情報(2G)]")},
        {QStringLiteral("999g"), null, QStringLiteral("[手入力]")},
        {QStringLiteral("0503"), null, QStringLiteral("[手入力]")},
        {null, null, QStringLiteral("[手入力]")},
    };
    for (const auto &r : rows)
        EXPECT_EQ(dataKindCaption(r.kind, r.sub), r.caption) << s(r.kind.toString());

    EXPECT_EQ(taxClassIndex(QStringLiteral("9"), true), 4);
    EXPECT_EQ(taxClassIndex(QStringLiteral("2"), true), 1);
    // 5 is no listed class, so the currency decides as it does for Null: entry 0 for a yen row,
    // entry 1 for a foreign one.
    EXPECT_EQ(taxClassIndex(QStringLiteral("5"), true), 0);
    EXPECT_EQ(taxClassIndex(null, true), 0);
    EXPECT_EQ(taxClassIndex(null, false), 1);
}

TEST(DataInputRules, ordererEntriesAreFoundByCodeOrTheLongestListedPrefix)
{
    // The order matters because the search starts at the end: for A100E it meets the exact entry
    // before A100, which also begins that code and would fit too.
    const QStringList entries = {
        ordererEntryText(QStringLiteral("Alpha"), QStringLiteral("A100")),
        ordererEntryText(QStringLiteral("Alpha East"), QStringLiteral("A100E")),
        ordererEntryText(QStringLiteral("Beta"), QStringLiteral("B200")),
    };
    EXPECT_EQ(findOrdererEntry(entries, QStringLiteral("A100E")), 1);
    // A100E does not begin A100W but A100 does, so an unlisted sub code leads to its main
    // customer.
    EXPECT_EQ(findOrdererEntry(entries, QStringLiteral("A100W")), 0);   // sub code without an entry
    // The prefix rule works one way only: the longer key A100E must not be taken for the shorter
    // code A100.
    EXPECT_EQ(findOrdererEntry(entries, QStringLiteral("A100")), 0);
    EXPECT_EQ(findOrdererEntry(entries, QStringLiteral("a100")), -1);   // exact, case included
    EXPECT_EQ(findOrdererEntry(entries, QStringLiteral("C300")), -1);
    EXPECT_EQ(ordererKeyOf(entries[1]), QStringLiteral("A100E"));
    // The colon inside the name is deliberate: an own-code entry is split at the tab, so a colon
    // in the name cannot cut the key short.
    EXPECT_EQ(ownCodeKeyOf(ownCodeEntryText(QStringLiteral("Own: Co"), QStringLiteral("M1"))), QStringLiteral("M1"));
}

TEST(DataInputRules, storedValuesShowAsStored)
{
    // Mantissa 12500 with three places is 12.500; the trailing zeros must not be shown.
    EXPECT_EQ(storedText(QVariant::fromValue(Decimal::fromMantissa(12500, 3))), QStringLiteral("12.5"));
    EXPECT_EQ(storedText(QVariant(qint64(1520))), QStringLiteral("1520"));
    EXPECT_EQ(storedText(QVariant()), QString());
    // Stored text keeps its outer blanks, unlike typed text that goes through the width checks.
    EXPECT_EQ(storedText(QStringLiteral(" A ")), QStringLiteral(" A "));
    EXPECT_EQ(storedDate(QDateTime(QDate(2005, 1, 2), QTime(0, 0))), QStringLiteral("20050102"));
    EXPECT_EQ(storedDate(QVariant()), QString());
}
