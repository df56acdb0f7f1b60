/*
 * Opens real database files through mdlMain and checks which are accepted, how a refusal is
 * reported and what happens to the bytes on disk. Two kinds of refusal are kept apart: a file that
 * opens but fails the version check ends in a thrown NlError, while one that cannot be opened at
 * all gives one message box and a false return. The open database lives in
 * mdlMain::state().database, which outlasts a single call, so cases reset it before an open or
 * close it afterwards. The dialog recorder has to exist before the call whose boxes it is to
 * catch.
 */
#include "main/StartupRules.h"
#include "main/mdlMain.h"
#include "platform/ui/MsgBox.h"
#include "testing/NaloTest.h"
#include <QFile>
#include <gtest/gtest.h>

namespace {

struct VersionCase {
    const char *name;
    const char *script;       // run on the copy before the open
    const char *error;        // nullptr: accepted
};

}  // namespace

TEST(OpenMainDatabase, checksTheNewestVersionRow)
{
    // The row judged is the one with the newest CreateDate, not the last inserted. In "older valid
    // row does not help", 5.0.212 dated 2030 goes in first and 5.0.1 dated 2029 after it, and the
    // file is still refused. In "newest valid row wins", 4.0.0 goes in last but is dated 2000, so
    // the delivered row decides. An empty table and a missing one have messages of their own.
    const VersionCase cases[] = {
        {"delivered 5.0.211", "", nullptr},
        {"5.0.0", "DELETE FROM MSysVersion; INSERT INTO MSysVersion (Version1, Version2, Version3, CreateDate) "
                  "VALUES (5, 0, 0, '2024-01-01 00:00:00');", nullptr},
        {"5.0.212", "INSERT INTO MSysVersion (Version1, Version2, Version3, CreateDate) "
                    "VALUES (5, 0, 212, '2030-01-01 00:00:00');", "Nalo データベースのバージョンが不正です"},
        {"5.1.0", "INSERT INTO MSysVersion (Version1, Version2, Version3, CreateDate) "
                  "VALUES (5, 1, 0, '2030-01-01 00:00:00');", "Nalo データベースのバージョンが不正です"},
        {"4.0.100", "INSERT INTO MSysVersion (Version1, Version2, Version3, CreateDate) "
                    "VALUES (4, 0, 100, '2030-01-01 00:00:00');", "Nalo データベースのバージョンが不正です"},
        {"5.0.-1", "INSERT INTO MSysVersion (Version1, Version2, Version3, CreateDate) "
                   "VALUES (5, 0, -1, '2030-01-01 00:00:00');", "Nalo データベースのバージョンが不正です"},
        {"older valid row does not help", "INSERT INTO MSysVersion (Version1, Version2, Version3, CreateDate) "
                    "VALUES (5, 0, 212, '2030-01-01 00:00:00'); INSERT INTO MSysVersion (Version1, Version2, "
                    "Version3, CreateDate) VALUES (5, 0, 1, '2029-01-01 00:00:00');",
         "Nalo データベースのバージョンが不正です"},
        {"newest valid row wins", "INSERT INTO MSysVersion (Version1, Version2, Version3, CreateDate) "
                    "VALUES (4, 0, 0, '2000-01-01 00:00:00');", nullptr},
        {"empty", "DELETE FROM MSysVersion;", "Nalo データベースのバージョンを確認できません"},
        {"no table", "DROP TABLE MSysVersion;", "Nalo データベースを確認できません"},
    };
    for (const VersionCase &c : cases) {
        SCOPED_TRACE(c.name);
        // Each case needs a fresh copy, because the scripts delete rows or drop the table for
        // good.
        nalotest::TempDatabase copy;
        {
            // This connection is closed and its block left before OpenMainDatabase opens the same
            // path, so the script's changes are complete and no second connection is in play.
            auto d = dao::Database::open(copy.path());
            if (*c.script)
                d->executeScript(QString::fromUtf8(c.script));
            d->close();
        }
        vbmsg::ScriptedDialogs dialogs;
        // Drops whatever an earlier case or test left, so that the checks on the state below speak
        // of this open alone.
        mdlMain::state().database.reset();
        if (!c.error) {
            EXPECT_TRUE(mdlMain::OpenMainDatabase(copy.path()));
            ASSERT_TRUE(mdlMain::state().database);
            EXPECT_TRUE(mdlMain::state().database->isOpen());
            mdlMain::CloseMainDatabase();
            EXPECT_FALSE(mdlMain::state().database);
        } else {
            // A version refusal must throw. Returning normally, even with false, counts as a
            // failure here.
            try {
                mdlMain::OpenMainDatabase(copy.path());
                ADD_FAILURE() << "accepted";
            } catch (const NlError &e) {
                // The same number as startup::DatabaseErrorNumber, which the start-up error text
                // puts in parentheses after the description.
                EXPECT_EQ(e.number(), -2147221504);
                EXPECT_EQ(e.source(), QStringLiteral("OpenDatabase"));
                EXPECT_EQ(e.description(), QString::fromUtf8(c.error));
            }
            EXPECT_FALSE(mdlMain::state().database);
            // The refused file was closed: it can be replaced at once.
            EXPECT_TRUE(QFile::remove(copy.path()));
        }
        // Holds for both outcomes: a version refusal is only thrown, and showing it is left to the
        // caller.
        EXPECT_TRUE(dialogs.boxes().empty());
    }
}

