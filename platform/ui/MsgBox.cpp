#include "platform/ui/MsgBox.h"
#include "platform/ui/QtTranslation.h"
#include "platform/ui/FileDialogSetup.h"
#include "platform/ui/FontDialogSetup.h"

#include <QApplication>
#include <QFileDialog>
#include <QFontDialog>
#include <QFontMetrics>
#include <QGridLayout>
#include <QInputDialog>
#include <QMessageBox>
#include <QPushButton>
#include <QRegularExpression>

namespace vbmsg {
namespace {

ScriptedDialogs *g_script = nullptr;

// The buttons of a style, left to right, as their answers.
std::vector<int> buttonsOf(int style)
{
    switch (style & 0xF) {
    case vbOKCancel: return {vbOK, vbCancel};
    case vbAbortRetryIgnore: return {vbAbort, vbRetry, vbIgnore};
    case vbYesNoCancel: return {vbYes, vbNo, vbCancel};
    case vbYesNo: return {vbYes, vbNo};
    case vbRetryCancel: return {vbRetry, vbCancel};
    default: return {vbOK};
    }
}

QString buttonText(int answer)
{
    switch (answer) {
    case vbOK: return QStringLiteral("OK");
    case vbCancel: return QStringLiteral("キャンセル");
    case vbAbort: return QStringLiteral("中止(&A)");
    case vbRetry: return QStringLiteral("再試行(&R)");
    case vbIgnore: return QStringLiteral("無視(&I)");
    case vbYes: return QStringLiteral("はい(&Y)");
    case vbNo: return QStringLiteral("いいえ(&N)");
    }
    return QString();
}

// Esc and the close box answer Cancel where there is one, OK on a box with only OK, and nothing otherwise.
int escapeAnswer(const std::vector<int> &buttons)
{
    for (int b : buttons)
        if (b == vbCancel)
            return vbCancel;
    if (buttons.size() == 1)
        return buttons.front();
    return 0;
}

QMessageBox::Icon iconOf(int style)
{
    switch (style & 0x70) {
    case vbCritical: return QMessageBox::Critical;
    case vbQuestion: return QMessageBox::Question;
    case vbExclamation: return QMessageBox::Warning;
    case vbInformation: return QMessageBox::Information;
    default: return QMessageBox::NoIcon;
    }
}

QString lineBreaks(const QString &text)
{
    QString t = text;
    t.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    t.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return t;
}

QWidget *ownerOr(QWidget *parent)
{
    return parent ? parent : QApplication::activeWindow();
}

// Qt's dialogs speak Japanese also where a library shows them without the program.
QWidget *dialogOwner(QWidget *parent)
{
    vbform::installQtTranslation();
    return ownerOr(parent);
}

// The width a window needs to show the whole of its title in the title bar. Window managers draw
// titles in bold, beside the window's icon and its three buttons, each about two and a half lines of
// text wide, with the gaps between them.
int titleBarWidth(const QString &title, const QWidget *window)
{
    QFont font = window->font();
    font.setBold(true);
    const QFontMetrics metrics(font);
    return metrics.horizontalAdvance(title) + 10 * metrics.height();
}

// A box is at least as wide as its title bar needs, so the title is never cut.
void keepTitleWhole(QMessageBox &box)
{
    auto *grid = qobject_cast<QGridLayout *>(box.layout());
    if (!grid)
        return;
    grid->addItem(new QSpacerItem(titleBarWidth(box.windowTitle(), &box), 0, QSizePolicy::Minimum, QSizePolicy::Fixed),
                  grid->rowCount(), 0, 1, grid->columnCount());
}

template <typename T>
T takeFront(std::vector<T> &queue, T empty)
{
    if (!queue.empty()) {
        // Swapped out rather than moved into a new value: GCC's optimiser takes a moved empty
        // std::optional<QString> for one read uninitialised.
        std::swap(empty, queue.front());
        queue.erase(queue.begin());
    }
    return empty;
}

}  // namespace

int DefaultAnswer(int style)
{
    const std::vector<int> buttons = buttonsOf(style);
    const size_t index = size_t((style >> 8) & 0xF);
    return index < buttons.size() ? buttons[index] : buttons.front();
}

int MsgBox(const QString &text, int style, const QString &title, QWidget *parent)
{
    if (ScriptedDialogs *s = g_script) {
        const ShownBox box{text, style, title};
        s->m_boxes.push_back(box);
        if (s->onBox)
            s->onBox(box);
        return takeFront(s->m_answers, DefaultAnswer(style));
    }

    const std::vector<int> buttons = buttonsOf(style);
    QMessageBox box(ownerOr(parent));
    box.setWindowTitle(title.isEmpty() ? QGuiApplication::applicationDisplayName() : title);
    box.setTextFormat(Qt::PlainText);
    box.setText(lineBreaks(text));
    box.setIcon(iconOf(style));
    std::vector<std::pair<QAbstractButton *, int>> answers;
    const int defaultAnswer = DefaultAnswer(style);
    const int escAnswer = escapeAnswer(buttons);
    for (int answer : buttons) {
        // One role for all keeps the buttons in the order given, whatever the desktop's convention.
        QPushButton *b = box.addButton(buttonText(answer), QMessageBox::ActionRole);
        answers.emplace_back(b, answer);
        if (answer == defaultAnswer)
            box.setDefaultButton(b);
        if (answer == escAnswer)
            box.setEscapeButton(b);
    }
    keepTitleWhole(box);
    box.exec();
    for (const auto &[button, answer] : answers)
        if (button == box.clickedButton())
            return answer;
    return escAnswer ? escAnswer : defaultAnswer;
}

void Beep()
{
    if (ScriptedDialogs *s = g_script) {
        ++s->m_beeps;
        return;
    }
    QApplication::beep();
}

QString QtFileFilter(const QString &filter)
{
    if (!filter.contains(QLatin1Char('|')))
        return filter;
    const QStringList parts = filter.split(QLatin1Char('|'));
    QStringList out;
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        QStringList patterns;
        for (const QString &p : parts[i + 1].split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
            const QString t = p.trimmed();
            // "*.*" meant every file, with or without an extension.
            patterns << (t == QLatin1String("*.*") ? QStringLiteral("*") : t);
        }
        QString description = parts[i].trimmed();
        // A description that already ends in its patterns keeps them only once.
        description.remove(QRegularExpression(QStringLiteral("\\s*\\([^()]*[*?][^()]*\\)$")));
        out << description + QStringLiteral(" (") + patterns.join(QLatin1Char(' ')) + QLatin1Char(')');
    }
    return out.join(QStringLiteral(";;"));
}

