/*
 * Checks the handling of file names as raw bytes on a POSIX system: turning a name into a QString
 * and back without loss, opening files through QFile by such a name, and telling whether a path
 * leads to the database or a file beside it. Names that are not valid UTF-8 cannot be made through
 * Qt's own classes, so the tests create those files with the system calls and then reach them
 * through filenames. The tests that touch the disk work inside a QTemporaryDir, which removes its
 * folder at the end of the test. The descriptor count reads /proc/self/fd and so needs Linux.
 */
#include "common/FileName.h"
#include <QDir>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <fcntl.h>
#include <unistd.h>

TEST(FileNames, everyByteOfANameComesBackAndUtf8ReadsAsText)
{
    // A null text marks a name that is not valid UTF-8, for which there is no readable form to
    // compare. One bad part is enough to make the whole path raw, as in the row with a Shift-JIS
    // folder and a UTF-8 file name.
    struct Case {
        QByteArray bytes;
        bool raw;           // holds bytes Qt's file classes cannot name
        const char *text;   // for a UTF-8 name: its text
    };
    const Case cases[] = {
        {"order.txt", false, "order.txt"},
        {"/data/納品.txt", false, "/data/納品.txt"},
        {"emoji-😀.txt", false, "emoji-😀.txt"},
        {"\x94\x5b\x95\x69.txt", true, nullptr},            // 納品 in Shift-JIS
        {"/share/\x83\x65\x83\x58\x83\x67/納品.txt", true, nullptr},   // a Shift-JIS folder, a UTF-8 name
        {"\xe7\xb4", true, nullptr},                         // a UTF-8 character cut short
        {"\xc0\xaf", true, nullptr},                         // an overlong form
        {"\xed\xa0\x80", true, nullptr},                     // an encoded surrogate
        {"\xf4\x90\x80\x80", true, nullptr},                 // beyond U+10FFFF
        {"\xff\xfe", true, nullptr},
        {"", false, ""},
    };
    for (const Case &c : cases) {
        const QString name = filenames::decodeName(c.bytes);
        // The round trip is checked for every row, including malformed UTF-8; a replacement
        // character put in for a bad byte would lose it and fail here.
        EXPECT_EQ(filenames::encodeName(name), c.bytes) << c.bytes.toHex().constData();
        EXPECT_EQ(filenames::hasRawBytes(name), c.raw) << c.bytes.toHex().constData();
        if (c.text) {
            EXPECT_EQ(name, QString::fromUtf8(c.text)) << c.bytes.toHex().constData();
        }
    }
}

TEST(FileNames, aFileNamedInShiftJisIsFoundAndRead)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // The folder is encoded by Qt and the Shift-JIS bytes are appended afterwards, so they reach
    // the system call unchanged.
    const QByteArray raw = QFile::encodeName(dir.path()) + "/\x94\x5b\x95\x69.txt";
    const int fd = ::open(raw.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::write(fd, "abc", 3), 3);
    ::close(fd);

    const QString path = filenames::decodeName(raw);
    EXPECT_EQ(filenames::regularFileSize(path), 3);
    QFile file;
    ASSERT_TRUE(filenames::openFile(file, path, QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), QByteArray("abc"));

    // The name as Qt would read it names no file; neither do a folder or a missing name.
    EXPECT_FALSE(filenames::regularFileSize(QString::fromUtf8(raw)));
    // The folder exists, so this shows that existence is not enough: the path must name a regular
    // file.
    EXPECT_FALSE(filenames::regularFileSize(dir.path()));
    EXPECT_FALSE(filenames::regularFileSize(filenames::decodeName(raw + "x")));
    QFile missing;
    EXPECT_FALSE(filenames::openFile(missing, filenames::decodeName(raw + "x"), QIODevice::ReadOnly));

    // A QFile that will not take the descriptor (no access asked for) leaves none open behind it.
    const auto openDescriptors = [] { return QDir(QStringLiteral("/proc/self/fd")).entryList(QDir::Files | QDir::System).size(); };
    // Listing the folder opens a descriptor of its own, but it does so in both counts and cancels
    // out. QDir::System adds the entries for pipes, sockets and devices, which QDir::Files alone
    // would leave out.
    const qsizetype before = openDescriptors();
    // Each QFile is destroyed at the end of its round, so a descriptor still open afterwards was
    // left by openFile. One lost per call would raise the count by ten.
    for (int i = 0; i < 10; ++i) {
        QFile refused;
        EXPECT_FALSE(filenames::openFile(refused, path, QIODevice::NotOpen));
    }
    EXPECT_EQ(openDescriptors(), before);
}