TEST(OpenMainDatabase, aFailedOpenShowsTheErrorAndGivesFalse)
{
    nalotest::TempDir dir;
    const QString notADatabase = dir.file(QStringLiteral("Nalo5.MDB"));
    QFile f(notADatabase);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // The file must have content that is not a database. SQLite takes a file of zero bytes for a
    // new, empty database, which would not lead to the format message.
    f.write(QByteArray(4096, 'x'));
    f.close();

    // The message is the program's own, in Japanese, and names the file.
    const QString missing = dir.file(QStringLiteral("missing.MDB"));
    const std::pair<QString, QString> cases[] = {
        {notADatabase, QStringLiteral("ﾃﾞｰﾀﾍﾞｰｽ ﾌｧｲﾙ の形式を認識できません\r\n\r\n") + notADatabase},
        {missing, QStringLiteral("ﾃﾞｰﾀﾍﾞｰｽ ﾌｧｲﾙ が見つかりません\r\n\r\n") + missing},
    };
    for (const auto &[path, text] : cases) {
        // A recorder for each path, so that the count of one box below belongs to this open only.
        vbmsg::ScriptedDialogs dialogs;
        EXPECT_FALSE(mdlMain::OpenMainDatabase(path));
        // Fatal on purpose, as the lines below index the first box.
        ASSERT_EQ(dialogs.boxes().size(), 1u);
        EXPECT_EQ(dialogs.boxes()[0].text, text);
        EXPECT_EQ(dialogs.boxes()[0].style, 48);
        EXPECT_EQ(dialogs.boxes()[0].title, QString());   // the main title is still empty at start-up
        EXPECT_FALSE(mdlMain::state().database);
    }
}

