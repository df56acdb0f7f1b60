#pragma once
// What every failure site needs beside NlError: any caught exception as an NlError, the text a box
// shows for it, and going on after an error on purpose.
//   } catch (const std::exception &e) {
//       vbmsg::showError(toNlError(e, kSource), vbmsg::vbExclamation, title, this);   // platform/ui/ErrorBox.h
//   }
//   vb::resumeNext([&] { rs->close(); });   // the read's error is the one to report
#include "common/NlError.h"
#include <QString>
#include <exception>

// Any caught exception as the error the system reports: an NlError as it is, any other exception as
// number 0 from `source` with its own text.
NlError toNlError(const std::exception &e, const QString &source);
// The same for the exception being handled, inside any catch block (also catch (...)); one that is no
// std::exception gives the undefined-error text.
NlError currentNlError(const QString &source);

// The text a box shows for a caught error: "description (number)". `between` stands between the two;
// the few boxes that show "description(number)" pass "(". Boxes go through vbmsg::showError.
QString numberedDescription(const NlError &e, const QString &between = QStringLiteral(" ("));

namespace vb {

// "On Error Resume Next" for one step: runs f, drops any error it raises, and the caller goes on.
// Every deliberate "go on after an error" goes through here, so it can be found; say at the call why
// the failure does not matter. Returns false when f raised. A failure a user should see is shown
// instead (vbmsg::showError).
template <typename F>
bool resumeNext(F &&f) noexcept
{
    try {
        f();
        return true;
    } catch (...) {
        return false;
    }
}

// The value f returns, or fallback when it raises: an optional value whose failure means "not there".
//   const QString remark = vb::valueOr([&] { return rs.field(QStringLiteral("Remark")).toString(); }, QString());
template <typename F, typename T>
auto valueOr(F &&f, T fallback) noexcept -> decltype(f())
{
    try {
        return f();
    } catch (...) {
        return fallback;
    }
}

}  // namespace vb
