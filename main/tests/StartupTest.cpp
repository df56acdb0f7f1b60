#include "MainFixture.h"
#include "main/frmSplash.h"
#include "main/modInstance.h"
#include "main/modLibraries.h"
#include "SUBMODULE/customer/nlCustoms.h"
#include "SUBMODULE/environment/nlEnvironment.h"
#include "platform/registry/modRegistry.h"
#include "platform/process/SingleInstance.h"
#include "platform/registry/RegistryStore.h"
#include "platform/files/SafeFile.h"
#include <QApplication>
#include <QCoreApplication>
#include <QEventLoop>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <functional>
#include <vector>
#include <sys/stat.h>
#include <unistd.h>

using StartUp = MainFixture;

namespace {

// A take-in that records what it was asked.
struct RecordingTakeIn : mainlib::TakeInObject {
    explicit RecordingTakeIn(QStringList &log) : log(log) {}
    QStringList &log;
    QString GetDllVersion() const override { return QStringLiteral("50.0.1"); }
    QString GetFileName() const override { return QStringLiteral("JORVGETD"); }
    QString GetFileDescription() const override { return QStringLiteral("TakeIn"); }
    void ShowStart() override { log << QStringLiteral("ShowStart"); }
    bool AutoStart(const QString &path, bool resultView) override
    {
        log << QStringLiteral("AutoStart %1 %2").arg(path).arg(resultView);
        return true;
    }
};

const vbmsg::ShownBox &only(const vbmsg::ScriptedDialogs &d)
{
    EXPECT_EQ(d.boxes().size(), 1u);
    static const vbmsg::ShownBox none;
    return d.boxes().empty() ? none : d.boxes().front();
}

}  // namespace

TEST_F(StartUp, interactiveStartShowsTheMainWindowAndAdministratorIsWhoWritesTheMachineTree)
{
    seed();
    ASSERT_NE(start(), nullptr);
    EXPECT_TRUE(dialogs->boxes().empty());
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Nalo"));
    EXPECT_EQ(mdlMain::state().environment->UserType(), utAdministrators);
    EXPECT_EQ(modRegistry::GetUserSetting(QStringLiteral("Printing"), QStringLiteral("DefPrinter")),
              QStringLiteral("Fake"));
    EXPECT_EQ(modRegistry::GetMachineSetting(QString(), QStringLiteral("AppFolder")), registry::programFolder());
    EXPECT_EQ(mdlMain::state().customs->Count(), 3);
    EXPECT_EQ(mdlMain::state().environment->dbNalo(), mdlMain::state().database);
}

TEST_F(StartUp, anOrdinaryUserStartsToo)
{
    reg.setMachineReadOnly(true);
    ASSERT_NE(start(), nullptr);
    EXPECT_EQ(mdlMain::state().environment->UserType(), utUsers);
}

