/*
 * Holds the state behind the article window: the fields being edited, the record as last read, the
 * changed flag and the key of its list item. Item click, New and close pass through askToSave,
 * which may run save; save validates, writes through modArticle and then brings list and state
 * into line. An empty id marks a new article and decides between insert and update.
 */
#include "ArticleEditor.h"
#include "ArticleChecks.h"
#include "modArticle.h"
#include "common/NlError.h"
#include "platform/ui/MsgBox.h"

ArticleEditor::ArticleEditor(ArticleListModel &list) : m_list(list)
{
    m_fields.quantity = QStringLiteral("0");
}

QString ArticleEditor::field(Field f) const
{
    switch (f) {
    case Field::Code: return m_fields.code;
    case Field::MyCode: return m_fields.myCode;
    case Field::Name: return m_fields.name;
    case Field::NameKanji: return m_fields.nameKanji;
    case Field::Quantity: return m_fields.quantity;
    }
    return QString();
}

int ArticleEditor::currentRow() const
{
    return m_currentKey.isEmpty() ? -1 : m_list.RowOfKey(m_currentKey);
}

void ArticleEditor::load()
{
    // Without a cache the list stays empty and a new record is started. Items are added without
    // looking for an existing key, so the list is expected to be empty here.
    if (const auto cache = modArticle::Cache()) {
        for (const typeArticleMaster &rec : cache->Items())
            m_list.AddOrUpdate(rec, false);
    }
    if (m_list.rowCount() > 0)
        showItem(0);
    else
        newArticle();
}

void ArticleEditor::setField(Field f, const QString &text)
{
    QString *target = nullptr;
    switch (f) {
    case Field::Code: target = &m_fields.code; break;
    case Field::MyCode: target = &m_fields.myCode; break;
    case Field::Name: target = &m_fields.name; break;
    case Field::NameKanji: target = &m_fields.nameKanji; break;
    case Field::Quantity: target = &m_fields.quantity; break;
    }
    // Writing back the same text must not raise the changed flag, or the question about saving
    // would appear without an edit.
    if (*target == text)
        return;
    *target = text;
    m_changed = true;
}

ArticleEditor::Answer ArticleEditor::askToSave()
{
    if (!m_changed)
        return Answer::Go;
    const int answer = vbmsg::MsgBox(QStringLiteral("内容が変更されています\r\n保存しますか"),
                                     vbmsg::vbYesNoCancel | vbmsg::vbQuestion, QStringLiteral("変更保存 確認..."),
                                     m_parent);
    if (answer == vbmsg::vbCancel)
        return Answer::Stop;
    // A failed save counts as Stop, so the edits stay on screen. No lets the caller go on and drop
    // them.
    if (answer == vbmsg::vbYes && !save())
        return Answer::Stop;
    return Answer::Go;
}

void ArticleEditor::show(const typeArticleMaster &rec)
{
    // This copy is what save hands to UpdateArticleRow for comparison. m_currentKey is not touched
    // here; the callers keep it in step.
    m_asRead = rec;
    m_fields.id = QString::number(rec.ID);
    m_fields.code = rec.Code;
    m_fields.myCode = rec.MyCode;
    m_fields.name = rec.Name;
    m_fields.nameKanji = rec.NameKanji;
    m_fields.quantity = ArticleChecks::QuantityText(rec.Quantity);
    m_changed = false;
}

void ArticleEditor::showItem(int row)
{
    show(m_list.Record(row));
    m_currentKey = m_list.Key(row);
}

bool ArticleEditor::clickItem(int row)
{
    if (row < 0 || row >= m_list.rowCount())
        return false;
    // A save may add an item and move the rows: hold on to the clicked one by its key.
    const QString clicked = m_list.Key(row);
    if (askToSave() == Answer::Stop)
        return false;
    // If row 2 was clicked and the save moves the edited item from row 5 to row 0, the clicked
    // item is now at row 3.
    const int now = m_list.RowOfKey(clicked);
    if (now < 0)
        return false;
    showItem(now);
    return true;
}

bool ArticleEditor::newArticle()
{
    if (askToSave() == Answer::Stop)
        return false;
    m_fields = ArticleFields{};
    m_fields.quantity = QStringLiteral("0");
    m_changed = false;
    m_currentKey.clear();
    return true;
}

