#include "TakeInDriver.h"

#include "TakeInInput.h"
#include "modErrorLog.h"
#include "common/ErrorHandling.h"
#include "common/FileName.h"
#include "common/NlError.h"
#include "common/SjisText.h"
#include "common/VbConv.h"
#include "platform/ui/MsgBox.h"
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <optional>
#include <unordered_set>
#include <vector>
#include <sys/stat.h>
#include <unistd.h>

namespace Jorv_GetData {
namespace {

const QString CrLf = QStringLiteral("\r\n");
const QString Tab = QStringLiteral("\t");
const QString Indent(15, u' ');

QString errorText(const NlError &e)
{
    return e.description() + QStringLiteral("(") + QString::number(e.number()) + QStringLiteral(")");
}

// A failed write or flush of the work file: the run ends, its work file goes, and the input is left
// as it was; the folder it was made in and the input are named.
NlError workFileError(const WorkFile &work, const QString &input)
{
    return NlError(NlError::fileErrorNumber(work.error()), QStringLiteral("JORVGETD"),
                   QStringLiteral("ﾌｫﾙﾀﾞ [") + QFileInfo(work.path()).absolutePath()
                       + QStringLiteral("] に取り込まなかった行を書き込めません: ") + systemErrorText(work.error())
                       + QStringLiteral("ﾌｧｲﾙ [") + input + QStringLiteral("] は元のまま残します"));
}

// What a file left whole still holds once rows of its lines were committed (TookDelete): the next
// take-in reads those lines again.
QString takenInLinesRemainText()
{
    return QStringLiteral("ﾌｧｲﾙ には取り込み済みの行も残っています。次の取り込み処理でそれらの行も取り込み直されます");
}

// The lines not taken in are in the work file only once its buffer reached the file without an
// error; a full disk often shows only here.
void flushWorkFile(WorkFile &work, const QString &input)
{
    if (!work.flush())
        throw workFileError(work, input);
}

// Line numbers as the clerk finds them in the file: runs of numbers one after another as "a-b",
// the first ones only when there are many.
QString lineNumbers(const std::vector<qint32> &numbers)
{
    constexpr int Shown = 20;
    QStringList runs;
    for (std::size_t i = 0; i < numbers.size();) {
        std::size_t j = i;
        while (j + 1 < numbers.size() && numbers[j + 1] == numbers[j] + 1)
            ++j;
        if (runs.size() == Shown) {
            runs << QStringLiteral("...");
            break;
        }
        runs << (i == j ? QString::number(numbers[i]) : QString::number(numbers[i]) + u'-' + QString::number(numbers[j]));
        i = j + 1;
    }
    return runs.join(QStringLiteral(", "));
}

const char *const KindLabels[] = {
    "注文情報 (1D) 件数 : ", "注文情報 (2E) 件数 : ", "注文情報 (2F) 件数 : ", "注文情報 (2G) 件数 : ",
    "納入指示 (1D) 件数 : ", "納入指示 (2E) 件数 : ", "納品情報 (1D) 件数 : ", "納品情報 (2F) 件数 : ",
    "納品情報 (2G) 件数 : ",
};

// Changed: another program changed the input while it was read (InputWatch), before a commit.
enum class Way { EndOfData, Stopped, NoLineBreak, BufferFull, Changed };

// The counts that a rolled-back stretch of lines gives back.
struct Snapshot {
    qint32 total = 0, written = 0, overwritten = 0, customerCommitted = 0;
    bool selectionCleared = false;
};

// While a file is taken in, the connection keeps its temporary data in memory: each record's
// savepoint copies the pages it changes into a sub-journal, which the engine otherwise moves to a
// temporary file and writes page by page (a seventh of the take-in's time). Set only outside a
// transaction, where the engine allows it, and only while the caller keeps no temporary table on
// the connection (a change of the setting drops them); set back as it was at the end.
class TemporaryDataInMemory {
public:
    explicit TemporaryDataInMemory(dao::Database *db)
    {
        if (!db || db->transactionDepth() != 0)
            return;
        vb::resumeNext([&] {
            const std::optional<QVariantList> row = db->firstRow(QStringLiteral("PRAGMA temp_store"));
            if (!row || row->value(0).toInt() == 2)
                return;
            const std::optional<QVariantList> temporary = db->firstRow(QStringLiteral("SELECT count(*) FROM sqlite_temp_master"));
            if (!temporary || temporary->value(0).toInt() != 0)
                return;
            db->execute(QStringLiteral("PRAGMA temp_store = 2"));
            m_db = db;
            m_before = row->value(0).toInt();
        });
    }
    ~TemporaryDataInMemory()
    {
        if (m_db && m_db->transactionDepth() == 0)
            vb::resumeNext([&] { m_db->execute(QStringLiteral("PRAGMA temp_store = %1").arg(m_before)); });
    }
    TemporaryDataInMemory(const TemporaryDataInMemory &) = delete;
    TemporaryDataInMemory &operator=(const TemporaryDataInMemory &) = delete;

private:
    dao::Database *m_db = nullptr;
    int m_before = 0;
};

// One line read since the last durable point: kept for the work file until its fate is known.
struct HeldLine {
    QByteArray bytes;   // without its CR LF, which goes to the work file after it
    bool takenIn = false;
    qint32 number = 0;  // its line in the file, from 1
    qint64 offset = 0;  // where it lies in the input
};

class FileRun {
public:
    FileRun(TakeInContext &ctx, const QString &path, bool overWrite)
        : m_ctx(ctx), m_db(ctx.db()), m_overWrite(overWrite)
    {
        m_t.filePath = path;
    }

    FileTallies &tallies() { return m_t; }
    qint32 total() const { return m_total; }
    // What the result adds to the summary: records taken in and then rolled back by a failed commit.
    const QStringList &notes() const { return m_notes; }
    // The bytes of the input read so far, and the run's check of them.
    qint64 bytesRead() const { return m_read; }
    const ReadCheck &check() const { return m_check; }

    // Called inside the run's last transaction, before its commit, with the work file holding every
    // line the input keeps.
    void setBeforeLastCommit(std::function<void(WorkFile &lines)> step) { m_beforeLastCommit = std::move(step); }
    // The last commit failed and rolled back what was written before it.
    bool lastCommitFailed() const { return m_commitFailed; }
    // Asked as the last step before each commit of the run's rows: how the input stands against what
    // was read. A change rolls the rows since the last commit back instead (kept in the work file with
    // every line read since), and the run reads no further.
    void setJudge(std::function<InputChange()> judge) { m_judge = std::move(judge); }
    InputChange change() const { return m_change; }
    // Records taken in and rolled back for the change.
    qint32 rolledBackForChange() const { return m_rolledBackForChange; }
    // After a change: the first line of the input not kept whole, as it may hold bytes the other
    // program wrote (0: every line read is kept).
    qint32 firstLineNotKept() const { return m_firstNotKept; }
    // And whether the start of that line, up to where the file was proven, is kept (without its end).
    bool lineKeptInPart() const { return m_keptInPart; }
    // The bytes read behind the last whole line (a line the change cut off): into the work file after
    // the lines, so that all that was read is kept.
    bool keepUnfinishedLine()
    {
        QByteArray rest = m_pending.mid(m_pos);
        while (rest.endsWith('\0'))
            rest.chop(1);
        return rest.isEmpty() || m_work->append(rest);
    }

    // The bytes read are checked as they are read: the input is judged by them before each commit and
    // before it is replaced. watch: told where the input's reads end.
    void open(int input, qint64 size, WorkFile &work, InputWatch *watch)
    {
        m_input = input;
        m_watch = watch;
        m_work = &work;
        m_size = size;
        m_baseDepth = m_db ? m_db->transactionDepth() : 0;
        beginRun();
        m_ctx.outsideTransactions = [this](const std::function<void()> &work) { outsideRun(work); };
    }
    ~FileRun() { m_ctx.outsideTransactions = nullptr; }
    FileRun(const FileRun &) = delete;
    FileRun &operator=(const FileRun &) = delete;

