#include "Printers.h"
#include "CupsPrinters.h"
#include "FileJobs.h"
#include "common/ErrorHandling.h"
#include "common/NlError.h"
#include "platform/registry/modRegistry.h"
#include "platform/registry/RegistryStore.h"
#include <QDir>
#include <QMutex>
#include <QPainter>
#include <QRegularExpression>
#include <QStandardPaths>
#include <utility>

namespace printers {

RawJob::~RawJob() = default;
PageJob::~PageJob() = default;
PrinterSystem::~PrinterSystem() = default;

QString printerErrorText()
{
    return QStringLiteral("プリンタ情報を取得できません。プリンタが正しく設定されているか確認してください。");
}

// ---- The Windows numbering table ------------------------------------------------------------------
// One row a paper: the Windows paper number (DMPAPER_*), the name a Japanese driver shows, the portrait
// size in tenths of a millimetre, and the names CUPS gives the same paper (PPD PageSize, PWG media).
// A CUPS medium is matched by name first, then by size within 1 mm; one that matches neither keeps a
// number of the driver's own range (above 256), which only that printer knows.
const std::vector<PaperEntry> &paperTable()
{
    static const std::vector<PaperEntry> table = {
        {paper::Letter, "レター", 2159, 2794, "Letter", "na_letter_8.5x11in"},
        {paper::Tabloid, "タブロイド", 2794, 4318, "Tabloid", "na_ledger_11x17in"},
        {paper::Legal, "リーガル", 2159, 3556, "Legal", "na_legal_8.5x14in"},
        {paper::Statement, "ステートメント", 1397, 2159, "Statement", "na_invoice_5.5x8.5in"},
        {paper::Executive, "エグゼクティブ", 1842, 2667, "Executive", "na_executive_7.25x10.5in"},
        {paper::A3, "A3", 2970, 4200, "A3", "iso_a3_297x420mm"},
        {paper::A4, "A4", 2100, 2970, "A4", "iso_a4_210x297mm"},
        {paper::A5, "A5", 1480, 2100, "A5", "iso_a5_148x210mm"},
        {paper::B4, "B4 (JIS)", 2570, 3640, "B4", "jis_b4_257x364mm"},
        {paper::B5, "B5 (JIS)", 1820, 2570, "B5", "jis_b5_182x257mm"},
        {paper::Folio, "フォリオ", 2159, 3302, "Folio", "na_foolscap_8.5x13in"},
        {paper::Env10, "封筒 #10", 1048, 2413, "Env10", "na_number-10_4.125x9.5in"},
        {paper::EnvDL, "封筒 DL", 1100, 2200, "EnvDL", "iso_dl_110x220mm"},
        {paper::EnvC5, "封筒 C5", 1620, 2290, "EnvC5", "iso_c5_162x229mm"},
        {paper::EnvC4, "封筒 C4", 2290, 3240, "EnvC4", "iso_c4_229x324mm"},
        {paper::EnvC6, "封筒 C6", 1140, 1620, "EnvC6", "iso_c6_114x162mm"},
        {paper::EnvB5, "封筒 B5", 1760, 2500, "EnvISOB5", "iso_b5_176x250mm"},
        {paper::EnvMonarch, "封筒 モナーク", 984, 1905, "EnvMonarch", "na_monarch_3.875x7.5in"},
        {paper::JapanesePostcard, "はがき", 1000, 1480, "Postcard", "jpn_hagaki_100x148mm"},
        {paper::A6, "A6", 1050, 1480, "A6", "iso_a6_105x148mm"},
        {paper::JEnvKaku2, "角形2号", 2400, 3320, "EnvKaku2", "jpn_kaku2_240x332mm"},
        {paper::JEnvKaku3, "角形3号", 2160, 2770, "EnvKaku3", "jpn_kaku3_216x277mm"},
        {paper::JEnvChou3, "長形3号", 1200, 2350, "EnvChou3", "jpn_chou3_120x235mm"},
        {paper::JEnvChou4, "長形4号", 900, 2050, "EnvChou4", "jpn_chou4_90x205mm"},
        {paper::B6Jis, "B6 (JIS)", 1280, 1820, "B6", "jis_b6_128x182mm"},
    };
    return table;
}

// One row a paper source: the Windows bin number (DMBIN_*), the name shown, the IPP media-source keyword
// and the PPD InputSlot choice. Several names may share a number ("main" is the only tray, bin 1).
// Numbered trays ("tray-3", "Tray3") that the table lacks are the driver's own bins: 256 + N.
const std::vector<BinEntry> &binTable()
{
    static const std::vector<BinEntry> table = {
        {bin::Upper, "上段トレイ", "top", "Upper"},
        {bin::OnlyOne, "メイン トレイ", "main", "Main"},
        {bin::Lower, "下段トレイ", "bottom", "Lower"},
        {bin::Middle, "中段トレイ", "middle", "Middle"},
        {bin::Manual, "手差し", "manual", "Manual"},
        {bin::Manual, "手差しトレイ", "by-pass-tray", "ManualFeed"},
        {bin::Envelope, "封筒", "envelope", "Envelope"},
        {bin::EnvManual, "封筒手差し", "manual-envelope", "EnvManual"},
        {bin::Auto, "自動選択", "auto", "Auto"},
        {bin::Tractor, "トラクタ", "continuous", "Tractor"},
        {bin::LargeCapacity, "大容量トレイ", "large-capacity", "LargeCapacity"},
        {bin::Cassette, "カセット", "main-roll", "Cassette"},
        {bin::FormSource, "用紙選択", "alternate", "FormSource"},
    };
    return table;
}

const PaperEntry *paperByNumber(qint32 number)
{
    for (const auto &p : paperTable())
        if (p.number == number)
            return &p;
    return nullptr;
}

const PaperEntry *paperByMediaName(const QString &name)
{
    for (const auto &p : paperTable())
        if (name.compare(QLatin1String(p.ppdName), Qt::CaseInsensitive) == 0
            || name.compare(QLatin1String(p.pwgName), Qt::CaseInsensitive) == 0)
            return &p;
    return nullptr;
}

const PaperEntry *paperBySize(qint32 widthHmm, qint32 heightHmm)
{
    auto near = [](qint32 hmm, qint32 tenths) { return std::abs(hmm - tenths * 10) <= 100; };
    for (const auto &p : paperTable())
        if ((near(widthHmm, p.width) && near(heightHmm, p.height))
            || (near(widthHmm, p.height) && near(heightHmm, p.width)))
            return &p;
    return nullptr;
}

const BinEntry *binByNumber(qint32 number)
{
    for (const auto &b : binTable())
        if (b.number == number)
            return &b;
    return nullptr;
}

qint16 binNumberOf(const QString &sourceName)
{
    for (const auto &b : binTable())
        if (sourceName.compare(QLatin1String(b.ippKeyword), Qt::CaseInsensitive) == 0
            || sourceName.compare(QLatin1String(b.ppdName), Qt::CaseInsensitive) == 0)
            return b.number;
    static const QRegularExpression tray(QStringLiteral("^tray-?(\\d{1,3})$"),
                                         QRegularExpression::CaseInsensitiveOption);
    const auto m = tray.match(sourceName);
    if (m.hasMatch())
        return qint16(bin::User + m.captured(1).toInt());
    return 0;
}

qint32 qualityOfIpp(int ippQuality)
{
    switch (ippQuality) {
    case 3: return quality::Draft;
    case 4: return quality::Medium;
    case 5: return quality::High;
    default: return 0;
    }
}

// ---- The installed system --------------------------------------------------------------------------

namespace {
QMutex g_systemMutex;
std::shared_ptr<PrinterSystem> g_system;

std::shared_ptr<PrinterSystem> currentSystem()
{
    QMutexLocker lock(&g_systemMutex);
    if (!g_system)
        g_system = std::make_shared<CupsPrinterSystem>();
    return g_system;
}

[[noreturn]] void raisePrinterError()
{
    throw NlError(PrinterError, QStringLiteral("Printer"), printerErrorText());
}

const QString WindowsSection = QStringLiteral("windows");
const QString DevicesSection = QStringLiteral("devices");
QString profileKey(const QString &section) { return QStringLiteral("WIN.INI\\") + section; }
}  // namespace

PrinterSystem &system() { return *currentSystem(); }

std::shared_ptr<PrinterSystem> setSystem(std::shared_ptr<PrinterSystem> sys)
{
    QMutexLocker lock(&g_systemMutex);
    auto old = std::move(g_system);
    g_system = std::move(sys);
    return old;
}

std::vector<PrinterInfo> installedPrinters() { return currentSystem()->printers(); }

QStringList printerNames()
{
    QStringList names;
    for (const auto &p : installedPrinters())
        names << p.name;
    return names;
}

std::optional<PrinterInfo> findPrinter(const QString &name)
{
    for (auto &p : installedPrinters())
        if (p.name == name)
            return p;
    return std::nullopt;
}

namespace {
QString serverSilentReason() { return QStringLiteral("ﾌﾟﾘﾝﾄ ｻｰﾊﾞｰ が応答しません"); }
}  // namespace

QString unavailableReason(const QString &name)
{
    if (findPrinter(name))
        return QString();
    // The built-in printer is always listed: an unlisted one is a queue of the print server. The
    // list that lacked it says whether the server answered (a pause may end before a later question).
    if (!currentSystem()->lastListAnswered())
        return serverSilentReason();
    return QStringLiteral("ﾌﾟﾘﾝﾀが登録されていません");
}

void raisePrinterUnavailable(const QString &name, const QString &reason)
{
    detail::setJobRefusal(name, reason);
    QString text = QStringLiteral("プリンタ エラーです。");
    if (!name.isEmpty())
        text += QStringLiteral("\r\n") + name;
    throw NlError(PrinterFault, QStringLiteral("Printer"), text + QStringLiteral("\r\n") + reason);
}

void checkPrinter(const QString &name)
{
    if (const QString why = unavailableReason(name); !why.isEmpty())
        raisePrinterUnavailable(name, why);
}

QString defaultPrinterName()
{
    const auto list = installedPrinters();
    if (list.empty())
        raisePrinterError();
    // The user's choice, as "windows"/"device" holds it: the name is the text before the first comma.
    // It stands whether or not the printer is listed now: a printer that is gone or out of reach is
    // told as such where it is used, never replaced by another.
    const QString chosen = GetProfileString(WindowsSection, QStringLiteral("device"), QString())
                               .section(QLatin1Char(','), 0, 0);
    if (!chosen.isEmpty())
        return chosen;
    if (const QString platform = currentSystem()->systemDefault(); !platform.isEmpty())
        return platform;
    // The first printer listed only where the server answered and names no default: a silent one
    // lists only the built-in printer.
    if (!currentSystem()->lastListAnswered())
        raisePrinterUnavailable(QString(), serverSilentReason());
    return list.front().name;
}

PrinterInfo defaultPrinter()
{
    const QString name = defaultPrinterName();
    if (auto p = findPrinter(name))
        return *p;
    raisePrinterUnavailable(name, unavailableReason(name));
}

DeviceDefaults defaultPrinterSettings() { return printerSettings(defaultPrinter().name); }

namespace {
[[noreturn]] void raiseDefaultChanged()
{
    throw NlError(PrinterFault, QStringLiteral("Printer"), QStringLiteral("通常使うﾌﾟﾘﾝﾀが変更されています"));
}
}  // namespace

QString printoutPrinterName()
{
    if (installedPrinters().empty())
        raisePrinterError();
    // The printer the slips go to (the one chosen in the program's printer settings), else the
    // default printer the program started with: a default that has changed since is not taken.
    // Outside the program (nothing kept) the default stands.
    QString kept = modRegistry::GetUserSetting(QStringLiteral("Printing"), QStringLiteral("Printer"), QString());
    if (kept.isEmpty())
        kept = modRegistry::GetUserSetting(QStringLiteral("Printing"), QStringLiteral("DefPrinter"), QString());
    const QString device = GetProfileString(WindowsSection, QStringLiteral("device"), QString());
    QString chosen = device.isEmpty() ? currentSystem()->systemDefault() : device.section(QLatin1Char(','), 0, 0);
    // Where neither the clerk nor the scheduler names a default, the printer the settings name
    // stands for it (the built-in "PDF" is never the scheduler's); where the settings name none
    // either, a scheduler that does not answer is the reason no default is known.
    if (device.isEmpty() && chosen.isEmpty()) {
        if (kept.isEmpty() && !currentSystem()->lastListAnswered())
            raisePrinterUnavailable(QString(), serverSilentReason());
        chosen = kept;
    }
    if (chosen.isEmpty()) {
        if (device.isEmpty() && kept.isEmpty())
            raisePrinterFault();
        raiseDefaultChanged();
    }
    if (!kept.isEmpty() && kept != chosen)
        raiseDefaultChanged();
    checkPrinter(chosen);
    return chosen;
}

NlError printoutError(const std::exception &e, const QString &project)
{
    const NlError error = toNlError(e, project);
    if (error.source() != QLatin1String("Printer"))
        return error;
    return NlError(error.number(), project, error.description());
}

DeviceDefaults printerSettings(const QString &name)
{
    if (auto d = currentSystem()->defaults(name))
        return *d;
    raisePrinterError();
}

DeviceCaps deviceCapabilities(const QString &name) { return currentSystem()->capabilities(name); }

QString GetProfileString(const QString &section, const QString &key, const QString &defaultValue)
{
    if (section.compare(DevicesSection, Qt::CaseInsensitive) == 0) {
        if (auto p = findPrinter(key))
            return p->driver + QLatin1Char(',') + p->port;
        return defaultValue;
    }
    return registry::query(registry::Hive::CurrentUser, profileKey(section.toLower()), key).value_or(defaultValue);
}

bool WriteProfileString(const QString &section, const QString &key, const QString &value)
{
    // The installed printers are the system's to list, not ours to write.
    if (section.compare(DevicesSection, Qt::CaseInsensitive) == 0)
        return false;
    return registry::set(registry::Hive::CurrentUser, profileKey(section.toLower()), key, value);
}

bool setDefaultPrinterAttribute(const QString &name)
{
    const auto p = findPrinter(name);
    if (!p)
        return false;
    return WriteProfileString(WindowsSection, QStringLiteral("device"),
                              p->name + QLatin1Char(',') + p->driver + QLatin1Char(',') + p->port);
}

QString pdfFolder()
{
    QString docs = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (docs.isEmpty())
        docs = QDir::homePath();
    return modRegistry::GetUserSetting(QStringLiteral("Printers"), QStringLiteral("PdfFolder"),
                                       docs + QStringLiteral("/Nalo5 PDF"));
}

bool setPdfFolder(const QString &folder)
{
    return modRegistry::SaveUserSettingValue(QStringLiteral("Printers"), QStringLiteral("PdfFolder"), folder);
}

namespace {
QMutex g_failureMutex;
QString g_jobFailure;
}  // namespace

void forgetJobFailure()
{
    QMutexLocker lock(&g_failureMutex);
    g_jobFailure.clear();
}

void detail::setJobFailure(const QString &path, qint32 runTimeError)
{
    QMutexLocker lock(&g_failureMutex);
    g_jobFailure = path + QStringLiteral("\r\n") + NlError::runTimeErrorText(runTimeError) + QStringLiteral(" (") +
                   QString::number(runTimeError) + QLatin1Char(')');
}

void detail::setJobRefusal(const QString &queue, const QString &reason)
{
    QMutexLocker lock(&g_failureMutex);
    g_jobFailure = queue + QStringLiteral("\r\n") + reason;
}

namespace {
thread_local ScopedHandOverNote::Note t_handOverNote;
}  // namespace

ScopedHandOverNote::ScopedHandOverNote(Note note) : m_old(std::exchange(t_handOverNote, std::move(note))) {}

ScopedHandOverNote::~ScopedHandOverNote() { t_handOverNote = std::move(m_old); }

QString detail::noteHandOver(const ServerJobMark &job) { return t_handOverNote ? t_handOverNote(job) : QString(); }

JobFate jobFate(const ServerJobMark &job) { return currentSystem()->jobFate(job); }

QString lastJobFailure()
{
    QMutexLocker lock(&g_failureMutex);
    return g_jobFailure;
}

namespace {
// A job that could not start on a printer that is not listed (gone, or its server silent) keeps
// the printer and the reason, unless the printer told its own.
template <typename Job>
Job startedOn(const QString &printerName, Job job)
{
    if (!job && lastJobFailure().isEmpty())
        if (const QString why = unavailableReason(printerName); !why.isEmpty())
            detail::setJobRefusal(printerName, why);
    return job;
}
}  // namespace

std::unique_ptr<RawJob> startRawJob(const QString &printerName, const QString &docName)
{
    forgetJobFailure();
    return startedOn(printerName, currentSystem()->startRawJob(printerName, docName));
}

std::unique_ptr<PageJob> startPageJob(const QString &printerName, const QString &docName, const PageSetup &setup)
{
    forgetJobFailure();
    return startedOn(printerName, currentSystem()->startPageJob(printerName, docName, setup));
}

void raisePrinterFault()
{
    throw NlError(PrinterFault, QStringLiteral("Printer"), QStringLiteral("プリンタ エラーです。"));
}

void raiseJobFault()
{
    if (const QString why = lastJobFailure(); !why.isEmpty())
        throw NlError(PrinterFault, QStringLiteral("Printer"), QStringLiteral("プリンタ エラーです。\r\n") + why);
    raisePrinterFault();
}

void printDocument(const QString &printerName, const QString &docName, const PageSetup &setup,
                   const DocumentPainter &paint)
{
    std::unique_ptr<PageJob> job = startPageJob(printerName, docName, setup);
    if (!job || !job->device())
        raiseJobFault();
    QPainter painter;
    if (!painter.begin(job->device())) {
        job->cancel();
        raiseJobFault();
    }
    try {
        // A page the job's file did not take tells the file and why (a full folder).
        paint(painter, [&job] {
            if (!job->newPage())
                raiseJobFault();
        });
        painter.end();
    } catch (...) {
        if (painter.isActive())
            painter.end();
        job->cancel();
        throw;
    }
    if (!job->end())
        raiseJobFault();   // the "PDF" printer tells which file it could not write and why
}

}  // namespace printers
