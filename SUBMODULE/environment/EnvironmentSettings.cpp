// Sections "Company" (machine tree only) and "Printing" (user tree, falling back to the machine tree).
// A value that cannot be converted takes its default, so one bad value does not stop every start;
// the next save writes a valid one. The switches are on exactly when their text is "True".
#include "EnvironmentState.h"
#include "common/NlError.h"
#include "common/VbConv.h"
#include "platform/registry/modRegistry.h"
#include "platform/printers/Printers.h"

namespace Jorv_Environment {

namespace {

const QString Company = QStringLiteral("Company");
const QString PrintingSection = QStringLiteral("Printing");

template <typename T, typename F>
T convertOr(F convert, T defaultValue)
{
    try {
        return convert();
    } catch (const NlError &) {
        return defaultValue;
    }
}

QString machine(const QString &name, const QString &def = QString())
{
    return modRegistry::GetMachineSetting(Company, name, def);
}

QString user(const QString &name, const QString &def = QString())
{
    return modRegistry::GetUserSetting(PrintingSection, name, def);
}

bool switchValue(const QString &name) { return machine(name, QStringLiteral("False")) == QLatin1String("True"); }

// "text to 32-bit integer" with a default given as a number.
qint32 whole(const QString &name, qint32 def)
{
    const QString text = user(name, QString::number(def));
    return convertOr<qint32>([&] { return vb::CLng(text); }, def);
}

// Leading number of the text, rounded half to even into 16 or 32 bits.
qint16 leadingInt(const QString &name)
{
    const QString text = user(name, QStringLiteral("0"));
    return convertOr<qint16>([&] { return vb::CInt(vb::Val(text)); }, 0);
}

qint32 leadingLong(const QString &name)
{
    const QString text = user(name, QStringLiteral("0"));
    return convertOr<qint32>([&] { return vb::CLng(vb::Val(text)); }, 0);
}

QString boolText(bool v) { return v ? QStringLiteral("True") : QStringLiteral("False"); }

void saveMachine(const QString &name, const QString &value)
{
    modRegistry::SaveMachineSettingValue(Company, name, value);
}

void saveUser(const QString &name, const QString &value)
{
    modRegistry::SaveUserSettingValue(PrintingSection, name, value);
}

void saveUser(const QString &name, qint32 value) { saveUser(name, QString::number(value)); }

}  // namespace

void LoadEnvironmentSettings(EnvironmentState &s)
{
    s.myCompanyCode = machine(QStringLiteral("Code"));
    s.myCompanyName = machine(QStringLiteral("Name"));
    const QString tax = machine(QStringLiteral("TaxRate"), QStringLiteral("5"));
    s.taxRate = convertOr<float>([&] { return vb::CSng(tax); }, 5.0f);

    s.labelPrint = switchValue(QStringLiteral("LabelPrint"));
    s.multiCode = switchValue(QStringLiteral("MultiCode"));
    s.reditInstalled = switchValue(QStringLiteral("ReditInstalled"));
    s.stamp = switchValue(QStringLiteral("Stamp"));
    s.satoLabelPrint = switchValue(QStringLiteral("SATOLabelPrint"));
    s.qorOption = switchValue(QStringLiteral("QorOption"));
    s.satoLabelPrint = s.satoLabelPrint && s.labelPrint;

    Printing &p = *s.printing;
    Delivery &del = *p.Delivery();
    Label &lab = *p.Label();

    p.setPrinterName(user(QStringLiteral("Printer")));
    // The current default printer's settings are the defaults; without any printer this fails (484).
    const printers::DeviceDefaults current = printers::defaultPrinterSettings();
    p.setResolution(whole(QStringLiteral("Resolution"), current.printQuality));
    p.setPaperSize(whole(QStringLiteral("PaperSize"), current.paperSize));

    del.setPaperBin(whole(QStringLiteral("DelPaperBin"), current.paperBin));
    del.setCopies(whole(QStringLiteral("DelCopies"), 1));
    for (qint16 i = 0; i < 7; ++i)
        del.setBarCodes(i, leadingInt(QStringLiteral("DelBarCode") + QString::number(i)));
    del.setXmargin(leadingLong(QStringLiteral("DelMarginX")));
    del.setYmargin(leadingLong(QStringLiteral("DelMarginY")));

    lab.setPaperBin(whole(QStringLiteral("LabPaperBin"), current.paperBin));
    lab.setCopies(whole(QStringLiteral("LabCopies"), 1));
    for (qint16 i = 0; i < 7; ++i)
        lab.setBarCodes(i, leadingInt(QStringLiteral("LabBarCode") + QString::number(i)));
    lab.setXmargin(leadingLong(QStringLiteral("LabMarginX")));
    lab.setYmargin(leadingLong(QStringLiteral("LabMarginY")));
    const QString satoText = user(QStringLiteral("LabelPrinter"), QStringLiteral("False"));
    lab.setSATOEnabled(convertOr<bool>([&] { return vb::CBool(satoText); }, false));

    lab.setSATOEnabled(lab.SATOEnabled() && s.satoLabelPrint);
}

void SaveEnvironmentSettings(const EnvironmentState &s)
{
    saveMachine(QStringLiteral("Code"), s.myCompanyCode);
    saveMachine(QStringLiteral("Name"), s.myCompanyName);
    saveMachine(QStringLiteral("TaxRate"), vb::CStr(QVariant::fromValue(s.taxRate)));
    saveMachine(QStringLiteral("LabelPrint"), boolText(s.labelPrint));
    saveMachine(QStringLiteral("MultiCode"), boolText(s.multiCode));
    saveMachine(QStringLiteral("ReditInstalled"), boolText(s.reditInstalled));
    saveMachine(QStringLiteral("Stamp"), boolText(s.stamp));
    saveMachine(QStringLiteral("SATOLabelPrint"), boolText(s.satoLabelPrint));
    saveMachine(QStringLiteral("QorOption"), boolText(s.qorOption));

    if (!s.printing)
        return;
    const Printing &p = *s.printing;
    saveUser(QStringLiteral("Printer"), p.PrinterName());
    saveUser(QStringLiteral("Resolution"), p.Resolution());
    saveUser(QStringLiteral("PaperSize"), p.PaperSize());
    if (const auto del = p.Delivery()) {
        saveUser(QStringLiteral("DelPaperBin"), del->PaperBin());
        saveUser(QStringLiteral("DelCopies"), del->Copies());
        for (qint16 i = 0; i < 7; ++i)
            saveUser(QStringLiteral("DelBarCode") + QString::number(i), del->BarCodes(i));
        saveUser(QStringLiteral("DelMarginX"), del->Xmargin());
        saveUser(QStringLiteral("DelMarginY"), del->Ymargin());
    }
    if (const auto lab = p.Label()) {
        saveUser(QStringLiteral("LabPaperBin"), lab->PaperBin());
        saveUser(QStringLiteral("LabCopies"), lab->Copies());
        for (qint16 i = 0; i < 7; ++i)
            saveUser(QStringLiteral("LabBarCode") + QString::number(i), lab->BarCodes(i));
        saveUser(QStringLiteral("LabMarginX"), lab->Xmargin());
        saveUser(QStringLiteral("LabMarginY"), lab->Ymargin());
        saveUser(QStringLiteral("LabelPrinter"), boolText(lab->SATOEnabled()));
    }
}

}  // namespace Jorv_Environment