    Way readAll()
    {
        for (;;) {
            if (m_ctx.view)
                m_ctx.view->processEvents();
            // The boxes of these ways out are shown once the run's transaction has ended.
            if (m_ctx.StopRequested) {
                tellClerk(QStringLiteral("処理が中断されました"), vbmsg::vbExclamation, QStringLiteral("取り込み処理 - [中断]"));
                return Way::Stopped;
            }
            if (m_change != InputChange::None)
                return Way::Changed;
            qsizetype p = findLineEnd();
            if (m_atEnd && onlyEndMarksLeft()) {
                endOfData();
                return m_change != InputChange::None ? Way::Changed : Way::EndOfData;
            }
            // A line without its end where another program cut or wrote the file is the change's.
            if (m_atEnd && p < 0 && m_judge && (m_change = m_judge()) != InputChange::None) {
                closeAll();
                return Way::Changed;
            }
            if (m_atEnd && p < 0) {
                tellClerk(QStringLiteral("ﾃﾞｰﾀを確認して再度取り込み処理を行ってください"), vbmsg::vbExclamation,
                          QStringLiteral("取り込み処理 - [改行ｺｰﾄﾞなし]"));
                return Way::NoLineBreak;
            }
            if (p < 0) {
                // Every few blocks, what is taken in so far becomes permanent unless a customer group is
                // open (nothing to do while no line was read since, as within a long line); while
                // another program writes the input, once what was read doubled (each commit reads
                // again all that was read).
                if (!m_groupOpen && !m_held.empty() && m_runBytes >= TakeInDurableBytes
                    && (!m_watch || m_watch->commitDue(m_read, m_runBytes))) {
                    commitRun();
                    beginRun();
                    if (m_change != InputChange::None)
                        return Way::Changed;
                }
                if (!readBlock()) {
                    tellClerk(QStringLiteral("ﾘｰﾄﾞ ﾊﾞｯﾌｧ が 足りなくなります") + CrLf
                                  + QStringLiteral("ﾃﾞｰﾀが正しいかを確認してください"),
                              vbmsg::vbCritical, QStringLiteral("取込処理 - 強制中断[ﾊﾞｯﾌｧ ｵｰﾊﾞｰ]"));
                    return Way::BufferFull;
                }
                // A block another program may have written is never handed to a writer.
                if (m_change != InputChange::None)
                    return Way::Changed;
                p = findLineEnd();
            }
            if (p >= 0) {
                m_done += p - m_pos + 1;
                const double pct = std::min(100.0, std::nearbyint(double(m_done) * 100.0 / double(m_size)));
                if (m_ctx.view)
                    m_ctx.view->setProgress(pct / 100.0);
                ++m_ctx.CurrentRecordNo;
                // The line handed to the writer is the one held: its bytes are copied once, into the
                // room of a line done with where there is one.
                const QByteArray line = lineAt(m_pos, p - m_pos);
                const qint64 offset = m_read - m_pending.size() + m_pos;
                const qint32 result = dispatch(line);
                m_total += result;
                hold(line, result != 0, offset);
                m_pos = p + 2;
            }
        }
    }

    // Every way out: the group closed, the run committed, the held lines in the work file.
    // What the run held back is shown now, when no transaction is open (before a box of the caller's,
    // so the clerk reads them in the order they happened).
    void showHeldBoxes()
    {
        if (!m_db || m_db->transactionDepth() == 0)
            m_heldBoxes.showHeld();
    }

    void closeAll()
    {
        unwindTo(m_groupOpen ? m_baseDepth + 2 : m_baseDepth + 1);
        if (m_groupOpen)
            closeGroup();
        commitRun();
    }

    // A writer left its own transaction open when it failed: its work is undone.
    void unwindTo(int depth)
    {
        if (!m_db || !m_runOpen)
            return;
        while (m_db->transactionDepth() > depth)
            m_db->rollback();
    }

private:
    // The first CR LF from the line's start; the bytes searched before are not searched again, so
    // a line that spans many blocks costs its length once.
    qsizetype findLineEnd()
    {
        // Each CR is found by memchr; a CR not followed by LF is passed over.
        qsizetype p = -1;
        const char *const begin = m_pending.constData();
        const char *const end = begin + m_pending.size();
        for (const char *s = begin + std::max(m_pos, m_searched); s < end;) {
            const char *cr = static_cast<const char *>(std::memchr(s, '\r', std::size_t(end - s)));
            if (!cr || cr + 1 >= end)
                break;
            if (cr[1] == '\n') {
                p = cr - begin;
                break;
            }
            s = cr + 1;
        }
        // A CR at the end may meet its LF in the next block.
        m_searched = p >= 0 ? p : std::max(m_pos, m_pending.size() - 1);
        return p;
    }

    // The data ends where nothing but NUL and Ctrl-Z is left: a line after an end mark is a line
    // like any other, kept in the input when it is not taken in, whatever block it falls in.
    bool onlyEndMarksLeft() const
    {
        for (qsizetype i = m_pos; i < m_pending.size(); ++i)
            if (m_pending[i] != '\0' && m_pending[i] != '\x1a')
                return false;
        return true;
    }

    // Appends the next block; false when the pending text would pass its limit in characters.
    bool readBlock()
    {
        if (m_pos > 0) {
            // What is left is the start of the next line, inside the last block read: moved to the
            // start of the room, where the next block follows it without another room made.
            const qsizetype left = m_pending.size() - m_pos;
            std::memmove(m_pending.data(), m_pending.constData() + m_pos, std::size_t(left));
            m_pending.truncate(left);
            m_searched = std::max<qsizetype>(0, m_searched - m_pos);
            m_pos = 0;
            m_leftAtCompaction = left;
            m_charsCounted = false;
        }
        // The block is read into the pending bytes' own room: its bytes are not copied again.
        const qsizetype before = m_pending.size();
        // Room grows by doubling: a line of many blocks is not copied again for each block.
        if (m_pending.capacity() < before + TakeInBlockBytes)
            m_pending.reserve(std::max(before + TakeInBlockBytes, 2 * m_pending.capacity()));
        m_pending.resize(before + TakeInBlockBytes);
        qsizetype got = 0;
        try {
            got = readInput(m_pending.data() + before);
        } catch (...) {
            m_pending.truncate(before);
            throw;
        }
        m_pending.truncate(before + got);
        m_runBytes += got;
        if (got < TakeInBlockBytes) {
            m_atEnd = true;
            if (m_watch)
                m_watch->noteEnd(m_read);
        }
        // The pending text can pass its limit in characters only once its bytes and a block could
        // (no byte decodes to more than one): until then its characters are not counted.
        if (!m_charsCounted && before + TakeInBlockBytes > TakeInPendingLimit) {
            m_pendingChars = pendingChars(before);
            m_charsCounted = true;
        }
        if (m_charsCounted) {
            // A short block counts as filled up with NULs, one character each.
            const qint64 blockChars = charsOf(m_pending.constData() + before, got) + (TakeInBlockBytes - got);
            if (m_pendingChars + blockChars > TakeInPendingLimit) {
                m_pending.truncate(before);
                return false;
            }
            m_pendingChars += blockChars;
        }
        ++m_t.blocksRead;
        return true;
    }

    static qint64 charsOf(const char *bytes, qsizetype size)
    {
        return sjis::decodedSize(QByteArray::fromRawData(bytes, size));
    }
    // The characters of the first `bytes` pending bytes counted as their blocks were read: the part
    // left at the last compaction, then each block on its own.
    qint64 pendingChars(qsizetype bytes) const
    {
        const char *data = m_pending.constData();
        qint64 chars = charsOf(data, m_leftAtCompaction);
        for (qsizetype at = m_leftAtCompaction; at < bytes; at += TakeInBlockBytes)
            chars += charsOf(data + at, std::min<qsizetype>(TakeInBlockBytes, bytes - at));
        return chars;
    }

    // Up to a block of the input into to (room for a block), how many bytes; a failed read ends the
    // run with the run time's text for it.
    qsizetype readInput(char *to)
    {
        qsizetype got = 0;
        while (got < TakeInBlockBytes) {
            const int injected = TakeInSeams::readFailure() ? TakeInSeams::readFailure()() : 0;
            const ssize_t n = injected ? -1 : ::read(m_input, to + got, size_t(TakeInBlockBytes - got));
            if (injected)
                errno = injected;
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0) {
                const int error = errno;
                throw NlError(NlError::fileErrorNumber(error), QStringLiteral("JORVGETD"),
                              QStringLiteral("ﾌｧｲﾙ [") + m_t.filePath + QStringLiteral("] ") + systemErrorText(error));
            }
            if (n == 0)
                break;
            m_check.add(to + got, n);
            m_read += n;
            if (TakeInSeams::inputBytesRead())
                TakeInSeams::inputBytesRead()(n);
            got += n;
            // Each read is judged as soon as it is made: where another program wrote the file, the
            // bytes read before its write are known from those that may be its, which no writer is
            // handed.
            if (m_watch && m_change == InputChange::None && (m_change = m_watch->afterRead(m_read, m_check)) != InputChange::None)
                break;
        }
        return got;
    }

    void endOfData()
    {
        if (m_groupOpen)
            closeGroup();
        // The rewrite of the input goes into the same commit as the last rows (TookDelete): the lines
        // to keep are those of the work file and the held ones not taken in, as they are if the
        // commit succeeds (if it fails, the rewrite is rolled back with the rows).
        if (m_beforeLastCommit && m_runOpen && m_db->transactionDepth() == m_baseDepth + 1) {
            // The held lines not taken in go to the work file now; if the commit fails they are
            // taken back, and written again in their order with those whose rows it took back.
            m_heldWritten = m_work->point();
            for (const HeldLine &l : m_held)
                if (!l.takenIn && !m_work->writeLine(l.bytes, l.offset))
                    throw workFileError(*m_work, m_t.filePath);
            flushWorkFile(*m_work, m_t.filePath);
            m_beforeLastCommit(*m_work);
        }
        commitRun();
    }

