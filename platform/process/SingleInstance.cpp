#include "platform/process/SingleInstance.h"

#include "platform/registry/RegistryStore.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace nlprocess {
namespace {

const QByteArray ActivateRequest = "activate\n";
const QByteArray SecondInstanceReply = "second-instance\n";
constexpr int ConnectMs = 2000;
constexpr int ReplyMs = 3000;

// Serialises the look for a running instance and the start of listening between processes, so two
// starts at once cannot both take the other's socket for a stale one.
class StartLock {
public:
    explicit StartLock(const QString &path)
    {
        m_fd = ::open(QFile::encodeName(path).constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        if (m_fd < 0)
            return;
        while (::flock(m_fd, LOCK_EX) != 0 && errno == EINTR) {
        }
    }
    ~StartLock()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
private:
    int m_fd = -1;
};

}  // namespace

SingleInstance::SingleInstance(const QString &key, QObject *parent) : QObject(parent)
{
    const QString k = key.isEmpty() ? registry::programFolder() : key;
    const QByteArray hash = QCryptographicHash::hash(k.toUtf8(), QCryptographicHash::Sha1).toHex().left(16);
    m_name = QStringLiteral("nalo5-%1-%2").arg(::getuid()).arg(QString::fromLatin1(hash));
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
    StartLock lock(QDir::tempPath() + QLatin1Char('/') + m_name + QStringLiteral(".lock"));
    if (askRunningInstance())
        return false;
    // Nobody answers: whatever socket file is there was left by an instance that ended badly.
    QLocalServer::removeServer(m_name);
    auto *server = new QLocalServer(this);
    server->setSocketOptions(QLocalServer::UserAccessOption);
    if (!server->listen(m_name)) {
        // Without a socket the rule cannot be kept, but the program still runs.
        qWarning("single instance: cannot listen on %s: %s", qPrintable(m_name), qPrintable(server->errorString()));
        delete server;
        return true;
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
