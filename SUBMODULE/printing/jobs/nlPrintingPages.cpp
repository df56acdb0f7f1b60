// The pages of one loaded row: the standard slip, the labels of its packages, slip and label on one
// sheet, and the customer's layout alone.
#include "platform/ui/ErrorBox.h"
#include "common/ErrorHandling.h"
#include "DrawingPort.h"
#include "LabelRecord.h"
#include "modPrint.h"
#include "nlPrinting.h"
#include "common/NlError.h"
#include "common/VbConv.h"
#include "platform/ui/MsgBox.h"
#include <algorithm>

namespace Jorv_Printing {

namespace {

const nlCustom &customerOf(const nlDeliveryData &vData)
{
    if (!vData.Custom)
        NlError::raiseRunTime(91, QStringLiteral("JORVPRT"));
    return *vData.Custom;
}

qint16 optionOf(const nlDeliveryData &vData) { return customerOf(vData).PrintOption()->Original()->DeliveryOptional; }

const PrintingOptions &options() { return PrintingState::shared().options; }

enum class BarcodesFor { Slip, Label };

// The page's bar-code values: the customer's own when it uses them (its first set on slips, its
// second on labels), else the slip or label printer's.
void passBarcodes(const nlDeliveryData &vData, BarcodesFor page)
{
    const bool slip = page == BarcodesFor::Slip;
    const auto barCode = customerOf(vData).PrintOption()->BarCode();
    const auto printing = printingEnvironment().Printing();
    std::array<qint16, 7> values{};
    for (qint16 i = 0; i < 7; ++i) {
        if (barCode->Used())
            values[std::size_t(i)] = slip ? barCode->Values1(i) : barCode->Values2(i);
        else
            values[std::size_t(i)] = slip ? printing->Delivery()->BarCodes(i) : printing->Label()->BarCodes(i);
    }
    drawingPort().SetBarcodeInfo(values);
}

struct Margins {
    qint32 x, y;
};

// A one-sheet form is drawn within the slip printer's margins, from the sheet's first position.
Margins sheetFormMargins(DrawingPort &d)
{
    const auto delivery = printingEnvironment().Printing()->Delivery();
    const Margins m{delivery->Xmargin(), delivery->Ymargin()};
    d.SetMargin(m.x, m.y);
    d.SetPosition(0);
    return m;
}

// Cut lines in the drawing library's dashed style.
void cutLines(std::initializer_list<std::array<qint32, 4>> lines)
{
    DrawingPort &d = drawingPort();
    d.CoSetLine(2, 1);
    for (const auto &l : lines)
        d.CoPrintLine(l[0], l[1], l[2], l[3]);
}

// The quantity on label i of the row.
Decimal labelQuantity(const nlDeliveryData &vData, qint32 i, bool reverse)
{
    switch (vData.QuantityType) {
    case qtOne: return vData.AmountDelivery();
    case qtPlural: {
        const PackageList list = vData.Quantity().value<PackageList>();
        return i >= 0 && i < list.size() ? list.at(i) : Decimal();
    }
    case qtEqually: {
        const Decimal each = vb::CCur(vData.Quantity());
        const qint32 remainderLabel = reverse ? 1 : vData.PackageNumber;
        if (i == remainderLabel)
            return vData.AmountDelivery() - each * Decimal(vData.PackageNumber - 1);
        return each;
    }
    default: return Decimal();
    }
}

// Listed packages add up to the delivered quantity; the other kinds are made from it.
bool packagesAddUp(const nlDeliveryData &vData)
{
    if (vData.QuantityType != qtPlural)
        return true;
    const PackageList list = vData.Quantity().value<PackageList>();
    Decimal total;
    for (qsizetype i = 1; i < list.size(); ++i)
        total = total + list.at(i);
    return total == vData.AmountDelivery();
}

}  // namespace

bool nlPrinting::drawingFailed()
{
    QString name, message;
    drawingPort().GetError(name, message);
    // The engine's last status "0 : ..." says its last call succeeded: the failure was not the
    // engine's (a customer layout that told its own fault), and no success is shown under an error title.
    if (!message.startsWith(QLatin1String("0 : ")))
        vbmsg::MsgBox(message, vbmsg::vbExclamation | vbmsg::vbOKOnly, QStringLiteral("印刷ｴﾗｰ...") + name);
    Print_Stop();
    return false;
}

bool nlPrinting::Print_Delivery(qint32 hwnd, nlDeliveryData &vData)
{
    if (PageNo == 0) {
        if (!Print_Start(hwnd, skDelivery))
            return false;
        if (PagePosition > 2)
            PagePosition = 1;
    }
    if (PagePosition > 2 && !NewPage())
        return false;
    DrawingPort &d = drawingPort();
    const auto delivery = printingEnvironment().Printing()->Delivery();
    const qint32 X = delivery->Xmargin();
    qint32 Y = delivery->Ymargin();
    d.SetMargin(X, Y);
    d.SetPosition(PagePosition);
    jorvdraw::DatafieldRecord record;
    modPrint::SetDatafieldRecord(skDelivery, vData, record);
    passBarcodes(vData, BarcodesFor::Slip);
    d.SetBarcodeMargin(options().barMarginX, options().barMarginY);
    if (d.PrintData(record, 3) != 0)
        return drawingFailed();
    if (options().Line && d.PrintRuledLine(3) != 0)
        return drawingFailed();
    if (options().Perforate && PagePosition == 1)
        cutLines({{0, Y + 10000, 29000, Y + 10000}, {X + 18900, 0, X + 18900, 20000}});
    // The engine places data and frame by the position; the marks are placed here.
    if (PagePosition == 2)
        Y += 10500;
    PrintReissueMark(X, Y, vData);
    PrintInvoiceTitle(X, Y, vData);
    PrintMidText(X, Y, vData);
    PrintTaxNote(X, Y, vData);
    WritePrintLog(1, vData.ID);
    ++PagePosition;
    return true;
}

bool nlPrinting::Print_DLabel(qint32 hwnd, nlDeliveryData &vData) { return PrintLabelPage(hwnd, vData, 0); }

bool nlPrinting::PrintLabelPage(qint32 hwnd, nlDeliveryData &vData, qint32 LabelMode)
{
    try {
        if (vData.QuantityType == qtNon)
            return false;
        if (!packagesAddUp(vData)) {
            // Labels that contradict their row would go out with the goods: none is printed.
            // Keys are unique per customer and order only: the row is named by all three.
            const bool named = std::any_of(m_refusedLabels.begin(), m_refusedLabels.end(),
                                           [&](const auto &r) { return r.first == vData.ID; });
            if (!named)
                m_refusedLabels.emplace_back(vData.ID, QStringLiteral("得意先 ： %1  注文番号 ： %2  納品ｷｰ番号 ： %3")
                                                           .arg(customerOf(vData).CustomName(), vData.DeliveryNo, vData.PaymentKeyNo));
            return true;
        }
        if (PageNo == 0) {
            if (!Print_Start(hwnd, skDLabel))
                return false;
            if (PagePosition > 6)
                PagePosition = 1;
        }
        const bool labelPrinter = bool(m_labelJob);
        const bool reverse = customerOf(vData).PrintOption()->Label()->ReverseSequence;
        const qint16 option = optionOf(vData);
        DrawingPort &d = drawingPort();
        qint32 i = vData.PackageNumber == 0 ? 0 : 1;
        do {
            if (runUi().stopRequested()) {
                Print_Stop();
                return false;
            }
            if (!labelPrinter && PagePosition > 6 && !NewPage())
                return false;
            const Decimal quantity = labelQuantity(vData, i, reverse);
            if (labelPrinter) {
                LabelRecord label;
                modPrint::SetLabelQuantityFields(skDLabel, vData, label, i, quantity);
                if (!m_labelJob->PrintLabel(label.text())) {
                    Print_Stop();
                    return false;
                }
            } else {
                const auto labelSettings = printingEnvironment().Printing()->Label();
                const qint32 X = labelSettings->Xmargin(), Y = labelSettings->Ymargin();
                d.SetMargin(X, Y);
                d.SetPosition(PagePosition);
                jorvdraw::DatafieldRecord record;
                modPrint::SetLabelQuantityFields(skDLabel, vData, record, i, quantity);
                passBarcodes(vData, BarcodesFor::Label);
                auto drawCutLines = [&] {
                    if (options().Perforate && PagePosition == 1)
                        cutLines({{X + 9950, 0, X + 9950, 29000}, {0, Y + 9300, 20000, Y + 9300},
                                  {0, Y + 19000, 20000, Y + 19000}});
                };
                bool ok = true;
                if (LabelMode == 0 || LabelMode == 1) {
                    if (option == 2048) {
                        const qint32 p = PagePosition;
                        const qint32 row = p % 2 == 1 ? p / 2 : p / 2 - 1;
                        d.PrintText(p % 2 == 1 ? X + 1500 : X + 11500, Y + 1600 + row * 9700, 4000, 1, 1,
                                    vData.RimboBikoS().left(12), 12, 0);
                    }
                    ok = d.PrintData(record, option == 5 ? 0x804 : 4) == 0;
                    if (ok && option == 5)
                        ok = d.PrintRuledLine(0x804) == 0;
                    else if (ok && options().Line)
                        ok = d.PrintRuledLine(4) == 0;
                    if (ok)
                        drawCutLines();
                }
                if (ok && LabelMode == 1) {
                    // The copy goes to the next position; past the sheet's last one it starts a new
                    // sheet rather than printing over position 6.
                    ++PagePosition;
                    if (PagePosition > 6 && !NewPage())
                        return false;
                    d.SetPosition(PagePosition);
                }
                if (ok && (LabelMode == 1 || LabelMode == 2)) {
                    ok = d.PrintData(record, 0x104) == 0;
                    if (ok && options().Line)
                        ok = d.PrintRuledLine(4) == 0;
                    if (ok)
                        drawCutLines();
                }
                if (!ok) {
                    Print_Stop();
                    return false;
                }
            }
            ++PagePosition;
            ++i;
        } while (i <= vData.PackageNumber);
        WritePrintLog(labelPrinter ? 4 : 2, vData.ID);
        return true;
    } catch (const NlError &e) {
        vbmsg::showError(e, vbmsg::vbExclamation | vbmsg::vbOKOnly,
                      QStringLiteral("荷札印刷 - ") + e.source());
        vb::resumeNext([&] { Print_Stop(); });   // the failure shown is the one that counts
        return false;
    }
}

bool nlPrinting::labelsOnLabelPrinterWithPriority() const
{
    return printingEnvironment().Printing()->Label()->SATOEnabled() && m_priority;
}

// The one-sheet forms begin at the top of a sheet.
bool nlPrinting::nextSheetForm(qint32 hwnd)
{
    if (PageNo == 0) {
        if (!Print_Start(hwnd, skDDUnity))
            return false;
        if (PagePosition > 1)
            PagePosition = 1;
        return true;
    }
    return PagePosition <= 1 || NewPage();
}

bool nlPrinting::Print_DDUnity(qint32 hwnd, nlDeliveryData &vData, dao::Recordset &rs)
{
    if (!nextSheetForm(hwnd))
        return false;
    DrawingPort &d = drawingPort();
    const auto [X, Y] = sheetFormMargins(d);
    jorvdraw::DatafieldRecord record;
    modPrint::SetDatafieldRecord(skDDUnity, vData, record);
    passBarcodes(vData, BarcodesFor::Slip);
    d.SetBarcodeMargin(options().barMarginX, options().barMarginY);

    const auto printOption = customerOf(vData).PrintOption();
    const qint32 formNo = printOption->UnityFormNo();
    // A layout number without a layout fails here (no current record): the row is not printed.
    auto layout = printingDatabase().openRecordset(QStringLiteral("SELECT ReportName FROM Q_Report WHERE IDReport = ? ORDER BY Sequence"),
                                    dao::RecordsetType::Snapshot, {formNo});
    const bool dorvek = vb::Text(layout->field(QStringLiteral("ReportName"))) == QStringLiteral("Dorvek");
    layout->close();
    const qint16 option = optionOf(vData);

    if (d.PrintData(record, dorvek ? 0x403 : option == 5 ? 0x803 : 3) != 0)
        return drawingFailed();
    const bool labelLeftOff = labelsOnLabelPrinterWithPriority();
    if (labelLeftOff) {
        if (options().Line && d.PrintRuledLine(3) != 0)
            return drawingFailed();
    } else {
        passBarcodes(vData, BarcodesFor::Label);
        if (d.PrintData(record, option == 5 ? 0x804 : 4) != 0)
            return drawingFailed();
        if (option == 5) {
            if (d.PrintRuledLine(0x807) != 0)
                return drawingFailed();
        } else if (options().Line && d.PrintRuledLine(dorvek ? 0x407 : 7) != 0) {
            return drawingFailed();
        }
    }
    bool drawLayout = true;
    if (option == 128) {
        const QVariant f56 = rs.field(QStringLiteral("F00056"));
        drawLayout = !f56.isNull() && vb::CStr(f56).mid(2, 1) == u"1";
    }
    if (drawLayout) {
        passBarcodes(vData, BarcodesFor::Slip);
        // The layout finds its files in the program folder; the current directory is left alone.
        if (formNo > 1 && !d.PrintOriginalLayout(vData, rs, X + 100, Y + 10000, CurrentFolder))
            return drawingFailed();
    }
    if (options().Perforate)
        cutLines({{0, Y + 10000, 29000, Y + 10000}, {X + 18900, 0, X + 18900, 20000}});
    PrintReissueMark(X, Y, vData);
    PrintTaxNote(X, Y, vData);
    WritePrintLog(labelsOnLabelPrinterWithPriority() ? 1 : 3, vData.ID);
    PagePosition += 2;
    return true;
}

bool nlPrinting::Print_OriginalOnly(qint32 hwnd, nlDeliveryData &vData, dao::Recordset &rs, bool AlignTop)
{
    if (!nextSheetForm(hwnd))
        return false;
    DrawingPort &d = drawingPort();
    const auto [X, Y] = sheetFormMargins(d);
    if (customerOf(vData).PrintOption()->UnityFormNo() > 1) {
        passBarcodes(vData, BarcodesFor::Slip);
        if (!d.PrintOriginalLayout(vData, rs, X + 100, AlignTop ? Y : Y + 10000, CurrentFolder))
            return drawingFailed();
    }
    PagePosition += 2;
    return true;
}

}  // namespace Jorv_Printing
