// The note of a print job in hand-over, as another run of the program, another account, a failing
// disk and a kill meet it: a live run's note is never taken as left, a note that is not the clerk's
// own is never told nor removed, and a note is there whole or not at all.
#include "SUBMODULE/printing/jobs/HandOverNote.h"
#include "platform/files/FileSteps.h"
#include "testing/KilledChild.h"
#include "testing/NaloTest.h"
#include <QDir>
#include <QFile>
#include <QScopeGuard>
#include <csignal>
#include <gtest/gtest.h>
#include <iostream>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace Jorv_Printing;

namespace {

class HandOverNotes : public ::testing::Test {
protected:
    nalotest::TempRegistry registry;   // the clerk's state folder is the test's own
    nalotest::TempDir elsewhere;
    const QString folder = safefile::clerkStateFolder() + QStringLiteral("/printing");
    const printers::ServerJobMark job{QStringLiteral("Queue"), 7, "urn:uuid:0f0e0d0c-0b0a-4908-8706-050403020100"};
    const std::vector<NotedPrint> prints{{1, 11, QStringLiteral("K11")}, {2, 12, QString()}};

    // The notes a run of the clerk finds left now: their job numbers.
    QList<int> leftNotes()
    {
        QList<int> jobs;
        for (const auto &note : stoppedHandOvers())
            jobs << note->job().id;
        return jobs;
    }
    QStringList files() const
    {
        return QDir(folder).entryList(QDir::Files | QDir::Dirs | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot);
    }
    // A whole note of job number id written by a run that is gone: its file.
    QString leftNote(int id)
    {
        HandOverNote note;
        EXPECT_TRUE(note.write({job.queue, id, "urn:uuid:" + QByteArray::number(id)}, prints, QStringLiteral("2030-01-01 00:00:00"))
                        .isEmpty());
        return folder + QStringLiteral("/job-") + QString::number(id) + QStringLiteral(".note");
    }
};

uid_t otherAccount()
{
    const passwd *pw = ::getpwnam("clerkb");
    return pw ? pw->pw_uid : 0;
}

}  // namespace

