#include "SettingsForm.h"
#include "common/VbConv.h"

namespace Jorv_Sato::SettingsForm {

QString caption(int major, int minor, int revision)
{
    return QStringLiteral("ﾗﾍﾞﾙ ﾌﾟﾘﾝﾀ 設定 (ﾄﾞﾗｲﾊﾞ 透過方式)  <Ver. %1.%2.%3>").arg(major).arg(minor).arg(revision);
}

QStringList labelPrinters(const QStringList &installed)
{
    QStringList out;
    for (const QString &name : installed) {
        const QString upper = name.toUpper();
        if (upper.contains(u"SATO") || upper.contains(u"ISHIDA"))
            out << name;
    }
    return out;
}

const QStringList &speedEntries()
{
    static const QStringList entries = {
        QStringLiteral("2 inch/s ( 50 mm/s)"), QStringLiteral("3 inch/s ( 75 mm/s)"), QStringLiteral("4 inch/s (100 mm/s)"),
        QStringLiteral("5 inch/s (125 mm/s)"), QStringLiteral("6 inch/s (150 mm/s)")};
    return entries;
}

const QStringList &densityEntries()
{
    static const QStringList entries = {QStringLiteral("1 (薄い)"), QStringLiteral("2 (やや薄い)"), QStringLiteral("3 (普通)"),
                                        QStringLiteral("4 (やや濃い)"), QStringLiteral("5 (濃い)")};
    return entries;
}

const QStringList &ruledLineEntries()
{
    static const QStringList entries = {QStringLiteral("なし"), QStringLiteral("あり")};
    return entries;
}

const QStringList &barCodeEntries()
{
    static const QStringList entries = {QStringLiteral("1 : 2"), QStringLiteral("2 : 5"), QStringLiteral("1 : 3")};
    return entries;
}

const QStringList &barCodes()
{
    static const QStringList codes = {QStringLiteral("D"), QStringLiteral("BD"), QStringLiteral("B")};
    return codes;
}

void showSettings(const SatoSettings &s, const QStringList &printers, Controls &c)
{
    if (const int i = int(printers.indexOf(s.PrDriver)); i >= 0)
        c.printer = i;
    if (s.Speed >= 2 && s.Speed <= 6)
        c.speed = s.Speed - 2;
    if (s.Noudo >= 1 && s.Noudo <= 5)
        c.density = s.Noudo - 1;
    c.ruledLine = s.Keisen ? 1 : 0;
    if (const int i = int(barCodes().indexOf(s.BarType)); i >= 0)
        c.barCode = i;
    c.dx = QString::number(s.DTagDx);
    c.dy = QString::number(s.DTagDy);
    c.copies = QString::number(s.CopyS);
}

void takeSettings(const Controls &c, const QStringList &printers, SatoSettings &s)
{
    s.PrDriver = printers.value(c.printer);
    s.Speed = c.speed + 2;
    s.Noudo = c.density + 1;
    s.Keisen = c.ruledLine == 1;
    s.BarType = barCodes().value(c.barCode);
    s.DTagDx = fieldNumber(c.dx);
    s.DTagDy = fieldNumber(c.dy);
    s.CopyS = fieldNumber(c.copies);
}

qint32 fieldNumber(const QString &text) { return vb::CLng(vb::Val(text)); }

QString boundedField(const QString &text, Bounds bounds)
{
    return QString::number(std::clamp(fieldNumber(text), bounds.lower, bounds.upper));
}

bool keyAccepted(QChar c)
{
    const char16_t u = c.unicode();
    return u < 32 || u > 126 || (u >= u'0' && u <= u'9');
}

}  // namespace Jorv_Sato::SettingsForm