bool ArticleEditor::save()
{
    // Runs before the fields are read, because the check may replace a field's text through
    // setField.
    if (beforeSave && !beforeSave())
        return false;
    if (ArticleChecks::IsBlank(m_fields.code)) {
        vbmsg::MsgBox(QStringLiteral("発注者品名ｺｰﾄﾞを入力してください"), vbmsg::vbOKOnly | vbmsg::vbExclamation,
                      QStringLiteral("品名ﾏｽﾀ - 登録..."), m_parent);
        return false;
    }
    typeArticleMaster rec;
    // The empty id of a new article gives 0.
    rec.ID = ArticleListModel::IdOfKey(m_fields.id);
    rec.Code = m_fields.code;
    rec.MyCode = m_fields.myCode;
    rec.Name = m_fields.name;
    rec.NameKanji = m_fields.nameKanji;
    try {
        rec.Quantity = ArticleChecks::QuantityValue(m_fields.quantity);
    } catch (const NlError &) {
        return false;
    }

    modArticle::SetMessageParent(m_parent);
    if (!m_fields.id.isEmpty()) {
        if (!modArticle::UpdateArticleRow(rec, &m_asRead)) {
            // Another program changed the article and the clerk chose to load it as it now stands.
            const auto cache = modArticle::Cache();
            const QString key = ArticleCollection::KeyOf(rec.ID);
            // A cached record that differs from the one read shows that the article was reloaded;
            // on other failures the edits are left alone. The result stays false after a reload
            // too, so an action waiting in askToSave does not go on.
            if (cache && cache->Contains(key) && !(cache->Item(key) == m_asRead)) {
                const typeArticleMaster current = cache->Item(key);
                m_list.AddOrUpdate(current, true);
                show(current);
            }
            return false;
        }
        m_list.AddOrUpdate(rec, true);
        show(rec);
        // The row as the table now holds it (the quantity kept to four places) is the one read.
        if (const auto cache = modArticle::Cache(); cache && cache->Contains(ArticleCollection::KeyOf(rec.ID)))
            m_asRead = cache->Item(ArticleCollection::KeyOf(rec.ID));
        return true;
    }
    if (!modArticle::InsertArticleRow(rec))
        return false;
    // The returned key ties the shown record to its new item, which lets currentRow find it.
    m_currentKey = m_list.AddOrUpdate(rec, false);
    show(rec);
    return true;
}

void ArticleEditor::deleteCurrent()
{
    // Reset first, so that the early returns below do not report a new record left from an earlier
    // deletion.
    m_newStarted = false;
    if (m_fields.id.isEmpty()) {
        vbmsg::Beep();
        return;
    }
    const int row = currentRow();
    if (row < 0)
        return;
    const QString question = QLatin1Char('[') + m_list.Text(row, ArticleListModel::ColName)
        + QStringLiteral("] を削除してよろしいですか");
    // The second button, No, is the default, so a stray Enter does not delete.
    const int answer = vbmsg::MsgBox(question, vbmsg::vbYesNo | vbmsg::vbQuestion | vbmsg::vbDefaultButton2,
                                     QStringLiteral("品名削除"), m_parent);
    if (answer != vbmsg::vbYes)
        return;
    modArticle::SetMessageParent(m_parent);
    if (!modArticle::DeleteArticleRow(ArticleListModel::IdOfKey(m_fields.id)))
        return;

    // The item that follows takes the deleted one's place; past the end, the new last item.
    int p = row + 1;
    m_list.RemoveRow(row);
    m_currentKey.clear();
    // p counts from one. Deleting row 2 of five gives p = 3 with four left, so row 2, the
    // follower, is shown; deleting row 4 gives 5, cut to 4, so row 3 is shown. Deleting the sole
    // item gives 0 and starts a new record.
    if (m_list.rowCount() < p)
        p = m_list.rowCount();
    // Cleared before newArticle, which would otherwise ask whether to save edits to the deleted
    // article.
    m_changed = false;
    if (p > 0) {
        showItem(p - 1);
    } else {
        newArticle();
        m_newStarted = true;
    }
}

void ArticleEditor::columnClick(int column)
{
    m_list.ColumnClick(column);
}

bool ArticleEditor::requestClose()
{
    if (!m_changed)
        return true;
    return askToSave() == Answer::Go;
}
