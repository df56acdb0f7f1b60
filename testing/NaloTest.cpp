#include "NaloTest.h"
#include <QDir>
#include <QFile>
#include <stdexcept>
#include <sys/wait.h>
#include <unistd.h>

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

QString inProcessOfOrdinaryUser(const std::function<QString()> &f)
{
    int fds[2];
    if (::pipe(fds) != 0)
        return QStringLiteral("no pipe");
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(fds[0]);
        if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0))
            ::_exit(2);
        const QByteArray out = f().toUtf8();
        [[maybe_unused]] const auto written = ::write(fds[1], out.constData(), size_t(out.size()));
        ::_exit(0);
    }
    ::close(fds[1]);
    QByteArray in;
    char buf[512];
    ssize_t n;
    while ((n = ::read(fds[0], buf, sizeof buf)) > 0)
        in.append(buf, n);
    ::close(fds[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    return QString::fromUtf8(in);
}

}  // namespace nalotest

namespace nalotest {

bool inOtherProcess(const std::function<void()> &f)
{
    const pid_t child = ::fork();
    if (child == 0) {
        try {
            f();
        } catch (...) {
            ::_exit(1);
        }
        ::_exit(0);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace nalotest
