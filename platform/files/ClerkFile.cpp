#include "platform/files/ClerkFile.h"

#include "common/FileName.h"
#include "common/NlError.h"
#include "platform/database/Dao.h"
#include "platform/files/SafeFile.h"
#include "platform/registry/RegistryStore.h"
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>
#include <cerrno>
#include <linux/magic.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <unistd.h>
#include <sys/sysmacros.h>
#include <sys/xattr.h>
#include <optional>

namespace clerkfile {

namespace {

// The name as an absolute path, walked as every file the program writes is (the name itself may
// not be there yet).
QString placeOf(const QString &path)
{
    filenames::LinkWalk walk;
    return walk.walk(filenames::encodeName(path)) ? filenames::decodeName(walk.place()) : QFileInfo(path).absoluteFilePath();
}

// How long a clerk's append waits for another run's append to the same file.
constexpr int AppendLockWaitMs = 30000;

// The files the program holds or runs from, by name: both settings trees and their lock files, the
// label printer's settings and its lock file, the program and every file mapped into it (its
// libraries).
QStringList programsOwnFiles()
{
    QStringList names;
    for (const registry::Hive hive : {registry::Hive::CurrentUser, registry::Hive::LocalMachine}) {
        const QString tree = placeOf(registry::treePath(hive));
        names << tree << tree + QStringLiteral(".lock");
    }
    const QString sato = placeOf(QDir(registry::programFolder()).filePath(QStringLiteral("SatoBPR.ini")));
    names << sato << sato + QStringLiteral(".lock");
    names << QFileInfo(QStringLiteral("/proc/self/exe")).symLinkTarget();
    QFile maps(QStringLiteral("/proc/self/maps"));
    if (maps.open(QIODevice::ReadOnly)) {
        for (const QByteArray &line : maps.readAll().split('\n')) {
            const qsizetype slash = line.indexOf(" /");
            if (slash > 0)
                names << filenames::decodeName(line.mid(slash + 1).trimmed());
        }
    }
    names.removeDuplicates();
    return names;
}

// Whether the file (as stat found it) is one of the program's own, by device and inode.
bool isProgramsOwnFile(const struct stat &target)
{
    for (const QString &own : programsOwnFiles()) {
        struct stat st {};
        if (::stat(filenames::encodeName(own).constData(), &st) == 0 && st.st_dev == target.st_dev &&
            st.st_ino == target.st_ino)
            return true;
    }
    return false;
}

// Whether path names one of the program's own files: the same file, or the same place for one
// not there yet.
bool isProgramsOwnFile(const QString &path)
{
    struct stat target {};
    if (::stat(filenames::encodeName(path).constData(), &target) == 0 && isProgramsOwnFile(target))
        return true;
    const QString place = placeOf(path);
    for (const QString &own : programsOwnFiles())
        if (!own.isEmpty() && placeOf(own) == place)
            return true;
    return false;
}

// The program's marks on a file of its own in flight: the take-in's work file, a replacement's
// temporary (a print job's among them).
const char WorkFileMark[] = "user.nalo5.workfile";
const char TemporaryMark[] = "user.nalo5.temporary";

bool carries(const QByteArray &held, const char *mark)
{
    char value[8];
    return ::getxattr(held.constData(), mark, value, sizeof value) >= 0 || errno == ERANGE;
}

// Whether the process pid runs this very program (its executable the same file; where another
// account's process may not be looked into, the same command name).
bool runsThisProgram(const QByteArray &pid)
{
    struct stat self {}, other {};
    if (::stat("/proc/self/exe", &self) == 0 && ::stat(("/proc/" + pid + "/exe").constData(), &other) == 0)
        return self.st_dev == other.st_dev && self.st_ino == other.st_ino;
    QFile selfName(QStringLiteral("/proc/self/comm")), otherName(QString::fromLatin1("/proc/" + pid + "/comm"));
    return selfName.open(QIODevice::ReadOnly) && otherName.open(QIODevice::ReadOnly) &&
           selfName.readAll() == otherName.readAll();
}

enum class Holder { ThisProgram, AnotherProgram };

// Who holds the lock on the file st describes, as the kernel lists the locks: another program when
// every holder listed runs another program; this program when one runs it or none is listed (a lock
// on another machine).
Holder lockHolder(const struct stat &st)
{
    QFile locks(QStringLiteral("/proc/locks"));
    if (!locks.open(QIODevice::ReadOnly))
        return Holder::ThisProgram;
    const QByteArray file = QByteArray::number(major(st.st_dev), 16).rightJustified(2, '0') + ':' +
                            QByteArray::number(minor(st.st_dev), 16).rightJustified(2, '0') + ':' +
                            QByteArray::number(quint64(st.st_ino));
    bool listed = false;
    for (const QByteArray &line : locks.readAll().split('\n')) {
        QList<QByteArray> fields = line.simplified().split(' ');
        fields.removeAll("->");
        if (fields.size() < 6 || fields[5] != file || fields[4].toInt() <= 0)
            continue;
        if (runsThisProgram(fields[4]))
            return Holder::ThisProgram;
        listed = true;
    }
    return listed ? Holder::AnotherProgram : Holder::ThisProgram;
}

// A file carrying one of the program's marks of a file in flight (a take-in's work file, a
// replacement's temporary) is in flight only while its run holds the file's lock
// (platform/files/NewFile.cpp, the take-in's work files), never by its mark alone: a mark on a file
// whose lock is free was left by a run killed before it could remove it, or set by another account
// that may write the file. A temporary's such mark is removed (where this account may); a work
// file's stays, as the take-in finds its left work files by their names. Either way the file is
// taken as any other. A file whose lock cannot be asked (neither readable nor writable for this
// account) is taken as in flight. Who holds the lock is told: a run of this program, or another
// program that locks a file carrying the mark.
std::optional<Holder> inFlight(const QByteArray &held, const struct stat &st)
{
    const bool work = carries(held, WorkFileMark);
    if (!work && !carries(held, TemporaryMark))
        return std::nullopt;
    int fd = ::open(held.constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        fd = ::open(held.constData(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return Holder::ThisProgram;
    const bool locked = ::flock(fd, LOCK_EX | LOCK_NB) != 0;
    if (!locked && !work)
        (void)::fremovexattr(fd, TemporaryMark);   // a mark that stays is judged the same way next time
    ::close(fd);   // the lock goes with it
    if (!locked)
        return std::nullopt;
    return lockHolder(st);
}

}  // namespace

QString databaseFileRefusalText()
{
    return QStringLiteral("ﾃﾞｰﾀﾍﾞｰｽ ﾌｧｲﾙ には保存できません。");
}

QString refusalOf(const QString &path, const QString &databasePath)
{
    if (filenames::isDatabaseFile(path, databasePath) || dao::Database::isDatabaseFile(path))
        return databaseFileRefusalText();
    struct stat st {};
    // A folder is left to the open, which fails at once with the run time's "パス名が無効です"; so is
    // a name the walk refuses (another account's link, whatever it points at, is never followed):
    // the file is looked at where the walk ends, as the open will find it.
    const QByteArray name = filenames::encodeName(path);
    filenames::LinkWalk walk;
    const bool walked = walk.walk(name) && !walk.foreignLink();
    if (walked && ::fstatat(walk.folder(), walk.last().constData(), &st, AT_SYMLINK_NOFOLLOW) == 0 &&
        !S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode) && !S_ISLNK(st.st_mode))
        return QStringLiteral("[%1] は %2 のため保存できません。").arg(path, kindOfSpecialFile(st));
    // The files of the system's own views of processes and devices are no files to save in.
    if (struct statfs fs {}; walked && ::statfs(name.constData(), &fs) == 0 && (fs.f_type == PROC_SUPER_MAGIC || fs.f_type == SYSFS_MAGIC))
        return QStringLiteral("[%1] は %2 のため保存できません。").arg(path, QStringLiteral("ｼｽﾃﾑ の情報"));
    if (isProgramsOwnFile(path))
        return programsOwnFileText(path);
    return QString();
}

QString kindOfSpecialFile(const struct stat &st)
{
    return S_ISDIR(st.st_mode)    ? QStringLiteral("ﾌｫﾙﾀﾞ")
           : S_ISFIFO(st.st_mode) ? QStringLiteral("名前付きﾊﾟｲﾌﾟ")
           : S_ISSOCK(st.st_mode) ? QStringLiteral("ｿｹｯﾄ")
                                  : QStringLiteral("ﾃﾞﾊﾞｲｽ");
}

QString programsOwnFileText(const QString &path)
{
    return QStringLiteral("ﾌｧｲﾙ [%1] はこのﾌﾟﾛｸﾞﾗﾑ が使うﾌｧｲﾙ のため保存できません。").arg(path);
}

safefile::FileJudge judgeOpened(const QString &path, const QString &databasePath, QString *refusal)
{
    return [path, databasePath, refusal](int fd, const struct stat &st) {
        // Read through the descriptor, so that the file judged is the one opened.
        const QByteArray held = "/proc/self/fd/" + QByteArray::number(fd);
        const QString heldName = filenames::decodeName(held);
        QString why;
        if (filenames::isDatabaseFile(heldName, databasePath) || dao::Database::isDatabaseFile(heldName))
            why = databaseFileRefusalText();
        else if (isProgramsOwnFile(st))
            why = programsOwnFileText(path);
        else if (const std::optional<Holder> holder = inFlight(held, st))
            why = *holder == Holder::ThisProgram
                      ? QStringLiteral("ﾌｧｲﾙ [%1] はこのﾌﾟﾛｸﾞﾗﾑ が作業中のﾌｧｲﾙ のため保存できません。").arg(path)
                      : QStringLiteral("ﾌｧｲﾙ [%1] は他の ﾌﾟﾛｸﾞﾗﾑ が作業中のﾌｧｲﾙ のため保存できません。").arg(path);
        if (why.isEmpty())
            return true;
        *refusal = why;
        errno = EPERM;
        return false;
    };
}

void refuseClerkTarget(const QString &path, const QString &source, const QString &databasePath)
{
    if (const QString refusal = refusalOf(path, databasePath); !refusal.isEmpty())
        throw NlError(70, source, refusal);
}

NlError writeFailure(int error, const QString &source, const QString &path)
{
    // A step that failed without an error of its own is an input/output error.
    const qint32 number = NlError::fileErrorNumber(error != 0 ? error : EIO, path);
    return NlError(number, source, NlError::runTimeErrorText(number) + QStringLiteral("\r\n") + path);
}

NlError replaceFailure(const safefile::NewFile &file, int error, const QString &source, const QString &path)
{
    if (!file.inPlace())
        return writeFailure(error, source, path);
    const qint32 number = NlError::fileErrorNumber(error != 0 ? error : EIO, path);
    return NlError(number, source,
                   QStringLiteral("ﾌｧｲﾙ [%1] は新しい内容になりましたが、ﾌｫﾙﾀﾞ を同期できなかったため、"
                                  "停電などのときに元の内容に戻ることがあります。(%2)")
                       .arg(path, NlError::runTimeErrorText(number)));
}

NlError appendFailure(const safefile::Appender &file, int error, const QString &source, const QString &path)
{
    if (!file.leftUnfinished() && !file.namedUnsynced() && !file.noRecordRoom())
        return writeFailure(error, source, path);
    return NlError(NlError::fileErrorNumber(error != 0 ? error : EIO, path), source,
                   safefile::appendFailureText(file, path, error != 0 ? error : EIO));
}

NlError appendRefusal(safefile::Appender::Opened how, int error, const QString &source, const QString &path)
{
    switch (how) {
    case safefile::Appender::Opened::Busy:
        return NlError(70, source,
                       QStringLiteral("他の ﾌﾟﾛｸﾞﾗﾑ が追加書込み中のため、ﾌｧｲﾙ に書き込めません。\r\n") + path);
    case safefile::Appender::Opened::NoLock:
    case safefile::Appender::Opened::Unrepaired:
    case safefile::Appender::Opened::AppendOnly:
        return NlError(70, source, safefile::appendRefusalText(how, path, error));
    case safefile::Appender::Opened::Done:
    case safefile::Appender::Opened::Failed:
        break;
    }
    return writeFailure(error, source, path);
}

QList<safefile::Appender::Repair> writeClerkFile(const QString &path, const QByteArray &bytes, ClerkWrite how,
                                                 const QString &source, const QString &databasePath)
{
    refuseClerkTarget(path, source, databasePath);
    QString refusal;
    const safefile::FileJudge judge = judgeOpened(path, databasePath, &refusal);
    errno = 0;
    if (how == ClerkWrite::Replace) {
        safefile::NewFile file;
        if (!file.open(path, {}, judge) && !refusal.isEmpty())
            throw NlError(70, source, refusal);
        if (file.handle() < 0 || !file.write(bytes) || !file.commit())
            throw replaceFailure(file, errno, source, path);
        return {};
    }
    safefile::Appender file;
    if (const safefile::Appender::Opened opened = file.open(path, AppendLockWaitMs, judge); opened != safefile::Appender::Opened::Done) {
        if (!refusal.isEmpty())
            throw NlError(70, source, refusal);
        // What the open found of a stopped append is told with the refusal.
        NlError refused = file.noRecordRoom() ? appendFailure(file, errno, source, path) : appendRefusal(opened, errno, source, path);
        QString text = refused.description();
        for (const safefile::Appender::Repair &r : file.repaired())
            text += QStringLiteral("\r\n") + safefile::appendRepairText(r);
        throw NlError(refused.number(), source, text);
    }
    const QList<safefile::Appender::Repair> repaired = file.repaired();
    if (!file.write(bytes) || !file.commit())
        throw appendFailure(file, errno, source, path);
    return repaired;
}

}  // namespace clerkfile