namespace {

// Every file dialog is one of these, with the program's one set-up (FileDialogSetup.h). The result
// is the chosen files; empty when cancelled.
QStringList runFileDialog(QWidget *parent, const QString &title, const QString &dir, const QString &filter,
                          QFileDialog::AcceptMode accept, QFileDialog::FileMode mode, bool confirmOverwrite = true)
{
    QFileDialog dialog(dialogOwner(parent), title, dir, QtFileFilter(filter));
    setupFileDialog(dialog);
    dialog.setAcceptMode(accept);
    dialog.setFileMode(mode);
    if (!confirmOverwrite)
        dialog.setOption(QFileDialog::DontConfirmOverwrite);
    if (dialog.exec() != QDialog::Accepted)
        return {};
    return dialog.selectedFiles();
}

}  // namespace

QString GetOpenFileName(QWidget *parent, const QString &title, const QString &dir, const QString &filter)
{
    if (ScriptedDialogs *s = g_script)
        return takeFront(s->m_files, QString());
    return runFileDialog(parent, title, dir, filter, QFileDialog::AcceptOpen, QFileDialog::ExistingFile).value(0);
}

QStringList GetOpenFileNames(QWidget *parent, const QString &title, const QString &dir, const QString &filter)
{
    if (ScriptedDialogs *s = g_script)
        return takeFront(s->m_files, QString()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    return runFileDialog(parent, title, dir, filter, QFileDialog::AcceptOpen, QFileDialog::ExistingFiles);
}

QString GetSaveFileName(QWidget *parent, const QString &title, const QString &dir, const QString &filter,
                        bool confirmOverwrite)
{
    if (ScriptedDialogs *s = g_script)
        return takeFront(s->m_files, QString());
    return runFileDialog(parent, title, dir, filter, QFileDialog::AcceptSave, QFileDialog::AnyFile, confirmOverwrite)
        .value(0);
}

std::optional<QFont> ChooseFont(QWidget *parent, const QFont &initial)
{
    if (ScriptedDialogs *s = g_script)
        return takeFront(s->m_fonts, std::optional<QFont>());
    QFontDialog dialog(dialogOwner(parent));
    setupFontDialog(dialog, initial);
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    return dialog.selectedFont();
}

std::optional<QString> InputBox(QWidget *parent, const QString &prompt, const QString &title, const QString &defaultText)
{
    if (ScriptedDialogs *s = g_script)
        return takeFront(s->m_inputs, std::optional<QString>());
    bool ok = false;
    const QString text = QInputDialog::getText(dialogOwner(parent), title, lineBreaks(prompt), QLineEdit::Normal,
                                               defaultText, &ok);
    if (!ok)
        return std::nullopt;
    return text;
}

ScriptedDialogs::ScriptedDialogs() : m_previous(g_script) { g_script = this; }

ScriptedDialogs::~ScriptedDialogs()
{
    if (g_script == this)
        g_script = m_previous;
}

void ScriptedDialogs::answer(int vbAnswer) { m_answers.push_back(vbAnswer); }
void ScriptedDialogs::fileName(const QString &path) { m_files.push_back(path); }
void ScriptedDialogs::fileNames(const QStringList &paths) { m_files.push_back(paths.join(QLatin1Char('\n'))); }
void ScriptedDialogs::font(std::optional<QFont> f) { m_fonts.push_back(std::move(f)); }
void ScriptedDialogs::input(std::optional<QString> text) { m_inputs.push_back(std::move(text)); }

}  // namespace vbmsg
