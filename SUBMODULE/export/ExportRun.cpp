#include "ExportRun.h"
#include "common/FileName.h"
#include "common/NlError.h"
#include "platform/database/ClerkFile.h"
#include "platform/database/Dao.h"
#include "platform/database/IdList.h"
#include "platform/ui/MsgBox.h"
#include "platform/ui/ProgressBar.h"
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Jorv_Cooperation {

namespace {

const QString source = QStringLiteral("JORVCOOP");

// A failed file operation on path, as the run time numbers and words it.
[[noreturn]] void fileError(int systemError, const QByteArray &path)
{
    NlError::raiseFileError(systemError, source, filenames::decodeName(path));
}

QByteArray folderOf(const QByteArray &name)
{
    const qsizetype slash = name.lastIndexOf('/');
    return slash < 0 ? QByteArray(".") : slash == 0 ? QByteArray("/") : name.left(slash);
}

bool writeAll(int fd, const char *data, qint64 size)
{
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size_t(size));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            if (n == 0)
                errno = ENOSPC;
            return false;
        }
        data += n;
        size -= n;
    }
    return true;
}

// The file an export writes. Everything goes to a temporary file beside the target first (when
// appending, a copy of the target's bytes, then the records), which replaces the target in one
// rename once it is whole and synced, keeping the target's mode (and owner and group where the
// process may set them). Killed at any moment, a run leaves the target as it was or with every new
// record; a failure leaves it as it was. Appending through a symbolic link appends to the file the
// link names; overwriting replaces the name itself, as deleting it and writing anew would.
class TargetFile {
public:
    TargetFile(const QString &target, bool append)
    {
        m_target = filenames::encodeName(target);
        struct stat st {};
        const bool exists = ::stat(m_target.constData(), &st) == 0;
        if (exists) {
            if (S_ISDIR(st.st_mode))
                fileError(EISDIR, m_target);
            if (!S_ISREG(st.st_mode))
                fileError(EINVAL, m_target);
            // The folder may let the file be replaced where the file itself may not be written.
            if (::access(m_target.constData(), W_OK) != 0)
                fileError(errno, m_target);
            m_mode = st.st_mode & 07777;
            m_owner = st.st_uid;
            m_group = st.st_gid;
            m_keepOwner = true;
            if (append) {
                char real[PATH_MAX];
                if (!::realpath(m_target.constData(), real))
                    fileError(errno, m_target);
                m_target = QByteArray(real);
            }
        }
        const qsizetype slash = m_target.lastIndexOf('/');
        m_temporary = folderOf(m_target) + "/." + m_target.mid(slash + 1) + ".XXXXXX";
        m_fd = ::mkostemp(m_temporary.data(), O_CLOEXEC);
        if (m_fd < 0) {
            m_temporary.clear();
            fileError(errno, m_target);
        }
        if (append && exists)
            copyFrom(st.st_size);
    }

    ~TargetFile()
    {
        if (m_fd >= 0)
            ::close(m_fd);
        if (!m_temporary.isEmpty())
            ::unlink(m_temporary.constData());
    }

    TargetFile(const TargetFile &) = delete;
    TargetFile &operator=(const TargetFile &) = delete;

    void write(const QByteArray &bytes)
    {
        if (!writeAll(m_fd, bytes.constData(), bytes.size()))
            fileError(errno, m_target);
    }

