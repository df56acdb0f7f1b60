#pragma once
// The printer settings dialog without its window: the lists of printers, resolutions, papers and
// bins (filled by modPrinter), the tabs and the page on view, the copies, margins, bar-code frame
// and print options of the kind shown, and what loading, switching the printer, OK and Cancel do.
// It edits the library's working copy (printerWorkCopy()); InputPrinter hands that copy to the
// printer settings only after OK.
#include "BarCodeSettings.h"
#include "SUBMODULE/environment/Printing.h"
#include "SUBMODULE/environment/modPrinter.h"
#include "platform/database/Dao.h"
#include <QString>
#include <QStringList>
#include <array>
#include <functional>

class QWidget;

namespace Jorv_Environment {

class PrinterSettingsEditor {
public:
    enum class Control { Paper, Bin };
    enum class Page { Set, Option };

    static const QString DeliveryKey, LabelKey, OptionKey;
    // A printer of the platform that prints nothing; never offered.
    static const QString RenderingSubsystem;
    static constexpr int MarginMin = -1500, MarginMax = 1500;
    static constexpr int CopiesMin = 1, CopiesMax = 99;
    static constexpr int ZBarMin = -10, ZBarMax = 30;

    PrinterSettingsEditor();
    PrinterSettingsEditor(const PrinterSettingsEditor &) = delete;
    PrinterSettingsEditor &operator=(const PrinterSettingsEditor &) = delete;

    // Window hooks: where the focus goes after a refusal, and the window held busy while the
    // default printer is switched.
    std::function<void(Control)> focusControl;
    std::function<void(bool)> busy;
    QWidget *messageParent = nullptr;
    QString caption = QStringLiteral("印刷の設定");
    // The database the bar-code frame reads its presets from.
    dao::DatabasePtr db;

    // ---- what the window shows ----
    ComboList cboPrinter, cboReso, cboPaper, cobPaperSize, cboBin;
    QStringList tabKeys;           // in order; "Label" only with label printing
    QString selectedTab;
    QString shownKind;             // "Delivery" or "Label": the kind whose values the page shows
    Page page = Page::Set;
    QString port;
    QString copiesText;
    std::array<QString, 2> marginTexts;
    std::array<int, 2> sliderPositions{0, 0};
    BarCodeFrame bar;
    std::array<bool, 4> options{false, false, false, false};   // chkOpt1 to chkOpt4
    bool printOrder = true;                                     // chkPrintOrder: collate
    int zBar = 0;                                               // udZBar, millimetres
    QString zBarText = QStringLiteral("0");
    bool cancelEnabled = true;
    // False while the printer shown is gone or its print server does not answer: nothing of it
    // can be stored, until the clerk picks one that answers.
    bool okEnabled = true;
    int outcome = 0;               // 1 OK, 2 Cancel, 0 otherwise

    // ---- actions ----
    void load(bool labelPrint);
    void refreshPrinterLists();
    void selectTab(const QString &key);
    void clickPrinter(int index);
    void clickPaper(int index);
    void clickResolution(int index);
    void clickBin(int index);
    // Leaving the boxes; false keeps the focus in the box.
    bool leaveCopies(const QString &text);
    bool leaveMargin(int index, const QString &text);
    bool leaveZBar(const QString &text);
    void moveSlider(int index, int position);
    void stepZBar(int delta);
    void clickPrintOrder(bool checked) { printOrder = checked; }
    // The reference button: the presets of the form shown, offered by pick (which shows them and
    // gives the index of the one accepted, or nullopt), copied into the boxes when one is accepted.
    using PresetPicker = std::function<std::optional<int>(const std::vector<BarCodePreset> &, int form)>;
    void referToMaster(const PresetPicker &pick);
    // The properties button: the system's page of the printer chosen, or a message.
    void showProperties();
    // OK after the focused control was validated: false leaves the dialog open.
    bool ok();
    void cancel() { outcome = 2; }

    // Between the printer settings and the working copy.
    static void fillWorkCopy(const Printing &printing);
    static void writeBack(Printing &printing);

private:
    qint16 &kindBin();
    qint16 &kindCopies();
    qint16 *kindMargins();
    qint16 *kindBarCodes();
    void takeDefaultPrinter();
    void tellOutOfReach(const QString &name, const QString &why);
    void loadOptions();
    void saveOptions();
    void focus(Control c);

    bool m_filling = false;
    bool m_outOfReach = false;
};

}  // namespace Jorv_Environment
