#pragma once
// Message boxes and common dialogs with the VB style numbers and answers. No code calls QMessageBox
// or QFileDialog directly: everything goes through here, so tests can script the answers and
// assert every box that was shown (text, style, title).
#include <QFont>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>
#include <vector>

class QWidget;

namespace vbmsg {

// Buttons (low bits)
constexpr int vbOKOnly = 0, vbOKCancel = 1, vbAbortRetryIgnore = 2, vbYesNoCancel = 3, vbYesNo = 4, vbRetryCancel = 5;
// Icons
constexpr int vbCritical = 16, vbQuestion = 32, vbExclamation = 48, vbInformation = 64;
// Default button
constexpr int vbDefaultButton1 = 0, vbDefaultButton2 = 256, vbDefaultButton3 = 512;
// Answers
constexpr int vbOK = 1, vbCancel = 2, vbAbort = 3, vbRetry = 4, vbIgnore = 5, vbYes = 6, vbNo = 7;

// Shows a modal box; text may hold CR LF or LF line breaks. Returns the answer.
int MsgBox(const QString &text, int style = vbOKOnly, const QString &title = QString(), QWidget *parent = nullptr);
void Beep();
// The answer of the style's default button (vbDefaultButton2 on a one-button box falls back to the first).
int DefaultAnswer(int style);

// Common dialogs; an empty result (or nullopt) means the user cancelled.
QString GetOpenFileName(QWidget *parent, const QString &title, const QString &dir, const QString &filter);
QStringList GetOpenFileNames(QWidget *parent, const QString &title, const QString &dir, const QString &filter);
// confirmOverwrite false: choosing an existing file asks nothing.
QString GetSaveFileName(QWidget *parent, const QString &title, const QString &dir, const QString &filter,
                        bool confirmOverwrite = true);
std::optional<QFont> ChooseFont(QWidget *parent, const QFont &initial);
std::optional<QString> InputBox(QWidget *parent, const QString &prompt, const QString &title, const QString &defaultText);
// A file filter in Qt's form. Also takes the common dialog's form "Text (*.txt)|*.txt|All (*.*)|*.*".
QString QtFileFilter(const QString &filter);

// A box as it was shown, for tests.
struct ShownBox {
    QString text;
    int style = 0;
    QString title;
};

// The scripted implementation for tests: while one is alive, boxes are not shown; each gets the next
// queued answer (or the default button's answer when the queue is empty) and is recorded.
// File, font and input dialogs take the next queued result of their kind (empty = cancelled).
class ScriptedDialogs {
public:
    ScriptedDialogs();
    ~ScriptedDialogs();
    ScriptedDialogs(const ScriptedDialogs &) = delete;
    ScriptedDialogs &operator=(const ScriptedDialogs &) = delete;
    void answer(int vbAnswer);                 // queue the answer to the next message box
    void fileName(const QString &path);        // queue the result of the next file dialog
    void fileNames(const QStringList &paths);  // queue the result of the next multi-file dialog
    void font(std::optional<QFont> f);         // queue the result of the next font dialog
    void input(std::optional<QString> text);   // queue the result of the next input box
    const std::vector<ShownBox> &boxes() const { return m_boxes; }
    int beeps() const { return m_beeps; }
    void clear() { m_boxes.clear(); m_beeps = 0; }
    // Called while a box is "shown" (lets a test inspect the state at that moment).
    std::function<void(const ShownBox &)> onBox;

    // internal
    std::vector<int> m_answers;
    std::vector<QString> m_files;
    std::vector<std::optional<QFont>> m_fonts;
    std::vector<std::optional<QString>> m_inputs;
    std::vector<ShownBox> m_boxes;
    int m_beeps = 0;
    ScriptedDialogs *m_previous = nullptr;     // scripts nest: the outer one is active again afterwards
};

}  // namespace vbmsg