TEST_F(StartUp, refusalsEndTheStartWithTheirMessage)
{
    struct Case {
        const char *name;
        std::function<void(StartUp &)> prepare;
        QStringList args;
        QString text;
        int style;
        QString title;
    };
    const QString refusedVersion = QStringLiteral("Nalo データベースのバージョンが不正です (-2147221504)");
    const std::vector<Case> cases = {
        {"newer database", [](StartUp &t) {
             auto d = t.check();
             d->execute(QStringLiteral("INSERT INTO MSysVersion (Version1, Version2, Version3, CreateDate) "
                                       "VALUES (5, 0, 212, '2030-01-01 00:00:00')"));
             d->close();
         }, {}, refusedVersion, 16, QStringLiteral("Nalo - 起動時ｴﾗｰ...")},
        {"no printer", [](StartUp &t) { t.fake->printerList.clear(); }, {},
         QStringLiteral("ﾌﾟﾘﾝﾀ が登録されていないか\r\nまたは正しく設定されていません (484)"), 16,
         QStringLiteral("Nalo - 起動時ｴﾗｰ...")},
        {"no company code", [](StartUp &) {
             registry::remove(registry::Hive::LocalMachine, modRegistry::SectionKey(QStringLiteral("Company")),
                              QStringLiteral("Code"));
         }, {}, QStringLiteral("会社情報が未入力のままでは、使用することはできません"), 16, QStringLiteral("Nalo")},
        {"bad command line", [](StartUp &) {}, {QStringLiteral("a"), QStringLiteral("b")},
         QStringLiteral("[a b] は ﾊﾟﾗﾒﾀ 指定が不正です"), 48, QStringLiteral("Nalo - 自動取り込み")},
        {"database folder nowhere", [](StartUp &) {
             modRegistry::SaveMachineSettingValue(QString(), QStringLiteral("DatabaseFolder"), QStringLiteral("/nonexistent/nalo/"));
         }, {}, QStringLiteral("指定された ﾃﾞｰﾀﾍﾞｰｽ ﾊﾟｽ が見つかりません\r\n\r\n/nonexistent/nalo/Nalo5.MDB"), 16,
         QStringLiteral("警告！！")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        c.prepare(*this);
        EXPECT_EQ(start(c.args), nullptr);
        EXPECT_EQ(lastExit(), 1);
        const vbmsg::ShownBox &box = only(*dialogs);
        EXPECT_EQ(box.text, c.text);
        EXPECT_EQ(box.style, c.style);
        EXPECT_EQ(box.title, c.title);
        EXPECT_FALSE(mdlMain::state().database);
        EXPECT_FALSE(mdlMain::state().environment);
    }
}

TEST_F(StartUp, firstStartWithAFileAsksCompanyThenShowsNoticeAndCustomerListBeforeTheTakeIn)
{
    registry::remove(registry::Hive::LocalMachine, modRegistry::SectionKey(QStringLiteral("Company")),
                     QStringLiteral("Code"));
    nalotest::TempDir dir;
    const QString data = dir.file(QStringLiteral("EDI data.txt"));
    QFile f(data);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.close();

    QStringList log;
    nlEnvironment::setInputCompanyHandler([&](nlEnvironment &env) {
        log << QStringLiteral("InputCompany");
        env.setMyCompanyCode(QStringLiteral("999"));
    });
    nlCustoms::setShowEditHandler([&](nlCustoms &) { log << QStringLiteral("ShowEdit"); });
    dialogs->onBox = [&](const vbmsg::ShownBox &b) { log << QStringLiteral("box ") + b.title; };
    mainlib::libraries().createTakeIn = [&] { return std::make_unique<RecordingTakeIn>(log); };

    ASSERT_NE(start({data}), nullptr);
    EXPECT_EQ(log, (QStringList{QStringLiteral("InputCompany"), QStringLiteral("box 得意先情報 - 初期設定"),
                                QStringLiteral("ShowEdit"), QStringLiteral("AutoStart ") + data + QStringLiteral(" 1")}));
    ASSERT_EQ(dialogs->boxes().size(), 1u);
    EXPECT_EQ(dialogs->boxes()[0].style, 64);
    EXPECT_EQ(dialogs->boxes()[0].text,
              QStringLiteral("使用する得意先情報を設定してください。\r\n\r\n 得意先が未登録の場合は「新規作成」を行ってください\r\n"
                             " 登録済得意先の場合には設定内容を必ず確認してください\r\n\r\n"
                             " 起動後に ﾒﾆｭｰ 「設定 - 得意先情報」から、追加/変更することも可能です。\r\n"));
    EXPECT_TRUE(mdlMain::state().firstStart);
}

TEST_F(StartUp, aFileWithACompanyCodeGoesStraightToTheTakeInAndTheDatabaseIsOpenedAgain)
{
    nalotest::TempDir dir;
    const QString data = dir.file(QStringLiteral("a.txt"));
    QFile f(data);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.close();
    QStringList log;
    dao::DatabasePtr before;
    mainlib::libraries().createTakeIn = [&] {
        before = mdlMain::state().database;
        return std::make_unique<RecordingTakeIn>(log);
    };
    ASSERT_NE(start({data}), nullptr);
    EXPECT_EQ(log, QStringList{QStringLiteral("AutoStart ") + data + QStringLiteral(" 1")});
    EXPECT_TRUE(dialogs->boxes().empty());
    ASSERT_TRUE(before);
    EXPECT_NE(mdlMain::state().database, before);
    EXPECT_EQ(mdlMain::state().environment->dbNalo(), mdlMain::state().database);
    EXPECT_EQ(nlCustoms::sharedDatabase(), mdlMain::state().database);
}

TEST_F(StartUp, aSecondStartIsRefusedAndAsksTheFirstToActivate)
{
    nlprocess::SingleInstance first(modInstance::instanceKey());
    ASSERT_TRUE(first.claim());
    int activations = 0;
    QObject::connect(&first, &nlprocess::SingleInstance::activateRequested, [&] { ++activations; });

    EXPECT_EQ(start(), nullptr);
    EXPECT_EQ(lastExit(), 0);
    const vbmsg::ShownBox &box = only(*dialogs);
    EXPECT_EQ(box.text, QStringLiteral("Nalo は既に起動されています"));
    EXPECT_EQ(box.style, 16);
    EXPECT_EQ(box.title, QStringLiteral("複数起動"));
    for (int i = 0; i < 50 && activations == 0; ++i)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    EXPECT_EQ(activations, 1);
    EXPECT_FALSE(mdlMain::state().environment);
}

TEST_F(StartUp, aDamagedMachineTreeKeepsItsSettingsAndIsReportedAtEveryStart)
{
    seed();
    QFile tree(reg.machinePath());
    ASSERT_TRUE(tree.open(QIODevice::Append));
    tree.write("\"Broken\"=sz:\"\"x\n");
    tree.close();

    ASSERT_NE(start(), nullptr);
    // No company dialog: the code, the database folder and the rest were read past the bad line.
    EXPECT_EQ(mdlMain::state().environment->MyCompanyCode(), QStringLiteral("123456"));
    EXPECT_FALSE(mdlMain::state().firstStart);
    const vbmsg::ShownBox &box = only(*dialogs);
    EXPECT_TRUE(box.text.contains(reg.machinePath() + QStringLiteral("\r\n"))) << qPrintable(box.text);
    EXPECT_TRUE(box.text.contains(reg.machinePath() + QStringLiteral(".bad-"))) << qPrintable(box.text);
    EXPECT_EQ(box.style, 48);
    EXPECT_EQ(modRegistry::GetMachineSetting(QStringLiteral("Company"), QStringLiteral("Code")), QStringLiteral("123456"));

    // The next start finds the same line, copied already: it is told again, with that copy, and the
    // file is not copied twice. (The trees move to a fresh folder: a process that has told nothing.)
    closeMain();
    TearDown();
    nalotest::TempRegistry next;
    const QDir folder = QFileInfo(reg.machinePath()).absoluteDir();
    const QStringList copies = folder.entryList({QFileInfo(reg.machinePath()).fileName() + QStringLiteral(".bad-*")});
    ASSERT_EQ(copies.size(), 1);
    const QString earlier = next.machinePath() + copies[0].mid(QFileInfo(reg.machinePath()).fileName().size());
    ASSERT_TRUE(QFile::copy(reg.machinePath(), next.machinePath()));
    ASSERT_TRUE(QFile::copy(reg.userPath(), next.userPath()));
    ASSERT_TRUE(QFile::copy(folder.filePath(copies[0]), earlier));
    SetUp();
    ASSERT_NE(start(), nullptr);
    const vbmsg::ShownBox &again = only(*dialogs);
    EXPECT_TRUE(again.text.contains(next.machinePath() + QStringLiteral("\r\n"))) << qPrintable(again.text);
    EXPECT_TRUE(again.text.endsWith(earlier)) << qPrintable(again.text);
    EXPECT_EQ(QFileInfo(next.machinePath()).absoluteDir().entryList({QStringLiteral("*.bad-*")}).size(), 1);
}

TEST_F(StartUp, aStartThatChangesNoSettingRewritesNeitherTree)
{
    seed();
    ASSERT_NE(start(), nullptr);
    closeMain();
    TearDown();
    SetUp();
    const auto inode = [](const QString &path) {
        struct stat st {};
        return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_ino : ino_t(0);
    };
    const ino_t user = inode(reg.userPath()), machine = inode(reg.machinePath());
    ASSERT_NE(user, 0u);
    ASSERT_NE(machine, 0u);
    ASSERT_NE(start(), nullptr);
    closeMain();
    // Every write replaces the file through a rename: the same inode means it was not rewritten.
    EXPECT_EQ(inode(reg.userPath()), user);
    EXPECT_EQ(inode(reg.machinePath()), machine);
}

// A settings file that is no regular file, or that is the database or one of its companion files,
// ends the start at once with its message: the start never waits on a FIFO, and the database is never
// read or written as settings.
TEST_F(StartUp, aSettingsFileThatIsNoFileOrTheDatabaseEndsTheStart)
{
    const QString notAFile = QStringLiteral("設定ファイルが通常のファイルではないため、使用できません。\r\n\r\n");
    const QString theDatabase = QStringLiteral("設定ファイルにデータベースのファイルが指定されているため、使用できません。\r\n\r\n");
    struct Case {
        const char *name;
        std::function<QString(StartUp &)> prepare;   // gives the text expected
    };
    const std::vector<Case> cases = {
        {"the user tree is a FIFO", [&](StartUp &t) {
             QFile::remove(t.reg.userPath());
             EXPECT_EQ(::mkfifo(QFile::encodeName(t.reg.userPath()).constData(), 0600), 0);
             return notAFile + t.reg.userPath();
         }},
        {"the machine tree is a folder", [&](StartUp &t) {
             EXPECT_TRUE(QFile::remove(t.reg.machinePath()));
             EXPECT_TRUE(QDir().mkpath(t.reg.machinePath()));
             return notAFile + t.reg.machinePath();
         }},
        {"the user tree is the database", [&](StartUp &t) {
             qputenv("NALO5_USER_REGISTRY", QFile::encodeName(t.db.path()));
             return theDatabase + t.db.path();
         }},
        {"the user tree is a link to the database's journal, not made yet", [&](StartUp &t) {
             const QString link = QFileInfo(t.reg.userPath()).absolutePath() + QStringLiteral("/journal.ini");
             EXPECT_TRUE(QFile::link(t.db.path() + QStringLiteral("-journal"), link));
             qputenv("NALO5_USER_REGISTRY", QFile::encodeName(link));
             return theDatabase + link;
         }},
    };
    seed();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        const QByteArray database = [&] {
            QFile f(db.path());
            return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
        }();
        const QString text = c.prepare(*this);
        EXPECT_EQ(start(), nullptr);
        EXPECT_EQ(lastExit(), 1);
        const vbmsg::ShownBox &box = only(*dialogs);
        EXPECT_EQ(box.text, text);
        EXPECT_EQ(box.style, 16);
        EXPECT_EQ(box.title, QStringLiteral("Nalo - 起動時ｴﾗｰ..."));
        EXPECT_FALSE(mdlMain::state().environment);
        QFile f(db.path());
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        EXPECT_EQ(f.readAll(), database);
        EXPECT_FALSE(QFileInfo::exists(db.path() + QStringLiteral("-journal")));
        qputenv("NALO5_USER_REGISTRY", QFile::encodeName(reg.userPath()));
        for (const QString &path : {reg.userPath(), reg.machinePath()})
            if (QFileInfo::exists(path) && !QFileInfo(path).isFile()) {
                EXPECT_TRUE(QFile::remove(path) || QDir().rmdir(path)) << path.toStdString();
            }
    }
}