// What a run finds in the clerk's notes folder besides whole notes of its own: a note cut short or
// not one at all is removed untold; a link, a folder, a note of another account, and the notes of a
// folder that is a link or not the clerk's own are never told, followed nor removed. The same under
// a retired note's name: only a retired note of the clerk's own that names a mark is found (its mark
// to be deleted), one that names none is removed, and the others are left alone.
TEST_F(HandOverNotes, onlyTheClerksOwnWholeNotesAreToldAndOnlyNotesThatAreNoneAreRemoved)
{
    const bool root = ::geteuid() == 0 && otherAccount() != 0;
    const QByteArray whole = [&] {
        QFile f(leftNote(1));
        EXPECT_TRUE(f.open(QIODevice::ReadOnly));
        return f.readAll();
    }();
    ASSERT_EQ(leftNotes(), QList<int>{1});   // and removes nothing
    QFile::remove(folder + QStringLiteral("/job-1.note"));
    const auto put = [](const QString &path, const QByteArray &bytes) {
        QFile f(path);
        return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
    };
    QString planted, end;
    const struct {
        const char *what;
        bool needsRoot;
        std::function<bool()> plant;
        bool told, removed;
        bool retiredFound, retiredRemoved;   // under a retired note's name (found: its mark to be deleted)
    } cases[] = {
        {"a note cut short", false, [&] { return put(planted, whole.left(whole.size() / 2)); }, false, true, false, true},
        {"an empty note", false, [&] { return put(planted, {}); }, false, true, false, true},
        {"bytes that are no note", false, [&] { return put(planted, "\xff\xfe garbage"); }, false, true, false, true},
        {"a note of no job", false, [&] { return put(planted, QByteArray(whole).replace("\"job\":1", "\"job\":0")); }, false, true,
         true, false},
        {"a note of no rows", false, [&] { return put(planted, "{\"queue\":\"Q\",\"job\":3,\"prints\":[]}"); }, false, true, false, true},
        {"a note whose mark is no text", false,
         [&] { return put(planted, QByteArray(whole).replace("\"mark\":\"", "\"mark\":7,\"was\":\"")); }, true, false, false,
         true},
        {"a link to a whole note elsewhere", false,
         [&] { return put(elsewhere.file("n"), whole) && QFile::link(elsewhere.file("n"), planted); }, false, false, false, false},
        {"a folder of a note's name", false, [&] { return QDir().mkdir(planted); }, false, false, false, false},
        {"the notes folder a link to a folder of whole notes", false,
         [&] {
             return QDir().rename(folder, elsewhere.file("printing")) && put(elsewhere.file("printing/job-9" + end), whole) &&
                    QFile::link(elsewhere.file("printing"), folder);
         },
         false, false, false, false},
        {"a whole note of another account", true,
         [&] { return put(planted, whole) && ::chown(QFile::encodeName(planted).constData(), otherAccount(), 0) == 0; }, false,
         false, false, false},
        {"the notes folder another account's", true,
         [&] { return put(planted, whole) && ::chown(QFile::encodeName(folder).constData(), otherAccount(), 0) == 0; }, false,
         false, false, false},
        {"a whole note the clerk cannot read", false,
         [&] { return put(planted, whole) && QFile::setPermissions(planted, {}); }, root, false, root, false},
    };
    for (const bool retired : {false, true})
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.what) + (retired ? ", under a retired note's name" : ""));
        if (c.needsRoot && !root) {
            std::cout << "[ skipped ] " << c.what << ": needs root and the account clerkb" << std::endl;
            continue;
        }
        end = retired ? QStringLiteral(".done") : QStringLiteral(".note");
        planted = folder + QStringLiteral("/job-9") + end;
        ASSERT_TRUE(QDir().mkpath(folder));
        ASSERT_TRUE(c.plant());
        const QStringList before = files();
        const QStringList outside = QDir(elsewhere.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
        QList<int> told;
        if (retired) {
            for (const auto &note : retiredHandOvers()) {
                told << note->job().id;
                EXPECT_EQ(note->mark().size(), 36) << note->mark().toStdString();
            }
        } else {
            told = leftNotes();
        }
        const bool found = retired ? c.retiredFound : c.told;
        EXPECT_EQ(told.size(), found ? 1 : 0);
        if (retired ? c.retiredRemoved : c.removed)
            EXPECT_FALSE(QFileInfo::exists(planted) || QFileInfo(planted).isSymLink());
        else
            EXPECT_EQ(files(), before) << "something of the folder was removed";
        EXPECT_EQ(QDir(elsewhere.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), outside);
        // The next case starts from an empty folder of the clerk's own.
        (void)::chown(QFile::encodeName(folder).constData(), ::geteuid(), 0);
        if (QFileInfo(folder).isSymLink())
            QFile::remove(folder);
        QDir(folder).removeRecursively();
        QDir(elsewhere.path()).removeRecursively();
        QDir().mkpath(elsewhere.path());
    }
}

