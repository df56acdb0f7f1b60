/*
 * Filters the text entering an input box character by character, and selects a line edit's text
 * when it gets the focus. The filter is an event filter owned by the box, so it sees keys, pastes,
 * drops and input method commits before the box does. Text is mapped first and tested after, so
 * the accept function judges the mapped characters. Changed keys and commits are sent again as new
 * events, while pasted and dropped text is inserted directly. The selection helpers share no state
 * with the filter.
 */
#include "platform/ui/KeyFilter.h"

#include "common/SjisText.h"
#include "platform/ui/MsgBox.h"

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QDropEvent>
#include <QFocusEvent>
#include <QGuiApplication>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <memory>

namespace vbform {
namespace {

class CharFilterObject : public QObject {
public:
    CharFilterObject(QWidget *box, CharFilter accept, bool beep, CharMap map)
        : QObject(box), m_accept(std::move(accept)), m_map(std::move(map)), m_beep(beep)
    {
        setObjectName(QStringLiteral("nalo_key_filter"));
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        auto *line = qobject_cast<QLineEdit *>(watched);
        if (event->type() == QEvent::KeyPress && !m_resending) {
            auto *key = static_cast<QKeyEvent *>(event);
            // Taken before the character test: Ctrl+V carries at most a control character, which
            // would pass and let the box paste unfiltered.
            if (line && key->matches(QKeySequence::Paste)) {
                insertFiltered(line, QGuiApplication::clipboard()->text(QClipboard::Clipboard));
                return true;
            }
            const QString text = key->text();
            const QString mapped = mappedText(text);
            // One refused character drops the whole key press. Keys without text, such as the
            // arrows, skip the loop and reach the box.
            for (QChar c : mapped) {
                if (!passes(c)) {
                    refuse();
                    return true;
                }
            }
            if (mapped != text) {
                QKeyEvent again(key->type(), key->key(), key->modifiers(), mapped, key->isAutoRepeat(),
                                ushort(key->count()));
                // sendEvent() comes back through this filter before it returns. Without the flag
                // the copy would be mapped again, endlessly if the map keeps changing its own
                // output.
                m_resending = true;
                QCoreApplication::sendEvent(watched, &again);
                m_resending = false;
                return true;
            }
        } else if (line && event->type() == QEvent::ContextMenu) {
            // The menu's paste goes through the filter as typing does.
            QMenu *menu = line->createStandardContextMenu();
            if (QAction *paste = menu->findChild<QAction *>(QStringLiteral("edit-paste"))) {
                // Cuts off the line edit's own paste, which would otherwise run beside the
                // filtered one.
                QObject::disconnect(paste, &QAction::triggered, nullptr, nullptr);
                QObject::connect(paste, &QAction::triggered, line, [this, line] {
                    insertFiltered(line, QGuiApplication::clipboard()->text(QClipboard::Clipboard));
                });
            }
            menu->exec(static_cast<QContextMenuEvent *>(event)->globalPos());
            delete menu;
            return true;
        } else if (line && event->type() == QEvent::MouseButtonRelease
                   && static_cast<QMouseEvent *>(event)->button() == Qt::MiddleButton) {
            if (QGuiApplication::clipboard()->supportsSelection()) {
                // insert() writes at the cursor, so the cursor goes under the pointer first; this
                // also clears a selection that insert() would replace.
                line->setCursorPosition(line->cursorPositionAt(static_cast<QMouseEvent *>(event)->position().toPoint()));
                insertFiltered(line, QGuiApplication::clipboard()->text(QClipboard::Selection));
            }
            return true;
        } else if (line && event->type() == QEvent::Drop) {
            auto *drop = static_cast<QDropEvent *>(event);
            if (!drop->mimeData()->hasText() || line->isReadOnly())
                return true;
            drop->acceptProposedAction();
            line->setCursorPosition(line->cursorPositionAt(drop->position().toPoint()));
            insertFiltered(line, drop->mimeData()->text());
            return true;
        } else if (event->type() == QEvent::InputMethod && !m_resending) {
            auto *im = static_cast<QInputMethodEvent *>(event);
            // Unlike a key press, a commit keeps the characters that pass: with a digits filter
            // and no map, "1a2" becomes "12".
            QString kept;
            for (QChar c : mappedText(im->commitString()))
                if (passes(c))
                    kept += c;
            if (kept != im->commitString()) {
                refuse();
                QInputMethodEvent filtered(im->preeditString(), im->attributes());
                filtered.setCommitString(kept, im->replacementStart(), im->replacementLength());
                m_resending = true;
                QCoreApplication::sendEvent(watched, &filtered);
                m_resending = false;
                return true;
            }
        }
        return QObject::eventFilter(watched, event);
    }

private:
    // Control characters such as Backspace (0x08) and Enter (0x0D) pass without asking m_accept,
    // so a digits filter does not block editing. The map does see them.
    bool passes(QChar c) const { return c.unicode() < 0x20 || m_accept(c); }
    QString mappedText(const QString &text) const
    {
        if (!m_map)
            return text;
        QString out = text;
        for (QChar &c : out)
            c = m_map(c);
        return out;
    }
    void insertFiltered(QLineEdit *line, const QString &text)
    {
        // insert() writes into a read-only box too, so the check has to be made here.
        if (line->isReadOnly())
            return;
        QString kept;
        for (QChar c : mappedText(text))
            if (passes(c))
                kept += c;
        // The map turns one character into one, so a shorter result means a refusal: "1a2" under a
        // digits filter keeps 2 of 3 and beeps once, if beeping is on.
        if (kept.size() != text.size())
            refuse();
        line->insert(kept);
    }
    void refuse() const
    {
        if (m_beep)
            vbmsg::Beep();
    }

