/*
 * Runs the company code, company name and tax rate checks over tables of typed texts. Each check
 * returns a FieldCheck holding the verdict, the text to show in the box and the message, which is
 * empty on success. The returned text matters on failure too, since it may be trimmed or shortened
 * by then. Lengths count bytes, not characters: a half-width character is one byte and a
 * full-width one two.
 */
#include "SUBMODULE/environment/forms/CompanyChecks.h"
#include <gtest/gtest.h>

using namespace Jorv_Environment;

namespace {
const QString EmptyOwn = QStringLiteral("自社の統一企業ｺｰﾄﾞを 12 桁以内で入力してください");
const QString HalfOnly = QStringLiteral("統一企業ｺｰﾄﾞは半角のみ入力可能です");
}

// Conversion to half width comes before the length check, so twelve full-width digits pass. Kanji
// have no half-width form and fail. A code of 13 digits is refused with the same half-width
// message and is not cut.
TEST(CompanyChecks, codeIsTrimmedMadeHalfWidthAndLimitedToTwelveSingleBytes)
{
    struct Row { QString text; bool ok; QString shown; QString message; };
    const std::vector<Row> rows = {
        {QStringLiteral(" 1234567890 "), true, QStringLiteral("1234567890"), {}},
        {QStringLiteral("ＡＢ１２"), true, QStringLiteral("AB12"), {}},
        {QStringLiteral("１２３４５６７８９０１２"), true, QStringLiteral("123456789012"), {}},
        {QStringLiteral("ｱｲｳ"), true, QStringLiteral("ｱｲｳ"), {}},                      // half-width katakana is one byte
        {QStringLiteral("   "), false, QString(), EmptyOwn},
        {QStringLiteral("12漢字"), false, QStringLiteral("12漢字"), HalfOnly},
        {QStringLiteral("1234567890123"), false, QStringLiteral("1234567890123"), HalfOnly},
    };
    for (const auto &r : rows) {
        const FieldCheck c = CompanyChecks::checkCode(r.text, EmptyOwn);
        EXPECT_EQ(c.ok, r.ok) << r.text.toStdString();
        EXPECT_EQ(c.text, r.shown) << r.text.toStdString();
        EXPECT_EQ(c.message, r.message) << r.text.toStdString();
    }
    // The caller supplies the message for an empty code, which lets one check serve both the own
    // code and the supplier code. A null string counts as empty.
    EXPECT_EQ(CompanyChecks::checkCode(QString(), CompanyChecks::emptySupplierCodeMessage()).message,
              QStringLiteral("受注者の統一企業ｺｰﾄﾞを 12 桁以内で入力してください"));
}

// Unlike a code, a name keeps its leading blank and its full-width characters. Fifteen double-byte
// characters fill the 30 bytes exactly; a sixteenth makes 32, so the name is refused and handed
// back already cut.
TEST(CompanyChecks, nameLosesTrailingBlanksAndIsCutToThirtyBytes)
{
    const QString tooLong = QStringLiteral("会社名は 30ﾊﾞｲﾄ 以内で入力してください");
    struct Row { QString text; bool ok; QString shown; QString message; };
    const std::vector<Row> rows = {
        {QStringLiteral(" 株式会社　テスト  "), true, QStringLiteral(" 株式会社　テスト"), {}},
        {QString(15, QChar(u'あ')), true, QString(15, QChar(u'あ')), {}},
        {QString(16, QChar(u'あ')), false, QString(15, QChar(u'あ')), tooLong},
        // The 30th byte would be the first half of a double-byte character: that character goes.
        {QStringLiteral("A") + QString(15, QChar(u'あ')), false, QStringLiteral("A") + QString(14, QChar(u'あ')), tooLong},
        {QStringLiteral("　 "), false, QString(), QStringLiteral("会社名を入力してください")},
    };
    for (const auto &r : rows) {
        const FieldCheck c = CompanyChecks::checkName(r.text);
        EXPECT_EQ(c.ok, r.ok) << r.text.toStdString();
        EXPECT_EQ(c.text, r.shown) << r.text.toStdString();
        EXPECT_EQ(c.message, r.message) << r.text.toStdString();
    }
}

// 8.125 and 8.375 are exact in binary and therefore true ties: 812.5 goes to the even 812 and
// 837.5 to the even 838. Text without a leading number, or no text, counts as 0 and is accepted. A
// rate out of range comes back unchanged.
TEST(CompanyChecks, taxRateIsRoundedToTwoPlacesHalfToEvenWithinZeroToNinetyNinePointNineNine)
{
    const QString range = QStringLiteral("消費税率は 0 ～ 99.99 の範囲で入力してください");
    struct Row { QString text; bool ok; QString shown; };
    const std::vector<Row> rows = {
        {QStringLiteral("8.125"), true, QStringLiteral("8.12")},
        {QStringLiteral("8.375"), true, QStringLiteral("8.38")},
        {QStringLiteral("5"), true, QStringLiteral("5")},
        {QStringLiteral("10.5%"), true, QStringLiteral("10.5")},
        {QStringLiteral("99.99"), true, QStringLiteral("99.99")},
        {QStringLiteral("abc"), true, QStringLiteral("0")},
        {QString(), true, QStringLiteral("0")},
        {QStringLiteral("100"), false, QStringLiteral("100")},
        {QStringLiteral("-5"), false, QStringLiteral("-5")},
    };
    for (const auto &r : rows) {
        const FieldCheck c = CompanyChecks::checkTaxRate(r.text);
        EXPECT_EQ(c.ok, r.ok) << r.text.toStdString();
        EXPECT_EQ(c.text, r.shown) << r.text.toStdString();
        EXPECT_EQ(c.message, r.ok ? QString() : range) << r.text.toStdString();
    }
    EXPECT_FLOAT_EQ(CompanyChecks::taxRateOf(QStringLiteral("8.12")), 8.12f);
    // 8.5 and 5 are exact as floats; the text carries no padding zeros and no trailing point.
    EXPECT_EQ(CompanyChecks::taxRateText(8.5f), QStringLiteral("8.5"));
    EXPECT_EQ(CompanyChecks::taxRateText(5.0f), QStringLiteral("5"));
    for (QChar c : QStringLiteral("0123456789."))
        EXPECT_TRUE(CompanyChecks::taxKeyAllowed(c));
    // The minus sign is refused as a key, yet checkTaxRate still has to reject "-5" as a text.
    for (QChar c : QStringLiteral("-a,％ "))
        EXPECT_FALSE(CompanyChecks::taxKeyAllowed(c));
}