// At every step of writing a note another run of the clerk looks for left notes (as its print run
// starts): it never finds the note being written, so never tells nor removes a live run's note. A
// full disk or a failing one at every step refuses the note, and leaves nothing a later run tells.
TEST_F(HandOverNotes, aNoteBeingWrittenIsNeverFoundLeftAndOneThatFailsLeavesNothing)
{
    const auto cleanup = qScopeGuard([] { safefile::setFaultHook({}); });
    int steps = 0;
    safefile::setFaultHook([&](safefile::Step) { return ++steps, 0; });
    {
        HandOverNote counted;
        ASSERT_TRUE(counted.write(job, prints, QStringLiteral("2030-01-01 00:00:00")).isEmpty());
        safefile::setFaultHook({});
        counted.remove();
    }
    ASSERT_GE(steps, 4);
    ASSERT_TRUE(files().isEmpty());
    for (int at = 1; at <= steps; ++at) {
        SCOPED_TRACE("step " + std::to_string(at) + " of " + std::to_string(steps));
        // Another run looks while this one writes.
        int step = 0;
        QList<int> seen{-1};
        safefile::setFaultHook([&](safefile::Step) {
            if (++step == at)
                seen = leftNotes();
            return 0;
        });
        HandOverNote live;
        ASSERT_TRUE(live.write(job, prints, QStringLiteral("2030-01-01 00:00:00")).isEmpty());
        EXPECT_EQ(seen, QList<int>{}) << "another run took the live note as left";
        EXPECT_EQ(leftNotes(), QList<int>{}) << "another run took the live note as left";
        EXPECT_EQ(files().size(), 1) << files().join(u' ').toStdString();
        live.remove();
        EXPECT_TRUE(files().isEmpty());
        // The disk fails at this step.
        for (int error : {ENOSPC, EIO}) {
            step = 0;
            safefile::setFaultHook([&](safefile::Step) { return ++step == at ? error : 0; });
            HandOverNote failed;
            const QString why = failed.write(job, prints, QStringLiteral("2030-01-01 00:00:00"));
            safefile::setFaultHook({});
            EXPECT_TRUE(why.startsWith(QStringLiteral("印刷中の印刷ｼﾞｮﾌﾞを記録できないため、印刷しません\r\n") + folder)) << why.toStdString();
            failed.remove();
            EXPECT_EQ(leftNotes(), QList<int>{});
            EXPECT_TRUE(files().isEmpty()) << files().join(u' ').toStdString();
        }
    }
}

// A run killed at every step of writing its note leaves the whole note, which the next run finds
// as it was written, or nothing that run finds.
TEST_F(HandOverNotes, aRunKilledWhileItWritesItsNoteLeavesItWholeOrNone)
{
    int steps = 0;
    safefile::setFaultHook([&](safefile::Step) { return ++steps, 0; });
    {
        HandOverNote counted;
        ASSERT_TRUE(counted.write(job, prints, QStringLiteral("2030-01-01 00:00:00")).isEmpty());
        counted.remove();
    }
    safefile::setFaultHook({});
    int whole = 0;
    for (int at = 1; at <= steps + 1; ++at) {
        SCOPED_TRACE("killed at step " + std::to_string(at) + " of " + std::to_string(steps));
        const nalotest::ChildEnd end = nalotest::inChildThatMayBeKilled([&] {
            int step = 0;
            safefile::setFaultHook([&](safefile::Step) {
                if (++step == at)
                    std::raise(SIGKILL);
                return 0;
            });
            HandOverNote note;
            const QString why = note.write(job, prints, QStringLiteral("2030-01-01 00:00:00"));
            std::raise(SIGKILL);   // killed before the job was recorded
            return why;
        });
        ASSERT_TRUE(end.killed);
        const auto left = stoppedHandOvers();
        ASSERT_LE(left.size(), 1u);
        if (!left.empty()) {
            ++whole;
            EXPECT_EQ(left[0]->job().queue, job.queue);
            EXPECT_EQ(left[0]->job().id, job.id);
            EXPECT_EQ(left[0]->job().uuid, job.uuid);
            EXPECT_EQ(left[0]->moment(), QStringLiteral("2030-01-01 00:00:00"));
            ASSERT_EQ(left[0]->prints().size(), prints.size());
            for (size_t i = 0; i < prints.size(); ++i) {
                EXPECT_EQ(left[0]->prints()[i].PrintForm, prints[i].PrintForm);
                EXPECT_EQ(left[0]->prints()[i].IDData, prints[i].IDData);
                EXPECT_EQ(left[0]->prints()[i].key, prints[i].key);
            }
            left[0]->remove();
        }
        EXPECT_TRUE(files().isEmpty()) << files().join(u' ').toStdString();
    }
    EXPECT_GE(whole, 1);   // killed after the note was in place
}