namespace {

// Gives an empty array for a file that cannot be opened as well as for an empty one.
QByteArray bytesOf(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

}  // namespace

// A file the start-up refuses is not written to: not its journal mode (the header's bytes 18 and 19),
// not a step of the upgrade, nothing.
TEST(OpenMainDatabase, aRefusedFileIsLeftByteForByte)
{
    struct Case {
        const char *name;
        bool delivered;        // start from the delivered file, else from an empty one
        const char *script;
    };
    // Each row is refused for a different reason. "version table only" holds a valid 5.0.211, so
    // only the absent other tables can stop it. "missing tables, older schema step" sets
    // user_version to 0, which would invite the upgrade to run, so it shows that the tables are
    // checked before any step is written.
    const Case cases[] = {
        {"version table only", false,
         "CREATE TABLE MSysVersion (ID INTEGER PRIMARY KEY AUTOINCREMENT, Version1 SMALLINT NOT NULL, "
         "Version2 SMALLINT NOT NULL, Version3 SMALLINT NOT NULL, CreateDate DATETIME NOT NULL); "
         "INSERT INTO MSysVersion (Version1, Version2, Version3, CreateDate) VALUES (5, 0, 211, '2024-04-01 00:00:00');"},
        {"version table only, no row", false,
         "CREATE TABLE MSysVersion (ID INTEGER PRIMARY KEY AUTOINCREMENT, Version1 SMALLINT NOT NULL, "
         "Version2 SMALLINT NOT NULL, Version3 SMALLINT NOT NULL, CreateDate DATETIME NOT NULL);"},
        {"missing tables, older schema step", true,
         "DROP VIEW Q_Report; DROP TABLE T_ReportItem; PRAGMA user_version = 0;"},
        {"no version table", true, "DROP TABLE MSysVersion;"},
        {"wrong version", true,
         "INSERT INTO MSysVersion (Version1, Version2, Version3, CreateDate) VALUES (5, 1, 0, '2030-01-01 00:00:00');"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        nalotest::TempDir dir;
        const QString path = dir.file(QStringLiteral("Nalo5.MDB"));
        nalotest::TempDatabase delivered;
        if (c.delivered) {
            ASSERT_TRUE(QFile::copy(delivered.path(), path));
        }
        {
            auto d = c.delivered ? dao::Database::open(path) : dao::Database::create(path);
            d->executeScript(QString::fromUtf8(c.script));
            // Comes after the script: leaving WAL mode moves all content into the main file, and
            // the header then reads 1 and 1. A switch to WAL during the refused open would
            // therefore show up in the byte comparison.
            d->execute(QStringLiteral("PRAGMA journal_mode=DELETE"));
            d->close();
        }
        const QByteArray before = bytesOf(path);
        ASSERT_EQ(before.at(18), 1);   // rollback journal
        ASSERT_EQ(before.at(19), 1);

        vbmsg::ScriptedDialogs dialogs;
        mdlMain::state().database.reset();
        bool opened = false;
        // The flag is set inside the lambda, so it stays false when the call throws. Either route
        // of refusal is accepted below, a thrown error or exactly one box.
        const NlError e = nalotest::errorOf([&] { opened = mdlMain::OpenMainDatabase(path); });
        EXPECT_FALSE(opened);
        EXPECT_TRUE(e.number() != 0 || dialogs.boxes().size() == 1u) << "refused without a word";
        EXPECT_FALSE(mdlMain::state().database);
        EXPECT_EQ(bytesOf(path), before);
        // Companion files left behind would show that the refused file had been opened for writing
        // or switched to WAL, even with the main file unchanged.
        EXPECT_FALSE(QFile::exists(path + QStringLiteral("-wal")));
        EXPECT_FALSE(QFile::exists(path + QStringLiteral("-journal")));
    }
}

// An accepted file in rollback-journal mode is shared from then on.
TEST(OpenMainDatabase, anAcceptedFileIsShared)
{
    nalotest::TempDatabase copy;
    {
        auto d = dao::Database::open(copy.path());
        // Starting from rollback mode means that the 2s found at the end can only come from
        // OpenMainDatabase.
        d->execute(QStringLiteral("PRAGMA journal_mode=DELETE"));
        d->close();
    }
    vbmsg::ScriptedDialogs dialogs;
    ASSERT_TRUE(mdlMain::OpenMainDatabase(copy.path()));
    mdlMain::CloseMainDatabase();
    // WAL mode is stored in the file and outlasts the last connection, so it can be read after the
    // close. Twenty bytes are just enough to reach offsets 18 and 19.
    const QByteArray header = bytesOf(copy.path()).left(20);
    EXPECT_EQ(header.at(18), 2);   // WAL
    EXPECT_EQ(header.at(19), 2);
}
