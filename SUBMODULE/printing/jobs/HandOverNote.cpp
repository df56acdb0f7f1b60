#include "HandOverNote.h"
#include "common/NlError.h"
#include "platform/files/SafeFile.h"
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QUuid>
#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Jorv_Printing {

namespace {

QString notesFolder() { return safefile::clerkStateFolder() + QStringLiteral("/printing"); }

// A note's name, and the name it has once retired (its job recorded, its mark to be deleted).
const QString NoteEnd = QStringLiteral(".note");
const QString RetiredEnd = QStringLiteral(".done");

// Why the note could not be written, in the clerk's words: the file and the system's reason.
QString notWritten(const QString &path, int error)
{
    const qint32 number = NlError::fileErrorNumber(error ? error : EIO, path);
    return QStringLiteral("印刷中の印刷ｼﾞｮﾌﾞを記録できないため、印刷しません") + QStringLiteral("\r\n") + path +
           QStringLiteral("\r\n") + NlError::runTimeErrorText(number) + QStringLiteral(" (") + QString::number(number) +
           QLatin1Char(')');
}

// Whether the notes folder is this account's own folder, not a link to one elsewhere: the notes of
// another account's folder are never read, told nor removed.
bool isOwnFolder(const QString &folder)
{
    struct stat st {};
    return ::lstat(QFile::encodeName(folder).constData(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::geteuid();
}

// An exclusive lock on the note at path: the descriptor, or -1 (another process holds it, the note
// is gone, or it is no plain file of this account's).
int lockNote(const QString &path)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0)
        return -1;
    struct stat st {};
    // A note its run removed between the open and the lock is no note.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::geteuid() ||
        ::flock(fd, LOCK_EX | LOCK_NB) != 0 || ::fstat(fd, &st) != 0 || st.st_nlink == 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

}  // namespace

HandOverNote::~HandOverNote()
{
    if (m_lock >= 0)
        ::close(m_lock);
}

QString HandOverNote::write(const printers::ServerJobMark &job, const std::vector<NotedPrint> &prints, const QString &moment)
{
    const QString folder = notesFolder();
    errno = 0;
    if (!safefile::makeOwnFolder(QFile::encodeName(folder)))
        return notWritten(folder, errno);
    // The job's mark names the note: "urn:uuid:<hex and dashes>".
    QString name = QString::fromLatin1(job.uuid).section(QLatin1Char(':'), -1);
    name.remove(QRegularExpression(QStringLiteral("[^0-9A-Fa-f-]")));
    if (name.isEmpty())
        name = QString::number(job.id);
    m_path = folder + QStringLiteral("/job-") + name + NoteEnd;
    const QString mark = QUuid::createUuid().toString(QUuid::WithoutBraces);
    QJsonArray rows;
    for (const NotedPrint &p : prints)
        rows.append(QJsonArray{p.PrintForm, p.IDData, p.key});
    const QJsonObject note{{QStringLiteral("queue"), job.queue},
                           {QStringLiteral("job"), job.id},
                           {QStringLiteral("uuid"), QString::fromLatin1(job.uuid)},
                           {QStringLiteral("moment"), moment},
                           {QStringLiteral("mark"), mark},
                           {QStringLiteral("prints"), rows}};
    // The note appears under its name already locked: its temporary's lock (taken as it was made)
    // is kept by a descriptor of our own across the rename, so no other run ever finds it free.
    errno = 0;
    safefile::NewFile file;
    if (!file.open(m_path) || !file.write(QJsonDocument(note).toJson(QJsonDocument::Compact)))
        return notWritten(m_path, errno);
    const int lock = ::fcntl(file.handle(), F_DUPFD_CLOEXEC, 0);
    if (lock < 0 || !file.commit()) {
        const int error = errno;
        if (lock >= 0)
            ::close(lock);
        // In place but its folder not synced: a power cut may take it away, which is no note.
        if (file.inPlace())
            QFile::remove(m_path);
        return notWritten(m_path, error);
    }
    m_lock = lock;
    m_job = job;
    m_prints = prints;
    m_moment = moment;
    m_mark = mark;
    return QString();
}

bool HandOverNote::retire()
{
    if (m_path.isEmpty() || !m_path.endsWith(NoteEnd))
        return !m_path.isEmpty();
    const QString retired = m_path.chopped(NoteEnd.size()) + RetiredEnd;
    const QByteArray from = QFile::encodeName(m_path), to = QFile::encodeName(retired);
    // The lock goes with the file: a retired note is as much its run's as the note was.
    if (safefile::injectedFault(safefile::Step::Rename) != 0 || ::rename(from.constData(), to.constData()) != 0)
        return false;
    m_path = retired;
    // Not lasting, the rename leaves the note: the next run finds it, with its mark recorded.
    return safefile::syncFolderOf(to);
}

void HandOverNote::remove()
{
    if (m_path.isEmpty())
        return;
    const QByteArray name = QFile::encodeName(m_path);
    if (::unlink(name.constData()) == 0)
        (void)safefile::syncFolderOf(name);
    if (m_lock >= 0)
        ::close(m_lock);
    m_lock = -1;
    m_path.clear();
}

std::vector<std::unique_ptr<HandOverNote>> HandOverNote::leftFiles(const QString &pattern)
{
    std::vector<std::unique_ptr<HandOverNote>> notes;
    const QString folder = notesFolder();
    QDir dir(folder);
    if (!isOwnFolder(folder))
        return notes;
    safefile::removeDeadTemporaries(folder);
    for (const QFileInfo &file : dir.entryInfoList({pattern}, QDir::Files, QDir::Time | QDir::Reversed)) {
        auto note = std::make_unique<HandOverNote>();
        note->m_path = file.filePath();
        note->m_lock = lockNote(note->m_path);
        if (note->m_lock < 0)
            continue;   // a live run's, or gone
        QFile f(note->m_path);
        const QJsonObject o = f.open(QIODevice::ReadOnly) ? QJsonDocument::fromJson(f.readAll()).object() : QJsonObject();
        note->m_job = {o.value(QStringLiteral("queue")).toString(), o.value(QStringLiteral("job")).toInt(),
                       o.value(QStringLiteral("uuid")).toString().toLatin1()};
        note->m_moment = o.value(QStringLiteral("moment")).toString();
        note->m_mark = o.value(QStringLiteral("mark")).toString();
        for (const auto &row : o.value(QStringLiteral("prints")).toArray()) {
            const QJsonArray p = row.toArray();
            note->m_prints.push_back({p.at(0).toInt(), p.at(1).toInt(), p.at(2).toString()});
        }
        notes.push_back(std::move(note));
    }
    return notes;
}

std::vector<std::unique_ptr<HandOverNote>> stoppedHandOvers()
{
    std::vector<std::unique_ptr<HandOverNote>> notes;
    for (auto &note : HandOverNote::leftFiles(QStringLiteral("job-*") + NoteEnd)) {
        if (note->m_job.queue.isEmpty() || note->m_job.id <= 0 || note->m_prints.empty()) {
            note->remove();   // no note of a job (it cannot be read): nothing to ask about
            continue;
        }
        notes.push_back(std::move(note));
    }
    return notes;
}

std::vector<std::unique_ptr<HandOverNote>> retiredHandOvers()
{
    std::vector<std::unique_ptr<HandOverNote>> notes;
    for (auto &note : HandOverNote::leftFiles(QStringLiteral("job-*") + RetiredEnd)) {
        if (note->m_mark.isEmpty()) {
            note->remove();   // names no mark: nothing to delete
            continue;
        }
        notes.push_back(std::move(note));
    }
    return notes;
}

}  // namespace Jorv_Printing