    qint32 dispatch(const QByteArray &line)
    {
        switch (line.size()) {
        case 0:
            return 0;
        case 3009:
            return orderRecord(line, TallyKind::Order1D, RecordKind::OrderInfo1D, true, -1);
        case 4066:
            return orderRecord(line, TallyKind::Order2E, RecordKind::OrderInfo2E, true, -1);
        case 4146:
            return orderRecord(line, TallyKind::Order2F, RecordKind::OrderInfo2F, true, -1);
        case 4169:
            return orderRecord(line, TallyKind::Order2G, RecordKind::OrderInfo2G, true, -1);
        case 2381:
            return orderRecord(line, TallyKind::Instruction1D, RecordKind::InstructionInfo1D, false, -1);
        case 2937:
            return orderRecord(line, TallyKind::Instruction2E, RecordKind::InstructionInfo2E, false, 2660);
        case 450:
            ++kind(TallyKind::Delivery1D);
            return deliveryRecord(line, RecordKind::DeliveryInfo1D, 10, 52);
        case 1000: {
            const QByteArrayView code = QByteArrayView(line).sliced(10, 4);
            if (code == "999A")
                return customerInfo(line);
            if (code == "9990") {
                ++kind(TallyKind::Delivery2F);
                return deliveryRecord(line, RecordKind::DeliveryInfo2F, 14, 56);
            }
            ++m_t.lengthErrors;
            return 0;
        }
        case 2000:
            ++kind(TallyKind::Delivery2G);
            if (QByteArrayView(line).sliced(10, 4) != "999G") {
                ++m_t.lengthErrors;
                return 0;
            }
            return deliveryRecord(line, RecordKind::DeliveryInfo2G, 14, 56);
        case 100:
            ++kind(TallyKind::SubCode);
            if (QByteArrayView(line).sliced(10, 4) != "999B") {
                ++m_t.lengthErrors;
                return 0;
            }
            return subCode(line);
        default:
            ++m_t.lengthErrors;
            return 0;
        }
    }

    // Order and instruction records: the header fields are read by character positions.
    qint32 orderRecord(const QByteArray &line, TallyKind tally, RecordKind kindOfWriter, bool order, int chars)
    {
        ++kind(tally);
        const QString text = sjis::decode(line);
        if (chars >= 0 && text.size() != chars) {
            ++m_t.lengthErrors;
            return 0;
        }
        const QString code = text.mid(5, 4);
        const bool codeOk = order ? (code == QLatin1String("0502") || code == QLatin1String("0503"))
                                  : code == QLatin1String("0703");
        if (!codeOk) {
            ++m_t.lengthErrors;
            return 0;
        }
        QByteArray record = line;
        const QString ownField = text.mid(27, 12);
        const QString own = vb::Trim(ownField);
        if (ownField.startsWith(u' ')) {
            const int offset = sjis::byteLength(text.left(27));
            const int len = sjis::byteLength(ownField);
            record.replace(offset, len, sjis::padField(own, len));
        }
        return checkedWrite(record, kindOfWriter, own, text.mid(15, 12));
    }

    // Delivery records: fields by byte positions.
    qint32 deliveryRecord(const QByteArray &line, RecordKind kindOfWriter, int ordererAt, int ownAt)
    {
        QByteArray record = line;
        const QByteArray ownField = sjis::recordFieldBytes(line, ownAt, 12);
        const QString own = vb::Trim(sjis::decode(ownField));
        if (ownField.startsWith(' '))
            record.replace(ownAt, 12, sjis::padField(own, 12));
        return checkedWrite(record, kindOfWriter, own, sjis::recordField(line, ordererAt, 12));
    }

    qint32 checkedWrite(const QByteArray &record, RecordKind kindOfWriter, const QString &own, const QString &orderer)
    {
        if (!CheckOwnCompanyCode(m_ctx, own)) {
            ++m_ctx.TakeInCounters[3];
            return 0;
        }
        const nlCustomPtr customer = m_ctx.customers().SearchCode(orderer);
        if (!customer || customer->UnUsed() || !stillRegistered(*customer)) {
            ++m_ctx.TakeInCounters[4];
            return 0;
        }
        return callWriter(kindOfWriter, record, customer);
    }

    // The collection was loaded when the take-in began; another program may have deleted a customer
    // since. Its row is looked for inside the run's transaction, whose write lock keeps it there
    // until the rows are committed: once per customer and transaction. A customer that is gone is
    // one not registered, and the collection is loaded again without it.
    bool stillRegistered(const nlCustom &customer)
    {
        if (!m_db)
            return true;
        const qint64 id = customer.CustomID().toLongLong();
        if (m_runOpen && m_confirmed.count(id) > 0)
            return true;
        dao::RecordsetPtr rs = m_db->openRecordset(
            QStringLiteral("SELECT IDCompanyGroup FROM M_CompanyGroup WHERE IDCompanyGroup = ?"),
            dao::RecordsetType::ForwardOnly, {id});
        const bool found = !rs->eof();
        rs->close();
        if (!found) {
            m_ctx.customers().GetAll();
            return false;
        }
        if (m_runOpen)
            m_confirmed.insert(id);
        return true;
    }

    qint32 customerInfo(const QByteArray &line)
    {
        ++kind(TallyKind::CustomerInfo);
        const QString code = sjis::recordField(line, 14, 6);
        if (!m_groupOpen) {
            beginGroup(code);
        } else if (m_groupCode != code || !m_noSubCodeYet) {
            closeGroup();
            beginGroup(code);
        }
        const qint32 result = callWriter(RecordKind::CustomerInfo, line, nullptr);
        if (result == 0)
            m_groupFailed = true;
        m_groupCount += result;
        return result;
    }

    qint32 subCode(const QByteArray &line)
    {
        m_noSubCodeYet = false;
        const CompanyGroupLookup &lookup = m_ctx.writers.getCompanyGroupIDAndUnUsed;
        if (!lookup)
            return 0;
        const QString code = sjis::recordField(line, 14, 6);
        const QString orderer = code + QStringLiteral("-") + sjis::recordField(line, 20, 6);
        auto customer = std::make_shared<nlCustom>();
        if (!lookup(code, *customer, m_ctx)) {
            ++m_ctx.TakeInCounters[10];
            WriteErrorEntry(m_ctx, customerTakeInProcessName(), orderer, QStringLiteral("サブコード取込"),
                            QStringLiteral("得意先未登録エラー  ：該当サブコードの発注者コードが得意先マスタに未登録です。"
                                           "該当得意先（発注者）情報は更新されません。"));
            return 0;
        }
        if (!m_groupOpen || m_groupCode != code) {
            ++m_ctx.TakeInCounters[6];
            WriteErrorEntry(m_ctx, customerTakeInProcessName(), orderer, QStringLiteral("サブコード取込"),
                            QStringLiteral("得意先不整合エラー  ：該当サブコードの親データがありません。"
                                           "該当得意先（発注者）情報は更新されません。"));
            return 0;
        }
        const qint32 result = m_groupFailed ? 0 : callWriter(RecordKind::SubCode, line, customer);
        if (result == 0)
            m_groupFailed = true;
        m_groupCount += result;
        return result;
    }

    qint32 callWriter(RecordKind kindOfWriter, const QByteArray &record, const nlCustomPtr &customer)
    {
        const RecordWriter &writer = m_ctx.writers.writer(kindOfWriter);
        if (!writer)
            return 0;
        const int depth = m_db ? m_db->transactionDepth() : 0;
        const qint32 result = writer(record, customer, m_overWrite, m_ctx);
        if (m_db && m_db->transactionDepth() > depth) {
            // A writer that returns inside its own transaction has not finished its record.
            unwindTo(depth);
            return 0;
        }
        return result;
    }

    qint32 &kind(TallyKind k) { return m_t.kinds[std::size_t(k)]; }

