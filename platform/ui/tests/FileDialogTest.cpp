// Every file dialog of the program, shown on the database's own folder and closed, leaves the
// database engine's hold on its files: the dialog lists them by name and never opens them, so no
// close of another descriptor drops the engine's locks.
#include "platform/database/Dao.h"
#include "platform/ui/MsgBox.h"
#include "testing/ModalWatch.h"
#include "testing/NaloTest.h"
#include <QApplication>
#include <QFile>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QThread>
#include <gtest/gtest.h>
#include <fcntl.h>
#include <unistd.h>
#include <functional>
#include <stdexcept>

namespace {

// SQLite's unix file layer holds a read lock on byte 128 of the -shm file (after the eight lock bytes
// that follow the shared memory's header) for as long as a connection of the process has the
// database open in WAL mode. Another program that finds the byte unlocked takes itself for the only
// user and starts the shared memory afresh under the first one's feet.
constexpr off_t kShmAliveByte = 128;

// Asked by another process: this process holds a read lock on that byte.
bool anotherProcessSeesTheReadLock(const QString &shm)
{
    const pid_t holder = ::getpid();
    return nalotest::inOtherProcess([&] {
        const int fd = ::open(QFile::encodeName(shm).constData(), O_RDONLY);
        if (fd < 0)
            throw std::runtime_error("no -shm");
        struct flock lock {};
        lock.l_type = F_WRLCK;
        lock.l_whence = SEEK_SET;
        lock.l_start = kShmAliveByte;
        lock.l_len = 1;
        const int rc = ::fcntl(fd, F_GETLK, &lock);
        ::close(fd);
        if (rc != 0 || lock.l_type != F_RDLCK || lock.l_pid != holder)
            throw std::runtime_error("no read lock");
    });
}

bool waitFor(const std::function<bool()> &done, int ms = 60000)
{
    for (int waited = 0; !done(); waited += 5) {
        if (waited > ms)
            return false;
        QApplication::processEvents();
        QThread::msleep(5);
    }
    return true;
}

// Waits until the dialog has listed the folder, each shown entry with its type: the type and icon of
// every file of the folder (those the filter hides too) are looked up in the same batch.
void waitForTheListing(QWidget *window, const QString &folder)
{
    auto *model = window->findChild<QFileSystemModel *>();
    ASSERT_NE(model, nullptr);
    const bool listed = waitFor([&] {
        const QModelIndex root = model->index(folder);
        if (!root.isValid() || model->rowCount(root) == 0)
            return false;
        for (int row = 0; row < model->rowCount(root); ++row)
            if (model->type(model->index(row, 0, root)).isEmpty())
                return false;
        return true;
    });
    EXPECT_TRUE(listed) << window->windowTitle().toStdString();
}

}  // namespace

