#include "platform/process/SingleInstance.h"

#include "platform/registry/FileReplace.h"
#include "platform/registry/RegistryStore.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>
#include <QStandardPaths>

#include <sys/stat.h>
#include <unistd.h>

namespace nlprocess {
namespace {

const QByteArray ActivateRequest = "activate\n";
const QByteArray SecondInstanceReply = "second-instance\n";
constexpr int ConnectMs = 2000;
constexpr int ReplyMs = 3000;

// A folder only this user may enter: a real folder (not a link), owned by the user, with no access
// for group or others.
bool isPrivateFolder(const QString &path)
{
    struct stat st {};
    return !path.isEmpty() && ::lstat(QFile::encodeName(path).constData(), &st) == 0 && S_ISDIR(st.st_mode)
        && st.st_uid == ::geteuid() && (st.st_mode & 077) == 0;
}

}  // namespace

QString SingleInstance::runtimeFolder()
{
    // Qt checks $XDG_RUNTIME_DIR (owner, mode 0700) and otherwise makes, or checks, a folder of the
    // user's own in the temporary folder; what it gives is checked again here, links included.
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    return isPrivateFolder(folder) ? folder : QString();
}

SingleInstance::SingleInstance(const QString &key, QObject *parent) : QObject(parent)
{
    const QString k = key.isEmpty() ? registry::programFolder() : key;
    const QByteArray hash = QCryptographicHash::hash(k.toUtf8(), QCryptographicHash::Sha1).toHex().left(16);
    const QString folder = runtimeFolder();
    if (!folder.isEmpty())
        m_name = folder + QStringLiteral("/nalo5-%1-%2").arg(::geteuid()).arg(QString::fromLatin1(hash));
}

SingleInstance::~SingleInstance()
{
    if (m_server)
        m_server->close();   // removes the socket file
}

bool SingleInstance::claim()
{
    if (m_server)
        return true;
    m_failure.clear();
    if (m_name.isEmpty()) {
        // The folder that was asked for and found unfit, or where Qt looked for one.
        const QString asked = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
        const QString fromEnvironment = qEnvironmentVariable("XDG_RUNTIME_DIR");
        m_failure = !asked.isEmpty() ? asked : !fromEnvironment.isEmpty() ? fromEnvironment : QDir::tempPath();
        return false;
    }
    // Serialises the look for a running instance and the start of listening between processes, so
    // two starts at once cannot both take the other's socket for a stale one ("<socket>.lock").
    safefile::FileLock lock(m_name);
    if (!lock.held()) {
        m_failure = m_name + QStringLiteral(".lock");
        return false;
    }
    if (askRunningInstance())
        return false;
    // Nobody answers: whatever socket file is there was left by an instance that ended badly.
    QLocalServer::removeServer(m_name);
    auto *server = new QLocalServer(this);
    server->setSocketOptions(QLocalServer::UserAccessOption);
    if (!server->listen(m_name)) {
        // Without a socket a later start would not find this one: the rule cannot be kept.
        qWarning("single instance: cannot listen on %s: %s", qPrintable(m_name), qPrintable(server->errorString()));
        delete server;
        m_failure = m_name;
        return false;
    }
    m_server = server;
    connect(m_server, &QLocalServer::newConnection, this, &SingleInstance::onNewConnection);
    return true;
}

bool SingleInstance::askRunningInstance()
{
    QLocalSocket socket;
    socket.connectToServer(m_name);
    if (!socket.waitForConnected(ConnectMs))
        return false;
    socket.write(ActivateRequest);
    socket.waitForBytesWritten(ConnectMs);
    // A listening instance counts even when it is too busy to answer in time.
    while (socket.bytesAvailable() < SecondInstanceReply.size() && socket.waitForReadyRead(ReplyMs)) {
    }
    socket.disconnectFromServer();
    return true;
}

void SingleInstance::onNewConnection()
{
    while (QLocalSocket *peer = m_server->nextPendingConnection()) {
        connect(peer, &QLocalSocket::disconnected, peer, &QObject::deleteLater);
        auto answer = [this, peer] {
            while (peer->canReadLine()) {
                if (peer->readLine() == ActivateRequest) {
                    peer->write(SecondInstanceReply);
                    peer->flush();
                    emit activateRequested();
                }
            }
        };
        connect(peer, &QLocalSocket::readyRead, this, answer);
        answer();   // a request that arrived with the connection
    }
}

}  // namespace nlprocess
