#include "NaloTest.h"
#include <QDir>
#include <QFile>
#include <stdexcept>

namespace nalotest {

TempDir::TempDir()
{
    QString root = qEnvironmentVariable("NALO_TEST_ROOT");
    if (root.isEmpty())
        root = QDir::tempPath();
    QDir().mkpath(root);
    m_dir = std::make_unique<QTemporaryDir>(root + QStringLiteral("/nalo-XXXXXX"));
    if (!m_dir->isValid())
        throw std::runtime_error("cannot create a temporary folder");
}

TempRegistry::TempRegistry(bool machineReadOnly)
    : m_oldUser(qgetenv("NALO5_USER_REGISTRY")),
      m_oldMachine(qgetenv("NALO5_MACHINE_REGISTRY")),
      m_oldRo(qgetenv("NALO5_MACHINE_REGISTRY_READONLY"))
{
    qputenv("NALO5_USER_REGISTRY", userPath().toLocal8Bit());
    qputenv("NALO5_MACHINE_REGISTRY", machinePath().toLocal8Bit());
    setMachineReadOnly(machineReadOnly);
}

TempRegistry::~TempRegistry()
{
    auto restore = [](const char *name, const QByteArray &old) {
        if (old.isNull())
            qunsetenv(name);
        else
            qputenv(name, old);
    };
    restore("NALO5_USER_REGISTRY", m_oldUser);
    restore("NALO5_MACHINE_REGISTRY", m_oldMachine);
    restore("NALO5_MACHINE_REGISTRY_READONLY", m_oldRo);
}

void TempRegistry::setMachineReadOnly(bool ro)
{
    if (ro)
        qputenv("NALO5_MACHINE_REGISTRY_READONLY", "1");
    else
        qunsetenv("NALO5_MACHINE_REGISTRY_READONLY");
}

QString TempRegistry::userPath() const { return m_dir.file(QStringLiteral("user-registry.ini")); }
QString TempRegistry::machinePath() const { return m_dir.file(QStringLiteral("machine-registry.ini")); }

TempDatabase::TempDatabase()
{
    m_path = m_dir.file(QStringLiteral("Nalo5.MDB"));
    if (!QFile::copy(QStringLiteral(NALO_TEMPLATE_DB), m_path))
        throw std::runtime_error("cannot copy the template database " NALO_TEMPLATE_DB);
    QFile::setPermissions(m_path, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther);
}

QString sourcePath(const QString &relative)
{
    return QStringLiteral(NALO_SOURCE_DIR "/") + relative;
}

NlError errorOf(const std::function<void()> &f)
{
    try {
        f();
    } catch (const NlError &e) {
        return e;
    }
    return NlError(0, QString(), QString());
}

qint32 errorNumberOf(const std::function<void()> &f)
{
    return errorOf(f).number();
}

}  // namespace nalotest