// A settings tree that is there but cannot be read (no read permission for the ordinary user the
// program runs as) ends the start with a message naming it. It is never taken for a missing one: no
// company dialog as at a first start, no start on defaults, and neither tree is written.
TEST_F(StartUp, anUnreadableSettingsTreeEndsTheStartNamingIt)
{
    seed();
    const QString text = QStringLiteral("設定ファイルを読み込めないため、使用できません。\r\n"
                                        "ファイルのアクセス権とディスクの状態を確認してください。\r\n\r\n");
    const auto bytesOf = [](const QString &path) {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    };
    for (const bool machine : {true, false}) {
        SCOPED_TRACE(machine ? "machine tree" : "user tree");
        TearDown();
        SetUp();
        ASSERT_TRUE(modRegistry::SaveUserSettingValue(QStringLiteral("Settings"), QStringLiteral("MainLeft"),
                                                      QStringLiteral("1200")));
        const QString unreadable = machine ? reg.machinePath() : reg.userPath();
        const QString readable = machine ? reg.userPath() : reg.machinePath();
        // The trees' folder is open to the ordinary user, and the other tree readable by it.
        ASSERT_EQ(::chmod(QFile::encodeName(QFileInfo(unreadable).absolutePath()).constData(), 0755), 0);
        ASSERT_EQ(::chmod(QFile::encodeName(readable).constData(), 0644), 0);
        const QByteArray before = bytesOf(unreadable), other = bytesOf(readable);
        ASSERT_EQ(::chmod(QFile::encodeName(unreadable).constData(), 0200), 0);
        // The start's socket folder belongs to the user it runs as (root hands it to nobody).
        nalotest::TempDir runtime;
        if (::geteuid() == 0) {
            ASSERT_EQ(::chown(QFile::encodeName(runtime.path()).constData(), 65534, 65534), 0);
        }
        const QByteArray oldRuntime = qgetenv("XDG_RUNTIME_DIR");
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime.path()));
        bool companyAsked = false;
        nlEnvironment::setInputCompanyHandler([&](nlEnvironment &) { companyAsked = true; });

        const QString shown = nalotest::inProcessOfOrdinaryUser([&] {
            const bool started = start() != nullptr;
            QStringList seen{started ? QStringLiteral("started") : QStringLiteral("ended"),
                             QString::number(lastExit().value_or(-1)),
                             companyAsked ? QStringLiteral("company asked") : QStringLiteral("no company dialog")};
            for (const vbmsg::ShownBox &box : dialogs->boxes())
                seen << box.text << QString::number(box.style) << box.title;
            return seen.join(u'|');
        });
        EXPECT_EQ(shown.toStdString(), (QStringList{QStringLiteral("ended"), QStringLiteral("1"),
                                                    QStringLiteral("no company dialog"), text + unreadable,
                                                    QStringLiteral("16"), QStringLiteral("Nalo - 起動時ｴﾗｰ...")}
                                            .join(u'|')
                                            .toStdString()));
        if (oldRuntime.isNull())
            qunsetenv("XDG_RUNTIME_DIR");
        else
            qputenv("XDG_RUNTIME_DIR", oldRuntime);
        ::chmod(QFile::encodeName(unreadable).constData(), 0644);
        EXPECT_EQ(bytesOf(unreadable), before);
        EXPECT_EQ(bytesOf(readable), other);
    }
}

