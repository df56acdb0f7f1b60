// Prints 1,000 standard slips from rows of a copy of the delivered database to the built-in "PDF"
// printer, and sets that time beside painting the same drawing calls straight into a QPdfWriter
// with plain QPainter calls (the calls logged by the drawing library's recorder during the same
// run, replayed). Works in a temporary folder with temporary settings trees.
#include "SUBMODULE/printing/jobs/nlPrinting.h"
#include "platform/codraw/CoDraw.h"
#include "platform/codraw/Code39.h"
#include "platform/printers/CupsPrinters.h"
#include "platform/printers/Printers.h"
#include "platform/ui/MsgBox.h"
#include "testing/BenchSetup.h"
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QPainter>
#include <QPdfWriter>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <cstdio>

using namespace Jorv_Printing;

namespace {

// Rows that fill() inserts, and the number of log rows main() must find after the timed run to
// exit with 0.
constexpr int kSlips = 1000;

// Inserts one customer and kSlips deliveries for it, with values derived from the row number so
// that runs are alike. Row 999 gets code B0015 (999 % 7 = 5), PO00000999, ART-00099 and the
// numbers 1000.500 and 250.000.
void fill(dao::Database &db)
{
    db.execute(QStringLiteral("INSERT INTO M_CompanyGroup (CodeCompanyGroup, NameCompanyGroup, UnUsed) VALUES ('B001', '東亜電機株式会社', 0)"));
    // Must be read before the delivery inserts, as each of those makes a newer last id.
    const qint64 customer = db.lastInsertId();
    dao::Transaction t(db);
    // Eleven placeholders, matched by position with the eleven values in the loop; only
    // QuantityType is fixed in the statement.
    const QString sql = QStringLiteral(
        "INSERT INTO T_Delivery (IDCustomer, F00004, F00007, F00159, F00024, F00022, F00015, F00036, F00012, F00028,"
        " F00162, QuantityType) VALUES (?,?,?,?,?,?,?,?,?,?,?,1)");
    for (int i = 0; i < kSlips; ++i)
        db.execute(sql, {customer, QStringLiteral("B001%1").arg(i % 7), QStringLiteral("PO%1").arg(i, 8, 10, QLatin1Char('0')),
                         QStringLiteral("K%1").arg(i, 10, 10, QLatin1Char('0')), QStringLiteral("ART-%1").arg(i % 900, 5, 10, QLatin1Char('0')),
                         QStringLiteral("ﾋﾝﾒｲ %1 ｹｰﾌﾞﾙ").arg(i % 900), QStringLiteral("%1.500").arg(i % 1000 + 1),
                         QStringLiteral("%1.000").arg(i % 250 + 1), QStringLiteral("PCS"), QStringLiteral("納入場所 %1").arg(i % 50),
                         QStringLiteral("備考 %1").arg(i)});
    t.commit();
}

// Every slip of the table, loaded and printed as the slip run does, in one job.
void printAll(nlPrinting &printing, dao::Database &db, const QString &stamp)
{
    // Only the ids are read up front; each slip then costs a query of its own, which is part of
    // the measured time.
    auto ids = db.openRecordset(QStringLiteral("SELECT IDData FROM T_Delivery ORDER BY IDData"), dao::RecordsetType::Snapshot);
    nlDeliveryData d;
    // Set again on each call, because main() prints twice with the same object.
    printing.PagePosition = 1;
    for (; !ids->eof(); ids->moveNext()) {
        auto rs = db.openRecordset(QStringLiteral("SELECT * FROM T_Delivery WHERE IDData = ?"), dao::RecordsetType::Dynaset,
                                   {ids->field(0)});
        // A row that doesn't load is passed over without a message; it shows later as a missing
        // log row.
        if (d.LoadFromRecordset(*rs, stamp))
            printing.Print_Delivery(0, d);
    }
    printing.Print_End();
}

// Loading every row as the run does, without printing: the part of the run that is no drawing.
void loadAll(dao::Database &db, const QString &stamp)
{
    auto ids = db.openRecordset(QStringLiteral("SELECT IDData FROM T_Delivery ORDER BY IDData"), dao::RecordsetType::Snapshot);
    nlDeliveryData d;
    for (; !ids->eof(); ids->moveNext()) {
        // Same two queries and same load call as in printAll(), so the two times can be set side
        // by side.
        auto rs = db.openRecordset(QStringLiteral("SELECT * FROM T_Delivery WHERE IDData = ?"), dao::RecordsetType::Dynaset,
                                   {ids->field(0)});
        d.LoadFromRecordset(*rs, stamp);
    }
}

// The recorder's lines painted again with plain QPainter calls.
class Replay {
public:
    explicit Replay(const QString &file) : m_writer(file)
    {
        // u() counts on this resolution; change both together.
        m_writer.setResolution(600);
        m_writer.setPageSize(QPageSize(QPageSize::A4));
        m_writer.setPageOrientation(QPageLayout::Landscape);
        // Without margins the painter's origin is the corner of the sheet, so offsets come only
        // from the replayed calls.
        m_writer.setPageMargins(QMarginsF());
    }
    void run(const QStringList &lines)
    {
        // The greedy middle part runs to the last ") = number", so brackets inside a printed text
        // stay in the arguments. "CoSetLong(8, 500) = 1" gives the name CoSetLong and the
        // arguments "8, 500". Lines of another shape are skipped.
        static const QRegularExpression call(QStringLiteral("^(\\w+)\\((.*)\\) = (-?\\d+)$"));
        for (const QString &line : lines) {
            const auto m = call.match(line);
            if (m.hasMatch())
                paint(m.captured(1), split(m.captured(2)));
        }
        // Ending here completes the PDF inside the measured time instead of in the destructor.
        if (m_painter.isActive())
            m_painter.end();
    }

private:
    // Cuts the argument text at ", " but keeps a quoted text whole: 100, 200, "A, B" gives three
    // entries, the last being A, B without its quotes. Empty input gives an empty list, which the
    // size checks in paint() catch.
    static QStringList split(const QString &args)
    {
        QStringList out;
        qsizetype i = 0;
        while (i < args.size()) {
            if (args.at(i) == u'"') {
                qsizetype end = args.indexOf(QStringLiteral("\", "), i + 1);
                // No further separator: the quoted text is the last argument, and its closing
                // quote is the last character.
                if (end < 0)
                    end = args.size() - 1;
                out << args.mid(i + 1, end - i - 1);
                // Steps over the quote, the comma and the space; after the last argument this lies
                // past the end and stops the loop.
                i = end + 3;
            } else {
                qsizetype end = args.indexOf(QStringLiteral(", "), i);
                if (end < 0)
                    end = args.size();
                out << args.mid(i, end - i);
                i = end + 2;
            }
        }
        return out;
    }
    // Hundredths of a millimetre to dots at 600 per inch: 2540 gives 600.
    double u(const QString &v) const { return v.toDouble() * 600.0 / 2540.0; }
    // Positions take the current offset, while lengths such as text widths go through u() alone.
    QPointF at(const QString &x, const QString &y) const { return {u(x) + m_dx, u(y) + m_dy}; }
    // Handles one recorded call. Nothing is painted before the first CoInitName, names without a
    // branch have no effect, and every branch checks the argument count before it indexes the
    // list.
    void paint(const QString &name, const QStringList &a)
    {
        if (name == u"CoInitName") {
            if (!m_painter.isActive())
                m_painter.begin(&m_writer);
        } else if (!m_painter.isActive()) {
            return;
        } else if (name == u"CoPrintOut") {
            m_writer.newPage();
        } else if (name == u"CoSetLong" && a.size() >= 2) {
            // Selector 8 sets the horizontal offset and 9 the vertical one; both last until set
            // again.
            if (a[0] == u"8")
                m_dx = u(a[1]);
            else if (a[0] == u"9")
                m_dy = u(a[1]);
        } else if (name == u"CoCreateFont" && a.size() >= 9) {
            QFont f(QStringLiteral("IPAGothic"));
            // Qt takes only pixel sizes above zero, hence the minimum. A height of 300 gives 70.87
            // dots: the font gets 70, while m_height keeps the fraction for the text box.
            f.setPixelSize(qMax(1, int(u(a[1]))));
            f.setBold(a[3] != u"0");
            m_painter.setFont(f);
            m_height = u(a[1]);
        } else if (name == u"CoPrintText" && a.size() >= 6) {
            const QPointF p = at(a[0], a[1]);
            const int align = a[4] == u"3" ? Qt::AlignHCenter : a[4] == u"2" ? Qt::AlignRight : Qt::AlignLeft;
            m_painter.drawText(QRectF(p, QSizeF(u(a[2]), m_height)), align | Qt::AlignTop, a[5]);
        } else if (name == u"CoSetLine" && a.size() >= 2) {
            // Line widths count tenths of a millimetre, unlike coordinates: 2 gives 4.72 dots. At
            // least one dot, because Qt treats width 0 as a cosmetic pen.
            QPen pen(Qt::black, qMax(1.0, a[1].toDouble() * 60.0 / 25.4));
            pen.setStyle(a[0] == u"0" ? Qt::SolidLine : Qt::DashLine);
            m_painter.setPen(pen);
        } else if (name == u"CoSetPattern" && !a.isEmpty()) {
            m_painter.setBrush(a[0] == u"0" ? QBrush(Qt::black) : a[0] == u"1" ? QBrush() : QBrush(Qt::black, Qt::BDiagPattern));
        } else if (name == u"CoPrintLine" && a.size() >= 4) {
            m_painter.drawLine(at(a[0], a[1]), at(a[2], a[3]));
        } else if (name == u"CoPrintBox" && a.size() >= 5) {
            const QRectF r(at(a[0], a[1]), at(a[2], a[3]));
            m_painter.drawRoundedRect(r, u(a[4]), u(a[4]));
        } else if (name == u"CoPrintCircle" && a.size() >= 4) {
            m_painter.drawEllipse(QRectF(at(a[0], a[1]), at(a[2], a[3])));
        } else if (name == u"CoPrintPolygon" && !a.isEmpty()) {
            QPolygonF poly;
            // The first argument is no coordinate, so pairs start at index 1; an unpaired last
            // value is left out.
            for (qsizetype i = 1; i + 1 < a.size(); i += 2)
                poly << at(a[i], a[i + 1]);
            m_painter.drawPolygon(poly);
        } else if (name == u"CoBarcode39" && a.size() >= 7) {
            bool ok = false;
            const QByteArray symbols = '*' + codraw::code39::normalized(a[6].toLatin1(), &ok) + '*';
            const QRectF box(at(a[2], a[3]), at(a[4], a[5]));
            double x = box.left();
            const std::vector<double> widths = codraw::code39::fittedElements(symbols, 3.0, box.width());
            // Elements alternate between bar and space, starting with a bar: even ones are filled,
            // and x moves on for both.
            for (std::size_t i = 0; i < widths.size(); ++i) {
                if (i % 2 == 0)
                    m_painter.fillRect(QRectF(x, box.top(), widths[i], box.height()), Qt::black);
                x += widths[i];
            }
        }
    }

