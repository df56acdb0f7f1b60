/*
 * Lets one copy of the program run per key and sends later starts away. A start builds a guard and
 * claims the key; only a guard whose claim succeeded goes into the process-wide holder. The
 * listening connects to that held guard, so it has an effect only after a successful claim.
 */
#include "modInstance.h"
#include "StartupRules.h"
#include "platform/registry/modRegistry.h"
#include "platform/process/SingleInstance.h"
#include "platform/registry/RegistryStore.h"
#include "platform/ui/MsgBox.h"
#include <QApplication>
#include <QWidget>
#include <memory>

namespace modInstance {

namespace {

// Empty until a claim succeeds and again after release(), so users test it first.
std::unique_ptr<nlprocess::SingleInstance> &instance()
{
    static std::unique_ptr<nlprocess::SingleInstance> held;
    return held;
}

}  // namespace

QString instanceKey()
{
    return registry::programFolder() + u'|' + registry::treePath(registry::Hive::CurrentUser);
}

std::optional<int> refuseSecondInstance()
{
    auto guard = std::make_unique<nlprocess::SingleInstance>(instanceKey());
    if (guard->claim()) {
        instance() = std::move(guard);
        return std::nullopt;
    }
    // Asked before the message below: a lock that could not be made would otherwise be reported as
    // a running copy.
    if (guard->failed()) {
        vbmsg::MsgBox(startup::FileDescription
                          + QStringLiteral(" の起動を確認するためのファイルを作成できないため、起動できません\r\n\r\n")
                          + guard->failure(),
                      vbmsg::vbCritical, QStringLiteral("複数起動"));
        return 1;
    }
    vbmsg::MsgBox(startup::FileDescription + QStringLiteral(" は既に起動されています"), vbmsg::vbCritical,
                  QStringLiteral("複数起動"));
    return 0;
}

bool activateWindowTitled(const QString &title)
{
    for (QWidget *w : QApplication::topLevelWidgets()) {
        if (!w->isVisible() || w->windowTitle() != title)
            continue;
        if (w->isMinimized())
            w->showNormal();
        w->raise();
        w->activateWindow();
        return true;
    }
    return false;
}

void listenForActivation(QWidget *mainWindow)
{
    if (!instance() || !mainWindow)
        return;
    // The title is read at each request, so a later change of the setting counts. With the window
    // as context, the connection ends when the window is destroyed.
    QObject::connect(instance().get(), &nlprocess::SingleInstance::activateRequested, mainWindow, [] {
        activateWindowTitled(modRegistry::GetMachineSetting(QString(), QStringLiteral("Title"), QStringLiteral("Nalo")));
    });
}

void release() { instance().reset(); }

}  // namespace modInstance