    Snapshot snapshot() const
    {
        return {m_total, m_ctx.TakeInCounters[0], m_ctx.TakeInCounters[1], m_ctx.TakeInCounters[9],
                m_ctx.SelectionCleared};
    }
    // Rows rolled back are not taken in: their lines go to the work file, the counts give them back.
    // A failed commit rolled back the records held from fromLine: the clerk learns which and why.
    void noteRolledBack(std::size_t fromLine, const NlError &e)
    {
        std::vector<qint32> numbers;
        for (std::size_t i = fromLine; i < m_held.size(); ++i)
            if (m_held[i].takenIn)
                numbers.push_back(m_held[i].number);
        if (!numbers.empty())
            m_notes << QStringLiteral("ﾃﾞｰﾀﾍﾞｰｽ への書き込みを確定できなかったため、") + QString::number(numbers.size())
                           + QStringLiteral(" 件の ﾚｺｰﾄﾞ を取り消しました (行 ") + lineNumbers(numbers)
                           + QStringLiteral(") : ") + errorText(e);
    }
    void giveBack(const Snapshot &s, std::size_t fromLine)
    {
        m_total = s.total;
        m_ctx.TakeInCounters[0] = s.written;
        m_ctx.TakeInCounters[1] = s.overwritten;
        m_ctx.TakeInCounters[9] = s.customerCommitted;
        m_ctx.SelectionCleared = s.selectionCleared;
        for (std::size_t i = fromLine; i < m_held.size(); ++i)
            m_held[i].takenIn = false;
    }

    void hold(const QByteArray &bytes, bool takenIn, qint64 offset)
    {
        m_held.push_back({bytes, takenIn, m_ctx.CurrentRecordNo, offset});
        if (!m_runOpen)
            writeHeld();
    }
    // Another program changed the input: the lines read since the last commit are in no other place.
    // They go to the work file and reach the disk's cache, tried once more from where it held every
    // line before them where a write fails.
    void writeHeldRead()
    {
        std::optional<WorkFile::Point> start = m_heldWritten;
        m_heldWritten.reset();
        for (int attempt = 0; attempt < 2; ++attempt) {
            if (attempt > 0)
                m_work->forgetFailure();
            if (start ? !m_work->rewindTo(*start) : !m_work->flush())
                continue;
            if (!start)
                start = m_work->point();
            bool written = true;
            for (const HeldLine &l : m_held)
                written = written && m_work->writeLine(l.bytes, l.offset);
            if (written && m_work->flush()) {
                m_held.clear();
                if (!m_db || m_db->transactionDepth() == 0)
                    m_heldBoxes.showHeld();
                return;
            }
        }
        throw workFileError(*m_work, m_t.filePath);
    }
    void writeHeld()
    {
        for (const HeldLine &l : m_held) {
            if (!l.takenIn && !m_work->writeLine(l.bytes, l.offset))
                throw workFileError(*m_work, m_t.filePath);
        }
        releaseHeld();
    }
    // The held lines are done with: the room of each that no writer kept a share of is kept for the
    // lines read next (up to SpareLineBytes in all), so that a line read needs no new room.
    void releaseHeld()
    {
        for (HeldLine &l : m_held) {
            const qsizetype room = l.bytes.capacity();
            if (l.bytes.isDetached() && room > 0 && m_spareBytes + room <= SpareLineBytes) {
                m_spareBytes += room;
                m_spare.push_back(std::move(l.bytes));
            }
        }
        m_held.clear();
    }
    // The bytes of the pending line at from.
    QByteArray lineAt(qsizetype from, qsizetype length)
    {
        if (m_spare.empty())
            return m_pending.mid(from, length);
        QByteArray line = std::move(m_spare.back());
        m_spare.pop_back();
        m_spareBytes -= line.capacity();
        line.resize(length);
        std::memcpy(line.data(), m_pending.constData() + from, std::size_t(length));
        return line;
    }

    // A writer's question waits for the clerk with no transaction open, so that no other clerk's
    // save waits for the answer: what is taken in so far becomes permanent first (as every few
    // blocks), and the run goes on in a new transaction. An open customer group is closed first as
    // at a change of customer (committed, or rolled back when one of its records failed), and goes
    // on after the question in a transaction of its own: its records before the question and those
    // after it are committed or rolled back each on their own.
    void outsideRun(const std::function<void()> &work)
    {
        if (!m_db || !m_runOpen || m_db->transactionDepth() != m_baseDepth + (m_groupOpen ? 2 : 1)) {
            work();
            return;
        }
        const bool group = m_groupOpen, failed = m_groupFailed, noSubCodeYet = m_noSubCodeYet;
        const QString code = m_groupCode;
        if (group)
            closeGroup();
        commitRun();
        work();
        beginRun();
        if (group) {
            beginGroup(code);
            m_groupFailed = failed;
            m_noSubCodeYet = noSubCodeYet;
        }
    }

    void beginRun()
    {
        m_runBytes = 0;
        m_confirmed.clear();
        if (!m_db)
            return;
        m_db->beginTrans();
        m_runOpen = true;
        m_runSnap = snapshot();
    }
    void commitRun()
    {
        if (m_runOpen) {
            m_runOpen = false;
            m_commitFailed = false;
            // The last step before the commit: every byte read so far still the input's.
            if (m_change == InputChange::None && m_judge)
                m_change = m_judge();
            if (m_change != InputChange::None) {
                vb::resumeNext([&] {
                    while (m_db->transactionDepth() > m_baseDepth)
                        m_db->rollback();
                });
                m_rolledBackForChange += m_total - m_runSnap.total;
                giveBack(m_runSnap, 0);
            } else try {
                m_db->commitTrans();
            } catch (const NlError &e) {
                // The failed commit is the error to report; a rollback that fails too leaves nothing to add.
                vb::resumeNext([&] {
                    while (m_db->transactionDepth() > m_baseDepth)
                        m_db->rollback();
                });
                m_commitFailed = true;
                noteRolledBack(0, e);
                giveBack(m_runSnap, 0);
                tellClerk(errorText(e), vbmsg::vbCritical, QStringLiteral("取り込み処理....."));
            }
        }
        if (m_change != InputChange::None) {
            keepOnlyProven();
            // The lines read are nowhere else now: the work file says so before the last of them go
            // into it, so that a take-in after a kill keeps and names them.
            m_work->markKept(m_t.filePath, m_change != InputChange::Rewritten && m_change != InputChange::Unproven);
            writeHeldRead();
            return;
        }
        if (m_heldWritten) {
            const WorkFile::Point before = *m_heldWritten;
            m_heldWritten.reset();
            if (!m_commitFailed)
                releaseHeld();   // in the work file already
            else if (!m_work->rewindTo(before))
                throw workFileError(*m_work, m_t.filePath);
        }
        writeHeld();
        if (!m_db || m_db->transactionDepth() == 0)
            m_heldBoxes.showHeld();
    }

    // Another program changed the input: of what was read, only the bytes its watch proved to be the
    // file as it was are kept (the lines, then the start of the line the proof ends in, without its
    // end); those read after may be the other program's, and a line of the two files would be taken
    // in as one record by a clerk who took in the kept lines.
    void keepOnlyProven()
    {
        if (m_provenKept || !m_watch)
            return;
        m_provenKept = true;
        const qint64 proven = m_watch->proven();
        if (proven >= m_read)
            return;
        const auto out = std::find_if(m_held.begin(), m_held.end(),
                                      [&](const HeldLine &l) { return l.offset + l.bytes.size() + 2 > proven; });
        if (out != m_held.end()) {
            m_firstNotKept = out->number;
            m_pending = (out->bytes + "\r\n").left(std::max<qint64>(0, proven - out->offset));
            m_held.erase(out, m_held.end());
        } else {
            // The lines not yet handed on, from where they lie in the input: those whole before the
            // proof, then the start of the next.
            const qint64 at = m_read - m_pending.size() + m_pos;
            m_pending = m_pending.mid(m_pos, std::max<qint64>(0, proven - at));
            m_firstNotKept = m_ctx.CurrentRecordNo + 1 + qint32(m_pending.count("\r\n"));
        }
        m_pos = 0;
        const qsizetype lastEnd = m_pending.lastIndexOf("\r\n");
        m_keptInPart = m_pending.size() > (lastEnd < 0 ? 0 : lastEnd + 2);
    }

    void beginGroup(const QString &code)
    {
        if (m_db)
            m_db->beginTrans();
        m_groupOpen = true;
        m_groupSnap = snapshot();
        m_groupFrom = m_held.size();
        m_noSubCodeYet = true;
        m_groupCount = 0;
        m_groupCode = code;
        m_groupFailed = false;
    }
    void closeGroup()
    {
        m_groupOpen = false;
        m_groupCode.clear();
        if (!m_groupFailed) {
            try {
                if (m_db)
                    m_db->commitTrans();
                m_ctx.TakeInCounters[9] += m_groupCount;
                return;
            } catch (const NlError &e) {
                noteRolledBack(m_groupFrom, e);
                tellClerk(errorText(e), vbmsg::vbCritical, QStringLiteral("取り込み処理....."));
            }
        }
        // The group's failure was told already; a rollback that fails too adds nothing to act on.
        if (m_db)
            vb::resumeNext([&] { m_db->rollback(); });
        giveBack(m_groupSnap, m_groupFrom);
    }

    // The boxes of the run (its own, its writers' and the error log's), held while it holds a transaction.
    HeldBoxes m_heldBoxes;
    TakeInContext &m_ctx;
    dao::DatabasePtr m_db;
    bool m_overWrite;
    FileTallies m_t;
    qint32 m_total = 0;

