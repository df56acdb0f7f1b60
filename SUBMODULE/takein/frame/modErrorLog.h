#pragma once
// taking_err.log: the problems of the customer-information take-in, one block each, in the clerk's
// own folder (TakeInContext::workFolder), so that a run starts afresh only its own clerk's log. A run
// deletes the log of the run before it at the start of its first non-empty file, as long as no
// customer-information or sub-code line has been read in the run.
//
// The log is Shift-JIS text with CR LF, opened for appending for each block. A log that cannot be
// written is told once in the run, with its reason (when the run holds no transaction), and the
// take-in goes on without it.
#include <QString>

namespace Jorv_GetData {

class TakeInContext;

inline constexpr const char *ErrorLogName = "taking_err.log";
// The process name every block of the customer-information take-in carries.
QString customerTakeInProcessName();   // "得意先（発注者）情報取込"

// Sets LogFolder to the clerk's own folder (made for the clerk alone when missing) and deletes the
// log while the run has read no customer-information or sub-code line.
void PrepareErrorLog(TakeInContext &ctx);
// The log's path: LogFolder (the clerk's own folder before PrepareErrorLog ran) and the file name.
QString errorLogPath(const TakeInContext &ctx);
// An error block: 150 hyphens, the time, the process, the line number (CurrentRecordNo), the orderer
// code, the item and the text.
void WriteErrorEntry(TakeInContext &ctx, const QString &ProcessName, const QString &OrdererCode,
                     const QString &ErrorItem, const QString &ErrorText);
// A result block: 150 hyphens, the time, the process, the result line and ResultText.
void WriteResultEntry(TakeInContext &ctx, const QString &ProcessName, const QString &ResultText);

}  // namespace Jorv_GetData
