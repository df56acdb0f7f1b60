#pragma once
// TakeInFile: one EDI data file taken in. The file is read in blocks of 30000 bytes and cut into
// lines at CR LF on its raw bytes; each line's kind follows from its length in bytes and its kind
// code; the line is checked (own company code, customer) and handed to the writer of its kind.
// Lines not taken in are kept, with their original bytes, in a work file of the run's own in the
// clerk's own folder (TakeInInput.h); with the option TookDelete the input is rewritten in place to
// hold those lines (and what was appended meanwhile), decided by the run's last commit, the work file
// then moved beside the database as the lines the rewrite writes (or, where it cannot be, left in the
// clerk's own folder). The
// database's files and work files are refused as inputs, unopened.
//
// Customer-information and sub-code records of one customer are written inside one transaction
// (the group), committed when another customer begins or the file ends, rolled back when one of its
// records failed. The writers' own transactions nest in the run's transaction, which is committed at
// the end of a block once TakeInDurableBytes were read since it began, while no group is open, and on
// every way out; the lines read meanwhile wait in memory for the work file. Lines whose rows were rolled
// back (a failed group, a failed commit) are kept in the work file and leave the counts. Each commit
// of the run is made only once the input is proven to hold every byte read so far (InputWatch, as its
// last step): a change another program made rolls the rows since the last commit back, ends the run,
// leaves the input as that program made it and keeps every line read for the clerk, who is told.
#include "TakeInContext.h"
#include <QDateTime>
#include <QString>
#include <array>

namespace Jorv_GetData {

inline constexpr int TakeInBlockBytes = 30000;
inline constexpr qint64 TakeInPendingLimit = 100000000;
// A durable point every forty blocks: each commit writes again the index pages its rows share with
// the last run's, so a commit per block cost the take-in more than its rows did, and one every ten
// blocks still about a seventh of its time; forty measured fastest (a hundred were slower again).
inline constexpr qint64 TakeInDurableBytes = 40 * TakeInBlockBytes;
inline constexpr const char *WorkFileName = "_TakeIn.wrk";

// The record kinds a file's summary counts, in the order of its lines.
enum class TallyKind {
    Order1D, Order2E, Order2F, Order2G, Instruction1D, Instruction2E, Delivery1D, Delivery2F, Delivery2G,
    CustomerInfo, SubCode,
};
inline constexpr int TallyKindCount = int(TallyKind::SubCode) + 1;

// What one file's summary is made of.
struct FileTallies {
    QString filePath;
    QDateTime start, end;
    qint32 blocksRead = 0;
    qint32 lengthErrors = 0;
    std::array<qint32, TallyKindCount> kinds{};
    TakeInCountersArray counters{};

    qint32 kind(TallyKind k) const { return kinds[std::size_t(k)]; }
    bool hasOrderPart() const;
    bool hasCustomerPart() const;
    // c(5) + c(6) + c(7) + c(8) + c(10)
    qint32 customerErrorRecords() const;
};

// The summary appended to the result window, and the one written to taking_err.log.
QString summaryWindowText(const FileTallies &t);
QString summaryLogText(const FileTallies &t);

// The record's own (supplier) company code, already trimmed, against the own company code(s).
bool CheckOwnCompanyCode(const TakeInContext &ctx, const QString &Code);

// Takes one file in; returns the number taken in (rows, or 1 per record of the writers that answer
// true or false). OverWrite is handed to every writer; ShowName is shown in the status bar.
qint32 TakeInFile(TakeInContext &ctx, const QString &FilePath, bool OverWrite, const QString &ShowName);

}  // namespace Jorv_GetData