// Each note carries a mark of its own, kept as written. A run retiring the note of its recorded job
// (before it deletes the job's mark), killed at every step of it, or meeting a full or failing disk
// there, leaves the note (with its mark, which names the job as recorded) or the retired note (whose
// mark the next run deletes), never neither; a retired note is never taken for a left note, and a
// live run's retired note is not found.
TEST_F(HandOverNotes, aNoteKeepsItsOwnMarkAndARunKilledWhileItRetiresItLeavesTheNoteOrTheRetiredNote)
{
    QString marks[2];
    for (QString &mark : marks) {
        HandOverNote note;
        ASSERT_TRUE(note.write(job, prints, QStringLiteral("2030-01-01 00:00:00")).isEmpty());
        mark = note.mark();
        note.remove();
    }
    EXPECT_EQ(marks[0].size(), 36) << marks[0].toStdString();
    EXPECT_NE(marks[0], marks[1]);
    int steps = 0;
    {
        HandOverNote counted;
        ASSERT_TRUE(counted.write(job, prints, QStringLiteral("2030-01-01 00:00:00")).isEmpty());
        safefile::setFaultHook([&](safefile::Step) { return ++steps, 0; });
        ASSERT_TRUE(counted.retire());
        safefile::setFaultHook({});
        EXPECT_TRUE(stoppedHandOvers().empty());
        EXPECT_TRUE(retiredHandOvers().empty()) << "a live run's retired note was found";
        counted.remove();
    }
    ASSERT_GE(steps, 2);
    ASSERT_TRUE(files().isEmpty());
    int retired = 0;
    for (int at = 1; at <= steps + 1; ++at) {
        SCOPED_TRACE("killed at step " + std::to_string(at) + " of " + std::to_string(steps));
        const nalotest::ChildEnd end = nalotest::inChildThatMayBeKilled([&] {
            HandOverNote note;
            const QString why = note.write(job, prints, QStringLiteral("2030-01-01 00:00:00"));
            QFile out(elsewhere.file("mark"));
            if (!out.open(QIODevice::WriteOnly) || out.write(note.mark().toLatin1()) != 36 || !out.flush())
                return QStringLiteral("mark not kept");
            int step = 0;
            safefile::setFaultHook([&](safefile::Step) {
                if (++step == at)
                    std::raise(SIGKILL);
                return 0;
            });
            (void)note.retire();
            std::raise(SIGKILL);   // killed before the mark was deleted
            return why;
        });
        ASSERT_TRUE(end.killed) << end.out.toStdString();
        QFile in(elsewhere.file("mark"));
        ASSERT_TRUE(in.open(QIODevice::ReadOnly));
        const QString mark = QString::fromLatin1(in.readAll());
        const auto left = stoppedHandOvers();
        const auto done = retiredHandOvers();
        ASSERT_EQ(left.size() + done.size(), 1u) << files().join(u' ').toStdString();
        const HandOverNote &found = left.empty() ? *done[0] : *left[0];
        EXPECT_EQ(found.mark(), mark);
        EXPECT_EQ(found.job().id, job.id);
        retired += left.empty();
        (left.empty() ? done[0] : left[0])->remove();
        EXPECT_TRUE(files().isEmpty()) << files().join(u' ').toStdString();
        if (at > steps)
            continue;
        // The disk refuses this step: the retirement fails, and the run (which then leaves the note
        // as it is) leaves a note or a retired note of the same mark for the next run.
        for (int error : {ENOSPC, EIO}) {
            SCOPED_TRACE(error == ENOSPC ? "disk full" : "disk failing");
            QString kept;
            {
                HandOverNote note;
                ASSERT_TRUE(note.write(job, prints, QStringLiteral("2030-01-01 00:00:00")).isEmpty());
                kept = note.mark();
                int step = 0;
                safefile::setFaultHook([&](safefile::Step) { return ++step == at ? error : 0; });
                EXPECT_FALSE(note.retire());
                safefile::setFaultHook({});
            }
            const auto note = stoppedHandOvers();
            const auto retiredNote = retiredHandOvers();
            ASSERT_EQ(note.size() + retiredNote.size(), 1u) << files().join(u' ').toStdString();
            EXPECT_EQ((note.empty() ? retiredNote[0] : note[0])->mark(), kept);
            (note.empty() ? retiredNote[0] : note[0])->remove();
            EXPECT_TRUE(files().isEmpty()) << files().join(u' ').toStdString();
        }
    }
    EXPECT_GE(retired, 1);   // killed after the rename
}