    CharFilter m_accept;
    CharMap m_map;
    bool m_beep;
    bool m_resending = false;
};

class SelectAllObject : public QObject {
public:
    explicit SelectAllObject(QLineEdit *box) : QObject(box), m_box(box) {}

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched == m_box && event->type() == QEvent::FocusIn) {
            const Qt::FocusReason r = static_cast<QFocusEvent *>(event)->reason();
            // Coming back from another window or a popup is not entering the box.
            if (r != Qt::ActiveWindowFocusReason && r != Qt::PopupFocusReason)
                selectAllText(m_box);
        }
        // The event is passed on in either case, as the box needs it for its own focus handling.
        return QObject::eventFilter(watched, event);
    }

private:
    QLineEdit *m_box;
};

}  // namespace

void installKeyFilter(QWidget *box, CharFilter accept, bool beepOnRefusal, CharMap map)
{
    // Keeps one filter per box; with two, a character would have to satisfy both.
    removeKeyFilter(box);
    box->installEventFilter(new CharFilterObject(box, std::move(accept), beepOnRefusal, std::move(map)));
}

void removeKeyFilter(QWidget *box)
{
    for (QObject *child : box->children()) {
        // The class has no Q_OBJECT, so qobject_cast could not recognise it.
        if (auto *f = dynamic_cast<CharFilterObject *>(child)) {
            box->removeEventFilter(f);
            delete f;
        }
    }
}

bool isAsciiDigit(QChar c)
{
    // Narrower than QChar::isDigit(), which also takes full-width digits such as "１".
    return c >= QLatin1Char('0') && c <= QLatin1Char('9');
}

bool isHalfWidthChar(QChar c)
{
    if (c.isSurrogate())
        return false;
    const QByteArray bytes = sjis::encode(QString(c));
    // One Shift-JIS byte means half width: "A" and "ｱ" take one, "あ" takes two. A "?" byte is read
    // as the mark of a character that cannot be encoded, so it counts only when c is "?" itself.
    return bytes.size() == 1 && (bytes[0] != '?' || c == QLatin1Char('?'));
}

void selectAllOnFocus(QLineEdit *box)
{
    box->installEventFilter(new SelectAllObject(box));
}

void selectAllText(QLineEdit *box)
{
    box->setSelection(0, int(box->text().size()));
}

void selectTextOnFirstFocus(QWidget *window)
{
    // The lambda needs the handle that connect() returns only after the lambda is made, so both
    // share it through this pointer.
    auto connection = std::make_shared<QMetaObject::Connection>();
    *connection = QObject::connect(qApp, &QApplication::focusChanged, window,
                                   [window, connection](QWidget *, QWidget *now) {
                                       if (!now || now->window() != window)
                                           return;
                                       // The first focus inside the window ends the watch, even on
                                       // a button; a text box entered later is then not selected
                                       // here.
                                       QObject::disconnect(*connection);
                                       if (auto *box = qobject_cast<QLineEdit *>(now))
                                           selectAllText(box);
                                   });
}

}  // namespace vbform