    // Puts the whole file in place of the target and syncs its folder, so that the rename lasts.
    void commit()
    {
        if (m_keepOwner && (m_owner != ::geteuid() || m_group != ::getegid()))
            (void)::fchown(m_fd, m_owner, m_group);   // as far as the process may: else its own
        if (::fchmod(m_fd, m_mode) != 0 || ::fsync(m_fd) != 0)
            fileError(errno, m_target);
        const int fd = m_fd;
        m_fd = -1;
        if (::close(fd) != 0)
            fileError(errno, m_target);
        if (::rename(m_temporary.constData(), m_target.constData()) != 0)
            fileError(errno, m_target);
        m_temporary.clear();
        const int folder = ::open(folderOf(m_target).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (folder >= 0) {
            ::fsync(folder);
            ::close(folder);
        }
    }

private:
    // The target's bytes as they stand, all of them.
    void copyFrom(qint64 size)
    {
        const int in = ::open(m_target.constData(), O_RDONLY | O_CLOEXEC);
        if (in < 0)
            fileError(errno, m_target);
        QByteArray buffer(1 << 16, Qt::Uninitialized);
        qint64 copied = 0;
        for (;;) {
            const ssize_t n = ::read(in, buffer.data(), size_t(buffer.size()));
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0 || (n > 0 && !writeAll(m_fd, buffer.constData(), n))) {
                const int why = errno;
                ::close(in);
                fileError(why, m_target);
            }
            if (n == 0)
                break;
            copied += n;
        }
        ::close(in);
        if (copied < size)
            fileError(EIO, m_target);
    }

    QByteArray m_target;      // the name the rename replaces
    QByteArray m_temporary;   // empty once renamed (or never made)
    int m_fd = -1;
    mode_t m_mode = 0644;     // a new file: read and write for its owner, read for the rest
    uid_t m_owner = 0;
    gid_t m_group = 0;
    bool m_keepOwner = false;
};

}  // namespace

bool SaveDelivery(const ExportRequest &request, const ProgressSink &progress)
{
    try {
        // The database and its companion files, by any name (links, "..") are never opened here.
        dao::refuseDatabaseFile(request.fileName, source, request.databasePath);
        // Reading only: the exported rows stay marked, and nothing of them changes. A row another
        // program moved to the dust box meanwhile is not exported, as it is not printed.
        dao::DatabasePtr db = dao::Database::open(request.databasePath, true);
        const QString marked =
            request.rowIds ? QStringLiteral("FROM T_Delivery WHERE IDData IN (%1) AND InDustBox = 0").arg(dao::IdListRows)
                           : QStringLiteral("FROM T_Delivery WHERE Selected <> 0 AND InDustBox = 0");
        QVariantList params;
        if (request.rowIds)
            params << dao::idList(*request.rowIds);
        int total = 0;
        {
            dao::RecordsetPtr count =
                db->openRecordset(QStringLiteral("SELECT COUNT(*) ") + marked, dao::RecordsetType::Snapshot, params);
            total = count->field(0).toInt();
        }
        dao::RecordsetPtr rows = db->openRecordset(QStringLiteral("SELECT * ") + marked + QStringLiteral(" ORDER BY IDData"),
                                                   dao::RecordsetType::ForwardOnly, params);

        TargetFile out(request.fileName, request.append);
        const RowValue value = [&](const QString &column) { return rows->field(column); };
        int done = 0, lastShown = -1;
        while (!rows->eof()) {
            const double fraction = total > 0 ? double(done) / total : 0;
            if (progress && vbform::progressPercent(fraction, false) != lastShown) {
                lastShown = vbform::progressPercent(fraction, false);
                progress(fraction);
            }
            out.write(BuildRecord(request.kind, value));
            ++done;
            rows->moveNext();
        }
        rows.reset();
        db.reset();
        out.commit();
        return true;
    } catch (const NlError &e) {
        vbmsg::MsgBox(QStringLiteral("%1 : %2").arg(e.number()).arg(e.description()), vbmsg::vbExclamation,
                      QStringLiteral("納品情報 保存..."));
    } catch (const std::exception &e) {
        vbmsg::MsgBox(QStringLiteral("%1 : %2").arg(-1).arg(QString::fromLocal8Bit(e.what())), vbmsg::vbExclamation,
                      QStringLiteral("納品情報 保存..."));
    }
    return false;
}

}  // namespace Jorv_Cooperation