// Writing opens a file as QFile does, whatever bytes its name holds: write alone empties it, append
// and read-write keep what it holds.
TEST(FileNames, writingOpensAsQtDoesForAShiftJisNameAndAUtf8Name)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // Writing starts at the beginning unless Append is set. ReadWrite therefore replaces two of
    // the six bytes and leaves "XYcdef", while WriteOnly empties the file first even without
    // Truncate.
    const struct {
        QIODevice::OpenMode mode;
        const char *after;   // the file's bytes after "abcdef" was there and "XY" was written
    } cases[] = {
        {QIODevice::WriteOnly, "XY"},
        {QIODevice::WriteOnly | QIODevice::Truncate, "XY"},
        {QIODevice::WriteOnly | QIODevice::Append, "abcdefXY"},
        {QIODevice::ReadWrite, "XYcdef"},
        {QIODevice::ReadWrite | QIODevice::Truncate, "XY"},
    };
    // The same modes run over a name that is not UTF-8 and one that is, so both kinds of name are
    // held to the same results.
    for (const QByteArray &name : {QByteArray("/\x94\x5b\x95\x69.txt"), QByteArray("/納品.txt")}) {
        const QByteArray raw = QFile::encodeName(dir.path()) + name;
        for (const auto &c : cases) {
            SCOPED_TRACE(name.toHex().toStdString() + " mode " + std::to_string(int(c.mode)));
            // The file is reset to "abcdef" for every mode; otherwise a row would start from what
            // the row before had written.
            const int fd = ::open(raw.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            ASSERT_GE(fd, 0);
            ASSERT_EQ(::write(fd, "abcdef", 6), 6);
            ::close(fd);
            QFile file;
            ASSERT_TRUE(filenames::openFile(file, filenames::decodeName(raw), c.mode));
            ASSERT_EQ(file.write("XY", 2), 2);
            // QFile buffers its writes, so the file must be closed before a second QFile reads it
            // back.
            file.close();
            QFile check;
            ASSERT_TRUE(filenames::openFile(check, filenames::decodeName(raw), QIODevice::ReadOnly));
            EXPECT_EQ(check.readAll(), QByteArray(c.after));
        }
    }
}

TEST(FileNames, theDatabaseAndItsCompanionsAreKnownThroughEveryLinkAndNameWithoutOpeningThem)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString base = dir.path();
    ASSERT_TRUE(QDir(base).mkpath(QStringLiteral("db")) && QDir(base).mkpath(QStringLiteral("out/sub")));
    const QString database = base + QStringLiteral("/db/Nalo5.MDB");
    // These are suffixes SQLite gives the files beside a database. The -journal file is left out
    // on purpose of the table below, which expects its path to be recognised before the file
    // exists.
    for (const char *suffix : {"", "-wal", "-shm"}) {
        QFile f(database + QString::fromLatin1(suffix));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("x");
    }
    QFile other(base + QStringLiteral("/out/other.txt"));
    ASSERT_TRUE(other.open(QIODevice::WriteOnly));
    other.close();
    const QByteArray b = QFile::encodeName(base);
    ASSERT_EQ(::symlink((b + "/db/Nalo5.MDB").constData(), (b + "/out/link.txt").constData()), 0);
    // A relative target is resolved from the folder holding the link, out/, and not from the
    // working directory of the test.
    ASSERT_EQ(::symlink("../db/Nalo5.MDB-wal", (b + "/out/wal-link").constData()), 0);
    // The target does not exist, so the link has to be followed by its text; asking the system for
    // the file behind it would fail.
    ASSERT_EQ(::symlink((b + "/db/Nalo5.MDB-journal").constData(), (b + "/out/dangling").constData()), 0);
    // A hard link has no target path to follow: its name differs, and what it shares with the
    // database is the file itself.
    ASSERT_EQ(::link((b + "/db/Nalo5.MDB").constData(), (b + "/out/hard.txt").constData()), 0);
    // This link makes db/lnk/.. mean out/, so removing ".." from the text before following the
    // link would lead to the wrong folder.
    ASSERT_EQ(::symlink((b + "/out/sub").constData(), (b + "/db/lnk").constData()), 0);

    // The false rows mark the limits: a longer name that merely starts like a companion, the same
    // file name in a folder that does not exist, and an empty path.
    const struct {
        QString path;
        bool isDatabase;
    } cases[] = {
        {database, true},
        {base + QStringLiteral("/db/Nalo5.MDB-shm"), true},
        {base + QStringLiteral("/db/Nalo5.MDB-journal"), true},   // no file yet, same place
        {base + QStringLiteral("/out/../db/Nalo5.MDB-wal"), true},
        {base + QStringLiteral("/out/link.txt"), true},
        {base + QStringLiteral("/out/wal-link"), true},
        {base + QStringLiteral("/out/dangling"), true},
        {base + QStringLiteral("/out/hard.txt"), true},
        // "lnk/.." is the folder of the link's target, out/, not db/.
        {base + QStringLiteral("/db/lnk/../other.txt"), false},
        {base + QStringLiteral("/db/lnk/../../db/Nalo5.MDB"), true},
        {base + QStringLiteral("/out/other.txt"), false},
        {base + QStringLiteral("/db/Nalo5.MDB-wal.txt"), false},
        {base + QStringLiteral("/missing/Nalo5.MDB"), false},
        {QString(), false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(filenames::isDatabaseFile(c.path, database), c.isDatabase) << qPrintable(c.path);
}
