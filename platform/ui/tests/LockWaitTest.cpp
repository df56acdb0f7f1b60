// A statement of the window thread that meets another program's write lock: the windows keep
// painting and running their timers while it waits, Esc gives the wait up with the lock message,
// and a lock that ends lets the statement go on.
#include "platform/database/Dao.h"
#include "testing/NaloTest.h"
#include <QFile>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <QWidget>
#include <gtest/gtest.h>
#include <stdexcept>

namespace {

class CountedPaints : public QWidget {
public:
    int paints = 0;

protected:
    void paintEvent(QPaintEvent *) override { ++paints; }
};

void awaitFile(const QString &path)
{
    for (int waited = 0; !QFile::exists(path); ++waited) {
        if (waited > 120000)
            throw std::runtime_error("the gate never opened");
        QThread::usleep(1000);
    }
}

TEST(LockWait, aWindowWaitingForAnotherProgramsLockPaintsAndEscGivesUp)
{
    const struct {
        const char *what;
        int escAt;       // the tick that presses Esc (0: none)
        int releaseAt;   // the tick that lets the other program end its hold
        qint32 error;    // what the statement ends with (0: written)
    } cases[] = {
        // Were Esc not heeded, the next tick would end the hold and the row would be written.
        {"Esc gives the wait up", 3, 4, dao::err::Locked},
        {"the hold ends, the statement goes on", 0, 3, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        nalotest::TempDir dir;
        const QString path = dir.file(QStringLiteral("wait.db"));
        dao::Database::create(path)->execute(QStringLiteral("CREATE TABLE T (V INTEGER)"));
        dao::DatabasePtr db = dao::Database::open(path);
        db->setBusyTimeout(120000);   // far beyond the test: only Esc or the hold's end ends the wait
        const QString holding = dir.file(QStringLiteral("holding")), release = dir.file(QStringLiteral("release"));
        nalotest::OtherProcess other([&] {
            dao::DatabasePtr own = dao::Database::open(path);
            dao::Transaction hold(*own);
            QFile(holding).open(QIODevice::WriteOnly);
            awaitFile(release);
            hold.commit();
        });
        ASSERT_NO_THROW(awaitFile(holding));

        CountedPaints window;
        window.resize(200, 100);
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        QCoreApplication::processEvents();
        window.paints = 0;
        int ticks = 0;
        QTimer tick;
        QObject::connect(&tick, &QTimer::timeout, [&] {
            ++ticks;
            window.update();
            if (ticks == c.escAt)
                QTest::keyClick(&window, Qt::Key_Escape);
            if (ticks == c.releaseAt)
                QFile(release).open(QIODevice::WriteOnly);
        });
        tick.start(20);
        const NlError failure = nalotest::errorOf([&] { db->execute(QStringLiteral("INSERT INTO T VALUES (1)")); });
        tick.stop();
        EXPECT_EQ(failure.number(), c.error);
        if (c.error) {
            EXPECT_EQ(failure.description(), dao::failureText(c.error));
        }
        if (c.escAt) {
            EXPECT_EQ(ticks, c.escAt);   // the wait ended at the tick that pressed Esc
        } else {
            EXPECT_GE(ticks, c.releaseAt);
        }
        EXPECT_GT(window.paints, 0);
        if (!QFile::exists(release))
            QFile(release).open(QIODevice::WriteOnly);
        EXPECT_TRUE(other.wait());
        auto rs = db->openRecordset(QStringLiteral("SELECT count(*) FROM T"), dao::RecordsetType::Snapshot);
        EXPECT_EQ(rs->field(0).toInt(), c.error ? 0 : 1);
    }
}

}  // namespace
