/*
 * Offers two ways to put new content into an existing file, with errors handed back through
 * *error. renameOver prepares a neighbouring file and swaps it in as the last step, so a failure
 * before that leaves the input alone. rewriteInPlace overwrites the input itself, which is why it
 * also has changed to report that the content was touched.
 */
#include "InputRewrite.h"
#include "platform/files/SafeFile.h"

#include <cerrno>
#include <fcntl.h>
#include <optional>
#include <unistd.h>

namespace Jorv_GetData {

using safefile::injectedFault;
using safefile::keepFrom;
using safefile::readAllAt;
using safefile::Step;
using safefile::syncFolderOf;
using safefile::writeAllAt;

Renamed renameOver(const QByteArray &name, const struct stat &input, const QByteArray &bytes, int *error)
{
    safefile::NewFile file;
    if (!file.makeBeside(name))
        return Renamed::NotKeeping;   // a read-only or full folder
    // Settled before any content is written, so an input whose properties cannot be carried over
    // costs no copying. Neither this return nor the one above sets *error.
    if (!keepFrom(name, input, file.handle(), safefile::Keeping{}))
        return Renamed::NotKeeping;
    if (!file.write(bytes)) {
        *error = errno;
        return Renamed::Failed;   // a full disk: the input stays as it was
    }
    if (!file.finish()) {
        *error = errno;
        return Renamed::Failed;
    }
    if (!file.putInPlace()) {
        *error = errno;
        return Renamed::NotKeeping;   // a sticky or otherwise protected folder
    }
    // The rename is an entry in the folder, so the folder is synced too for it to survive a crash.
    syncFolderOf(name);
    return Renamed::Done;
}

bool rewriteInPlace(const QByteArray &name, const QByteArray &bytes, bool *changed, int *error)
{
    // Opened without O_TRUNC, so the old content is not dropped before the new bytes go over it.
    const int fd = ::open(name.constData(), O_WRONLY | O_CLOEXEC);
    if (fd < 0) {
        *error = errno;
        return false;
    }
    bool ok = writeAllAt(fd, bytes, changed);
    // Set even when bytes is empty, because the truncation below alters the file as well.
    if (ok) {
        *changed = true;
        // Cutting comes after writing: 600 bytes over a 1000-byte file leave 400 old bytes at the
        // end until ftruncate removes them.
        ok = !injectedFault(Step::Truncate) && ::ftruncate(fd, off_t(bytes.size())) == 0 && !injectedFault(Step::Sync) &&
             ::fsync(fd) == 0;
    }
    struct stat st {};
    if (ok && ::fstat(fd, &st) != 0) {
        ok = false;
    } else if (ok && st.st_size != bytes.size()) {
        // No system call failed here, so errno is set by hand for the copy into *error below.
        ok = false;
        errno = EIO;
    }
    if (!ok)
        *error = errno;
    // A close error counts only if nothing failed earlier, which keeps the first error in *error.
    if (::close(fd) != 0 && ok) {
        *error = errno;
        ok = false;
    }
    if (!ok)
        return false;
    // Read back where the clerk may read it (a write-only file is trusted to its synced length).
    const int check = ::open(name.constData(), O_RDONLY | O_CLOEXEC);
    if (check >= 0) {
        const std::optional<QByteArray> back = readAllAt(check, bytes.size());
        char more = 0;
        // The extra one-byte read at the expected end must return 0, so a file that is longer than
        // bytes fails the comparison too.
        const bool same = back && *back == bytes && ::pread(check, &more, 1, off_t(bytes.size())) == 0;
        ::close(check);
        if (!same) {
            *error = EIO;
            return false;
        }
    }
    return true;
}

}  // namespace Jorv_GetData
