// Turning caught exceptions into the error the system reports, its shown text, and going on after
// an error on purpose.
#include "common/ErrorHandling.h"
#include <QDir>
#include <cerrno>
#include <gtest/gtest.h>
#include <functional>
#include <stdexcept>

namespace {

// Not derived from std::exception, so a handler for that base misses it and only catch (...) takes
// it. It carries no text to report.
struct NotStd {};

}  // namespace

TEST(NlErrorText, numberedDescriptionPutsTheNumberInParentheses)
{
    // The number keeps its sign inside the parentheses. An empty description is no special case:
    // separator, number and closing bracket still follow, which gives " (0)".
    const struct {
        NlError error;
        QString between;
        QString expected;
    } cases[] = {
        {NlError(3022, QStringLiteral("DAO.Database"), QStringLiteral("重複")), QStringLiteral(" ("), QStringLiteral("重複 (3022)")},
        {NlError(-2147221504, QString(), QStringLiteral("x")), QStringLiteral("("), QStringLiteral("x(-2147221504)")},
        {NlError(0, QString(), QString()), QStringLiteral(" ("), QStringLiteral(" (0)")},
    };
    for (const auto &c : cases)
        EXPECT_EQ(numberedDescription(c.error, c.between), c.expected);
    // With the second argument left out, the separator is " (" including its leading blank.
    EXPECT_EQ(numberedDescription(NlError(5, QString(), QStringLiteral("a"))), QStringLiteral("a (5)"));
}

TEST(NlErrorConversion, anNlErrorKeepsItsValuesAndOtherExceptionsBecomeNumberZero)
{
    // The second argument is only a fallback source: an NlError already has its own, so "caller"
    // must not replace "nlCustom".
    const NlError kept = toNlError(NlError(94, QStringLiteral("nlCustom"), QStringLiteral("Null")), QStringLiteral("caller"));
    EXPECT_EQ(kept.number(), 94);
    EXPECT_EQ(kept.source(), QStringLiteral("nlCustom"));
    EXPECT_EQ(kept.description(), QStringLiteral("Null"));

    // A standard exception has neither number nor source, so it gets 0 and the name passed in, and
    // its what() text becomes the description.
    const NlError other = toNlError(std::runtime_error("disk gone"), QStringLiteral("viewDelivery"));
    EXPECT_EQ(other.number(), 0);
    EXPECT_EQ(other.source(), QStringLiteral("viewDelivery"));
    EXPECT_EQ(other.description(), QStringLiteral("disk gone"));
}

TEST(NlErrorConversion, currentNlErrorReadsTheExceptionBeingHandledOfAnyType)
{
    // currentNlError is not handed the exception but finds the one being handled, so it has to be
    // called inside the catch block.
    const auto caught = [](const std::function<void()> &raise) {
        try {
            raise();
        } catch (...) {
            return currentNlError(QStringLiteral("Nalo"));
        }
        // Reached only when raise returns normally. The -1 and empty texts make each of the three
        // calls below fail a check in that case.
        return NlError(-1, QString(), QString());
    };
    const NlError nl = caught([] { throw NlError(13, QStringLiteral("vb"), QStringLiteral("型")); });
    EXPECT_EQ(nl.number(), 13);
    EXPECT_EQ(nl.source(), QStringLiteral("vb"));
    EXPECT_EQ(caught([] { throw std::out_of_range("row 7"); }).description(), QStringLiteral("row 7"));
    const NlError odd = caught([] { throw NotStd{}; });
    EXPECT_EQ(odd.number(), 0);
    EXPECT_EQ(odd.source(), QStringLiteral("Nalo"));
    EXPECT_EQ(odd.description(), NlError::undefinedErrorText());
}

TEST(ResumeNext, goesOnAfterAnyErrorAndSaysWhetherTheStepRan)
{
    int steps = 0;
    EXPECT_TRUE(vb::resumeNext([&] { ++steps; }));
    // False reports the error but undoes nothing: the increment made before the throw stays
    // counted.
    EXPECT_FALSE(vb::resumeNext([&] { ++steps; throw NlError(6, QString(), QString()); ++steps; }));
    EXPECT_FALSE(vb::resumeNext([] { throw NotStd{}; }));
    EXPECT_EQ(steps, 2);   // the step ran up to its error, nothing after it

    EXPECT_EQ(vb::valueOr([] { return 42; }, -1), 42);
    // A lambda that only throws would be deduced to return void, so the result type has to be
    // written out.
    EXPECT_EQ(vb::valueOr([]() -> int { throw std::runtime_error("no column"); }, -1), -1);
    EXPECT_EQ(vb::valueOr([]() -> QString { throw NlError(3265, QString(), QString()); }, QStringLiteral("none")),
              QStringLiteral("none"));
}

TEST(NlErrorText, aFailedFileOperationIsNumberedAndWordedAsTheRunTimeDoes)
{
    const QString here = QDir::currentPath() + QStringLiteral("/missing.dat");
    // Several system errors share one number, such as EACCES and EROFS with 70. ENOENT alone is
    // ambiguous, so the path decides: an existing folder without the file gives 53, a missing
    // folder gives 76.
    const struct {
        int systemError;
        QString path;
        qint32 number;
        QString text;
    } cases[] = {
        {ENOSPC, QString(), 61, QStringLiteral("ディスクがいっぱいです。")},
        {EFBIG, QString(), 61, QStringLiteral("ディスクがいっぱいです。")},
        {EACCES, QString(), 70, QStringLiteral("書き込みできません。")},
        {EROFS, QString(), 70, QStringLiteral("書き込みできません。")},
        {EISDIR, QString(), 75, QStringLiteral("パス名が無効です。")},
        {ENOENT, here, 53, QStringLiteral("ファイルが見つかりません。")},
        {ENOENT, QDir::currentPath() + QStringLiteral("/no such folder/x.dat"), 76, QStringLiteral("パスが見つかりません。")},
        {EIO, QString(), 57, QStringLiteral("デバイス I/O エラーです。")},
    };
    for (const auto &c : cases) {
        try {
            // The call has to leave by throwing; a plain return runs into the failure on the next
            // line.
            NlError::raiseFileError(c.systemError, QStringLiteral("JORVCOOP"), c.path);
            ADD_FAILURE() << c.systemError << " raised nothing";
        } catch (const NlError &e) {
            EXPECT_EQ(e.number(), c.number) << c.systemError;
            EXPECT_EQ(e.description(), c.text) << c.systemError;
            EXPECT_EQ(e.source(), QStringLiteral("JORVCOOP"));
        }
    }
}