TEST(FileDialogs, keepTheDatabaseEnginesLockOnTheDatabasesFolder)
{
    nalotest::TempDir dir;
    const QString path = dir.file(QStringLiteral("Nalo5.MDB"));
    dao::DatabasePtr db = dao::Database::create(path);
    db->execute(QStringLiteral("CREATE TABLE T (n INTEGER)"));
    db->execute(QStringLiteral("INSERT INTO T (n) VALUES (1)"));
    const QString shm = path + QStringLiteral("-shm");
    ASSERT_TRUE(QFile::exists(path + QStringLiteral("-wal")));
    ASSERT_TRUE(anotherProcessSeesTheReadLock(shm));   // the engine's own lock, before any dialog
    for (const char *name : {"in.txt", "in.DAT", "Takein.log", "out.txt"}) {
        QFile f(dir.file(QString::fromLatin1(name)));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }

    // The program's dialogs: kind, title and filter as their windows ask for them.
    struct Dialog {
        const char *title;
        std::function<void(const QString &title)> show;
    };
    const QString folder = dir.path();
    const Dialog dialogs[] = {
        {"取り込み ﾌｧｲﾙ の選択", [&](const QString &t) {
             vbmsg::GetOpenFileName(nullptr, t, folder, QStringLiteral("受信 (ﾃｷｽﾄ) ﾌｧｲﾙ|*.000;*.DAT;*.TAT;*.TXT|EDI ﾃﾞｰﾀ|*.EDI|すべてのﾌｧｲﾙ|*.*"));
         }},
        {"ﾛｸﾞ ﾌｧｲﾙ の選択", [&](const QString &t) {
             vbmsg::GetOpenFileName(nullptr, t, folder + QStringLiteral("/Takein.log"), QStringLiteral("ﾛｸﾞ ﾌｧｲﾙ|*.log|すべてのﾌｧｲﾙ|*.*"));
         }},
        {"ﾃｷｽﾄ ﾋﾞｭｰｱ ｺﾏﾝﾄﾞ", [&](const QString &t) {
             vbmsg::GetOpenFileName(nullptr, t, folder, QStringLiteral("実行 ﾌｧｲﾙ|*|すべての ﾌｧｲﾙ|*.*"));
         }},
        {"取り込み結果の保存", [&](const QString &t) {
             vbmsg::GetSaveFileName(nullptr, t, folder + QStringLiteral("/Takein.log"), QStringLiteral("*.log|*.log|*.*|*.*"));
         }},
        {"保存先のﾌｧｲﾙ...", [&](const QString &t) {
             vbmsg::GetSaveFileName(nullptr, t, folder + QStringLiteral("/out.txt"),
                                    QStringLiteral("ﾃﾞｰﾀ ﾌｧｲﾙ|*.txt;*.dat|すべての ﾌｧｲﾙ|*.*"), false);
         }},
        {"several files", [&](const QString &t) {
             vbmsg::GetOpenFileNames(nullptr, t, folder, QStringLiteral("すべての ﾌｧｲﾙ|*.*"));
         }},
    };
    for (const Dialog &d : dialogs) {
        const QString title = QString::fromUtf8(d.title);
        SCOPED_TRACE(d.title);
        {
            nalotest::ModalWatch watch(title, [&](QWidget *w) { return w->windowTitle() == title; },
                                       [&](QWidget *w) {
                                           EXPECT_NE(qobject_cast<QFileDialog *>(w), nullptr);
                                           waitForTheListing(w, folder);
                                       });
            d.show(title);
        }
        EXPECT_TRUE(anotherProcessSeesTheReadLock(shm));
    }

    // Another program opens the database and reads while this one commits: this one's commits all
    // succeed and the file stays whole.
    nalotest::TempDir gate;
    const QString go = gate.file(QStringLiteral("go"));
    const QString ready = gate.file(QStringLiteral("ready"));
    nalotest::OtherProcess other([&] {
        QFile(ready).open(QIODevice::WriteOnly);
        for (int waited = 0; !QFile::exists(go); ++waited) {
            if (waited > 60000)
                throw std::runtime_error("never started");
            ::usleep(1000);
        }
        for (int i = 0; i < 20; ++i) {
            dao::DatabasePtr own = dao::Database::open(path);
            own->openRecordset(QStringLiteral("SELECT count(*) FROM T"), dao::RecordsetType::Snapshot);
            own->close();
        }
    });
    ASSERT_TRUE(waitFor([&] { return QFile::exists(ready); }));
    QFile(go).open(QIODevice::WriteOnly);
    int committed = 0;
    for (int i = 0; i < 200; ++i) {
        dao::Transaction t(*db);
        db->execute(QStringLiteral("INSERT INTO T (n) VALUES (?)"), {i});
        t.commit();
        ++committed;
    }
    EXPECT_TRUE(other.wait());
    EXPECT_EQ(committed, 200);
    auto check = db->openRecordset(QStringLiteral("PRAGMA integrity_check"), dao::RecordsetType::Snapshot);
    EXPECT_EQ(check->field(0).toString(), QStringLiteral("ok"));
    auto count = db->openRecordset(QStringLiteral("SELECT count(*) FROM T"), dao::RecordsetType::Snapshot);
    EXPECT_EQ(count->field(0).toInt(), 201);
}
