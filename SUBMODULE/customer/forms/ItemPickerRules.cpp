/*
 * Holds the text and number rules behind the item pickers; nothing here keeps state, so each
 * result follows from the arguments. Item numbers carry a leading "F" that the entries drop and
 * that remarksItemOf puts back. The range corrections read the box texts as whole numbers, count
 * positions from 1 and hand back both texts, changed or not.
 */
#include "ItemPickerRules.h"
#include "CustomTextRules.h"
#include "common/VbConv.h"

namespace Jorv_Customer {

bool ItemPickerRules::offered(const QString &itemNo) { return itemNo.startsWith(QLatin1Char('F')); }

QString ItemPickerRules::entryText(const QString &itemNo, const QString &itemName)
{
    return itemNo.mid(1) + QLatin1Char(' ') + itemName;
}

bool ItemPickerRules::remarksItem(const QString &itemNo, const QString &attribute)
{
    // The number after "F" is compared by value, so leading zeros do not matter: "F00164" and
    // "F164" are both left out.
    return itemNo.startsWith(QLatin1Char('F')) && vb::Val(itemNo.mid(1)) != 164.0
           && (attribute == QLatin1String("X") || attribute == QLatin1String("K"));
}

QString ItemPickerRules::remarksEntryText(const QString &itemNo, const QString &itemName)
{
    return entryText(itemNo, itemName) + QString(100, QLatin1Char(' ')) + QLatin1Char(':') + itemNo;
}

bool ItemPickerRules::remarksEntryMatches(const QString &entry, const QString &remarks)
{
    // For "F00012" the entry's first 5 characters, "00012", are compared. An empty stored item
    // matches no entry, since the left side begins with "F".
    return QLatin1Char('F') + entry.left(remarks.size() - 1) == remarks;
}

QString ItemPickerRules::remarksItemOf(const QString &entry)
{
    const qsizetype blank = entry.indexOf(QLatin1Char(' '));
    return QLatin1Char('F') + (blank < 0 ? entry : entry.left(blank));
}

ItemPickerRules::Range ItemPickerRules::proposedRange(const QString &attribute, const QString &itemLength)
{
    if (attribute == QLatin1String("X") || attribute == QLatin1String("K")) {
        // An item of length 160 proposes start 1 and length 98; one of length 20 keeps its length
        // text as it is.
        const bool overCap = vb::Val(itemLength) > LengthCap;
        return {QStringLiteral("1"), overCap ? QString::number(LengthCap) : itemLength, true};
    }
    if (attribute == QLatin1String("9") || attribute == QLatin1String("D"))
        return {QStringLiteral("*"), QStringLiteral("*"), false};
    return {QString(), QString(), false};
}

ItemPickerRules::Texts ItemPickerRules::leaveStart(const QString &itemLength, const QString &start,
                                                   const QString &length)
{
    const qint32 l = WholeNumberOf(itemLength);
    Texts t{start, length};
    qint32 s = WholeNumberOf(t.start);
    if (s < 1)
        t.start = QStringLiteral("1");
    else if (s > l)
        t.start = QString::number(l);
    s = WholeNumberOf(t.start);
    const qint32 n = WholeNumberOf(t.length);
    // The start is settled by now, so the length gives way: item length 20, start 15 and length 10
    // would end at 24, and the length becomes 6. The sum is taken in 64 bits because two large box
    // values could overflow 32.
    if (qint64(s) + n - 1 > l)
        t.length = QString::number(qint64(l) - s + 1);
    return t;
}

ItemPickerRules::Texts ItemPickerRules::leaveLength(const QString &itemLength, const QString &start,
                                                    const QString &length)
{
    const qint32 l = WholeNumberOf(itemLength);
    Texts t{start, length};
    const qint32 s = WholeNumberOf(t.start);
    qint32 n = WholeNumberOf(t.length);
    if (n < 1)
        t.length = QStringLiteral("1");
    else if (n > l)
        t.length = QString::number(qint64(l) - s + 1);
    else if (n > LengthCap)
        t.length = QString::number(LengthCap);
    n = WholeNumberOf(t.length);
    // Here the start gives way instead: item length 20, start 15 and length 10 move the start to
    // 11.
    if (qint64(s) + n - 1 > l)
        t.start = QString::number(qint64(l) - n + 1);
    return t;
}

QString ItemPickerRules::wordingOf(const QString &plainText)
{
    QString s = plainText;
    // CR LF pairs become LF first; replacing the single CR earlier would turn each pair into two
    // line breaks.
    s.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    s.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    s.replace(QLatin1Char('\n'), QLatin1String("\r\n"));
    return s;
}

QString ItemPickerRules::plainTextOf(const QString &wording)
{
    QString s = wording;
    s.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    s.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return s;
}

}  // namespace Jorv_Customer
