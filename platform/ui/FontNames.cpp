#include "platform/ui/FontNames.h"
#include <optional>

namespace vbform {
namespace {

struct Mapping {
    const char16_t *windowsName;   // as the settings store it
    const char *family;            // the installed font that stands for it
    const char16_t *localName;     // the same font as a Japanese font list names it
};

// The first entry of a family is the name stored back for it.
constexpr Mapping Mappings[] = {
    {u"ＭＳ Ｐゴシック", "IPAPGothic", u"IPA Pゴシック"},
    {u"ＭＳ ゴシック", "IPAGothic", u"IPAゴシック"},
    {u"ＭＳ 明朝", "IPAMincho", u"IPA明朝"},
    {u"ＭＳ Ｐ明朝", "IPAPMincho", u"IPA P明朝"},
    {u"ＭＳ ＵＩ Ｇｏｔｈｉｃ", "IPAPGothic", u"IPA Pゴシック"},
    {u"MS PGothic", "IPAPGothic", u"IPA Pゴシック"},
    {u"MS Gothic", "IPAGothic", u"IPAゴシック"},
    {u"MS Mincho", "IPAMincho", u"IPA明朝"},
    {u"MS PMincho", "IPAPMincho", u"IPA P明朝"},
    {u"MS UI Gothic", "IPAPGothic", u"IPA Pゴシック"},
};

bool same(const QString &a, const QString &b) { return a.compare(b, Qt::CaseInsensitive) == 0; }

// The installed fonts' names go by the locale: "IPAPGothic" under most, "IPA Pゴシック" under a
// Japanese one. Either names the entry's font.
bool namesFamily(const Mapping &m, const QString &family)
{
    return same(family, QLatin1String(m.family)) || same(family, QString::fromUtf16(m.localName));
}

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
        if (namesFamily(m, family))
            return QString::fromUtf16(m.windowsName);
    return family;
}

QString listedFamily(const QString &family, const QStringList &families)
{
    const auto listed = [&](const QString &name) -> std::optional<QString> {
        for (const QString &f : families)
            if (same(f, name))
                return f;
        return std::nullopt;
    };
    if (const auto f = listed(family))
        return *f;
    const QString installed = installedFontFamily(family);
    for (const Mapping &m : Mappings) {
        if (!namesFamily(m, installed))
            continue;
        for (const QString &name : {QString::fromLatin1(m.family), QString::fromUtf16(m.localName)})
            if (const auto f = listed(name))
                return *f;
    }
    return installed;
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
