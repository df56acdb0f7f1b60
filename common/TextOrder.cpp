/*
 * Compares two names through one case-insensitive QCollator for Japanese, built on the first call
 * and kept for later ones.
 */
#include "common/TextOrder.h"
#include <QCollator>
#include <QLocale>

namespace textorder {

int compareJapanese(const QString &a, const QString &b)
{
    static const QCollator collator = [] {
        QCollator c(QLocale(QLocale::Japanese, QLocale::Japan));
        c.setCaseSensitivity(Qt::CaseInsensitive);
        return c;
    }();
    return collator.compare(a, b);
}

}  // namespace textorder
