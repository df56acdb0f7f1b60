#include "platform/ui/KeyFilter.h"

#include "common/SjisText.h"
#include "platform/ui/MsgBox.h"

#include <QCoreApplication>
#include <QFocusEvent>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QLineEdit>

namespace vbform {
namespace {

class CharFilterObject : public QObject {
public:
    CharFilterObject(QWidget *box, CharFilter accept, bool beep)
        : QObject(box), m_accept(std::move(accept)), m_beep(beep)
    {
        setObjectName(QStringLiteral("nalo_key_filter"));
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::KeyPress) {
            const QString text = static_cast<QKeyEvent *>(event)->text();
            for (QChar c : text) {
                if (!passes(c)) {
                    refuse();
                    return true;
                }
            }
        } else if (event->type() == QEvent::InputMethod && !m_resending) {
            auto *im = static_cast<QInputMethodEvent *>(event);
            QString kept;
            for (QChar c : im->commitString())
                if (passes(c))
                    kept += c;
            if (kept.size() != im->commitString().size()) {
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
    bool passes(QChar c) const { return c.unicode() < 0x20 || m_accept(c); }
    void refuse() const
    {
        if (m_beep)
            vbmsg::Beep();
    }

    CharFilter m_accept;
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
        return QObject::eventFilter(watched, event);
    }

private:
    QLineEdit *m_box;
};

}  // namespace

void installKeyFilter(QWidget *box, CharFilter accept, bool beepOnRefusal)
{
    removeKeyFilter(box);
    box->installEventFilter(new CharFilterObject(box, std::move(accept), beepOnRefusal));
}

void removeKeyFilter(QWidget *box)
{
    for (QObject *child : box->children()) {
        if (auto *f = dynamic_cast<CharFilterObject *>(child)) {
            box->removeEventFilter(f);
            delete f;
        }
    }
}

bool isAsciiDigit(QChar c)
{
    return c >= QLatin1Char('0') && c <= QLatin1Char('9');
}

bool isHalfWidthChar(QChar c)
{
    if (c.isSurrogate())
        return false;
    const QByteArray bytes = sjis::encode(QString(c));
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

}  // namespace vbform
