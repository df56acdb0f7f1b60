// Takes in a file of 100,000 delivery-information records of 2000 bytes (2G) for a few customers
// through TakeInFile into a fresh copy of the delivered database, and inserts the same rows into a
// second fresh copy through the database layer in one transaction; prints both times and their
// ratio (aim: the take-in within 1.5 times the bulk insert). Then the same for a file of 4,000
// order-information records (2E, 2F and 2G in turn) of 31 slots each, 124,000 rows (aim: within 3
// times the bulk insert: each slot also checks for a duplicate and looks up its article). Then
// 100,000 delivery-information records of which one in twenty is refused (an orderer no customer
// has), and the same with nineteen in twenty refused, each taken in without and with TookDelete in a
// process of its own into a fresh copy (aims: with it within 1.3 times the time without it, its peak
// memory within 300 MB of it, the database's file after the run no more than 10 % larger; the input
// then holds the refused lines alone). Last, 100,000 delivery-information records taken in while
// another process appends a record to the file every millisecond without the lock (one in twenty
// records at most, so that a take-in slower than it ends), beside the same
// take-in without it: the times, and all the take-in read of the file (its own reads and those that
// read what it read again), against the file's size (aim: the reading within a small constant times
// the file, the time within 1.5 times the take-in alone).
// Temporary settings trees, a made-up printer set and a temporary program folder.
// Usage: TakeInBench [records] [order records] [records with TookDelete] [records with an appender]
#include "SUBMODULE/customer/nlCustoms.h"
#include "SUBMODULE/environment/nlEnvironment.h"
#include "SUBMODULE/takein/frame/TakeInContext.h"
#include "SUBMODULE/takein/frame/TakeInDriver.h"
#include "SUBMODULE/takein/frame/TakeInInput.h"
#include "common/SjisText.h"
#include "platform/database/Dao.h"
#include "platform/printers/FakePrinters.h"
#include "platform/ui/MsgBox.h"
#include "testing/BenchSetup.h"
#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <cstdio>
#include <functional>
#include <fcntl.h>
#include <memory>
#include <optional>
#include <poll.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <tuple>
#include <unistd.h>

using namespace Jorv_GetData;

