// Sections "Company" (machine tree only) and "Printing" (user tree, falling back to the machine tree).
// A value that cannot be converted takes its default, so one bad value does not stop every start.
// The switches are on exactly when their text is "True".
//
// Both trees are shared: by the other programs of the same user, by every user of the machine tree
// and by an administrator editing it. So a save writes only the values whose text differs from the
// one loaded or last written by this process; a value nobody here changed (one that could not be
// read or converted among them) stays as the tree holds it.
#include "EnvironmentState.h"
#include "common/NlError.h"
#include "common/VbConv.h"
#include "platform/registry/modRegistry.h"
#include "platform/printers/Printers.h"
#include <vector>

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

struct SettingText {
    SettingsSection section;
    QString name;
    QString text;
};

// Every value a save covers, in the order it is written, as the text that stands for it.
std::vector<SettingText> settingTexts(const EnvironmentState &s)
{
    std::vector<SettingText> out;
    const auto company = [&](const QString &name, const QString &text) {
        out.push_back({SettingsSection::Company, name, text});
    };
    const auto printing = [&](const QString &name, const QString &text) {
        out.push_back({SettingsSection::Printing, name, text});
    };
    const auto number = [&](const QString &name, qint32 value) { printing(name, QString::number(value)); };

    company(QStringLiteral("Code"), s.myCompanyCode);
    company(QStringLiteral("Name"), s.myCompanyName);
    company(QStringLiteral("TaxRate"), vb::CStr(QVariant::fromValue(s.taxRate)));
    company(QStringLiteral("LabelPrint"), boolText(s.labelPrint));
    company(QStringLiteral("MultiCode"), boolText(s.multiCode));
    company(QStringLiteral("ReditInstalled"), boolText(s.reditInstalled));
    company(QStringLiteral("Stamp"), boolText(s.stamp));
    company(QStringLiteral("SATOLabelPrint"), boolText(s.satoLabelPrint));
    company(QStringLiteral("QorOption"), boolText(s.qorOption));

    if (!s.printing)
        return out;
    const Printing &p = *s.printing;
    printing(QStringLiteral("Printer"), p.PrinterName());
    number(QStringLiteral("Resolution"), p.Resolution());
    number(QStringLiteral("PaperSize"), p.PaperSize());
    if (const auto del = p.Delivery()) {
        number(QStringLiteral("DelPaperBin"), del->PaperBin());
        number(QStringLiteral("DelCopies"), del->Copies());
        for (qint16 i = 0; i < 7; ++i)
            number(QStringLiteral("DelBarCode") + QString::number(i), del->BarCodes(i));
        number(QStringLiteral("DelMarginX"), del->Xmargin());
        number(QStringLiteral("DelMarginY"), del->Ymargin());
    }
    if (const auto lab = p.Label()) {
        number(QStringLiteral("LabPaperBin"), lab->PaperBin());
        number(QStringLiteral("LabCopies"), lab->Copies());
        for (qint16 i = 0; i < 7; ++i)
            number(QStringLiteral("LabBarCode") + QString::number(i), lab->BarCodes(i));
        number(QStringLiteral("LabMarginX"), lab->Xmargin());
        number(QStringLiteral("LabMarginY"), lab->Ymargin());
        printing(QStringLiteral("LabelPrinter"), boolText(lab->SATOEnabled()));
    }
    return out;
}

QString keptKey(const SettingText &t)
{
    return (t.section == SettingsSection::Company ? Company : PrintingSection) + QLatin1Char('\\') + t.name;
}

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
    // A default printer that is gone or whose print server does not answer tells none: what the
    // tree lacks then takes a new printer's settings, never those of another printer.
    const printers::DeviceDefaults current = [] {
        try {
            return printers::defaultPrinterSettings();
        } catch (const NlError &e) {
            if (e.number() != printers::PrinterFault)
                throw;
            return printers::DeviceDefaults{};
        }
    }();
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

    // What was loaded is what the trees are taken to hold: only a change from it is written.
    s.storedTexts.clear();
    for (const SettingText &t : settingTexts(s))
        s.storedTexts.insert(keptKey(t), t.text);
}

void SaveEnvironmentSettings(EnvironmentState &s, std::optional<SettingsSection> only)
{
    for (const SettingText &t : settingTexts(s)) {
        if (only && t.section != *only)
            continue;
        const QString key = keptKey(t);
        if (s.storedTexts.value(key) == t.text)
            continue;
        const bool written = t.section == SettingsSection::Company
                                 ? modRegistry::SaveMachineSettingValue(Company, t.name, t.text)
                                 : modRegistry::SaveUserSettingValue(PrintingSection, t.name, t.text);
        // A refused write (an ordinary user and the machine tree) is tried again by the next save.
        if (written)
            s.storedTexts.insert(key, t.text);
    }
}

}  // namespace Jorv_Environment
