#pragma once
// What every benchmark does before its QApplication: it runs without a display when there is none,
// and reads and writes settings in a temporary tree, never the user's or the machine's.
#include <QByteArray>
#include <QTemporaryDir>

namespace nalobench {

inline void isolate(const QTemporaryDir &dir)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("NALO5_USER_REGISTRY", dir.filePath(QStringLiteral("user.ini")).toLocal8Bit());
    qputenv("NALO5_MACHINE_REGISTRY", dir.filePath(QStringLiteral("machine.ini")).toLocal8Bit());
}

}  // namespace nalobench