    int m_input = -1;
    qint64 m_read = 0;
    ReadCheck m_check{ReadCheck::newKey()};
    WorkFile *m_work = nullptr;
    qint64 m_size = 0;
    qint64 m_done = 0;
    QByteArray m_pending;
    qsizetype m_pos = 0;
    qsizetype m_searched = 0;     // bytes before it hold no line end after m_pos
    qint64 m_pendingChars = 0;    // characters from m_pos to the end, once counted (m_charsCounted)
    bool m_charsCounted = false;
    qsizetype m_leftAtCompaction = 0;   // the bytes the last compaction left, before the blocks read since
    bool m_atEnd = false;

    bool m_groupOpen = false;
    QString m_groupCode;
    bool m_groupFailed = false;
    qint32 m_groupCount = 0;
    bool m_noSubCodeYet = true;

    int m_baseDepth = 0;
    bool m_runOpen = false;
    qint64 m_runBytes = 0;   // read since the run began
    Snapshot m_runSnap, m_groupSnap;
    std::size_t m_groupFrom = 0;
    std::vector<HeldLine> m_held;
    // The room of lines done with, for the next lines read (SpareLineBytes in all at most).
    static constexpr qsizetype SpareLineBytes = 2 * TakeInDurableBytes;
    std::vector<QByteArray> m_spare;
    qsizetype m_spareBytes = 0;
    std::unordered_set<qint64> m_confirmed;   // customers found in the database in this run's transaction
    QStringList m_notes;
    std::function<void(WorkFile &)> m_beforeLastCommit;
    std::function<InputChange()> m_judge;
    InputChange m_change = InputChange::None;
    qint32 m_rolledBackForChange = 0;
    bool m_provenKept = false, m_keptInPart = false;
    qint32 m_firstNotKept = 0;
    InputWatch *m_watch = nullptr;
    std::optional<WorkFile::Point> m_heldWritten;   // where the work file was before the held lines
    bool m_commitFailed = false;
};

// The lines of the work file, which another program's change to the input left in no other place,
// kept in the clerk's own folder; what is added to why: where they are (named as what), or where
// they wait when they cannot be kept so. False when they wait. inRow: a pending row names the work
// file (its rewrite is prepared).
bool keepLinesForClerk(WorkFile &work, const QString &path, bool replaced, const QString &what, bool inRow, QString *why)
{
    std::optional<QString> kept;
    if (work.heldLength() > 0 && !(kept = work.keep(path, replaced))) {
        // A rewrite's lines file waits for its row's settling (only while a pending row names it:
        // without one, nothing spares it); a run's own, for the mark it carries (without one, the
        // next take-in would take it for a killed run's).
        const bool waits = (!work.rewriteName().isEmpty() && inRow) || work.markedAsKept();
        *why += QStringLiteral("。") + (waits ? linesWaitText(work.path(), errno) : linesAtRiskText(work.path(), errno));
        return false;
    }
    if (kept)
        *why += QStringLiteral("。") + what + QStringLiteral("は [") + *kept + QStringLiteral("] に残しています");
    return true;
}

// What the clerk is told of a run that another program's change to its input ended: the change, the
// records it took back, and (by keepLinesForClerk) where the lines read are.
QString changedInputText(const QString &path, InputChange change, int error, qint32 rolledBack, qint32 committedBefore)
{
    QString why = QStringLiteral("ﾌｧｲﾙ [") + path + QStringLiteral("] は");
    switch (change) {
    case InputChange::Replaced:
        why += QStringLiteral("読み込み中に他の ﾌﾟﾛｸﾞﾗﾑ が置き換えたため、取り込みを中止し、そのまま残します");
        break;
    case InputChange::Removed:
        why += QStringLiteral("読み込み中に他の ﾌﾟﾛｸﾞﾗﾑ が削除したため、取り込みを中止しました");
        break;
    case InputChange::Moved:
        why += QStringLiteral("読み込み中に他の ﾌﾟﾛｸﾞﾗﾑ が移動したため、取り込みを中止しました");
        break;
    case InputChange::Unproven: {
        QString reason = systemErrorText(error);
        if (reason.endsWith(u'。'))   // the sentences that follow bring their own full stop
            reason.chop(1);
        why += QStringLiteral("読み込んだ内容が変わっていないことを確かめられないため、取り込みを中止し、そのまま残します: ")
               + reason;
        break;
    }
    default:
        why += QStringLiteral("読み込み中に他の ﾌﾟﾛｸﾞﾗﾑ が書き換えたため、取り込みを中止し、そのまま残します");
        break;
    }
    if (rolledBack > 0)
        why += QStringLiteral("。取り込んだ ") + QString::number(rolledBack) + QStringLiteral(" 件の ﾚｺｰﾄﾞ を取り消しました");
    if (committedBefore > 0)
        why += QStringLiteral("。それより前に確定した ") + QString::number(committedBefore)
               + QStringLiteral(" 件の ﾚｺｰﾄﾞ は変更前の ﾌｧｲﾙ から読み込んだものです");
    return why;
}

// With TookDelete: the rewrite of the input, prepared in the run's last commit, carried out once the
// commit is on the disk (a failed commit rolled the rewrite back: it is prepared again with the lines
// that now stay, in a commit of its own). Empty when the input holds exactly the lines not taken in
// (and those appended after the run's last read), else why it does not yet (told to the clerk and
// kept for the result).
QString replaceInput(TakeInContext &ctx, const QString &path, WorkFile &work, InputRewrite &rewrite, bool commitFailed,
                     const InputAsRead *read, bool rowsTaken)
{
    const dao::DatabasePtr &db = ctx.db();
    if (db && commitFailed) {
        // The run's last commit failed: the lines whose rows went with it stay in the input too. The
        // rewrite is made again with the lines that now stay, in a commit of its own; where that
        // cannot be, the input is left whole, and the clerk learns that it still holds lines already
        // taken in.
        rewrite.dropMark();
        if (!rowsTaken)
            return QString();   // no line taken in: the input stays as it is, as it would have
        std::optional<NlError> failed;
        const bool keep = read && work.flush();
        if (!keep)
            failed.emplace(NlError::fileErrorNumber(work.error() ? work.error() : EIO), QStringLiteral("JORVGETD"),
                           systemErrorText(work.error() ? work.error() : EIO));
        else if (db->transactionDepth() != 0)
            failed.emplace(dao::err::Locked, QStringLiteral("JORVGETD"), QStringLiteral("ﾃﾞｰﾀﾍﾞｰｽ の処理が終わっていません。"));
        else {
            try {
                db->beginTrans();
                rewrite.prepare(*db, read->fd, path, *read, work);
                db->commitTrans();
            } catch (const NlError &e) {
                vb::resumeNext([&] {
                    while (db->transactionDepth() > 0)
                        db->rollback();
                });
                rewrite.dropMark();   // the row went with the transaction: the input never changed
                failed.emplace(e);
            }
        }
        if (failed) {
            const QString why = QStringLiteral("取り込んだ ﾃﾞｰﾀ の一部を ﾃﾞｰﾀﾍﾞｰｽ に書き込めないため、ﾌｧｲﾙ [") + path
                                + QStringLiteral("] は元のまま残します。") + errorText(*failed) + CrLf + takenInLinesRemainText();
            vbmsg::MsgBox(why, vbmsg::vbCritical, QStringLiteral("取り込み処理....."));
            return why;
        }
    }
    QString why;
    int style = vbmsg::vbCritical;
    const Replacement r = db ? rewrite.complete(*db) : rewrite.result();
    if (r.found != Replacement::Found::AsRead) {
        // Another program's file now: it is left as it is, the lines not taken in kept apart. A name
        // that leads nowhere now is told as gone, not as replaced.
        style = vbmsg::vbExclamation;
        const bool gone = r.found == Replacement::Found::Replaced && !inputExists(path);
        why = QStringLiteral("ﾌｧｲﾙ [") + path
              + (gone ? QStringLiteral("] は取り込み中に他の ﾌﾟﾛｸﾞﾗﾑ が削除または移動しました")
                 : r.found == Replacement::Found::Replaced ? QStringLiteral("] は取り込み中に他の ﾌﾟﾛｸﾞﾗﾑ が置き換えたため、そのまま残します")
                                                           : QStringLiteral("] は取り込み中に他の ﾌﾟﾛｸﾞﾗﾑ が書き換えたため、そのまま残します"));
        // The row goes only once its lines are kept on the disk; where they could not be, the row
        // keeps them and the next take-in of any clerk keeps them in that clerk's folder.
        if (keepLinesForClerk(work, path, r.found == Replacement::Found::Replaced, QStringLiteral("取り込まなかった行"), rewrite.prepared(), &why)
            && db)
            rewrite.forgetRow(*db);
    } else if (!r.ok()) {
        if (r.leftForRepair && !r.inputChanged)
            // Rows and rewrite committed, nothing of the input changed yet: any next run finishes it.
            why = r.failure + QStringLiteral("ﾌｧｲﾙ [") + path + QStringLiteral("] は元のまま残します(") + QString::number(r.number)
                  + QStringLiteral(")") + CrLf + QStringLiteral("次の取り込み処理の初めに書き換えます");
        else
            why = QStringLiteral("ﾌｧｲﾙ [") + path + QStringLiteral("] ") + r.failure + QStringLiteral("(") + QString::number(r.number)
                  + QStringLiteral(")");
        // No rewrite was committed and the input never changed, but the run's rows were: the file
        // still holds their lines, and the next take-in reads them again.
        if (!r.leftForRepair && !r.inputChanged && rowsTaken)
            why += CrLf + takenInLinesRemainText();
        if (r.leftForRepair && r.copied) {
            // Only the mark's removal (or its sync) failed: the input is already what it should be.
            why += CrLf + QStringLiteral("ﾌｧｲﾙ は取り込まなかった行だけを含んでいますが、書き換え中の印を消せません。") + CrLf
                   + QStringLiteral("次の取り込み処理の初めに印を消しますので、ﾌｧｲﾙ を編集せずにもう一度取り込み処理を行ってください");
        } else if (r.leftForRepair && r.cut) {
            // The cut went through but its sync failed: as the file stands it holds the lines not
            // taken in alone; the next take-in finishes whatever the disk kept of it.
            why += CrLf + QStringLiteral("ﾌｧｲﾙ は取り込まなかった行だけを含んでいますが、それを ﾃﾞｨｽｸ に書き終えられません。") + CrLf
                   + QStringLiteral("次の取り込み処理の初めに書き換えを完了しますので、ﾌｧｲﾙ を編集せずにもう一度取り込み処理を行ってください(取り込まなかった行は [")
                   + work.path() + QStringLiteral("] にあります)");
        } else if (r.leftForRepair && r.inputChanged) {
            // The copy over the input broke off: the input holds the lines not taken in followed by
            // lines already taken in, and its mark; the next take-in of any clerk completes it from
            // the database before it reads anything, and refuses this file until it is complete.
            why += CrLf + QStringLiteral("ﾌｧｲﾙ は先頭に取り込まなかった行、その後に取り込み済みの行を含んでいます。") + CrLf
                   + QStringLiteral("次の取り込み処理の初めに書き換えを完了しますので、ﾌｧｲﾙ を編集せずにもう一度取り込み処理を行ってください(取り込まなかった行は [")
                   + work.path() + QStringLiteral("] にあります)");
        }
    }
    if (!why.isEmpty()) {
        vbmsg::MsgBox(why, style, QStringLiteral("取り込み処理....."));
        keptLinesTold();
    }
    return why;
}

}  // namespace

