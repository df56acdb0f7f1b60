/*
 * Checks the decisions the start-up takes without showing anything: what the command line asks
 * for, where the database lies, whether a version is acceptable and how an error is worded. The
 * functions under test hand back values, so the tests compare results and need no dialogs. The
 * command-line tests work on real files, links and a FIFO in temporary folders, since the outcome
 * depends on what the file system finds under a name. parseArguments gives a kind together with
 * either a path to take in or a message for the user.
 */
#include "main/StartupRules.h"
#include "common/FileName.h"
#include "testing/NaloTest.h"
#include <QDir>
#include <QFile>
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using startup::CommandLine;

namespace {

// Creates a file of one byte. A failed ASSERT leaves only this helper, not the test that called
// it.
void touch(const QString &path)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("x");
}

}  // namespace

TEST(CommandLineText, oneQuotedPathOrOneWordIsAPath)
{
    struct Case {
        const char *line;
        bool accepted;
        const char *path;
    };
    // The whole line must be one quoted path, or one word without quotes. The last case shows why
    // looking at the two ends is not enough: "a" "b" starts and ends with a quote, yet the quotes
    // inside it make it two paths.
    const Case cases[] = {
        {"C:\\data\\a.txt", true, "C:\\data\\a.txt"},
        {"\"C:\\my data\\a.txt\"", true, "C:\\my data\\a.txt"},
        {"\"a.txt\"", true, "a.txt"},
        {"C:\\my data\\a.txt", false, ""},          // blanks without quotes
        {"\"a.txt\" b", false, ""},                  // quoted path followed by text
        {"b \"a.txt\"", false, ""},                  // quoted path preceded by text
        {"\"a.txt", false, ""},                      // a single double quote
        {"\"a\" \"b\"", false, ""},
    };
    for (const Case &c : cases) {
        const auto path = startup::pathOfCommandLineText(QString::fromUtf8(c.line));
        EXPECT_EQ(path.has_value(), c.accepted) << c.line;
        // Keeps the optional from being read when the acceptance check above has already failed.
        if (c.accepted && path) {
            EXPECT_EQ(*path, QString::fromUtf8(c.path)) << c.line;
        }
    }
}

TEST(CommandLineArguments, decidesBetweenInteractiveTakeInAndTheTwoRefusals)
{
    nalotest::TempDir dir;
    const QString plain = dir.file(QStringLiteral("order.txt"));
    const QString blanks = dir.file(QStringLiteral("my order.txt"));
    touch(plain);
    touch(blanks);
    const QString missing = dir.file(QStringLiteral("none.txt"));
    const QString fifo = dir.file(QStringLiteral("pipe.txt"));
    // Opening a FIFO to read normally waits for a writer, so parseArguments has to classify this
    // path without such an open, or the test would hang.
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0644), 0);

    struct Case {
        QStringList args;
        CommandLine::Kind kind;
        // The path for TakeIn, otherwise the message; for Interactive the message must be empty.
        QString pathOrMessage;
    };
    // Begins with the closing bracket because the arguments, joined by one blank, go in front of
    // it: my and order.txt give "[my order.txt" followed by this text.
    const QString bad = QStringLiteral("] は ﾊﾟﾗﾒﾀ 指定が不正です");
    const QString notFound = QStringLiteral(" が見つかりません");
    // Argument boundaries matter. The path with a blank is accepted as one argument, while my and
    // order.txt as two are refused. No argument at all means an interactive start, but one empty
    // argument is a path that is not found, shown as [].
    const std::vector<Case> cases = {
        {{}, CommandLine::Kind::Interactive, QString()},
        {{plain}, CommandLine::Kind::TakeIn, plain},
        {{blanks}, CommandLine::Kind::TakeIn, blanks},                       // one argument: it was quoted
        {{u'"' + blanks + u'"'}, CommandLine::Kind::TakeIn, blanks},         // quotes kept by the caller
        {{plain, QStringLiteral("x")}, CommandLine::Kind::BadParameter, u'[' + plain + QStringLiteral(" x") + bad},
        {{QStringLiteral("my"), QStringLiteral("order.txt")}, CommandLine::Kind::BadParameter,
         QStringLiteral("[my order.txt") + bad},
        {{u'"' + plain + QStringLiteral("\" b")}, CommandLine::Kind::BadParameter,
         QStringLiteral("[\"") + plain + QStringLiteral("\" b") + bad},
        {{u'"' + plain}, CommandLine::Kind::BadParameter, QStringLiteral("[\"") + plain + bad},
        {{missing}, CommandLine::Kind::NotFound, u'[' + missing + u']' + notFound},
        {{dir.path()}, CommandLine::Kind::NotFound, u'[' + dir.path() + u']' + notFound},   // a folder
        // There, but no file of data: the take-in refuses it, naming what it is.
        {{fifo}, CommandLine::Kind::TakeIn, fifo},
        {{QStringLiteral("/dev/null")}, CommandLine::Kind::TakeIn, QStringLiteral("/dev/null")},
        {{QString()}, CommandLine::Kind::NotFound, QStringLiteral("[]") + notFound},
    };
    for (const Case &c : cases) {
        const CommandLine r = startup::parseArguments(c.args);
        EXPECT_EQ(r.kind, c.kind) << c.args.join(u'|').toStdString();
        if (c.kind == CommandLine::Kind::TakeIn) {
            EXPECT_EQ(r.path, c.pathOrMessage);
        } else {
            EXPECT_EQ(r.message, c.pathOrMessage);
        }
    }
}

