#pragma once
// The print-history library's public class: shows the history window over the open database.
#include "platform/database/Dao.h"
#include <QString>

class nlPrintLog {
public:
    // Loads the history; shows the window modally, or tells that there is none.
    void ShowLog();
    void setDbNalo(const dao::DatabasePtr &db) { m_dbNalo = db; }
    dao::DatabasePtr dbNalo() const { return m_dbNalo; }

    QString GetDllVersion() const;
    QString GetFileName() const;
    QString GetFileDescription() const;

private:
    dao::DatabasePtr m_dbNalo;
};
