#include "TakeInContext.h"

#include "platform/registry/RegistryStore.h"
#include <QFile>
#include <QFileInfo>
#include <pwd.h>
#include <unistd.h>

namespace Jorv_GetData {

TakeInView::~TakeInView() = default;
void TakeInView::setStatusText(const QString &) {}
void TakeInView::setProgress(double) {}
void TakeInView::processEvents() {}

TakeInContext::TakeInContext(const QString &sharedFolder)
    : writers(registeredWriters()), m_sharedFolder(sharedFolder)
{
    m_environment = std::make_unique<nlEnvironment>();
    m_db = m_environment->dbNalo();
    m_customers = std::make_unique<nlCustoms>();
    m_articles = std::make_unique<nlArticle>();
    if (m_db)
        m_articles->setDbNalo(m_db);
    m_establish.load();
}

QString TakeInContext::sharedFolder() const
{
    if (!m_sharedFolder.isEmpty())
        return m_sharedFolder;
    if (m_db && !m_db->path().isEmpty())
        return QFileInfo(m_db->path()).absolutePath();
    return registry::programFolder();
}

QString TakeInContext::workFolder()
{
    const QByteArray state = qgetenv("XDG_STATE_HOME");
    if (!state.isEmpty() && state.startsWith('/'))
        return QFile::decodeName(state) + QStringLiteral("/Nalo5");
    QByteArray home = qgetenv("HOME");
    if (home.isEmpty()) {
        if (const passwd *pw = ::getpwuid(::geteuid()))
            home = pw->pw_dir;
    }
    return QFile::decodeName(home) + QStringLiteral("/.local/state/Nalo5");
}

TakeInContext::~TakeInContext()
{
    // Released in the reverse order of creation: articles, customers, environment.
    m_articles.reset();
    m_customers.reset();
    m_environment.reset();
}

}  // namespace Jorv_GetData
