/*
 * Builds the about box texts from plain values handed in by the caller, so nothing here reads the
 * system or the program file.
 */
#include "AboutText.h"

namespace about {

QString versionText(int major, int revision, const std::optional<QDate> &programFileDate)
{
    // The product's minor number is always shown as 1.
    QString text = QStringLiteral("Version : ") + QString::number(major) + QStringLiteral(".1");
    if (revision <= 0)
        return text;
    // The full number shows only up to here: 210 gives "(L210)", while 211 gives "(L21) ".
    if (revision <= 210)
        return text + QStringLiteral("  (L") + QString::number(revision) + u')';
    text += QStringLiteral("  (L") + QString::number(revision).left(2) + QStringLiteral(") ");
    // An invalid date counts as no date, so revision 211 then still gets its fixed patch day.
    if (programFileDate && programFileDate->isValid())
        text += QStringLiteral("  Patch : ") + programFileDate->toString(QStringLiteral("yyyy/MM/dd"));
    else if (revision == 211)
        text += QStringLiteral("  Patch : 2006/05/12");
    return text;
}

QStringList disclaimerLines(const QString &platformName, const QString &versionText, const QString &servicePack,
                            const QString &revisionNote, bool administrator)
{
    QStringList lines;
    lines << platformName + QStringLiteral(" : Version ") + versionText;
    // Trimming only decides whether the line appears; the text itself goes in untrimmed.
    if (!servicePack.trimmed().isEmpty())
        lines << u'(' + servicePack + u')';
    lines << QString();
    lines << revisionNote;
    lines << (administrator ? QStringLiteral("ﾕｰｻﾞ ： 管理者") : QStringLiteral("ﾕｰｻﾞ ： 一般"));
    return lines;
}

}  // namespace about
