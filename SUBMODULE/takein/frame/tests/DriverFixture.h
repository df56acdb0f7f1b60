#pragma once
#include <QRegularExpression>
// The driver's fixture over small fixture files: record builders, writers that record their calls
// and write one row each, and a child process's own connection.
#include "TakeInFixture.h"
#include "testing/NaloTest.h"
#include "SUBMODULE/takein/frame/TakeInDriver.h"
#include "SUBMODULE/takein/frame/TakeInInput.h"
#include "common/FileName.h"
#include "common/SjisText.h"
#include "testing/CustomerRows.h"
#include <QDir>
#include <QFileInfo>
#include <csignal>
#include <sys/stat.h>

using namespace Jorv_GetData;

namespace drivertest {

using nalotest::u;


// A record of len bytes, blanks, with fields written at 1-based byte positions.
inline QByteArray record(int len, std::initializer_list<std::pair<int, const char *>> fields)
{
    QByteArray r(len, ' ');
    for (const auto &[pos, text] : fields) {
        const QByteArray b = sjis::encode(u(text));
        r.replace(pos - 1, b.size(), b);
    }
    return r;
}
// Order and instruction records: kind code at 6, orderer code at 16, own code at 28.
inline QByteArray order(int len, const char *kind, const char *orderer, const char *own = "OWN1")
{
    return record(len, {{6, kind}, {16, orderer}, {28, own}});
}
inline QByteArray delivery1D(const char *orderer, const char *own = "OWN1") { return record(450, {{11, orderer}, {53, own}}); }
// A 1D line of an orderer no customer has (refused), told apart from others by a key in its remarks.
inline QByteArray refusedLine(const char *key) { return record(450, {{11, "KX"}, {53, "OWN1"}, {100, key}}); }
inline QByteArray delivery(int len, const char *kind, const char *orderer, const char *own = "OWN1")
{
    return record(len, {{11, kind}, {15, orderer}, {57, own}});
}
inline QByteArray customerInfo(const char *code) { return record(1000, {{11, "999A"}, {15, code}}); }
inline QByteArray subCode(const char *code, const char *sub) { return record(100, {{11, "999B"}, {15, code}, {21, sub}}); }

inline QByteArray lines(std::initializer_list<QByteArray> ls)
{
    QByteArray out;
    for (const QByteArray &l : ls)
        out += l + "\r\n";
    return out;
}
// An input of one refused line between two lines taken in.
inline QByteArray oneRefusedBetweenTakenLines(const QByteArray &refused) { return lines({delivery1D("KA"), refused, delivery1D("KA")}); }

// count refused lines numbered from 0 (each its own key), and count lines taken in, as an input's
// parts: long inputs whose stretches the rewrite moves.
inline QByteArray numberedRefusedLines(int count)
{
    QByteArray out;
    for (int i = 0; i < count; ++i)
        out += lines({refusedLine(QByteArray::number(i).constData())});
    return out;
}
inline QByteArray takenLines(int count) { return lines({delivery1D("KA")}).repeated(count); }

inline QStringList filesIn(const QString &dir)
{
    return QDir(dir).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
}

struct Call {
    RecordKind kind;
    QByteArray record;
    QString customer;
    int depth;
};

}  // namespace drivertest

using namespace drivertest;

class Driver : public TakeInFixture {
protected:
    void SetUp() override
    {
        TakeInFixture::SetUp();
        env->setMyCompanyCode(QStringLiteral("OWN"));
        customerA = addCustomer(QStringLiteral("KA"));
        addCustomer(QStringLiteral("KU"), true);
        setWriters();
    }

    void setWriters()
    {
        for (int k = 0; k < RecordKindCount; ++k)
            ctx->writers.setWriter(RecordKind(k), writer(RecordKind(k)));
        ctx->writers.getCompanyGroupIDAndUnUsed = [this](const QString &code, nlCustom &c, TakeInContext &) {
            const QVariant id = nalotest::scalar(*db, QStringLiteral("SELECT IDCompanyGroup FROM M_CompanyGroup WHERE CodeCompanyGroup = ?"),
                                                 {code.trimmed()});
            if (id.isNull())
                return false;
            c.setCustomID(id);
            return true;
        };
    }

    // A writer that records its call and writes one row in a transaction of its own: a delivery row
    // for the order kinds (counter 0 after its commit), an M_Company row for the customer kinds.
    // A record holding "FAIL" fails (result 0, rolled back).
    RecordWriter writer(RecordKind kind)
    {
        return [this, kind](const QByteArray &rec, const nlCustomPtr &customer, bool, TakeInContext &c) -> qint32 {
            calls.push_back({kind, rec, customer ? customer->CustomCode() : QString(), db->transactionDepth()});
            const bool customerKind = kind == RecordKind::CustomerInfo || kind == RecordKind::SubCode;
            if (!customerKind)
                db->beginTrans();
            if (customerKind)
                db->execute(QStringLiteral("INSERT INTO M_Company (IDCompanyGroup, GroupSequence, CodeCompany, NameCompany) VALUES (?, ?, ?, ?)"),
                            {customerA, qint32(calls.size()), QString::fromLatin1(rec.mid(14, 12)), QStringLiteral("t")});
            else
                db->execute(QStringLiteral("INSERT INTO T_Delivery (IDCustomer, F00004) VALUES (?, ?)"),
                            {customer->CustomID(), QString::number(int(kind))});
            if (rec.contains("FAIL")) {
                if (!customerKind)
                    db->rollback();
                return 0;
            }
            if (!customerKind) {
                db->commitTrans();
                c.TakeInCounters[0] += 1;
            }
            return 1;
        };
    }

