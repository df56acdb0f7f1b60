#pragma once
// The lists of the printer dialog (papers, bins, resolutions) filled from what the printer reports,
// the working copy of the printer settings that the dialog edits, and the switch of the default
// printer. The lists are plain data; the dialog shows them in its combo boxes.
#include <QString>
#include <functional>
#include <optional>
#include <vector>

namespace Jorv_Environment {

// One drop-down list as the dialog's combo box holds it: texts with an optional number each.
// select() runs onClick, as selecting an entry of a combo box raised its click.
struct ListEntry {
    QString text;
    std::optional<qint32> data;
};
class ComboList {
public:
    std::vector<ListEntry> items;
    int listIndex = -1;                 // selected entry, -1 none
    bool enabled = true;
    std::function<void(ComboList &)> onClick;

    void clear() { items.clear(); listIndex = -1; }
    int add(const QString &text, std::optional<qint32> data = std::nullopt);
    void select(int index);
    int count() const { return int(items.size()); }
    std::optional<qint32> selectedData() const;
    QString selectedText() const;
};

// The printer dialog's working copy, held at library level.
struct PrinterWorkCopy {
    QString PrinterName;
    QString Port;
    qint16 PaperSize = 0;
    qint32 Resolution = 0;
    qint16 DelPaperBin = 0, LabPaperBin = 0;
    qint16 DelCopies = 0, LabCopies = 0;
    qint16 DelBarCodes[7] = {};
    qint16 LabBarCodes[7] = {};
    qint16 DelMargin[2] = {};           // 0 horizontal, 1 vertical; 0.01 mm
    qint16 LabMargin[2] = {};
};
PrinterWorkCopy &printerWorkCopy();

// Papers of the working copy's printer: names with their paper numbers, and beside them the
// dimensions ("210 x 297  mm"); selects paperNumber's entry, else the first. A printer that
// reports no papers gives "A4" (9) and an empty dimensions entry; one that reports only the
// user-defined size (256) leaves both lists empty with nothing selected.
void FillPaperSizes(ComboList &names, ComboList &dimensions, qint16 &paperNumber);
// Bins with their numbers; selects binNumber's entry (none when it is not offered). No bins:
// the list disabled with "トレイなし" (-1), and both bins of the working copy -1.
void FillPaperBins(ComboList &bins, qint16 &binNumber);
// Resolutions ("600 dpi", "600×300", or a quality name) with the horizontal value; selects
// resolution's entry, else the first. None: the list disabled with "このﾌﾟﾘﾝﾀは制御できません!!" (0)
// and resolution 0.
void FillResolutions(ComboList &resolutions, qint32 &resolution);
// Makes the printer the default printer (WIN.INI "windows"/"device" on the NT family, else the
// printer's default attribute) and tells every listener. Reports nothing.
void SetDefaultPrinter(const QString &deviceName);

}  // namespace Jorv_Environment