namespace {

constexpr int kCustomers = 5;

QByteArray field(const QString &text, int width) { return sjis::padField(text, width); }

// One 2000-byte record, laid out field by field (bytes 1-799 as 2F, then the 2G tail).
QByteArray record(int i)
{
    const int customer = i % kCustomers;
    QByteArray r;
    r.reserve(2002);
    r += field(QString::number(i).rightJustified(10, u'0'), 10);
    r += "999G";
    r += field(QStringLiteral("C%1%2").arg(customer + 1, 4, 10, QLatin1Char('0')).arg(i % 7), 12);
    r += field(QStringLiteral("ﾄｸｲｻｷ %1").arg(customer), 30);
    r += field(QStringLiteral("MY0001"), 12);
    r += field(QStringLiteral("ｼﾞｭﾁｭｳｼｬ"), 30);
    r += field(QStringLiteral("PO%1").arg(i / 3, 10, 10, QLatin1Char('0')), 23);
    r += field(QStringLiteral("PCS"), 3);
    r += field(QStringLiteral("%1500").arg(i % 1000, 9, 10, QLatin1Char('0')), 12);
    r += field(QStringLiteral("B01"), 7);
    r += field(QStringLiteral("ﾋﾝﾒｲ %1 ｹｰﾌﾞﾙ").arg(i % 900), 30);
    r += field(QStringLiteral("OWN-%1").arg(i % 900, 5, 10, QLatin1Char('0')), 25);
    r += field(QStringLiteral("ART-%1").arg(i % 900, 5, 10, QLatin1Char('0')), 25);
    r += field(QStringLiteral("A1"), 3);
    r += field(QStringLiteral("24%1%2").arg(1 + i % 12, 2, 10, QLatin1Char('0')).arg(1 + i % 28, 2, 10, QLatin1Char('0')), 6);
    r += field(QStringLiteral("%1000").arg(i % 250, 9, 10, QLatin1Char('0')), 12);
    r += field(QStringLiteral("%1000").arg(i % 250, 9, 10, QLatin1Char('0')), 12);
    r += field(QStringLiteral("001"), 3);
    r += field(QStringLiteral("000000010000"), 12);
    r += field(QStringLiteral("000000"), 6);
    r += field(QStringLiteral("000000"), 6);
    r += field(QStringLiteral("K%1").arg(i, 10, 10, QLatin1Char('0')), 23);
    r += field(QStringLiteral("ｳｹﾜﾀｼ"), 20);
    r += field(QString(), 23);
    r += field(QStringLiteral("ﾋﾞｺｳ %1").arg(i % 10), 50);
    r += field(QString(), 23);
    r += field(QStringLiteral("ﾋﾞｺｳ"), 25);
    r += field(QStringLiteral("0000000123450"), 13);
    r += field(QStringLiteral("0000012345"), 10);
    r += field(QStringLiteral("1"), 1);
    r += field(QStringLiteral("東京"), 14);
    r += field(QStringLiteral("株式会社 見本"), 60);
    r += field(QStringLiteral("品名見本"), 40);
    r += field(QStringLiteral("備考欄"), 100);
    r += field(QStringLiteral("受注者"), 50);
    r += field(QString(), 3);
    r += field(QStringLiteral("0000000012345678"), 16);
    r += field(QStringLiteral("000000000012500"), 15);
    r += field(QStringLiteral("000000000001000"), 15);
    r += field(QStringLiteral("000000000100000"), 15);
    r += field(QStringLiteral("F6"), 8);
    r += field(QStringLiteral("F8"), 19);
    r += field(QStringLiteral("240101"), 6);
    r += field(QStringLiteral("1"), 1);
    r += field(QStringLiteral("F19"), 20);
    r += field(QStringLiteral("2"), 1);
    r += field(QStringLiteral("ﾁｭｳｷ"), 100);
    r += field(QStringLiteral("F56"), 30);
    r += field(QStringLiteral("F183"), 120);
    r += field(QStringLiteral("F184"), 20);
    r += field(QStringLiteral("漢字項目"), 40);
    r += field(QStringLiteral("漢字項目"), 60);
    r += field(QStringLiteral("漢字の長い項目"), 240);
    r += field(QStringLiteral("漢字"), 40);
    r += field(QStringLiteral("F173"), 30);
    r += field(QStringLiteral("F28"), 8);
    r += field(QStringLiteral("1"), 1);
    r += field(QStringLiteral("2"), 1);
    r += field(QString(), 456);
    r += "\r\n";
    return r;
}

// One order-information record of slip type 2E (4066 bytes), 2F (4146) or 2G (4169) with every
// item filled and all 31 delivery slots in use.
QByteArray orderRecord(int i)
{
    const char *types[] = {"2E", "2F", "2G"};
    const QByteArray type = types[i % 3];
    const int g = type == "2G" ? 23 : 0;
    QByteArray r(type == "2E" ? 4066 : type == "2F" ? 4146 : 4169, ' ');
    const auto put = [&r](int position, const QString &text) {
        const QByteArray b = sjis::encode(text);
        r.replace(position - 1, b.size(), b);
    };
    const int customer = i % kCustomers;
    put(1, QStringLiteral("00017"));
    put(6, QStringLiteral("0503"));
    put(10, QStringLiteral("240301"));
    put(16, QStringLiteral("C%1%2").arg(customer + 1, 4, 10, QLatin1Char('0')).arg(i % 7));
    put(28, QStringLiteral("MY0001"));
    put(48, QStringLiteral("N%1").arg(i, 8, 10, QLatin1Char('0')));
    put(92, QStringLiteral("240215"));
    put(98, QStringLiteral("PCS"));
    put(101, QStringLiteral("0000001234567"));
    put(115, QStringLiteral("000000025000"));
    put(127, QStringLiteral("0000000250"));
    put(169, QStringLiteral("ﾋﾝﾒｲ %1 ｹｰﾌﾞﾙ").arg(i % 900));
    put(199, QStringLiteral("OWN-%1").arg(i % 900, 5, 10, QLatin1Char('0')));
    put(224, QStringLiteral("ART-%1").arg(i % 900, 5, 10, QLatin1Char('0')));
    put(249, QStringLiteral("07"));
    put(267, QStringLiteral(" 1 "));
    put(270, QStringLiteral("2"));
    put(1077, QStringLiteral("  R55"));
    put(1207, QStringLiteral("1"));
    put(1209, QStringLiteral("0000001000"));
    put(1219, QStringLiteral("0000002000"));
    if (g)
        put(1229, QStringLiteral("UNREAD-UNREAD-UNREAD-UN"));
    put(1229 + g, QStringLiteral("H"));
    put(1250 + g, QStringLiteral("ABCDEFGH"));
    put(1258 + g, QStringLiteral("F153"));
    put(1536 + g, QStringLiteral("F158"));
    put(2269 + g, QStringLiteral("PLACE"));
    put(2312 + g, QStringLiteral(" R162"));
    put(2388 + g, QStringLiteral("J"));
    put(2389 + g, QStringLiteral("a1b "));
    put(2395 + g, QStringLiteral("F171"));
    put(2427 + g, QStringLiteral("F173"));
    put(2457 + g, QStringLiteral("X07YZ12WQ00RS10T"));
    put(2473 + g, QStringLiteral("K"));
    put(2474 + g, QStringLiteral("AB C  D"));
    put(2613 + g, QStringLiteral("F180"));
    put(2623 + g, QStringLiteral(" F183"));
    put(2743 + g, QStringLiteral("F184"));
    for (int j = 0; j < 10; ++j)
        put(2763 + g + 16 * j, QStringLiteral("0000012345000042"));
    put(2923 + g, QStringLiteral("JPY"));
    put(2966 + g, QStringLiteral("89"));
    put(2968 + g, QStringLiteral("0000000000125"));
    put(2994 + g, QStringLiteral("F196"));
    put(3012 + g, QStringLiteral("5"));
    put(3013 + g, QStringLiteral("山田太郎"));
    put(3027 + g, QStringLiteral("項目２６１"));
    put(3067 + g, QStringLiteral("品名漢字"));
    put(3127 + g, QStringLiteral("　備考"));
    put(3187 + g, QStringLiteral("二六九"));
    put(3527 + g, QStringLiteral("受渡場所"));
    put(3987 + g, QStringLiteral("最後の項目"));
    if (type != "2E") {
        put(4067 + g, QStringLiteral("USD"));
        put(4070 + g, QStringLiteral("0000001234567800"));
        put(4086 + g, QStringLiteral("000000000012345"));
        put(4101 + g, QStringLiteral("000000000001000"));
        put(4116 + g, QStringLiteral("000000000000001"));
        put(4131 + g, QStringLiteral("0000000000100000"));
    }
    for (int k = 0; k < 31; ++k) {
        put(271 + 26 * k, QStringLiteral("24%1%2").arg(1 + (i + k) % 12, 2, 10, QLatin1Char('0')).arg(1 + k % 28, 2, 10, QLatin1Char('0')));
        put(277 + 26 * k, QStringLiteral("%1500").arg((i + k) % 1000, 9, 10, QLatin1Char('0')));
        put(289 + 26 * k, QStringLiteral("THIRD"));
        put(1556 + g + 23 * k, QStringLiteral("K%1").arg(k + 1, 2, 10, QLatin1Char('0')));
        put(2489 + g + 4 * k, QStringLiteral("C%1").arg(k % 10));
    }
    return r + "\r\n";
}

dao::DatabasePtr freshCopy(const QTemporaryDir &dir, const QString &name)
{
    const QString path = dir.filePath(name);
    if (!QFile::copy(QStringLiteral(NALO_TEMPLATE_DB), path)) {
        std::fprintf(stderr, "cannot copy %s\n", NALO_TEMPLATE_DB);
        std::exit(1);
    }
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
    return dao::Database::open(path);
}

void addCustomers(dao::Database &db)
{
    for (int c = 1; c <= kCustomers; ++c)
        db.execute(QStringLiteral("INSERT INTO M_CompanyGroup (CodeCompanyGroup, NameCompanyGroup) VALUES (?, ?)"),
                   {QStringLiteral("C%1").arg(c, 4, 10, QLatin1Char('0')), QStringLiteral("Bench %1").arg(c)});
}

// Each timed phase starts with nothing of the files written before it (the data file, the copies of
// the database) still on its way to the disk: that writing would otherwise fall into the phase.
void settle() { ::sync(); }

// The processor time of this process so far (every thread, user and system), in milliseconds: on a
// busy machine it varies far less than the wall time.
double cpuMs()
{
    struct rusage u {};
    ::getrusage(RUSAGE_SELF, &u);
    const auto ms = [](const timeval &t) { return double(t.tv_sec) * 1e3 + double(t.tv_usec) / 1e3; };
    return ms(u.ru_utime) + ms(u.ru_stime);
}

struct TakeInRun {
    double takeInMs = 0, bulkMs = 0;
    double takeInCpuMs = 0, bulkCpuMs = 0;
    qint32 result = 0;
    int rows = 0;
    long peakKb = 0;          // the process's peak resident memory (measureApart)
    qint64 databaseBytes = 0; // the database's file and its journal after the run (measureApart)
};

// Takes dataFile in through TakeInFile into a fresh copy (with TookDelete as given), then, with bulk,
// inserts the rows it wrote into a second fresh copy in one transaction.
TakeInRun measure(const QTemporaryDir &dir, const QString &dataFile, const QString &name, bool tookDelete = false,
                  bool bulk = true, const std::function<void()> &atStart = {})
{
    TakeInRun run;
    // The take-in, as the program runs it: the main program's environment and customers over the
    // database, a take-in context over them; its connection keeps the rows it marks, as the
    // program's list has every connection do.
    dao::Database::keepOwnFlags(QStringLiteral("T_Delivery"), QStringLiteral("Selected"));
    dao::DatabasePtr takenIn = freshCopy(dir, name + QStringLiteral(".MDB"));
    addCustomers(*takenIn);
    auto env = std::make_unique<nlEnvironment>();
    env->setDbNalo(takenIn);
    auto customs = std::make_unique<nlCustoms>();
    customs->setDbNalo(takenIn);
    {
        TakeInContext ctx(dir.path());
        ctx.establish().NoCheckCode = true;
        ctx.establish().TookDelete = tookDelete;
        settle();
        if (atStart)
            atStart();
        QElapsedTimer t;
        const double cpu = cpuMs();
        t.start();
        run.result = TakeInFile(ctx, dataFile, true, QStringLiteral("bench"));
        run.takeInMs = double(t.nsecsElapsed()) / 1e6;
        run.takeInCpuMs = cpuMs() - cpu;
    }

    if (!bulk) {
        run.rows = takenIn->firstRow(QStringLiteral("SELECT count(*) FROM T_Delivery"))->value(0).toInt();
        return run;
    }
    // The same rows inserted into a second copy in one transaction.
    QStringList columns = takenIn->fieldNames(QStringLiteral("T_Delivery"));
    columns.removeAll(QStringLiteral("IDData"));
    std::vector<QVariantList> rows;
    {
        auto rs = takenIn->openRecordset(QStringLiteral("SELECT %1 FROM T_Delivery ORDER BY IDData").arg(columns.join(u',')),
                                         dao::RecordsetType::ForwardOnly);
        for (; !rs->eof(); rs->moveNext()) {
            QVariantList row;
            row.reserve(columns.size());
            for (int c = 0; c < columns.size(); ++c)
                row << rs->field(c);
            rows.push_back(std::move(row));
        }
    }
    run.rows = int(rows.size());
    dao::Database::keepOwnFlags(QString(), QString());   // the reference: a bare connection
    dao::DatabasePtr copy = freshCopy(dir, name + QStringLiteral("-bulk.MDB"));
    addCustomers(*copy);
    QStringList marks;
    for (int c = 0; c < columns.size(); ++c)
        marks << QStringLiteral("?");
    const QString insert = QStringLiteral("INSERT INTO T_Delivery (%1) VALUES (%2)").arg(columns.join(u','), marks.join(u','));
    settle();
    QElapsedTimer t;
    const double cpu = cpuMs();
    t.start();
    {
        dao::Transaction tx(*copy);
        for (const QVariantList &row : rows)
            copy->execute(insert, row);
        tx.commit();
    }
    run.bulkMs = double(t.nsecsElapsed()) / 1e6;
    run.bulkCpuMs = cpuMs() - cpu;
    return run;
}

template <typename MakeRecord>
bool writeFile(const QString &path, int records, MakeRecord make)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        return false;
    for (int i = 0; i < records; ++i)
        f.write(make(i));
    return true;
}

