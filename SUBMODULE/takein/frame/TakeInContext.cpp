#include "TakeInContext.h"

#include "platform/files/FileSteps.h"
#include "platform/registry/RegistryStore.h"
#include "platform/ui/MsgBox.h"
#include <QFile>
#include <QFileInfo>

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

QString TakeInContext::workFolder() { return safefile::clerkStateFolder(); }

bool makeOwnFolder(const QByteArray &folder) { return safefile::makeOwnFolder(folder); }

namespace {
// The run that holds the take-in's boxes back, if any (the take-in runs on the user-interface thread).
HeldBoxes *heldBoxes = nullptr;
}  // namespace

void tellClerk(const QString &text, int style, const QString &title)
{
    if (heldBoxes)
        heldBoxes->m_boxes.push_back({text, style, title});
    else
        vbmsg::MsgBox(text, style, title);
}

HeldBoxes::HeldBoxes() : m_previous(heldBoxes)
{
    heldBoxes = this;
}

HeldBoxes::~HeldBoxes()
{
    heldBoxes = m_previous;
    if (m_previous)
        m_previous->m_boxes.insert(m_previous->m_boxes.end(), m_boxes.begin(), m_boxes.end());
    else
        showHeld();
}

void HeldBoxes::showHeld()
{
    // A box shown may let events run; what is told meanwhile waits for the next call.
    std::vector<Box> boxes;
    boxes.swap(m_boxes);
    for (const Box &b : boxes)
        vbmsg::MsgBox(b.text, b.style, b.title);
}

TakeInContext::~TakeInContext()
{
    // Released in the reverse order of creation: articles, customers, environment.
    m_articles.reset();
    m_customers.reset();
    m_environment.reset();
}

}  // namespace Jorv_GetData