bool FileTallies::hasOrderPart() const
{
    qint32 n = 0;
    for (int k = int(TallyKind::Order1D); k <= int(TallyKind::Delivery2G); ++k)
        n += kinds[std::size_t(k)];
    return n > 0;
}

bool FileTallies::hasCustomerPart() const
{
    return kind(TallyKind::CustomerInfo) + kind(TallyKind::SubCode) > 0;
}

qint32 FileTallies::customerErrorRecords() const
{
    return counters[5] + counters[6] + counters[7] + counters[8] + counters[10];
}

QString summaryWindowText(const FileTallies &t)
{
    const auto &c = t.counters;
    const QString times = vb::GeneralDate(t.start) + QStringLiteral(" -> ") + vb::GeneralDate(t.end);
    const auto line = [&](const QString &label, qint32 v) { return CrLf + label + Tab + QStringLiteral(":") + Tab + QString::number(v); };
    QString s;
    if (t.hasOrderPart()) {
        s += QString(80, u'-') + CrLf;
        s += QStringLiteral("File Path : ") + t.filePath + CrLf;
        s += QStringLiteral("Time : ") + times + CrLf + CrLf;
        s += QStringLiteral("読込み回数 : ") + QString::number(t.blocksRead) + CrLf + CrLf
             + QStringLiteral("ﾚｺｰﾄﾞ長 ｴﾗｰ件数 : ") + QString::number(t.lengthErrors);
        for (int k = int(TallyKind::Order1D); k <= int(TallyKind::Delivery2G); ++k)
            if (t.kinds[std::size_t(k)] > 0)
                s += CrLf + QString::fromUtf8(KindLabels[k]) + QString::number(t.kinds[std::size_t(k)]);
        s += CrLf;
        s += line(QStringLiteral("書込みﾚｺｰﾄﾞ数"), c[0]) + line(QStringLiteral("上書き件数"), c[1])
             + line(QStringLiteral("重複件数 "), c[2]) + line(QStringLiteral("自社ｺｰﾄﾞ不一致"), c[3])
             + line(QStringLiteral("得意先未登録"), c[4]) + line(QStringLiteral("その他 ｴﾗｰ"), c[5]) + CrLf;
    }
    if (t.hasCustomerPart()) {
        const qint32 ci = t.kind(TallyKind::CustomerInfo), sub = t.kind(TallyKind::SubCode);
        const qint32 errors = t.customerErrorRecords();
        s += QString(80, u'-') + CrLf;
        if (!t.hasOrderPart())
            s += QStringLiteral("File Path : ") + t.filePath + CrLf + QStringLiteral("Time : ") + times + CrLf + CrLf
                 + QStringLiteral("ﾚｺｰﾄﾞ長 ｴﾗｰ件数 : ") + QString::number(t.lengthErrors);
        if (ci > 0)
            s += CrLf + QStringLiteral("得意先ﾏｽﾀ  件数 : ") + QString::number(ci);
        if (sub > 0)
            s += CrLf + QStringLiteral("ｻﾌﾞｺｰﾄﾞ    件数 : ") + QString::number(sub);
        s += CrLf;
        s += line(QStringLiteral("書込みﾚｺｰﾄﾞ数"), c[9]) + line(QStringLiteral("ｴﾗｰﾚｺｰﾄﾞ数"), errors)
             + line(QStringLiteral("ｽｷｯﾌﾟﾚｺｰﾄﾞ数"), ci + sub - c[9] - errors) + CrLf;
    }
    return s;
}

QString summaryLogText(const FileTallies &t)
{
    const auto &c = t.counters;
    const QString times = vb::GeneralDate(t.start) + QStringLiteral(" -> ") + vb::GeneralDate(t.end);
    const auto line = [&](const QString &label, qint32 v) {
        return CrLf + Indent + label + Tab + QStringLiteral(":") + Tab + QString::number(v);
    };
    QString s;
    if (t.hasOrderPart()) {
        s += Indent + QStringLiteral("File Path : ") + t.filePath + CrLf;
        s += Indent + QStringLiteral("Time : ") + times + CrLf;
        s += Indent + QStringLiteral("読込み回数 : ") + QString::number(t.blocksRead) + CrLf + CrLf + Indent
             + QStringLiteral("ﾚｺｰﾄﾞ長 ｴﾗｰ件数  : ") + QString::number(t.lengthErrors);
        for (int k = int(TallyKind::Order1D); k <= int(TallyKind::Delivery2G); ++k)
            if (t.kinds[std::size_t(k)] > 0)
                s += CrLf + Indent + QString::fromUtf8(KindLabels[k]) + QString::number(t.kinds[std::size_t(k)]);
        s += line(QStringLiteral("書込みﾚｺｰﾄﾞ数"), c[0]) + line(QStringLiteral("上書き件数"), c[1])
             + line(QStringLiteral("重複 件数"), c[2]) + line(QStringLiteral("自社ｺｰﾄﾞ不一致"), c[3])
             + line(QStringLiteral("得意先未登録"), c[4]) + line(QStringLiteral("その他 ｴﾗｰ"), c[5]) + CrLf;
    }
    if (t.hasCustomerPart()) {
        const qint32 ci = t.kind(TallyKind::CustomerInfo), sub = t.kind(TallyKind::SubCode);
        const qint32 errors = t.customerErrorRecords();
        if (!t.hasOrderPart())
            s += Indent + QStringLiteral("File Path : ") + t.filePath + CrLf + Indent + QStringLiteral("Time : ")
                 + times + CrLf + Indent + QStringLiteral("ﾚｺｰﾄﾞ長 ｴﾗｰ件数  : ") + QString::number(t.lengthErrors);
        if (ci > 0)
            s += CrLf + Indent + QStringLiteral("得意先ﾏｽﾀ  件数  : ") + QString::number(ci);
        if (sub > 0)
            s += CrLf + Indent + QStringLiteral("ｻﾌﾞｺｰﾄﾞ    件数  : ") + QString::number(sub);
        s += line(QStringLiteral("書込みﾚｺｰﾄﾞ数"), c[9]) + line(QStringLiteral("ｴﾗｰﾚｺｰﾄﾞ数"), errors)
             + line(QStringLiteral("ｽｷｯﾌﾟﾚｺｰﾄﾞ数"), ci + sub - c[9] - errors) + CrLf;
    }
    return s;
}

