#pragma once
// One running instance per user and installation, through a local socket. The first instance
// listens; a later one connects, asks it to activate its window and learns that it is the second.
// A socket left behind by a crashed instance is found dead and replaced.
// The socket and the lock beside it live in the user's runtime folder ($XDG_RUNTIME_DIR, or when
// that is unset or unfit the private folder Qt makes for the user), which must be a folder of the
// user's own that nobody else may enter; never in the shared temporary folder, where another user
// could take the names first. When the rule cannot be kept (no such folder, a lock or socket that
// cannot be made) claim() fails and says why, so that the program can refuse to run twice unseen.
#include <QObject>
#include <QString>

class QLocalServer;

namespace nlprocess {

class SingleInstance : public QObject {
    Q_OBJECT
public:
    // key names the installation; empty: the program folder. The socket's name adds the user id.
    explicit SingleInstance(const QString &key = QString(), QObject *parent = nullptr);
    ~SingleInstance() override;

    // True when no other instance runs (this one now answers later starts). False when another
    // instance answered (it has been asked to activate its window), or when it cannot be known
    // (failed() then holds the file that could not be made).
    bool claim();
    bool isFirst() const { return m_server != nullptr; }
    bool failed() const { return !m_failure.isEmpty(); }
    QString failure() const { return m_failure; }
    // The socket's full path (empty when there is no runtime folder to hold it).
    QString serverName() const { return m_name; }

    // The user's private runtime folder; empty when there is none fit for the purpose.
    static QString runtimeFolder();

signals:
    // Another start asked this instance to bring its window to the front.
    void activateRequested();

private:
    bool askRunningInstance();
    void onNewConnection();

    QString m_name;
    QString m_failure;
    QLocalServer *m_server = nullptr;
};

}  // namespace nlprocess