// A large user tree (1 MB here; the store's own test takes 2 MB): the start reads each tree about
// once, not once per setting looked up.
TEST_F(StartUp, aLargeUserTreeIsNotReadAgainForEveryLookup)
{
    seed();
    // As at every start but the first: the start's two writes (default printer, administrator test)
    // find their values already there and leave the files alone.
    ASSERT_TRUE(modRegistry::SaveUserSettingValue(QStringLiteral("Printing"), QStringLiteral("DefPrinter"),
                                                  QStringLiteral("Fake")));
    ASSERT_TRUE(modRegistry::SaveMachineSettingValue(QString(), QStringLiteral("AppFolder"), registry::programFolder()));
    QFile tree(reg.userPath());
    ASSERT_TRUE(tree.open(QIODevice::Append));
    tree.write("[SOFTWARE\\Brelt\\EDI\\Nalo5\\Filler]\n");
    for (int i = 0; i < 13000; ++i)
        tree.write("\"Value" + QByteArray::number(i) + "\"=sz:\"" + QByteArray(60, 'x') + "\"\n");
    tree.close();
    ASSERT_GT(QFileInfo(reg.userPath()).size(), 1'000'000);
    ::usleep(100'000);   // older than a clock tick: what is read of the files can be kept

    const quint64 before = registry::treeFileReads();
    ASSERT_NE(start(), nullptr);
    // Dozens of settings are looked up in both trees. Each tree is read at its first lookup, and once
    // more under the lock of the write that tests it (which reads the file itself, never a kept copy).
    EXPECT_LE(registry::treeFileReads() - before, 4u);
    EXPECT_EQ(mdlMain::state().environment->UserType(), utAdministrators);
}

// Where the single-instance lock cannot be made, the start says so and ends rather than run a copy
// that a second start could not find.
TEST_F(StartUp, aStartThatCannotMakeItsInstanceLockIsRefused)
{
    nalotest::TempDir runtime;
    ASSERT_EQ(::chmod(QFile::encodeName(runtime.path()).constData(), 0700), 0);
    const QByteArray old = qgetenv("XDG_RUNTIME_DIR");
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime.path()));
    const QString lock = nlprocess::SingleInstance(modInstance::instanceKey()).serverName() + QStringLiteral(".lock");
    ASSERT_TRUE(lock.startsWith(runtime.path() + u'/'));
    ASSERT_TRUE(QFile::link(runtime.file(QStringLiteral("missing/lock")), lock));

    EXPECT_EQ(start(), nullptr);
    EXPECT_EQ(lastExit(), 1);
    const vbmsg::ShownBox &box = only(*dialogs);
    EXPECT_EQ(box.text, QStringLiteral("Nalo の起動を確認するためのファイルを作成できないため、起動できません\r\n\r\n") + lock);
    EXPECT_EQ(box.style, 16);
    EXPECT_EQ(box.title, QStringLiteral("複数起動"));
    EXPECT_FALSE(mdlMain::state().environment);
    if (old.isNull())
        qunsetenv("XDG_RUNTIME_DIR");
    else
        qputenv("XDG_RUNTIME_DIR", old);
}