bool CheckOwnCompanyCode(const TakeInContext &ctx, const QString &Code)
{
    if (ctx.establish().NoCheckCode)
        return !vb::Trim(Code).isEmpty();
    nlEnvironment &env = ctx.environment();
    const QString mine = env.MyCompanyCode();
    if (env.MultiCode() && mine == QLatin1String("*"))
        return !env.MultiCodes()->Search(Code).isEmpty();
    const QString own = vb::Trim(mine);
    return Code.left(own.size()) == own;
}

namespace {

// The summary, or where it has nothing to count (no line of a known kind), the file and its times.
QString summaryOrHeader(const FileTallies &t)
{
    QString s = summaryWindowText(t);
    if (s.isEmpty())
        s = QString(80, u'-') + CrLf + QStringLiteral("File Path : ") + t.filePath + CrLf + QStringLiteral("Time : ")
            + vb::GeneralDate(t.start) + QStringLiteral(" -> ") + vb::GeneralDate(t.end) + CrLf;
    return s;
}

// Why a file of which no line was taken in gave nothing: its refused lines counted by reason.
QString nothingTakenInText(const FileTallies &t)
{
    const auto &c = t.counters;
    QStringList why;
    const auto add = [&](const QString &label, qint32 n) {
        if (n > 0)
            why << label + QStringLiteral(" ") + QString::number(n) + QStringLiteral(" 件");
    };
    add(QStringLiteral("ﾚｺｰﾄﾞ長 ｴﾗｰ"), t.lengthErrors);
    add(QStringLiteral("重複"), c[2]);
    add(QStringLiteral("自社ｺｰﾄﾞ不一致"), c[3]);
    add(QStringLiteral("得意先未登録"), c[4]);
    add(QStringLiteral("その他 ｴﾗｰ"), c[5]);
    add(QStringLiteral("ｴﾗｰﾚｺｰﾄﾞ"), t.customerErrorRecords());
    return QStringLiteral("取り込んだ ﾚｺｰﾄﾞ はありません") + (why.isEmpty() ? QString() : QStringLiteral(" : ") + why.join(QStringLiteral(", ")));
}

QString notesText(const QStringList &notes)
{
    QString s;
    for (const QString &n : notes)
        s += QStringLiteral("<< ") + n + QStringLiteral(" >>") + CrLf;
    return s;
}

}  // namespace


namespace {

// The end of a file's run: its counts taken, the customer part's result block and the run's count
// of customer lines.
void finish(TakeInContext &ctx, FileTallies &t)
{
    t.end = QDateTime::currentDateTime();
    t.counters = ctx.TakeInCounters;
    if (t.hasCustomerPart() && t.customerErrorRecords() > 0) {
        ctx.CustomerErrorCount = t.customerErrorRecords();
        WriteResultEntry(ctx, customerTakeInProcessName(), summaryLogText(t));
    }
    ctx.CustomerRecordsInRun += t.kind(TallyKind::CustomerInfo) + t.kind(TallyKind::SubCode);
}

}  // namespace

namespace {

// The folder of the database, where the files of a rewrite lie (empty without a database file).
QString rewriteFolder(const TakeInContext &ctx)
{
    return ctx.db() && !ctx.db()->path().isEmpty() ? QFileInfo(ctx.db()->path()).absolutePath() : QString();
}

// This clerk's work files that killed runs left, in the clerk's own folder and beside the database;
// with told, first the lines that runs whose input another program wrote could not keep for the
// clerk are kept, and the texts for the clerk added to told.
void removeClerksLeftWorkFiles(const TakeInContext &ctx, QStringList *told = nullptr)
{
    const QStringList inRows = ctx.db() ? rewriteFilesInRows(*ctx.db()) : QStringList{QString()};
    for (const QString &folder : {TakeInContext::workFolder(), rewriteFolder(ctx)}) {
        if (folder.isEmpty())
            continue;
        if (told)
            *told << keepLeftLines(folder, inRows, ctx.leftLinesFiles);
        removeLeftWorkFiles(folder, inRows, ctx.leftLinesFiles);
    }
}

}  // namespace

