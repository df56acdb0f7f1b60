#pragma once
// What the article window does, without the window: the shown record, whether it was edited,
// which list item is its own, and the commands New, Save, Delete, item click and close with the
// question about unsaved edits. The window mirrors the fields and the selection after each command.
#include "ArticleListModel.h"
#include <QString>
#include <functional>

class QWidget;

struct ArticleFields {
    QString id;          // empty for a new article
    QString code;
    QString myCode;
    QString name;
    QString nameKanji;
    QString quantity;
};

class ArticleEditor {
public:
    enum class Field { Code, MyCode, Name, NameKanji, Quantity };

    explicit ArticleEditor(ArticleListModel &list);

    // Owner of the boxes the commands show.
    void setMessageParent(QWidget *parent) { m_parent = parent; }
    // Runs before every save: the window checks the field that has the focus, as leaving it would.
    // A false result stops the save.
    std::function<bool()> beforeSave;

    const ArticleFields &fields() const { return m_fields; }
    QString field(Field f) const;
    bool changed() const { return m_changed; }
    // The list row of the shown record's item; -1 for a new record.
    int currentRow() const;
    QString currentKey() const { return m_currentKey; }

    // Fills the list from the article cache and shows its first item, or starts a new record.
    void load();
    // An edit of a field; a text equal to the one shown is no edit.
    void setField(Field f, const QString &text);

    // The user picked the item at row. False when the question was cancelled or the save failed:
    // the shown record stays, and its item (if any) is to be selected again.
    bool clickItem(int row);
    // Starts a new record. True when the fields were cleared (the window puts the focus into the code).
    bool newArticle();
    bool save();
    // Deletes the shown article after asking. The window reselects and, when a new record
    // results, puts the focus into the code field (newRecordStarted).
    void deleteCurrent();
    bool newRecordStarted() const { return m_newStarted; }
    void columnClick(int column);

    // The close box: true when the window may close.
    bool requestClose();

private:
    enum class Answer { Go, Stop };
    // The question about unsaved edits; Yes saves. Go means the action may go on.
    Answer askToSave();
    void show(const typeArticleMaster &rec);
    void showItem(int row);

    ArticleListModel &m_list;
    ArticleFields m_fields;
    // The shown article as it was read: a save is refused when the row no longer holds it.
    typeArticleMaster m_asRead;
    bool m_changed = false;
    QString m_currentKey;
    bool m_newStarted = false;
    QWidget *m_parent = nullptr;
};
