// nalodbtool <out.MDB> <script.sql>...
// Writes a new database from SQL scripts run in the order given. The file is built under a
// temporary name beside the output and renamed only when every script ran, so a failed run
// leaves no half-written database behind.
#include "db/DbUpgrade.h"
#include "platform/database/Dao.h"
#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>
#include <cstdio>
#include <exception>
#include <unistd.h>

namespace {

void complain(const QString &text)
{
    std::fprintf(stderr, "nalodbtool: %s\n", text.toLocal8Bit().constData());
}

// Removes a database file and the journal files SQLite may have left beside it.
void removeDatabaseFiles(const QString &path)
{
    for (const char *suffix : {"", "-wal", "-shm", "-journal"})
        QFile::remove(path + QString::fromLatin1(suffix));
}

bool readScript(const QString &path, QString &text, QString &error)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        error = QStringLiteral("cannot read %1: %2").arg(path, f.errorString());
        return false;
    }
    QStringDecoder utf8(QStringConverter::Utf8);
    text = utf8.decode(f.readAll());
    // A byte that does not decode would silently become U+FFFD in a name or a message.
    if (utf8.hasError()) {
        error = QStringLiteral("%1 is not valid UTF-8").arg(path);
        return false;
    }
    return true;
}

}  // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    if (args.size() < 2) {
        complain(QStringLiteral("usage: nalodbtool <out.MDB> <script.sql>..."));
        return 2;
    }
    const QString out = args.first();
    const QStringList scripts = args.mid(1);

    const QFileInfo outInfo(out);
    const QString temp = outInfo.absolutePath() + QStringLiteral("/.") + outInfo.fileName() +
                         QStringLiteral(".tmp%1").arg(::getpid());
    removeDatabaseFiles(temp);

    QString current;
    try {
        {
            dao::DatabasePtr db = dao::Database::create(temp);
            for (const QString &script : scripts) {
                current = script;
                QString text, error;
                if (!readScript(script, text, error)) {
                    complain(error);
                    db->close();
                    removeDatabaseFiles(temp);
                    return 1;
                }
                db->executeScript(text);
            }
            // The scripts write the first delivered schema; every later change is an upgrade step,
            // applied here exactly as the program applies it to an older file.
            current = QStringLiteral("upgrade steps");
            dbupgrade::upgrade(*db);
            current.clear();
            // Every relation the scripts declare must hold in the rows they wrote.
            dao::RecordsetPtr fk = db->openRecordset(QStringLiteral("PRAGMA foreign_key_check"),
                                                     dao::RecordsetType::Snapshot);
            if (!fk->eof()) {
                complain(QStringLiteral("a row of %1 has no related row in %2")
                             .arg(fk->field(0).toString(), fk->field(2).toString()));
                fk->close();
                db->close();
                removeDatabaseFiles(temp);
                return 1;
            }
            fk->close();
            db->close();
        }
        // Closing the last connection folds the write-ahead log into the file; anything left
        // beside it would mean the file alone is not the whole database.
        if (QFile::exists(temp + QStringLiteral("-wal")) && QFileInfo(temp + QStringLiteral("-wal")).size() > 0) {
            complain(QStringLiteral("the write-ahead log of %1 was not folded into the file").arg(temp));
            removeDatabaseFiles(temp);
            return 1;
        }
        QFile::remove(temp + QStringLiteral("-wal"));
        QFile::remove(temp + QStringLiteral("-shm"));
    } catch (const NlError &e) {
        complain(QStringLiteral("%1error %2 (%3): %4")
                     .arg(current.isEmpty() ? QString() : current + QStringLiteral(": "),
                          QString::number(e.number()), e.source(), e.description()));
        removeDatabaseFiles(temp);
        return 1;
    } catch (const std::exception &e) {
        complain(QStringLiteral("%1%2").arg(current.isEmpty() ? QString() : current + QStringLiteral(": "),
                                            QString::fromLocal8Bit(e.what())));
        removeDatabaseFiles(temp);
        return 1;
    }

    // rename(2) replaces an existing output in one step.
    if (::rename(QFile::encodeName(temp).constData(), QFile::encodeName(out).constData()) != 0) {
        complain(QStringLiteral("cannot rename %1 to %2").arg(temp, out));
        removeDatabaseFiles(temp);
        return 1;
    }
    return 0;
}