TEST(CommandLineArguments, aRelativePathBecomesTheFullPath)
{
    nalotest::TempDir dir;
    touch(dir.file(QStringLiteral("a.txt")));
    const QString old = QDir::currentPath();
    QDir::setCurrent(dir.path());
    const CommandLine ok = startup::parseArguments({QStringLiteral("a.txt")});
    // The current folder belongs to the whole process, so it is put back before the first ASSERT,
    // which could leave the test early.
    QDir::setCurrent(old);
    ASSERT_EQ(ok.kind, CommandLine::Kind::TakeIn);
    EXPECT_EQ(ok.path, QDir(dir.path()).absoluteFilePath(QStringLiteral("a.txt")));
}

// "lnk/.." is where the file system takes it, the folder above lnk's target, not the folder lnk is
// in: the file taken in is the one the system names, and the path shown is the one given.
TEST(CommandLineArguments, aPathThroughALinkAndDotDotNamesTheFileTheSystemNames)
{
    nalotest::TempDir dir;
    ASSERT_TRUE(QDir(dir.path()).mkpath(QStringLiteral("DROP")));
    ASSERT_TRUE(QDir(dir.path()).mkpath(QStringLiteral("other/sub")));
    const auto write = [](const QString &path, const QByteArray &bytes) {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    };
    // Two files of the same name with different content, so that reading the result tells which
    // one was reached.
    write(dir.file(QStringLiteral("DROP/in.txt")), "drop");
    write(dir.file(QStringLiteral("other/in.txt")), "other");
    // The link's target is relative to DROP, the folder the link lies in, so it leads to
    // other/sub.
    ASSERT_EQ(::symlink("../other/sub", QFile::encodeName(dir.file(QStringLiteral("DROP/lnk"))).constData()), 0);

    const QString old = QDir::currentPath();
    QDir::setCurrent(dir.path());
    // The system follows lnk to other/sub, and .. from there is other, so this is other/in.txt.
    // Tidying the path as text would cancel lnk against .. and give DROP/in.txt, whose content is
    // "drop".
    const QString given = dir.file(QStringLiteral("DROP/lnk/../in.txt"));
    const CommandLine absolute = startup::parseArguments({given});
    // Must give the same string as the absolute form: the leading ./ disappears, while lnk/.. has
    // to stay in the path.
    const CommandLine relative = startup::parseArguments({QStringLiteral("./DROP/lnk/../in.txt")});
    QDir::setCurrent(old);
    for (const CommandLine &r : {absolute, relative}) {
        ASSERT_EQ(r.kind, CommandLine::Kind::TakeIn) << r.message.toStdString();
        EXPECT_EQ(r.path, given);
        QFile file;
        ASSERT_TRUE(filenames::openFile(file, r.path, QIODevice::ReadOnly));
        EXPECT_EQ(file.readAll(), QByteArray("other"));
    }
}

