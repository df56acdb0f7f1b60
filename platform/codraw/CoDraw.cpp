// The drawing library's work areas, its call log and its jobs and pages; texts are drawn in
// CoDrawText.cpp, figures, bar codes, images and form files in CoDrawFigures.cpp.
#include "CoDraw.h"

#include "CoDrawInternal.h"
#include "common/NlError.h"
#include "common/SjisText.h"
#include "platform/printers/FileJobs.h"
#include "platform/printers/Printers.h"
#include "platform/process/ProcessStart.h"

#include <QDir>
#include <cstring>
#include <memory>
#include <set>

namespace codraw {

namespace {

// Kept until the process ends: the engine cancels its job while static objects are being destroyed.
std::set<WorkArea *> &liveAreas()
{
    static auto *areas = new std::set<WorkArea *>;
    return *areas;
}

}  // namespace

namespace detail {

Recorder *g_recorder = nullptr;
bool g_cutFigures = true;

bool known(WorkArea *wa) { return wa && liveAreas().count(wa); }
bool hasJob(WorkArea *wa) { return known(wa) && wa->open; }

QString text(const char *s) { return s ? sjis::decode(QByteArray(s)) : QString(); }

// ---- The call log ---------------------------------------------------------------------------

QString logArg(int32_t v) { return QString::number(v); }
QString logArg(const char *s)
{
    if (!s)
        return QStringLiteral("null");
    return QLatin1Char('"') + text(s) + QLatin1Char('"');
}
QString logArg(const QString &s) { return s; }

QString joinInts(const int32_t *v, int n)
{
    QStringList parts;
    for (int i = 0; i < n; ++i)
        parts << QString::number(v[i]);
    return parts.join(QLatin1String(", "));
}

}  // namespace detail

using namespace detail;

// ---- Work areas -------------------------------------------------------------------------------

WorkArea *createWorkArea()
{
    auto *wa = new WorkArea;
    liveAreas().insert(wa);
    return wa;
}

Recorder::Recorder() : m_previous(g_recorder) { g_recorder = this; }
Recorder::~Recorder() { g_recorder = m_previous; }

// ---- Jobs -------------------------------------------------------------------------------------

int CoSetPrinterDriver(int32_t fields, const int16_t values[12], WorkArea *wa)
{
    int32_t v[12] = {};
    if (values)
        for (int i = 0; i < 12; ++i)
            v[i] = values[i];
    auto finish = [&](int status) { return done("CoSetPrinterDriver", status, fields, joinInts(v, 12)); };
    if (!known(wa) || wa->open)
        return finish(-1);
    if (!values)
        return finish(-4);
    printers::PageSetup s;
    if (fields & dm::Orientation)
        s.landscape = v[0] == 2;
    if (fields & dm::PaperSize)
        s.paperSize = v[1];
    if (fields & dm::Copies)
        s.copies = v[5] > 0 ? v[5] : 1;
    if (fields & dm::DefaultSource)
        s.paperBin = v[6];
    if (fields & dm::PrintQuality)
        s.resolution = v[7] > 0 ? v[7] : 0;
    wa->setup = s;
    return finish(0);
}

int CoInitName(const int32_t jobValues[10], const char *formFile, const char *printerName, WorkArea *wa,
               const char *title)
{
    int32_t v[10] = {};
    if (jobValues)
        std::memcpy(v, jobValues, sizeof v);
    auto finish = [&](int status) {
        return done("CoInitName", status, joinInts(v, 10), formFile, printerName, title);
    };
    if (!known(wa))
        return finish(-1);
    if (!jobValues)
        return finish(-8);
    if (v[2] != 1 && v[2] != 2)
        return finish(-1);
    if (!formFile || strnlen(formFile, 128) > 127)
        return finish(-2);
    if (printerName && strnlen(printerName, 128) > 127)
        return finish(-1);
    if (wa->open)
        return finish(-11);
    const printers::PageSetup setup = wa->setup;
    wa->close();
    const int formStatus = loadStatus(loadForm(text(formFile), &wa->form));
    if (formStatus != 0)
        return finish(formStatus);
    wa->recording = g_recorder != nullptr;
    wa->preview = v[2] == 2;
    wa->setup = setup;
    if (!wa->recording) {
        const QString docName = text(title);
        QString printer = text(printerName).trimmed();
        if (wa->preview) {
            wa->job = printers::detail::makePdfPageJob(
                printers::detail::newJobFile(QDir::temp().filePath(QStringLiteral("Nalo5 preview")), docName,
                                             QStringLiteral("pdf")),
                docName, setup);
        } else {
            // Only the printer named, or the clerk's default: one that is gone or out of reach is
            // refused with its name and the reason, never replaced by another.
            try {
                if (printer.isEmpty())
                    printer = printers::defaultPrinterName();
                printers::checkPrinter(printer);
            } catch (const NlError &) {
                return finish(-4);
            }
            wa->job = printers::startPageJob(printer, docName, setup);
        }
        if (!wa->job)
            return finish(-11);
        wa->dpi = wa->job->device()->logicalDpiX();
        // The output is opened now, so a job whose file or queue cannot take it fails at its start
        // instead of drawing into nothing.
        wa->painter = std::make_unique<QPainter>();
        if (!wa->painter->begin(wa->job->device())) {
            wa->painter.reset();
            wa->job->cancel();
            wa->close();
            return finish(-11);
        }
        wa->painter->setRenderHint(QPainter::Antialiasing, true);
        wa->breakPending = false;
    } else {
        wa->dpi = setup.resolution > 0 ? setup.resolution : 600;
    }
    wa->open = true;
    return finish(0);
}

int CoPrintOut(WorkArea *wa)
{
    if (!hasJob(wa))
        return done("CoPrintOut", -1);
    // A page with nothing on it stays the current one: no blank sheets.
    if (wa->pageDrawn) {
        wa->breakPending = true;
        wa->pageDrawn = false;
    }
    return done("CoPrintOut", 0);
}

int CoTerm(WorkArea *wa)
{
    if (!hasJob(wa))
        return done("CoTerm", -1);
    int status = 0;
    if (wa->painter)
        wa->painter->end();
    if (wa->job) {
        if (wa->jobDrawn) {
            const QString file = wa->job->outputFile();
            if (!wa->job->end())
                status = -5;
            else if (wa->preview && !file.isEmpty())
                nlprocess::startProgram(QStringLiteral("xdg-open"), {file});
        } else {
            wa->job->cancel();   // nothing drawn: no file, no sheet
        }
    }
    wa->close();
    return done("CoTerm", status);
}

int CoAbort(WorkArea *wa)
{
    if (!hasJob(wa))
        return done("CoAbort", -1);
    if (wa->painter)
        wa->painter->end();
    if (wa->job)
        wa->job->cancel();
    wa->close();
    return done("CoAbort", 0);
}

}  // namespace codraw
