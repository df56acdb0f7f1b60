#pragma once
// The sub-code editor of the customer dialog without its widgets: the list lines, the entry boxes,
// the buttons' enabled states, and the questions and messages of New, Save, Delete, the list click
// and the shortening of sub codes when the customer code grows. The window mirrors this state into
// its controls after every call and hands every user change to it.
//
// The entry has unsaved changes exactly while Save is enabled: any change of a box's text enables it.
#include <QString>
#include <functional>
#include <vector>

namespace Jorv_Customer {

class SubCodeEditor {
public:
    // A list line: sub code, TAB, sub name; sequence is the stored SubSequence (0 for a line added here).
    struct Line {
        QString text;
        qint32 sequence = 0;
    };
    enum class Focus { None, SubCode, SubName };
    static constexpr int SubNameMaxLength = 30;

    static QString codePart(const QString &line);   // before the first TAB
    static QString namePart(const QString &line);   // after the first TAB
    static QString makeLine(const QString &code, const QString &name);

    // Filling: lines as stored, no click.
    void addLine(const QString &code, const QString &name, qint32 sequence);

    const std::vector<Line> &lines() const { return m_lines; }
    int selectedIndex() const { return m_selected; }
    QString subCode() const { return m_subCode; }
    QString subName() const { return m_subName; }
    bool boxesEnabled() const { return m_boxesEnabled; }
    bool newEnabled() const { return m_newEnabled; }
    bool saveEnabled() const { return m_saveEnabled; }
    bool deleteEnabled() const { return m_deleteEnabled; }
    int subCodeMaxLength() const { return m_subCodeMaxLength; }
    int lastSubIndex() const { return m_lastSubIndex; }
    // Where the focus should go after the last operation (taken once).
    Focus takeFocusRequest();

    // A change of a box's text (typed or set): enables Save when the text differs.
    void setSubCode(const QString &text);
    void setSubName(const QString &text);

    // The list's selection set by the user or the program (-1: none); a change runs the list click.
    void select(int index);
    // "新規(&A)"
    void newEntry();
    // "保存(&S)" and the save question: true when the entry is in the list.
    bool saveEntry();
    // "削除"
    void deleteSelected();
    // The save question of the OK button: false when the dialog must stay open.
    bool offerSaveOnClose();
    // The check when the focus leaves the sub-code box: false keeps the focus there.
    bool checkSubCodeOnLeave();
    // True when another line than index has exactly this code.
    bool isSubCodeInList(const QString &code, int index) const;

    // The customer code grew: sub codes cut to their last n characters, duplicates removed.
    void adjustToLongerCode(int n);
    // A code of full length: every line removed (after the code check's message).
    void removeAllLines();
    // The editor closed again after a code check; maxLength is 12 minus the code's length.
    void closeEditor(int maxLength);
    void setSubCodeMaxLength(int maxLength) { m_subCodeMaxLength = maxLength; }

    // Called before a message that follows a change of the lines, so the window shows the lines the
    // message speaks of.
    void setBeforeMessage(std::function<void()> show) { m_beforeMessage = std::move(show); }

private:
    void listClick();
    bool askSave(const QString &title);
    void removeLine(int index);

    std::vector<Line> m_lines;
    std::function<void()> m_beforeMessage;
    int m_selected = -1;
    QString m_subCode;
    QString m_subName;
    bool m_boxesEnabled = false;
    bool m_newEnabled = true;
    bool m_saveEnabled = false;
    bool m_deleteEnabled = false;
    int m_subCodeMaxLength = 12;
    int m_lastSubIndex = -1;
    bool m_subListBusy = false;
    Focus m_focus = Focus::None;
};

}  // namespace Jorv_Customer