qint32 TakeInFile(TakeInContext &ctx, const QString &FilePath, bool OverWrite, const QString &ShowName)
{
    // Lines of killed take-ins that only their pending rows name (their inputs gone or replaced since),
    // and those of take-ins whose inputs another program wrote that could not be kept then: kept for
    // the clerk, who is told where.
    QStringList told;
    if (ctx.db())
        told = settleLeftRewrites(*ctx.db(), FilePath);
    // The clerk's own work files that killed runs left (their lines are still in their inputs, or
    // kept here).
    removeClerksLeftWorkFiles(ctx, &told);
    // Lines a take-in killed before its box kept for this clerk.
    told << untoldKeptLines(told);
    for (const QString &text : told) {
        vbmsg::MsgBox(text, vbmsg::vbExclamation, QStringLiteral("取り込み処理....."));
        ctx.ResultText += CrLf + QStringLiteral("<< ") + text + QStringLiteral(" >>") + CrLf;
    }
    keptLinesTold();
    // The name may hold bytes Qt cannot name (a Shift-JIS name from the command line): the file is
    // reached through them.
    const QString refusal = inputExists(FilePath) ? refusalOfInput(FilePath) : QString();
    if (!refusal.isEmpty()) {
        vbmsg::MsgBox(refusal, vbmsg::vbExclamation, QStringLiteral("GetData - TakeIn"));
        ctx.ResultText += CrLf + QString(80, u'-') + CrLf + FilePath + CrLf + QStringLiteral("<< ") + refusal
                          + QStringLiteral(" >>") + CrLf;
        return 0;
    }
    // Opened once, and with TookDelete locked, from the first read until after the replacement: a
    // program that locks the file to write it waits meanwhile.
    const bool replacing = ctx.establish().TookDelete;
    InputFile input;
    const InputFile::Opened opened = input.open(FilePath, replacing);
    if (opened != InputFile::Opened::Done) {
        const int error = errno;
        QString text = QStringLiteral("ﾌｧｲﾙ [") + FilePath + QStringLiteral("] が見つかりません");
        if (opened == InputFile::Opened::Busy)
            text = QStringLiteral("ﾌｧｲﾙ [") + FilePath + QStringLiteral("] は他の ﾌﾟﾛｸﾞﾗﾑ が使用中のため取り込めません");
        // Anything but a missing file is told with its own cause (a lock the disk fails to give, EIO).
        const bool missing = error == ENOENT || error == ENOTDIR;
        if (opened != InputFile::Opened::Busy && !missing)
            text = QStringLiteral("ﾌｧｲﾙ [") + FilePath + QStringLiteral("] ") + systemErrorText(error) + QStringLiteral("(")
                   + QString::number(NlError::fileErrorNumber(error)) + QStringLiteral(")");
        vbmsg::MsgBox(text, vbmsg::vbExclamation, QStringLiteral("GetData - TakeIn"));
        if (opened == InputFile::Opened::Busy || !missing)
            ctx.ResultText += CrLf + QString(80, u'-') + CrLf + FilePath + CrLf + QStringLiteral("<< ") + text
                              + QStringLiteral(" >>") + CrLf;
        return 0;
    }
    const auto refuse = [&](const QString &text) {
        vbmsg::MsgBox(text, vbmsg::vbExclamation, QStringLiteral("GetData - TakeIn"));
        keptLinesTold();
        ctx.ResultText += CrLf + QString(80, u'-') + CrLf + FilePath + CrLf + QStringLiteral("<< ") + text + QStringLiteral(" >>") + CrLf;
        return 0;
    };
    // A rewrite of this file that a run of any clerk committed and did not finish (the file carries its
    // mark): finished first, under the file's exclusive lock, or the file is refused. A run that holds
    // the file only for reading lets its shared lock go and opens the file again to write it, then
    // reads it as it is afterwards, from its start.
    {
        bool refused = false;
        QString told;
        if (carriesRewriteMark(input.handle())) {
            if (input.writableAndLocked()) {
                told = finishMarkedRewrite(ctx.db().get(), input.handle(), FilePath, &refused);
            } else {
                struct stat first {};
                (void)::fstat(input.handle(), &first);
                input.close();
                InputFile writing;
                const InputFile::Opened how = writing.open(FilePath, true);
                struct stat now {};
                refused = true;
                if (how == InputFile::Opened::Done && writing.writableAndLocked() && ::fstat(writing.handle(), &now) == 0
                    && now.st_dev == first.st_dev && now.st_ino == first.st_ino)
                    told = finishMarkedRewrite(ctx.db().get(), writing.handle(), FilePath, &refused);
                else
                    told = QStringLiteral("ﾌｧｲﾙ [") + FilePath
                           + QStringLiteral("] は前回中断された取り込みの書き換えが完了していないため取り込めません。書き換えを完了するには、この ﾌｧｲﾙ に書き込める利用者が取り込み処理を行ってください");
                writing.close();
                if (!refused) {
                    const InputFile::Opened again = input.open(FilePath, replacing);
                    if (again != InputFile::Opened::Done)
                        return refuse(QStringLiteral("ﾌｧｲﾙ [") + FilePath + QStringLiteral("] ") + systemErrorText(errno));
                    if (carriesRewriteMark(input.handle()))
                        return refuse(QStringLiteral("ﾌｧｲﾙ [") + FilePath
                                      + QStringLiteral("] は他の利用者が書き換え中のため取り込めません。もう一度取り込み処理を行ってください"));
                }
            }
        }
        if (refused)
            return refuse(told);
        if (!told.isEmpty()) {
            vbmsg::MsgBox(told, vbmsg::vbExclamation, QStringLiteral("取り込み処理....."));
            keptLinesTold();
            ctx.ResultText += CrLf + QStringLiteral("<< ") + told + QStringLiteral(" >>") + CrLf;
        }
        if (!input.refresh())
            return refuse(QStringLiteral("ﾌｧｲﾙ [") + FilePath + QStringLiteral("] ") + systemErrorText(errno));
    }
    if (input.size() == 0) {
        ctx.ResultText += CrLf;
        return 0;
    }
    if (ctx.view)
        ctx.view->setStatusText(ShowName);

    // A work file of this run's own; it goes when the run ends, unless it alone holds lines.
    WorkFile work;
    if (!work.create(TakeInContext::workFolder())) {
        const int error = errno;
        throw NlError(NlError::fileErrorNumber(error), QStringLiteral("JORVGETD"),
                      QStringLiteral("ﾌｧｲﾙ [") + QDir(TakeInContext::workFolder()).filePath(QString::fromLatin1(WorkFileName))
                          + QStringLiteral("] ") + systemErrorText(error));
    }

    ctx.TakeInCounters.fill(0);
    ctx.CurrentRecordNo = 0;
    FileRun run(ctx, FilePath, OverWrite);
    FileTallies &t = run.tallies();
    t.start = QDateTime::currentDateTime();
    PrepareErrorLog(ctx);

    const TemporaryDataInMemory inMemory(ctx.db().get());
    Way way;
    std::optional<InputAsRead> read;
    InputRewrite rewrite;
    // Watched from before the first read: no row is committed unless every byte read so far is still
    // the input's (with TookDelete, also by the rewrite's own proof made just before the last commit).
    InputWatch watch;
    watch.start(input.handle(), FilePath);
    run.setJudge([&]() -> InputChange {
        const std::optional<InputAsRead> now = InputAsRead::of(input.handle(), run.bytesRead(), run.check());
        if (rewrite.result().found != Replacement::Found::AsRead)
            return watch.found(rewrite.result().found, now ? &*now : nullptr);
        return now ? watch.judge(*now, rewrite.prepared()) : watch.found(Replacement::Found::Rewritten);
    });
    // Another program changed the input while it was read: the rows since the last commit were rolled
    // back, the input is left as that program made it, and every line read that no commit took in is
    // kept in the clerk's own folder and named.
    const auto changedInput = [&]() {
        rewrite.dropMark();
        vb::resumeNext([&] { run.keepUnfinishedLine(); });
        QString why = changedInputText(FilePath, run.change(), watch.error(), run.rolledBackForChange(), run.total());
        keepLinesForClerk(work, FilePath, run.change() != InputChange::Rewritten && run.change() != InputChange::Unproven,
                          QStringLiteral("読み込んだ行"), rewrite.prepared(), &why);
        if (run.firstLineNotKept() > 0)
            why += QStringLiteral("。") + QString::number(run.firstLineNotKept())
                   + (run.lineKeptInPart() ? QStringLiteral(" 行目の途中から後は") : QStringLiteral(" 行目から後は"))
                   + QStringLiteral("他の ﾌﾟﾛｸﾞﾗﾑ が書き換えた後に読み込んだ恐れがあるため残していません");
        vbmsg::MsgBox(why, vbmsg::vbExclamation, QStringLiteral("取り込み処理....."));
        keptLinesTold();
        return why;
    };
    if (replacing && ctx.db()) {
        run.setBeforeLastCommit([&](WorkFile &lines) {
            if (TakeInSeams::afterLastRead())
                TakeInSeams::afterLastRead()();
            // A run that took no line in leaves the input as it is: the rewrite would write every
            // line over itself.
            if (run.total() == 0)
                return;
            read = InputAsRead::of(input.handle(), run.bytesRead(), run.check());
            if (read)
                rewrite.prepare(*ctx.db(), input.handle(), FilePath, *read, lines);
        });
    }
    try {
        run.open(input.handle(), input.size(), work, &watch);
        way = run.readAll();
        if (way != Way::EndOfData)
            run.closeAll();
        flushWorkFile(work, FilePath);
    } catch (const std::exception &ex) {
        const NlError e = dynamic_cast<const NlError *>(&ex)
                              ? *static_cast<const NlError *>(&ex)
                              : NlError(51, QStringLiteral("JORVGETD"), QString::fromLocal8Bit(ex.what()));
        // The failure to report is the one that ended the run; closing what it left open may fail too.
        vb::resumeNext([&] { run.closeAll(); });
        run.showHeldBoxes();
        // Where another program changed the input meanwhile, what was read is kept and the clerk told.
        QString changed;
        if (run.change() != InputChange::None)
            vb::resumeNext([&] { changed = changedInput(); });
        input.close();
        // With TookDelete, what the file holds now: a rewrite committed with the rows is carried out by
        // the next take-in of the file before it reads; otherwise the file was left whole, and lines
        // whose rows were committed are read again by the next take-in.
        QString told = errorText(e);
        if (replacing && rewrite.prepared() && !run.lastCommitFailed())
            told += CrLf + QStringLiteral("次の取り込み処理の初めに書き換えます");
        else if (replacing && run.total() > 0)
            told += CrLf + takenInLinesRemainText();
        vbmsg::MsgBox(told, vbmsg::vbCritical, QStringLiteral("取り込み処理....."));
        // The clerk still learns which file it was, what was done before the failure and the failure.
        vb::resumeNext([&] { finish(ctx, t); });
        ctx.ResultText += CrLf + summaryOrHeader(t) + notesText(run.notes()) + QStringLiteral("<< ") + told + QStringLiteral(" >>") + CrLf;
        if (!changed.isEmpty())
            ctx.ResultText += QStringLiteral("<< ") + changed + QStringLiteral(" >>") + CrLf;
        return 0;
    }
    QString notReplaced;
    if (run.change() != InputChange::None)
        notReplaced = changedInput();
    else if (way == Way::EndOfData && replacing)
        notReplaced = replaceInput(ctx, FilePath, work, rewrite, run.lastCommitFailed(), read ? &*read : nullptr, run.total() > 0);
    else if (way == Way::NoLineBreak && replacing && run.total() > 0) {
        // The file is left whole: the clerk learns that it still holds the lines taken in.
        notReplaced = QStringLiteral("ﾌｧｲﾙ [") + FilePath + QStringLiteral("] は元のまま残します。") + takenInLinesRemainText();
        vbmsg::MsgBox(notReplaced, vbmsg::vbExclamation, QStringLiteral("取り込み処理....."));
    }
    // The work file goes while the input is still locked; a program waiting for the lock then writes
    // into the file as it now is. A rewrite left for the next take-in keeps it: it holds the lines.
    if (rewrite.prepared() && rewrite.result().leftForRepair)
        work.leave();
    else
        work.remove();
    input.close();
    // Those of a rewrite whose run was killed before its commit go once the input's mark has gone.
    // The run's own file stays where its lines could not be kept: the clerk was told where they are,
    // and the result the clerk reads after the last file of the choice tells it too.
    if (!notReplaced.isEmpty() && work.path().endsWith(QLatin1String(".run")) && QFileInfo::exists(work.path()))
        ctx.leftLinesFiles << work.path();
    removeClerksLeftWorkFiles(ctx);

    finish(ctx, t);
    ctx.ResultText += CrLf + summaryOrHeader(t) + notesText(run.notes());
    // A file read to its end of which nothing was taken in says so, and why.
    if (way == Way::EndOfData && run.total() == 0 && ctx.CurrentRecordNo > 0)
        ctx.ResultText += QStringLiteral("<< ") + nothingTakenInText(t) + QStringLiteral(" >>") + CrLf;
    if (!notReplaced.isEmpty())
        ctx.ResultText += QStringLiteral("<< ") + notReplaced + QStringLiteral(" >>") + CrLf;
    return run.total();
}

}  // namespace Jorv_GetData
