#include "TakeInContext.h"

#include "platform/registry/RegistryStore.h"

namespace Jorv_GetData {

TakeInView::~TakeInView() = default;
void TakeInView::setStatusText(const QString &) {}
void TakeInView::setProgress(double) {}
void TakeInView::processEvents() {}

TakeInContext::TakeInContext(const QString &programFolder)
    : writers(registeredWriters()),
      m_programFolder(programFolder.isEmpty() ? registry::programFolder() : programFolder)
{
    m_environment = std::make_unique<nlEnvironment>();
    m_db = m_environment->dbNalo();
    m_customers = std::make_unique<nlCustoms>();
    m_articles = std::make_unique<nlArticle>();
    if (m_db)
        m_articles->setDbNalo(m_db);
    m_establish.load();
}

TakeInContext::~TakeInContext()
{
    // Released in the reverse order of creation: articles, customers, environment.
    m_articles.reset();
    m_customers.reset();
    m_environment.reset();
}

}  // namespace Jorv_GetData