// Another process appending a record to path every millisecond, without a lock, from its start until
// it is stopped (the pipe closed) or has appended count records.
class Appender {
public:
    Appender(const QString &path, int firstNumber, int count)
    {
        int stop[2];
        if (::pipe(stop) != 0)
            return;
        const QByteArray name = QFile::encodeName(path);
        m_pid = ::fork();
        if (m_pid == 0) {
            ::close(stop[1]);
            const int fd = ::open(name.constData(), O_WRONLY | O_APPEND | O_CLOEXEC);
            if (fd < 0)
                ::_exit(1);
            struct pollfd p = {stop[0], POLLIN, 0};
            for (int i = firstNumber; i < firstNumber + count; ++i) {
                const QByteArray r = record(i);
                if (::write(fd, r.constData(), size_t(r.size())) != ssize_t(r.size()))
                    ::_exit(1);
                if (::poll(&p, 1, 1) != 0)
                    ::_exit(0);
            }
            ::_exit(0);
        }
        ::close(stop[0]);
        m_stop = stop[1];
    }
    ~Appender() { stop(); }
    void stop()
    {
        if (m_stop >= 0)
            ::close(m_stop);
        m_stop = -1;
        if (m_pid > 0)
            ::waitpid(m_pid, nullptr, 0);
        m_pid = -1;
    }

private:
    pid_t m_pid = -1;
    int m_stop = -1;
};

}  // namespace

