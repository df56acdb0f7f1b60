#include "platform/ui/QtTranslation.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

namespace vbform {

bool installQtTranslation(const QString &dir)
{
    static QTranslator *installed = nullptr;
    if (installed)
        return true;
    if (!QCoreApplication::instance())
        return false;
    // Japanese whatever the machine's locale: the program's own texts are Japanese too. The widgets
    // take the program's locale for what Qt formats itself (sizes, dates, file types of the dialogs;
    // the file list formats in the machine's, so FileDialogSetup shows its sizes and dates in this one).
    if (QLocale().language() != QLocale::Japanese)
        QLocale::setDefault(QLocale(QLocale::Japanese, QLocale::Japan));
    auto *translator = new QTranslator(QCoreApplication::instance());
    const QString folder = dir.isEmpty() ? QLibraryInfo::path(QLibraryInfo::TranslationsPath) : dir;
    // "qt" takes in the catalogues of the Qt modules ("qtbase" holds the dialogs and menus).
    if (!translator->load(QLocale(QLocale::Japanese, QLocale::Japan), QStringLiteral("qt"), QStringLiteral("_"), folder)
        && !translator->load(QLocale(QLocale::Japanese, QLocale::Japan), QStringLiteral("qtbase"), QStringLiteral("_"), folder)) {
        delete translator;
        return false;
    }
    QCoreApplication::installTranslator(translator);
    installed = translator;
    return true;
}

}  // namespace vbform