// The splash belongs to the start-up until the start-up is done: its timer only hides it. Every path
// of the start-up is driven to its box or dialog twice: with the splash's time already up before the
// first of them (it must stay hidden and alive: shown again, or deleted under the box, was the crash),
// and with a time that never ends in the test (shown, out of topmost, where the start-up keeps it).
TEST_F(StartUp, aSplashWhoseTimeIsUpIsNeverBroughtBackByABoxOfTheStartUp)
{
    struct Seen {
        bool shown = false;
        bool topMost = false;
        bool operator==(const Seen &) const = default;
    };
    const auto look = [] {
        for (QWidget *w : QApplication::topLevelWidgets())
            if (auto *splash = qobject_cast<frmSplash *>(w); splash && splash->isVisible())
                return Seen{true, splash->windowFlags().testFlag(Qt::WindowStaysOnTopHint)};
        return Seen{};
    };
    const auto removeCompanyCode = [] {
        registry::remove(registry::Hive::LocalMachine, modRegistry::SectionKey(QStringLiteral("Company")),
                         QStringLiteral("Code"));
    };
    nalotest::TempDir dir;
    const QString data = dir.file(QStringLiteral("a.txt"));
    {
        QFile f(data);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    struct Case {
        const char *name;
        std::function<void(StartUp &)> prepare;
        QStringList args;
        QString companyEntered;   // what the company dialog enters, when the start asks for it
        bool started;
        // Each box or start-up dialog met, in order: whether the splash is shown at it when its time
        // is not up (the refusals unload it before their box).
        std::vector<bool> shownWhileInTime;
    };
    const std::vector<Case> cases = {
        {"damaged machine tree", [](StartUp &t) {
             QFile tree(t.reg.machinePath());
             ASSERT_TRUE(tree.open(QIODevice::Append));
             tree.write("\"Broken\"=sz:\"\"x\n");
         }, {}, {}, true, {true}},
        {"company dialog, code given", [&](StartUp &) { removeCompanyCode(); }, {}, QStringLiteral("999"), true,
         {true}},
        {"company dialog, no code", [&](StartUp &) { removeCompanyCode(); }, {}, {}, false, {true, false}},
        {"database folder nowhere", [](StartUp &) {
             modRegistry::SaveMachineSettingValue(QString(), QStringLiteral("DatabaseFolder"), QStringLiteral("/nonexistent/nalo/"));
         }, {}, {}, false, {true}},
        {"database file missing", [&](StartUp &) {
             QDir().mkpath(dir.file(QStringLiteral("empty")));
             modRegistry::SaveMachineSettingValue(QString(), QStringLiteral("DatabaseFolder"), dir.file(QStringLiteral("empty")));
         }, {}, {}, false, {true}},
        {"newer database", [](StartUp &t) {
             auto d = t.check();
             d->execute(QStringLiteral("INSERT INTO MSysVersion (Version1, Version2, Version3, CreateDate) "
                                       "VALUES (5, 0, 212, '2030-01-01 00:00:00')"));
             d->close();
         }, {}, {}, false, {false}},
        {"no printer", [](StartUp &t) { t.fake->printerList.clear(); }, {}, {}, false, {false}},
        // A start with a file loads the splash for the company dialog; the notice and the customer
        // list follow.
        {"first start with a file", [&](StartUp &) { removeCompanyCode(); }, {data}, QStringLiteral("999"), true,
         {true, true, true}},
    };
    for (const int interval : {0, 600000}) {
        for (const Case &c : cases) {
            SCOPED_TRACE(std::string(c.name) + (interval == 0 ? ", time up" : ", in time"));
            TearDown();
            SetUp();
            frmSplash::setInterval(interval);
            c.prepare(*this);
            std::vector<Seen> seen;
            std::vector<bool> timeUp;
            const auto atMoment = [&] {
                seen.push_back(look());
                timeUp.push_back(mdlMain::state().splash && mdlMain::state().splash->timeUp());
            };
            dialogs->onBox = [&](const vbmsg::ShownBox &) { atMoment(); };
            nlEnvironment::setInputCompanyHandler([&](nlEnvironment &env) {
                atMoment();
                if (!c.companyEntered.isEmpty())
                    env.setMyCompanyCode(c.companyEntered);
            });
            nlCustoms::setShowEditHandler([&](nlCustoms &) { atMoment(); });
            QStringList log;
            mainlib::libraries().createTakeIn = [&] { return std::make_unique<RecordingTakeIn>(log); };

            EXPECT_EQ(start(c.args) != nullptr, c.started);
            {
                // The database serves every case: the newer version row goes again.
                auto d = check();
                d->execute(QStringLiteral("DELETE FROM MSysVersion WHERE Version3 = 212"));
                d->close();
            }
            ASSERT_EQ(seen.size(), c.shownWhileInTime.size());
            for (size_t i = 0; i < seen.size(); ++i) {
                SCOPED_TRACE(i);
                const bool inTime = interval != 0;
                EXPECT_EQ(seen[i], (Seen{inTime && c.shownWhileInTime[i], false}));
                // Where the start-up keeps the splash, a start whose time is up met it there, hidden.
                if (c.shownWhileInTime[i]) {
                    EXPECT_EQ(timeUp[i], !inTime);
                }
            }
        }
    }
}

// The disk holding the user tree is full from before the start: the start's own write (the default
// printer) is told once, naming the file and the reason, and the shut-down's many writes to the same
// file tell nothing more. What the clerk set meanwhile is what the program goes on reading.
TEST_F(StartUp, aFailedSettingsWriteIsToldOnceNamingTheFile)
{
    seed();
    // Only the user tree's disk is full: the machine tree already holds what the start writes to it.
    ASSERT_TRUE(modRegistry::SaveMachineSettingValue(QString(), QStringLiteral("AppFolder"), registry::programFolder()));
    safefile::setFaultHook([](safefile::Step s) { return s == safefile::Step::Write ? ENOSPC : 0; });
    const QByteArray userTree = [&] {
        QFile f(reg.userPath());
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }();
    ASSERT_NE(start(), nullptr);
    ASSERT_EQ(dialogs->boxes().size(), 1u);
    const vbmsg::ShownBox box = dialogs->boxes()[0];
    EXPECT_EQ(box.text, QStringLiteral("設定を保存できません\r\n\r\n") + reg.userPath()
                            + QStringLiteral("\r\n\r\nディスクがいっぱいです。 (61)\r\n\r\n"
                                             "変更した設定は ﾌﾟﾛｸﾞﾗﾑ を終了するまで有効です"));
    EXPECT_EQ(box.style, 48);
    EXPECT_EQ(box.title, QStringLiteral("Nalo"));
    EXPECT_EQ(modRegistry::GetUserSetting(QStringLiteral("Printing"), QStringLiteral("DefPrinter")),
              QStringLiteral("Fake"));

    window->resize(window->width() + 40, window->height());
    closeMain();
    safefile::setFaultHook({});
    EXPECT_EQ(dialogs->boxes().size(), 1u);
    QFile f(reg.userPath());
    EXPECT_EQ(f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray(), userTree);
    // Kept for the run: the shut-down's values read back as written.
    EXPECT_EQ(modRegistry::GetUserSetting(QStringLiteral("Settings"), QStringLiteral("ButtonName")), QStringLiteral("True"));
}

// The user tree's disk fills while the program runs: the shut-down's writes fail, and the clerk is
// told at the close, once, naming the file.
TEST_F(StartUp, aSettingsWriteThatFailsFirstAtTheCloseIsTold)
{
    seed();
    ASSERT_NE(start(), nullptr);
    ASSERT_TRUE(dialogs->boxes().empty());
    safefile::setFaultHook([](safefile::Step s) { return s == safefile::Step::Write ? ENOSPC : 0; });
    window->resize(window->width() + 40, window->height());
    closeMain();
    safefile::setFaultHook({});
    ASSERT_EQ(dialogs->boxes().size(), 1u);
    EXPECT_EQ(dialogs->boxes()[0].text, QStringLiteral("設定を保存できません\r\n\r\n") + reg.userPath()
                                            + QStringLiteral("\r\n\r\nディスクがいっぱいです。 (61)\r\n\r\n"
                                                             "変更した設定は ﾌﾟﾛｸﾞﾗﾑ を終了するまで有効です"));
    EXPECT_EQ(dialogs->boxes()[0].style, 48);
}
