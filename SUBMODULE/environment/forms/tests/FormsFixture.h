#pragma once
// Test support for the environment library's windows: the system printer settings replaced by a
// recorder, and a way to act on a modal dialog while it is shown.
#include "SUBMODULE/environment/forms/SystemPrinterSettings.h"
#include "testing/ModalWatch.h"
#include <QApplication>
#include <QTest>
#include <QTimer>
#include <QWidget>
#include <functional>
#include <gtest/gtest.h>

// For its life the system's printer settings are a recorder: xdg-open "is installed", the scheduler
// runs as `scheduler` says, and every program start is kept instead of run.
class RecordedSystemSettings {
public:
    struct Start {
        QString program;
        QStringList arguments;
    };
    explicit RecordedSystemSettings(bool scheduler = true) : m_saved(Jorv_Environment::systemPrinterSettings())
    {
        auto &s = Jorv_Environment::systemPrinterSettings();
        s.findProgram = [](const QString &p) { return QStringLiteral("/usr/bin/") + p; };
        s.schedulerRunning = [this] { return running; };
        s.startProgram = [this](const QString &program, const QStringList &args) {
            starts.push_back({program, args});
            return true;
        };
        running = scheduler;
    }
    ~RecordedSystemSettings() { Jorv_Environment::systemPrinterSettings() = m_saved; }
    bool running = true;
    std::vector<Start> starts;

private:
    Jorv_Environment::SystemPrinterSettings m_saved;
};

// Runs `act` on the modal dialog of type T once it is shown (by the call that follows).
template <typename T>
void whenShown(std::function<void(T *)> act)
{
    auto *timer = new QTimer;
    timer->setInterval(10);
    QObject::connect(timer, &QTimer::timeout, [timer, act] {
        if (auto *w = qobject_cast<T *>(QApplication::activeModalWidget()); w && w->isVisible()) {
            timer->stop();
            timer->deleteLater();
            // Focus moves only inside the active window: a dialog that never becomes active fails the
            // test and is closed, so that the call that showed it returns, rather than being acted on.
            w->activateWindow();
            if (!QTest::qWaitForWindowActive(w)) {
                ADD_FAILURE() << "the dialog " << w->objectName().toStdString() << " never became the active window";
                nalotest::closeModal(w);
                return;
            }
            act(w);
        }
    });
    timer->start();
}

// Types text character by character as key events (any script, not only ASCII).
inline void typeText(QWidget *w, const QString &text)
{
    for (QChar c : text) {
        QTest::sendKeyEvent(QTest::Press, w, Qt::Key_unknown, QString(c), Qt::NoModifier);
        QTest::sendKeyEvent(QTest::Release, w, Qt::Key_unknown, QString(c), Qt::NoModifier);
    }
}
