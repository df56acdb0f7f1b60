// Takes in a file that is one line of 50 MB through TakeInFile, once without a line end (it ends
// with the message that the line break is missing) and once with one (a length error), and reads
// the same file in the driver's blocks of 30000 bytes, decoding each and looking for a line end in
// it, as the least a reader must do; prints the times and their ratios (aim: a few times the read,
// in seconds, not minutes). Temporary settings trees, a made-up printer set, scripted boxes.
// Usage: LongLineBench [megabytes]
#include "SUBMODULE/customer/nlCustoms.h"
#include "SUBMODULE/environment/nlEnvironment.h"
#include "SUBMODULE/takein/frame/TakeInContext.h"
#include "SUBMODULE/takein/frame/TakeInDriver.h"
#include "common/SjisText.h"
#include "platform/database/Dao.h"
#include "platform/printers/FakePrinters.h"
#include "platform/ui/MsgBox.h"
#include "testing/BenchSetup.h"
#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <cstdio>
#include <memory>

using namespace Jorv_GetData;

namespace {

bool writeLine(const QString &path, qint64 bytes, bool lineEnd)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        return false;
    const QByteArray chunk(1 << 20, 'x');
    for (qint64 left = bytes; left > 0; left -= chunk.size())
        f.write(chunk.constData(), std::min<qint64>(left, chunk.size()));
    if (lineEnd)
        f.write("\r\n");
    return true;
}

double readInBlocks(const QString &path)
{
    QElapsedTimer t;
    t.start();
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    qint64 chars = 0, found = 0;
    for (;;) {
        const QByteArray block = f.read(TakeInBlockBytes);
        chars += sjis::decode(block).size();
        found += block.contains("\r\n");
        if (block.size() < TakeInBlockBytes)
            break;
    }
    const double ms = double(t.nsecsElapsed()) / 1e6;
    if (chars < 0 || found < 0)
        std::printf("?\n");
    return ms;
}

}  // namespace

int main(int argc, char **argv)
{
    QTemporaryDir dir;
    nalobench::isolate(dir);
    QApplication app(argc, argv);
    const qint64 megabytes = argc > 1 ? std::atoll(argv[1]) : 50;
    const qint64 bytes = megabytes * 1000 * 1000;

    auto fake = std::make_shared<printers::FakePrinterSystem>();
    fake->printerList.push_back(printers::FakePrinterSystem::standardPrinter(QStringLiteral("Office")));
    fake->platformDefault = QStringLiteral("Office");
    printers::ScopedPrinterSystem scope(fake);
    vbmsg::ScriptedDialogs boxes;

    const QString path = dir.filePath(QStringLiteral("Nalo5.MDB"));
    if (!QFile::copy(QStringLiteral(NALO_TEMPLATE_DB), path))
        return 1;
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
    dao::DatabasePtr db = dao::Database::open(path);
    auto env = std::make_unique<nlEnvironment>();
    env->setDbNalo(db);
    auto customs = std::make_unique<nlCustoms>();
    customs->setDbNalo(db);

    double takeInMs[2] = {0, 0}, readMs[2] = {0, 0};
    bool failed = false;   // a take-in that did not end as it should timed other work
    for (int withEnd = 0; withEnd < 2; ++withEnd) {
        const QString data = dir.filePath(QStringLiteral("long%1.txt").arg(withEnd));
        if (!writeLine(data, bytes, withEnd != 0))
            return 1;
        readMs[withEnd] = readInBlocks(data);
        TakeInContext ctx(dir.path());
        boxes.clear();
        QElapsedTimer t;
        t.start();
        TakeInFile(ctx, data, true, QStringLiteral("bench"));
        takeInMs[withEnd] = double(t.nsecsElapsed()) / 1e6;
        // Without its line end the run ends with the missing line break; with it, quietly (a length error).
        if (withEnd ? !boxes.boxes().empty()
                    : (boxes.boxes().size() != 1 || boxes.boxes()[0].title != QStringLiteral("取り込み処理 - [改行ｺｰﾄﾞなし]"))) {
            std::fprintf(stderr, "the %lld MB line did not end as expected\n", megabytes);
            failed = true;
        }
        QFile::remove(data);
    }
    std::printf("%lld MB line without CR LF, TakeInFile     %10.0f ms\n", megabytes, takeInMs[0]);
    std::printf("reading it in 30000-byte blocks         %10.0f ms\n", readMs[0]);
    std::printf("ratio take-in / read                    %10.2f  (aim: seconds, a few times the read)\n",
                takeInMs[0] / readMs[0]);
    std::printf("%lld MB line with CR LF, TakeInFile        %10.0f ms\n", megabytes, takeInMs[1]);
    std::printf("reading it in 30000-byte blocks         %10.0f ms\n", readMs[1]);
    std::printf("ratio take-in / read                    %10.2f\n", takeInMs[1] / readMs[1]);
    return failed ? 1 : 0;
}
