// A statement that meets another program's write lock, on the window thread or on a worker: the
// windows keep painting and running their timers while it waits, a notice says what the program
// waits for, Esc (or a run's Stop) gives the wait up with the lock message, and a lock that ends
// lets the statement go on.
#include "platform/database/Dao.h"
#include "platform/ui/LockWait.h"
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include "testing/NaloTest.h"
#include <QFile>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <QWidget>
#include <gtest/gtest.h>
#include <optional>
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

// A database in a folder of its own whose write lock another program holds (from construction)
// until release() or the end of the test.
class HeldDatabase {
public:
    HeldDatabase()
    {
        dao::Database::create(m_path)->execute(QStringLiteral("CREATE TABLE T (V INTEGER)"));
        const QString holding = m_dir.file(QStringLiteral("holding"));
        m_other.emplace([this, holding] {
            dao::DatabasePtr own = dao::Database::open(m_path);
            dao::Transaction hold(*own);
            QFile(holding).open(QIODevice::WriteOnly);
            awaitFile(m_release);
            hold.commit();
        });
        awaitFile(holding);
    }
    ~HeldDatabase() { release(); }
    const QString &path() const { return m_path; }
    void release()
    {
        if (!QFile::exists(m_release))
            QFile(m_release).open(QIODevice::WriteOnly);
    }
    // Releases the hold and waits for the other program; true when it ended well.
    bool end()
    {
        release();
        return m_other->wait();
    }

private:
    nalotest::TempDir m_dir;
    QString m_path = m_dir.file(QStringLiteral("wait.db")), m_release = m_dir.file(QStringLiteral("release"));
    std::optional<nalotest::OtherProcess> m_other;
};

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
        HeldDatabase held;
        dao::DatabasePtr db = dao::Database::open(held.path());
        db->setBusyTimeout(120000);   // far beyond the test: only Esc or the hold's end ends the wait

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
                held.release();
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
        EXPECT_TRUE(held.end());
        auto rs = db->openRecordset(QStringLiteral("SELECT count(*) FROM T"), dao::RecordsetType::Snapshot);
        EXPECT_EQ(rs->field(0).toInt(), c.error ? 0 : 1);
    }
}

// A statement that waits well beyond the test (120 s) for another program's hold, which ends
// only when the test is over: only a give-up ends the wait. The notice shows once the wait has
// lasted; then Esc, or a click on the run's Stop, gives it up, on the window thread as on a worker.
TEST(LockWait, aLastingWaitSaysSoAndEscOrStopGivesItUpOnEitherThread)
{
    const struct {
        const char *what;
        bool worker;
        bool stop;   // the Stop button in place of Esc
    } cases[] = {
        {"window thread, Esc", false, false},
        {"worker, Esc", true, false},
        {"worker, Stop", true, true},
        {"window thread, Stop", false, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        HeldDatabase held;

        QWidget window;
        window.resize(300, 120);
        QPushButton stop(QStringLiteral("中止"), &window);
        stop.setGeometry(100, 60, 100, 30);
        lockwait::setGivesUpWait(&stop);
        bool clicked = false;
        QObject::connect(&stop, &QPushButton::clicked, [&] { clicked = true; });
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        window.activateWindow();

        QString noticeSeen;
        int givenUpAt = 0, ticks = 0;
        QTimer tick;
        QObject::connect(&tick, &QTimer::timeout, [&] {
            ++ticks;
            const QWidget *notice = lockwait::shownNotice();
            if (notice && noticeSeen.isEmpty())
                noticeSeen = static_cast<const QLabel *>(notice)->text();
            // Given up once the notice shows (and, should it never show, after 20 s at the latest).
            if ((notice || ticks == 1000) && !givenUpAt) {
                givenUpAt = ticks;
                if (c.stop)
                    QTest::mouseClick(&stop, Qt::LeftButton);
                else
                    QTest::keyClick(&window, Qt::Key_Escape);
            }
        });
        tick.start(20);
        const auto insert = [&] {
            dao::DatabasePtr db = dao::Database::open(held.path());
            db->setBusyTimeout(120000);
            db->execute(QStringLiteral("INSERT INTO T VALUES (1)"));
        };
        const NlError failure = nalotest::errorOf([&] {
            if (c.worker)
                lockwait::runOnWorker(insert);
            else
                insert();
        });
        tick.stop();
        EXPECT_EQ(failure.number(), dao::err::Locked);
        EXPECT_EQ(failure.description(), dao::failureText(dao::err::Locked));
        EXPECT_EQ(noticeSeen, QString(lockwait::noticeText()).replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
        EXPECT_GT(givenUpAt, 0);
        EXPECT_FALSE(clicked);   // the click gave the wait up and reached nothing else
        EXPECT_EQ(lockwait::shownNotice(), nullptr);   // gone with the wait

        EXPECT_TRUE(held.end());
    }
}

// The notice goes below the active window, above it where the screen ends below, and over its
// middle where neither side has room; never past the screen's free area (its panels excluded).
TEST(LockWait, theNoticeStaysWholeWithinTheScreensFreeArea)
{
    const QRect screen(0, 24, 1280, 776);   // a panel of 24 pixels above
    const QSize notice(400, 60);
    const struct {
        const char *what;
        QRect window;
        QPoint at;
        bool clear;   // the notice hides nothing of the window
    } cases[] = {
        {"room below", QRect(200, 100, 600, 300), QPoint(299, 408), true},
        {"room above only", QRect(200, 500, 600, 290), QPoint(299, 432), true},
        {"the window fills the screen", screen, QPoint(439, 381), false},
        {"the window reaches past the screen's top and bottom", QRect(0, -30, 1280, 900), QPoint(439, 389), false},
        {"the window near the right edge", QRect(1100, 100, 300, 300), QPoint(880, 408), true},
        {"no window is active", QRect(), QPoint(439, 381), true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const QPoint at = lockwait::noticePlace(c.window, notice, screen);
        EXPECT_EQ(at, c.at);
        EXPECT_TRUE(screen.contains(QRect(at, notice))) << at.x() << "," << at.y();
        EXPECT_EQ(QRect(at, notice).intersects(c.window), !c.clear);
    }

    // A window that fills the screen waits for another program's lock: the notice shows whole.
    HeldDatabase held;
    QWidget window;
    const QRect available = window.screen()->availableGeometry();
    window.setGeometry(available);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    window.activateWindow();
    QRect shownAt;
    int ticks = 0;
    QTimer tick;
    QObject::connect(&tick, &QTimer::timeout, [&] {
        const QWidget *shown = lockwait::shownNotice();
        if (shown && shownAt.isNull())
            shownAt = shown->frameGeometry();
        if ((shown || ++ticks == 1000) && tick.isActive()) {
            tick.stop();
            QTest::keyClick(&window, Qt::Key_Escape);
        }
    });
    tick.start(20);
    dao::DatabasePtr db = dao::Database::open(held.path());
    db->setBusyTimeout(120000);
    EXPECT_EQ(nalotest::errorNumberOf([&] { db->execute(QStringLiteral("INSERT INTO T VALUES (1)")); }), dao::err::Locked);
    ASSERT_FALSE(shownAt.isNull());
    EXPECT_TRUE(available.contains(shownAt)) << shownAt.x() << "," << shownAt.y() << " " << shownAt.width() << "x"
                                             << shownAt.height();
    EXPECT_TRUE(held.end());
}

}  // namespace