    // In a child process: a connection of its own and a context over it with programFolder as its shared folder. What the
    // child inherited of the parent's connection stays as it is: closing it here could act on the
    // parent's hold on the database's files.
    void reopenInChild(const QString &programFolder)
    {
        new dao::DatabasePtr(db);
        (void)ctx.release();
        db = dao::Database::open(tdb.path());
        env->setDbNalo(db);
        customs->setDbNalo(db);
        ctx = std::make_unique<TakeInContext>(programFolder);
        setWriters();
        // An ordinary account's own folder of work files (shareWithOrdinaryUser opened the one above).
        if (::geteuid() != 0)
            qputenv("XDG_STATE_HOME", QFile::encodeName(state.path()) + "/uid-" + QByteArray::number(::geteuid()));
    }
    // In a child process: a take-in of path with TookDelete that dies by SIGKILL at the first step.
    void takeInKilledAt(const QString &path, CopyStep step)
    {
        reopenInChild(folder.path());
        ctx->establish().TookDelete = true;
        TakeInSeams::copyStep() = [step](CopyStep s, qint64) {
            if (s == step)
                ::raise(SIGKILL);
            return 0;
        };
        TakeInFile(*ctx, path, true, QStringLiteral("s"));
    }
    // The database, the settings and the program folder open to the ordinary user of
    // inProcessOfOrdinaryUser, as to a clerk of a shared installation.
    void shareWithOrdinaryUser()
    {
        db->flush();
        const auto allow = [](const QString &path, mode_t mode) { ::chmod(QFile::encodeName(path).constData(), mode); };
        for (const QString &dir : {QFileInfo(tdb.path()).absolutePath(), folder.path(), QFileInfo(reg.userPath()).absolutePath(),
                                   QFileInfo(reg.machinePath()).absolutePath(), state.path()})
            allow(dir, 0777);
        for (const QString &file : {tdb.path(), tdb.path() + u("-wal"), tdb.path() + u("-shm"), reg.userPath(), reg.machinePath()})
            allow(file, 0666);
    }
    // The boxes shown and the result text, one string, for a child to hand back.
    QString report() const
    {
        QStringList parts;
        for (const auto &b : dialogs.boxes())
            parts << b.title + u'|' + b.text;
        parts << ctx->ResultText;
        return parts.join(QChar(0x1f));
    }

    QString writeInput(const QByteArray &bytes, const QString &name = QStringLiteral("in.dat"))
    {
        const QString path = folder.file(name);
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        return path;
    }
    qint64 deliveries() const { return count(QStringLiteral("SELECT count(*) FROM T_Delivery")); }
    qint64 subRows() const { return count(QStringLiteral("SELECT count(*) FROM M_Company")); }
    // The folder of the database, where the files of a rewrite left for the next take-in lie.
    QString databaseFolder() const { return QFileInfo(tdb.path()).absolutePath(); }
    // The work files and records left in the shared folder, the database's and the clerk's own (a run
    // removes its own).
    QStringList workFiles() const
    {
        return filesIn(folder.path()).filter(QStringLiteral("_TakeIn.wrk")) + filesIn(databaseFolder()).filter(QStringLiteral("_TakeIn.wrk"))
               + filesIn(workFolder()).filter(QStringLiteral("_TakeIn.wrk"));
    }
    // The files a rewrite left for the next take-in: its lines (".rw") and the old bytes of what its
    // copy overwrites (".old"), one pair, beside the database; the lines' path.
    QString leftRewriteFiles() const
    {
        const QStringList left = workFiles();
        if (left.size() != 2 || !filesIn(folder.path()).filter(QStringLiteral("_TakeIn.wrk")).isEmpty())
            return QString();
        const QString rw = left.filter(QRegularExpression(QStringLiteral("^_TakeIn\\.wrk\\.\\w{6}\\.rw$"))).value(0);
        if (rw.isEmpty() || !left.contains(rw.chopped(3) + QStringLiteral(".old")) || !QFileInfo::exists(databaseFolder() + u'/' + rw))
            return QString();
        return databaseFolder() + u'/' + rw;
    }
    std::vector<RecordKind> kinds() const
    {
        std::vector<RecordKind> k;
        for (const Call &c : calls)
            k.push_back(c.kind);
        return k;
    }
    // The work file as it was when the run ended (it is deleted at the finish): TookDelete shows it.
    QByteArray keptLines(const QByteArray &input, bool overWrite = true)
    {
        ctx->establish().TookDelete = true;
        const QString path = writeInput(input);
        result = TakeInFile(*ctx, path, overWrite, QStringLiteral("show"));
        EXPECT_EQ(workFiles(), QStringList()) << shownBoxes();
        return readFile(path);
    }

    std::string shownBoxes() const
    {
        QString s;
        for (const auto &b : dialogs.boxes())
            s += b.title + QStringLiteral(": ") + b.text + QStringLiteral("\n");
        return s.toStdString();
    }

    qint32 customerA = 0;
    std::vector<Call> calls;
    qint32 result = -1;
};
