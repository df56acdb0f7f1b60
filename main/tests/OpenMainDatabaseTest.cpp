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
        nalotest::TempDatabase copy;
        {
            auto d = dao::Database::open(copy.path());
            if (*c.script)
                d->executeScript(QString::fromUtf8(c.script));
            d->close();
        }
        vbmsg::ScriptedDialogs dialogs;
        mdlMain::state().database.reset();
        if (!c.error) {
            EXPECT_TRUE(mdlMain::OpenMainDatabase(copy.path()));
            ASSERT_TRUE(mdlMain::state().database);
            EXPECT_TRUE(mdlMain::state().database->isOpen());
            mdlMain::CloseMainDatabase();
            EXPECT_FALSE(mdlMain::state().database);
        } else {
            try {
                mdlMain::OpenMainDatabase(copy.path());
                ADD_FAILURE() << "accepted";
            } catch (const NlError &e) {
                EXPECT_EQ(e.number(), -2147221504);
                EXPECT_EQ(e.source(), QStringLiteral("OpenDatabase"));
                EXPECT_EQ(e.description(), QString::fromUtf8(c.error));
            }
            EXPECT_FALSE(mdlMain::state().database);
            // The refused file was closed: it can be replaced at once.
            EXPECT_TRUE(QFile::remove(copy.path()));
        }
        EXPECT_TRUE(dialogs.boxes().empty());
    }
}

TEST(OpenMainDatabase, aFailedOpenShowsTheErrorAndGivesFalse)
{
    nalotest::TempDir dir;
    const QString notADatabase = dir.file(QStringLiteral("Nalo5.MDB"));
    QFile f(notADatabase);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(QByteArray(4096, 'x'));
    f.close();

    // The message is the program's own, in Japanese, and names the file.
    const QString missing = dir.file(QStringLiteral("missing.MDB"));
    const std::pair<QString, QString> cases[] = {
        {notADatabase, QStringLiteral("ﾃﾞｰﾀﾍﾞｰｽ ﾌｧｲﾙ の形式を認識できません\r\n\r\n") + notADatabase},
        {missing, QStringLiteral("ﾃﾞｰﾀﾍﾞｰｽ ﾌｧｲﾙ が見つかりません\r\n\r\n") + missing},
    };
    for (const auto &[path, text] : cases) {
        vbmsg::ScriptedDialogs dialogs;
        EXPECT_FALSE(mdlMain::OpenMainDatabase(path));
        ASSERT_EQ(dialogs.boxes().size(), 1u);
        EXPECT_EQ(dialogs.boxes()[0].text, text);
        EXPECT_EQ(dialogs.boxes()[0].style, 48);
        EXPECT_EQ(dialogs.boxes()[0].title, QString());   // the main title is still empty at start-up
        EXPECT_FALSE(mdlMain::state().database);
    }
}
