#include "platform/ui/LockWait.h"
#include <QApplication>
#include <QDir>
#include <QTemporaryDir>
#include <gtest/gtest.h>

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // Every test process has settings trees and a runtime folder (single-instance socket) of its own:
    // tests run side by side never wait on each other's files or find each other's program.
    QString root = qEnvironmentVariable("NALO_TEST_ROOT");
    if (root.isEmpty())
        root = QDir::tempPath();
    QDir().mkpath(root);
    QTemporaryDir own(root + QStringLiteral("/process-XXXXXX"));
    if (!own.isValid())
        return 2;
    qputenv("NALO5_USER_REGISTRY", QFile::encodeName(own.filePath(QStringLiteral("user-registry.ini"))));
    qputenv("NALO5_MACHINE_REGISTRY", QFile::encodeName(own.filePath(QStringLiteral("machine-registry.ini"))));
    QDir(own.path()).mkdir(QStringLiteral("runtime"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(own.filePath(QStringLiteral("runtime"))));
    QApplication app(argc, argv);
    // The program's waits for another program's lock, as the program installs them.
    lockwait::install();
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