// measure without the bulk insert, in a child process of its own, so that its peak memory is its
// own; with the database's files' size once its connection is closed.
TakeInRun measureApart(const QTemporaryDir &dir, const QString &dataFile, const QString &name, bool tookDelete)
{
    TakeInRun run;
    int pipeFds[2];
    if (::pipe(pipeFds) != 0)
        return run;
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(pipeFds[0]);
        TakeInRun r = measure(dir, dataFile, name, tookDelete, false);
        struct rusage u {};
        ::getrusage(RUSAGE_SELF, &u);
        r.peakKb = u.ru_maxrss;
        for (const char *suffix : {"", "-wal"})
            r.databaseBytes += QFileInfo(dir.filePath(name + QStringLiteral(".MDB") + QLatin1String(suffix))).size();
        const bool sent = ::write(pipeFds[1], &r, sizeof r) == ssize_t(sizeof r);
        ::_exit(sent ? 0 : 1);
    }
    ::close(pipeFds[1]);
    if (::read(pipeFds[0], &run, sizeof run) != ssize_t(sizeof run))
        run = TakeInRun();
    ::close(pipeFds[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    return run;
}

int main(int argc, char **argv)
{
    QTemporaryDir dir;
    nalobench::isolate(dir);
    QApplication app(argc, argv);
    const int records = argc > 1 ? std::atoi(argv[1]) : 100000;
    const int orderRecords = argc > 2 ? std::atoi(argv[2]) : 4000;
    const int deleteRecords = argc > 3 ? std::atoi(argv[3]) : 100000;

    auto fake = std::make_shared<printers::FakePrinterSystem>();
    fake->printerList.push_back(printers::FakePrinterSystem::standardPrinter(QStringLiteral("Office")));
    fake->platformDefault = QStringLiteral("Office");
    printers::ScopedPrinterSystem scope(fake);
    vbmsg::ScriptedDialogs boxes;   // a record's failure is counted below, never waited on
    bool failed = false;            // a take-in that did not write every row timed other work
    const auto noBoxes = [&] {
        for (const vbmsg::ShownBox &b : boxes.boxes())
            std::fprintf(stderr, "box \"%s\": %s\n", qPrintable(b.title), qPrintable(b.text));
        const bool none = boxes.boxes().empty();
        boxes.clear();
        return none;
    };

    if (records > 0) {
        const QString dataFile = dir.filePath(QStringLiteral("delivery2g.txt"));
        if (!writeFile(dataFile, records, [](int i) {
                const QByteArray r = record(i);
                if (r.size() != 2002) {
                    std::fprintf(stderr, "record of %d bytes\n", int(r.size()));
                    std::exit(1);
                }
                return r;
            }))
            return 1;
        const TakeInRun run = measure(dir, dataFile, QStringLiteral("Nalo5"));
        if (!noBoxes() || run.result != records || run.rows != records) {
            std::fprintf(stderr, "take-in wrote %d of %d records, %d rows\n", run.result, records, run.rows);
            failed = true;
        }
        std::printf("take-in of %d 2G records (TakeInFile)   %10.0f ms  (%d rows)\n", records, run.takeInMs, run.rows);
        std::printf("bulk insert of the same rows, one tx    %10.0f ms\n", run.bulkMs);
        std::printf("ratio take-in / bulk insert             %10.2f  (aim <= 1.5)\n", run.takeInMs / run.bulkMs);
        std::printf("processor time take-in / bulk insert    %10.0f / %.0f ms (ratio %.2f)\n", run.takeInCpuMs,
                    run.bulkCpuMs, run.takeInCpuMs / run.bulkCpuMs);
    }

    if (orderRecords > 0) {
        const QString dataFile = dir.filePath(QStringLiteral("order2.txt"));
        if (!writeFile(dataFile, orderRecords, orderRecord))
            return 1;
        const TakeInRun run = measure(dir, dataFile, QStringLiteral("Order"));
        if (!noBoxes() || run.result != orderRecords || run.rows != orderRecords * 31) {
            std::fprintf(stderr, "order take-in wrote %d of %d records, %d rows\n", run.result, orderRecords, run.rows);
            failed = true;
        }
        std::printf("take-in of %d 2E/2F/2G order records     %10.0f ms  (%d rows)\n", orderRecords, run.takeInMs, run.rows);
        std::printf("bulk insert of the same rows, one tx    %10.0f ms\n", run.bulkMs);
        std::printf("ratio order take-in / bulk insert       %10.2f  (aim <= 3)\n", run.takeInMs / run.bulkMs);
    }
    for (const int refusedOf20 : {1, 19}) {
        if (deleteRecords <= 0)
            break;
        // One record in twenty (or nineteen) names an orderer no customer has: refused, and kept in
        // the input.
        const auto isRefused = [refusedOf20](int i) { return refusedOf20 == 1 ? i % 20 == 0 : i % 20 != 0; };
        const auto make = [&](int i) {
            QByteArray r = record(i);
            if (isRefused(i))
                r.replace(14, 12, field(QStringLiteral("ZZ9999"), 12));
            return r;
        };
        int refused = 0;
        for (int i = 0; i < deleteRecords; ++i)
            refused += isRefused(i) ? 1 : 0;
        const QString plainFile = dir.filePath(QStringLiteral("delivery-kept.txt"));
        const QString deletedFile = dir.filePath(QStringLiteral("delivery-deleted.txt"));
        if (!writeFile(plainFile, deleteRecords, make) || !writeFile(deletedFile, deleteRecords, make))
            return 1;
        const QString tag = QString::number(refusedOf20);
        const TakeInRun plain = measureApart(dir, plainFile, QStringLiteral("Kept") + tag, false);
        const TakeInRun deleted = measureApart(dir, deletedFile, QStringLiteral("Deleted") + tag, true);
        const qint64 left = QFileInfo(deletedFile).size();
        for (const auto &[what, run] : {std::tuple{"without", plain}, std::tuple{"with", deleted}})
            if (run.result != deleteRecords - refused || run.rows != deleteRecords - refused) {
                std::fprintf(stderr, "take-in %s TookDelete wrote %d of %d records, %d rows\n", what, run.result,
                             deleteRecords - refused, run.rows);
                failed = true;
            }
        if (left != qint64(refused) * 2002) {
            std::fprintf(stderr, "the input kept %lld bytes, not the %d refused lines\n", static_cast<long long>(left), refused);
            failed = true;
        }
        const int percent = refusedOf20 * 5;
        std::printf("take-in of %d 2G records, %d%% refused   %10.0f ms\n", deleteRecords, percent, plain.takeInMs);
        std::printf("the same with TookDelete                %10.0f ms\n", deleted.takeInMs);
        std::printf("ratio with / without TookDelete         %10.2f  (aim <= 1.3)\n", deleted.takeInMs / plain.takeInMs);
        std::printf("processor time without / with           %10.0f / %.0f ms (ratio %.2f)\n", plain.takeInCpuMs,
                    deleted.takeInCpuMs, deleted.takeInCpuMs / plain.takeInCpuMs);
        std::printf("peak memory without / with              %10ld / %ld MB (aim: within 300 MB)\n", plain.peakKb / 1024,
                    deleted.peakKb / 1024);
        std::printf("database file without / with            %10lld / %lld MB (ratio %.2f, aim <= 1.1)\n",
                    static_cast<long long>(plain.databaseBytes >> 20), static_cast<long long>(deleted.databaseBytes >> 20),
                    double(deleted.databaseBytes) / double(plain.databaseBytes));
        QFile::remove(plainFile);
        QFile::remove(deletedFile);
    }
    const int appendedRecords = argc > 4 ? std::atoi(argv[4]) : 100000;
    if (appendedRecords > 0) {
        qint64 bytesRead = 0;
        TakeInSeams::inputBytesRead() = [&bytesRead](qint64 n) { bytesRead += n; };
        struct Measured {
            TakeInRun run;
            qint64 read = 0, size = 0, sizeBefore = 0;
        } quiet, appended;
        for (auto [m, appending] : {std::tuple{&quiet, false}, std::tuple{&appended, true}}) {
            const QString dataFile = dir.filePath(appending ? QStringLiteral("appended.txt") : QStringLiteral("quiet.txt"));
            if (!writeFile(dataFile, appendedRecords, record))
                return 1;
            m->sizeBefore = QFileInfo(dataFile).size();
            std::optional<Appender> appender;
            bytesRead = 0;
            m->run = measure(dir, dataFile, appending ? QStringLiteral("Appended") : QStringLiteral("Quiet"), false, false, [&] {
                if (appending)
                    appender.emplace(dataFile, appendedRecords, appendedRecords / 20);
            });
            m->read = bytesRead;
            if (appender)
                appender->stop();
            m->size = QFileInfo(dataFile).size();
            if (!noBoxes() || m->run.result < appendedRecords || m->run.rows != m->run.result) {
                std::fprintf(stderr, "take-in %s an appender wrote %d of %d records, %d rows\n", appending ? "with" : "without",
                             m->run.result, appendedRecords, m->run.rows);
                failed = true;
            }
            QFile::remove(dataFile);
        }
        TakeInSeams::inputBytesRead() = nullptr;
        std::printf("take-in of %d 2G records, no appender    %10.0f ms  (processor %.0f ms)\n", appendedRecords, quiet.run.takeInMs,
                    quiet.run.takeInCpuMs);
        std::printf("the same, a record appended every ms     %10.0f ms  (processor %.0f ms; %lld records appended, %d taken in)\n",
                    appended.run.takeInMs, appended.run.takeInCpuMs,
                    static_cast<long long>((appended.size - appended.sizeBefore) / 2002), appended.run.rows);
        std::printf("ratio with / without the appender        %10.2f  (aim <= 1.5)\n", appended.run.takeInMs / quiet.run.takeInMs);
        std::printf("bytes read / the file, without / with    %10.2f / %.2f  (%lld / %lld MB read; aim: a small constant)\n",
                    double(quiet.read) / double(quiet.size), double(appended.read) / double(appended.size),
                    static_cast<long long>(quiet.read >> 20), static_cast<long long>(appended.read >> 20));
    }
    return failed ? 1 : 0;
}
