// The program Nalo5.
#include "mdlMain.h"
#include "frmMain.h"
#include "StartupRules.h"
#include <QApplication>
#include <QFont>
#include "platform/ui/FontNames.h"
#include "SUBMODULE/environment/forms/EnvironmentDialogs.h"
#include "SUBMODULE/customer/forms/CustomerWindows.h"

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    // The program's title, which message boxes without a title of their own show. Not set as the
    // display name: Qt would append that to every window's caption ("移動 — Nalo").
    QApplication::setApplicationName(startup::FileDescription);
    QApplication::setApplicationVersion(QStringLiteral("%1.%2.%3")
                                            .arg(startup::VersionMajor)
                                            .arg(startup::VersionMinor)
                                            .arg(startup::VersionRevision));
    QApplication::setFont(vbform::makeFont(QStringLiteral("ＭＳ Ｐゴシック"), 9));
    // The program ends when its main window has run the shut-down, not when some window closes.
    QApplication::setQuitOnLastWindowClosed(false);
    Jorv_Environment::registerEnvironmentDialogs();
    Jorv_Customer::RegisterCustomerWindows();

    const std::optional<int> ended = mdlMain::Main(QApplication::arguments().mid(1));
    if (ended)
        return *ended;
    QObject::connect(mdlMain::state().mainWindow.data(), &frmMain::unloaded, &app, &QCoreApplication::quit,
                     Qt::QueuedConnection);
    const int code = app.exec();
    // The list holds the environment to the end: destroying the window releases the last one, which
    // saves the environment's settings.
    delete mdlMain::state().mainWindow.data();
    return code;
}