    // Declared before the painter so that it is destroyed after it; a painter must not outlive its
    // device.
    QPdfWriter m_writer;
    QPainter m_painter;
    double m_dx = 0, m_dy = 0, m_height = 0;
};

}  // namespace

int main(int argc, char **argv)
{
    // Declared first, so the folder is removed only after the database and the other objects using
    // it are gone.
    QTemporaryDir dir;
    nalobench::isolate(dir);
    QApplication app(argc, argv);
    vbmsg::ScriptedDialogs noBoxes;   // a failure is counted below, never waited on
    const QString dbPath = dir.filePath(QStringLiteral("Nalo5.MDB"));
    const QString program = dir.filePath(QStringLiteral("program"));
    QDir().mkpath(program);
    if (!QFile::copy(QStringLiteral(NALO_TEMPLATE_DB), dbPath) ||
        !QFile::copy(QStringLiteral(NALO_FORM_FILE), QDir(program).filePath(QStringLiteral("DUMMY.FED")))) {
        std::fprintf(stderr, "PrintBench: cannot copy the database or the form file\n");
        return 1;
    }
    printers::ScopedPrinterSystem cups(std::make_shared<printers::CupsPrinterSystem>());
    printers::setPdfFolder(dir.filePath(QStringLiteral("pdf")));
    // The default printer entry in Windows form: device name, driver, port.
    printers::WriteProfileString(QStringLiteral("windows"), QStringLiteral("device"), QStringLiteral("PDF,winspool,PDF"));

    dao::DatabasePtr db = dao::Database::open(dbPath);
    fill(*db);
    nlEnvironment env;
    env.setDbNalo(db);
    nlCustoms customs;
    customs.setDbNalo(db);
    const qint16 values[7] = {3, -1, 0, 0, 0, 0, 28};
    for (qint16 i = 0; i < 7; ++i)
        env.Printing()->Delivery()->setBarCodes(i, values[i]);
    env.Printing()->setPaperSize(9);
    nlPrinting printing;
    printing.CurrentFolder = program;
    printing.setRunUi(makeWindowRunUi());
    const QString stamp = printing.stampPath();

    QElapsedTimer timer;
    timer.start();
    printAll(printing, *db, stamp);
    const double engineMs = double(timer.nsecsElapsed()) / 1e6;
    // Counted before the second printAll(), so it speaks for the timed run alone. The comparison
    // with kSlips expects the copied database to start without log rows.
    const qint64 written = db->openRecordset(QStringLiteral("SELECT COUNT(*) FROM T_PrintedLog"), dao::RecordsetType::Snapshot)
                               ->field(0).toLongLong();

    timer.restart();
    loadAll(*db, stamp);
    const double loadMs = double(timer.nsecsElapsed()) / 1e6;

    // Recording takes a second print run, which keeps its cost out of engineMs. The inner scope
    // ends the recorder before the replay starts, so the list has to live outside it.
    QStringList lines;
    {
        codraw::Recorder recorder;
        printAll(printing, *db, stamp);
        lines = recorder.lines();
    }
    timer.restart();
    // Creating the writer counts as plain painting time too.
    Replay replay(dir.filePath(QStringLiteral("replay.pdf")));
    replay.run(lines);
    const double plainMs = double(timer.nsecsElapsed()) / 1e6;

    // The ratio sets the whole run, loading included, against the replay: 3000 ms to 1500 ms
    // prints 2.00. It is only reported; the exit code depends on the slip count.
    std::printf("Printing: %d slips to the PDF printer (load, page routine, history): %.0f ms (of which loading the rows "
                "%.0f ms); the same %lld drawing calls painted into a QPdfWriter: %.0f ms; ratio %.2f (aim: 2.00 or less)%s\n",
                kSlips, engineMs, loadMs, qint64(lines.size()), plainMs, plainMs > 0 ? engineMs / plainMs : 0.0,
                written == kSlips ? "" : " [not every slip was printed]");
    return written == kSlips ? 0 : 1;
}
