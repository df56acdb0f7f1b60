#pragma once
// One running instance per user and installation, through a local socket. The first instance
// listens; a later one connects, asks it to activate its window and learns that it is the second.
// A socket left behind by a crashed instance is found dead and replaced.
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
    // instance answered; it has been asked to activate its window.
    bool claim();
    bool isFirst() const { return m_server != nullptr; }
    QString serverName() const { return m_name; }

signals:
    // Another start asked this instance to bring its window to the front.
    void activateRequested();

private:
    bool askRunningInstance();
    void onNewConnection();

    QString m_name;
    QLocalServer *m_server = nullptr;
};

}  // namespace nlprocess