// A file copied from a Windows share keeps its Shift-JIS name: the argument's bytes still name it.
TEST(CommandLineArguments, aFileNamedInShiftJisIsTakenIn)
{
    nalotest::TempDir dir;
    // These bytes are not valid UTF-8, since 0x94 cannot begin a character. The file is therefore
    // created with the POSIX calls on the raw bytes, without passing the name through a QString.
    const QByteArray raw = QFile::encodeName(dir.path()) + "/\x94\x5b\x95\x69.txt";   // 納品.txt
    const int fd = ::open(raw.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::write(fd, "x", 1), 1);
    ::close(fd);

    for (const QString &arg : {filenames::decodeName(raw), u'"' + filenames::decodeName(raw) + u'"'}) {
        const CommandLine r = startup::parseArguments({arg});
        ASSERT_EQ(r.kind, CommandLine::Kind::TakeIn) << r.message.toStdString();
        // decodeName and encodeName must undo each other exactly; a replaced byte would name a
        // different file.
        EXPECT_EQ(filenames::encodeName(r.path), raw);
        QFile file;
        ASSERT_TRUE(filenames::openFile(file, r.path, QIODevice::ReadOnly));
        EXPECT_EQ(file.readAll(), QByteArray("x"));
    }
    // Same folder, but a name that was never created: the decoded name must also pass unchanged
    // into the message.
    const QString missing = filenames::decodeName(QFile::encodeName(dir.path()) + "/\x94\x5b.txt");
    const CommandLine r = startup::parseArguments({missing});
    EXPECT_EQ(r.kind, CommandLine::Kind::NotFound);
    EXPECT_EQ(r.message, u'[' + missing + u']' + QStringLiteral(" が見つかりません"));
}

TEST(DatabasePath, aTrailingSeparatorIsNotDoubled)
{
    EXPECT_EQ(startup::databasePath(QStringLiteral("/srv/nalo")), QStringLiteral("/srv/nalo/Nalo5.MDB"));
    EXPECT_EQ(startup::databasePath(QStringLiteral("/srv/nalo/")), QStringLiteral("/srv/nalo/Nalo5.MDB"));
}

TEST(VersionCheck, acceptsOurMajorMinorAndRevisionsUpToOurs)
{
    struct Case {
        QVariant v1, v2, v3;
        startup::VersionVerdict verdict;
    };
    using V = startup::VersionVerdict;
    // Major and minor must match exactly, and the revision must lie from 0 to 211, both ends
    // included. The null revision needs a check of its own: QVariant() converts to 0, which would
    // otherwise pass as 5.0.0. 70000 is more than 16 bits hold and must be refused as well.
    const std::vector<Case> cases = {
        {5, 0, 211, V::Valid},   {5, 0, 0, V::Valid},       {5, 0, 100, V::Valid},
        {5, 0, 212, V::Invalid}, {5, 1, 0, V::Invalid},     {4, 0, 100, V::Invalid},
        {5, 0, -1, V::Invalid},  {6, 0, 0, V::Invalid},     {5, 0, 70000, V::Invalid},
        {5, 0, QVariant(), V::Invalid},
    };
    for (const Case &c : cases)
        EXPECT_EQ(startup::checkVersion(c.v1, c.v2, c.v3), c.verdict)
            << c.v1.toString().toStdString() << "," << c.v2.toString().toStdString() << ","
            << c.v3.toString().toStdString();
}

TEST(StartupErrorText, printerMessageFor484ElseDescriptionAndNumber)
{
    // For 484 the description passed in is dropped in favour of the fixed printer text. Any other
    // number keeps its description, followed by a blank and the number in parentheses.
    EXPECT_EQ(startup::startupErrorText(484, QStringLiteral("ignored")),
              QStringLiteral("ﾌﾟﾘﾝﾀ が登録されていないか\r\nまたは正しく設定されていません (484)"));
    EXPECT_EQ(startup::startupErrorText(startup::DatabaseErrorNumber, startup::BadVersionText),
              QStringLiteral("Nalo データベースのバージョンが不正です (-2147221504)"));
}
