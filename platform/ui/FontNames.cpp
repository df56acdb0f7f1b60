#include "platform/ui/FontNames.h"

namespace vbform {
namespace {

struct Mapping {
    const char16_t *windowsName;   // as the settings store it
    const char *family;            // the installed font that stands for it
};

// The first entry of a family is the name stored back for it.
constexpr Mapping Mappings[] = {
    {u"ＭＳ Ｐゴシック", "IPAPGothic"},
    {u"ＭＳ ゴシック", "IPAGothic"},
    {u"ＭＳ 明朝", "IPAMincho"},
    {u"ＭＳ Ｐ明朝", "IPAPMincho"},
    {u"ＭＳ ＵＩ Ｇｏｔｈｉｃ", "IPAPGothic"},
    {u"MS PGothic", "IPAPGothic"},
    {u"MS Gothic", "IPAGothic"},
    {u"MS Mincho", "IPAMincho"},
    {u"MS PMincho", "IPAPMincho"},
    {u"MS UI Gothic", "IPAPGothic"},
};

}  // namespace

QString installedFontFamily(const QString &storedName)
{
    const QString name = storedName.trimmed();
    for (const Mapping &m : Mappings)
        if (name.compare(QString::fromUtf16(m.windowsName), Qt::CaseInsensitive) == 0)
            return QString::fromLatin1(m.family);
    return storedName;
}

QString storedFontName(const QString &family)
{
    for (const Mapping &m : Mappings)
        if (family.compare(QLatin1String(m.family), Qt::CaseInsensitive) == 0)
            return QString::fromUtf16(m.windowsName);
    return family;
}

QString storedFontName(const QFont &font)
{
    return storedFontName(font.family());
}

QFont makeFont(const QString &storedName, double pointSize, bool bold, bool italic)
{
    QFont f;
    f.setFamily(installedFontFamily(storedName));
    if (pointSize > 0)
        f.setPointSizeF(pointSize);
    f.setBold(bold);
    f.setItalic(italic);
    return f;
}

}  // namespace vbform
