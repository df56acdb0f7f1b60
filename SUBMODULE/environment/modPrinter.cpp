/*
 * Turns the capabilities reported for the printer into the lists of papers, bins and resolutions,
 * and switches the default printer. The fill functions take the printer's name from the one shared
 * working copy, so it has to be set before they are called. They empty their lists, query the
 * printer, add entries and choose one through select, whose onClick handler runs before the fill
 * function returns.
 */
#include "modPrinter.h"
#include "nlEnvironment.h"
#include "common/SjisText.h"
#include "platform/printers/Printers.h"
#include <QCoreApplication>

namespace Jorv_Environment {

// ---- ComboList ----

int ComboList::add(const QString &text, std::optional<qint32> data)
{
    items.push_back({text, data});
    return int(items.size()) - 1;
}

// An index out of range selects nothing, yet onClick still runs: with three entries, select(3)
// gives -1. A handler must therefore cope with an empty selection.
void ComboList::select(int index)
{
    listIndex = (index >= 0 && index < count()) ? index : -1;
    if (onClick)
        onClick(*this);
}

// Gives no value in two cases: nothing is selected, or the selected entry was added without a
// number.
std::optional<qint32> ComboList::selectedData() const
{
    if (listIndex < 0 || listIndex >= count())
        return std::nullopt;
    return items[size_t(listIndex)].data;
}

QString ComboList::selectedText() const
{
    if (listIndex < 0 || listIndex >= count())
        return QString();
    return items[size_t(listIndex)].text;
}

PrinterWorkCopy &printerWorkCopy()
{
    // Created at the first call and shared from then on; callers get a reference, so a change is
    // seen by everyone.
    static PrinterWorkCopy copy;
    return copy;
}

namespace {

// A driver's name slot holds 64 (papers) or 24 (bins) bytes of the system code page; a longer name
// arrives cut to the slot.
QString slotText(const QString &name, int slotBytes)
{
    // Cuts at the first NUL, then limits the bytes, not the characters, since a Japanese character
    // can take two.
    QString text = name.section(QChar(u'\0'), 0, 0);
    return sjis::leftBytes(text, slotBytes);
}

// Drops trailing zeros: 2100 / 10 becomes "210" and 2159 / 10 becomes "215.9".
QString shortest(double v) { return QString::number(v, 'g', 15); }

}  // namespace

void FillPaperSizes(ComboList &names, ComboList &dimensions, qint16 &paperNumber)
{
    names.clear();
    dimensions.clear();
    const printers::DeviceCaps caps = printers::deviceCapabilities(printerWorkCopy().PrinterName);

    bool selected = false;
    // If one of the three reports is missing, the list falls back to the single A4 entry, whatever
    // paperNumber holds.
    if (!caps.papers.empty() && !caps.paperNames.empty() && !caps.paperSizes.empty()) {
        // The names lead; the other reports may be shorter and are then simply not used past their end.
        // Every entry that matches is selected as the list is walked, so of two equal numbers the later stands.
        for (size_t i = 0; i < caps.paperNames.size(); ++i) {
            if (i >= caps.papers.size())
                break;
            const qint16 number = caps.papers[i];
            if (number == printers::paper::User)
                continue;
            const QString name = slotText(caps.paperNames[i], 64);
            QString dims;
            if (i < caps.paperSizes.size())
                dims = shortest(caps.paperSizes[i].first / 10.0) + QStringLiteral(" x ")
                       + shortest(caps.paperSizes[i].second / 10.0) + QStringLiteral("  mm");
            // An entry is added even when its size is unknown, so both lists keep the same
            // indexes. It comes before the selection, so a handler run by select already finds the
            // dimensions.
            dimensions.add(dims);
            const int at = names.add(name, number);
            if (number == paperNumber) {
                names.select(at);
                selected = true;
            }
        }
        // A printer that offers only the user-defined size leaves the list empty, nothing chosen.
        if (!selected && names.count() > 0)
            names.select(0);
        return;
    }
    dimensions.add(QString());
    names.add(QStringLiteral("A4"), printers::paper::A4);
    names.select(0);
}

void FillPaperBins(ComboList &bins, qint16 &binNumber)
{
    bins.enabled = true;
    bins.clear();
    const printers::DeviceCaps caps = printers::deviceCapabilities(printerWorkCopy().PrinterName);
    if (caps.bins.empty()) {
        bins.enabled = false;
        bins.add(QStringLiteral("トレイなし"), -1);
        bins.select(0);
        // Set after the selection, so these values stand whatever the handler wrote.
        printerWorkCopy().DelPaperBin = -1;
        printerWorkCopy().LabPaperBin = -1;
        return;
    }
    for (size_t i = 0; i < caps.binNames.size() && i < caps.bins.size(); ++i) {
        QString name = slotText(caps.binNames[i], 24);
        if (name.trimmed().isEmpty())
            name = QStringLiteral("(不明なﾄﾚｲ)");
        const int at = bins.add(name, caps.bins[i]);
        // There is no fallback to the first entry: a bin that is not offered leaves nothing
        // selected and onClick is not run.
        if (caps.bins[i] == binNumber) {
            bins.select(at);
        }
    }
}

void FillResolutions(ComboList &resolutions, qint32 &resolution)
{
    resolutions.enabled = true;
    resolutions.clear();
    const printers::DeviceCaps caps = printers::deviceCapabilities(printerWorkCopy().PrinterName);
    if (caps.resolutionQueryFailed || caps.resolutions.empty()) {
        resolutions.enabled = false;
        resolutions.add(QStringLiteral("このﾌﾟﾘﾝﾀは制御できません!!"), 0);
        // Set before the selection, so the handler already sees 0.
        resolution = 0;
        resolutions.select(0);
        return;
    }
    bool selected = false;
    for (const auto &[x, y] : caps.resolutions) {
        QString text;
        switch (x) {
        case printers::quality::Draft: text = QStringLiteral("簡易印刷"); break;
        case printers::quality::Low: text = QStringLiteral("低品位"); break;
        case printers::quality::Medium: text = QStringLiteral("中品位"); break;
        case printers::quality::High: text = QStringLiteral("高品位"); break;
        default:
            // 600 and 600 give "600 dpi"; 600 and 300 give "600×300".
            text = (x == y) ? QString::number(x) + QStringLiteral(" dpi")
                            : QString::number(x) + QStringLiteral("×") + QString::number(y);
        }
        // Only the horizontal value is kept, so 600 x 600 and 600 x 300 both carry 600. If both
        // match, both are selected in turn and the later one stands.
        const int at = resolutions.add(text, x);
        if (x == resolution) {
            resolutions.select(at);
            selected = true;
        }
    }
    if (!selected)
        resolutions.select(0);
}

void SetDefaultPrinter(const QString &deviceName)
{
    // Loads the version data before the platform is asked for.
    LoadOSVersion();
    if (OSPlatformId() == 2) {
        // A printer without an entry gets ",,,", so "Office" would be written as "Office,,,,".
        // With an entry the result is name, driver and port.
        const QString entry = printers::GetProfileString(QStringLiteral("devices"), deviceName, QStringLiteral(",,,"));
        printers::WriteProfileString(QStringLiteral("windows"), QStringLiteral("device"),
                                     deviceName + QLatin1Char(',') + entry.section(QChar(u'\0'), 0, 0));
    } else {
        printers::setDefaultPrinterAttribute(deviceName);
    }
    // Handles waiting events before returning, so other handlers of the program can run inside
    // this call.
    QCoreApplication::processEvents();
}

}  // namespace Jorv_Environment
