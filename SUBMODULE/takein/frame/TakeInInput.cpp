#include "TakeInInput.h"
#include "common/NlError.h"

#include "TakeInDriver.h"
#include "common/FileName.h"
#include "platform/database/Dao.h"
#include "platform/files/SafeFile.h"
#include <QStringList>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Jorv_GetData {

namespace {

const QByteArray WorkFileBase(WorkFileName);

// "_TakeIn.wrk" or "_TakeIn.wrk.<suffix>", letters in any case (a name copied from Windows).
bool isWorkFileName(const QByteArray &name)
{
    if (name.size() < WorkFileBase.size() || qstrnicmp(name.constData(), WorkFileBase.constData(), WorkFileBase.size()) != 0)
        return false;
    return name.size() == WorkFileBase.size() || name[WorkFileBase.size()] == '.';
}

QByteArray lastPart(const QByteArray &path)
{
    return path.mid(path.lastIndexOf('/') + 1);
}

// Replacing the input goes the program's one way of replacing a file.
using safefile::readAllAt;
using safefile::Renamed;
using safefile::renameOver;
using safefile::rewriteInPlace;

}  // namespace

QString systemErrorText(int error)
{
    return NlError::runTimeErrorText(NlError::fileErrorNumber(error));
}

QString refusalOfInput(const QString &path, const QString &programFolder)
{
    if (dao::Database::isDatabaseFile(path))
        return QStringLiteral("ﾌｧｲﾙ [") + path + QStringLiteral("] は ﾃﾞｰﾀﾍﾞｰｽ ﾌｧｲﾙ のため取り込めません");
    if (isWorkFile(path, programFolder))
        return QStringLiteral("ﾌｧｲﾙ [") + path + QStringLiteral("] は取り込みの作業ﾌｧｲﾙのため取り込めません");
    return QString();
}

bool isWorkFile(const QString &path, const QString &programFolder)
{
    const QByteArray name = filenames::encodeName(path);
    if (isWorkFileName(lastPart(name)))
        return true;
    char real[PATH_MAX];
    if (::realpath(name.constData(), real) && isWorkFileName(lastPart(QByteArray(real))))
        return true;
    struct stat target {};
    if (::stat(name.constData(), &target) != 0 || programFolder.isEmpty())
        return false;
    const QByteArray folder = filenames::encodeName(programFolder);
    DIR *dir = ::opendir(folder.constData());
    if (!dir)
        return false;
    bool found = false;
    while (const dirent *e = ::readdir(dir)) {
        const QByteArray entry(e->d_name);
        if (!isWorkFileName(entry))
            continue;
        struct stat st {};
        if (::stat((folder + '/' + entry).constData(), &st) == 0 && st.st_dev == target.st_dev && st.st_ino == target.st_ino) {
            found = true;
            break;
        }
    }
    ::closedir(dir);
    return found;
}

WorkFile::~WorkFile()
{
    if (m_made)
        remove();
}

bool WorkFile::create(const QString &folder)
{
    QByteArray tmpl = filenames::encodeName(folder);
    if (!tmpl.endsWith('/'))
        tmpl += '/';
    tmpl += WorkFileBase + ".XXXXXX";
    const int fd = ::mkostemp(tmpl.data(), O_CLOEXEC);
    if (fd < 0)
        return false;
    m_path = filenames::decodeName(tmpl);
    m_made = true;
    if (!m_file.open(fd, QIODevice::ReadWrite, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        remove();
        errno = EIO;
        return false;
    }
    return true;
}

bool WorkFile::flush()
{
    return m_file.flush() && m_file.error() == QFileDevice::NoError;
}

void WorkFile::remove()
{
    m_file.close();
    if (m_made)
        ::unlink(filenames::encodeName(m_path).constData());
    m_made = false;
}

void WorkFile::keep()
{
    m_file.close();
    m_made = false;
}

Replacement replaceInputFile(const QString &path, int workFd, qint64 length)
{
    Replacement r;
    const QByteArray name = filenames::encodeName(path);
    const auto fail = [&](int error) {
        r.failure = systemErrorText(error);
        return r;
    };
    // The clerk's right to change the file itself, whatever the folder allows.
    if (::access(name.constData(), W_OK) != 0)
        return fail(errno);
    struct stat work {};
    if (::fstat(workFd, &work) != 0)
        return fail(errno);
    const std::optional<QByteArray> bytes = work.st_size == length ? readAllAt(workFd, length) : std::nullopt;
    if (!bytes) {
        // Lines not taken in that cannot be read back whole would be lost from the input.
        r.failure = QStringLiteral("取り込まなかった行を作業ﾌｧｲﾙから読み切れません");
        return r;
    }
    struct stat link {}, input {};
    if (::lstat(name.constData(), &link) != 0 || ::stat(name.constData(), &input) != 0)
        return fail(errno);
    int error = 0;
    if (!S_ISLNK(link.st_mode) && input.st_nlink == 1) {
        switch (renameOver(name, input, *bytes, &error)) {
        case Renamed::Done:
            return r;
        case Renamed::Failed:
            return fail(error);
        case Renamed::NotKeeping:
            break;
        }
    }
    r.way = Replacement::Way::InPlace;
    // The work file is what is left of the lines should the copy break off: on the disk first.
    if (::fsync(workFd) != 0)
        return fail(errno);
    if (!rewriteInPlace(name, *bytes, &r.inputChanged, &error))
        return fail(error);
    return r;
}

}  // namespace Jorv_GetData
