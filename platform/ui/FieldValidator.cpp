#include "platform/ui/FieldValidator.h"

#include <QApplication>
#include <QMouseEvent>
#include <QTimer>

namespace vbform {

namespace {
const char *const CausesValidationProperty = "causesValidation";
}

FieldValidator::FieldValidator(QObject *parent) : QObject(parent)
{
    connect(qApp, &QApplication::focusChanged, this, &FieldValidator::onFocusChanged);
}

FieldValidator::~FieldValidator() = default;

void FieldValidator::attach(QWidget *field, Check check)
{
    detach(field);
    m_fields.push_back(Field{field, std::move(check)});
}

void FieldValidator::detach(QWidget *field)
{
    std::erase_if(m_fields, [field](const Field &f) { return f.widget == field || f.widget.isNull(); });
    if (m_pending == field)
        m_pending.clear();
}

void FieldValidator::setCausesValidation(QWidget *target, bool on)
{
    target->setProperty(CausesValidationProperty, on);
}

bool FieldValidator::causesValidation(const QWidget *target)
{
    for (const QWidget *w = target; w; w = w->isWindow() ? nullptr : w->parentWidget()) {
        const QVariant v = w->property(CausesValidationProperty);
        if (v.isValid())
            return v.toBool();
    }
    return true;
}

FieldValidator::Field *FieldValidator::fieldOf(const QWidget *w)
{
    for (; w; w = w->isWindow() ? nullptr : w->parentWidget())
        for (Field &f : m_fields)
            if (f.widget == w)
                return &f;
    return nullptr;
}

bool FieldValidator::runCheck(Field &f)
{
    QPointer<QWidget> field = f.widget;
    if (!field || !f.check)
        return true;
    const Check check = f.check;   // the check may detach fields and so move the vector
    m_running = true;
    const bool ok = check(field);
    m_running = false;
    if (ok) {
        if (m_pending == field)
            m_pending.clear();
        return true;
    }
    m_pending.clear();
    if (field && field->isEnabled() && field->isVisible()) {
        m_running = true;   // the move back is not a leave of the widget that had the focus
        field->setFocus(Qt::OtherFocusReason);
        m_running = false;
    }
    return false;
}

bool FieldValidator::check(QWidget *field)
{
    for (Field &f : m_fields)
        if (f.widget == field)
            return runCheck(f);
    return true;
}

bool FieldValidator::checkFocused()
{
    if (Field *f = fieldOf(QApplication::focusWidget()))
        return runCheck(*f);
    if (m_pending)
        return check(m_pending);
    return true;
}

void FieldValidator::onFocusChanged(QWidget *old, QWidget *now)
{
    if (m_running || !now)
        return;
    QWidget *window = now->window();
    std::vector<QPointer<QWidget>> candidates;
    if (m_pending && m_pending->window() == window)
        candidates.push_back(m_pending);
    if (old && old->window() == window)
        if (Field *f = fieldOf(old))
            if (f->widget != m_pending)
                candidates.push_back(f->widget);
    for (const QPointer<QWidget> &field : candidates) {
        if (!field)
            continue;
        if (fieldOf(now) && fieldOf(now)->widget == field) {
            // Back in the field that waits for its check: nothing left, nothing to check.
            if (m_pending == field)
                m_pending.clear();
            continue;
        }
        if (!causesValidation(now)) {
            m_pending = field;
            continue;
        }
        if (!check(field)) {
            // The click that moved the focus is still on its way to its widget: drop it, so a
            // button does not act on a form whose field refused to be left.
            // The press may be delivered to a child of the widget that took the focus (a list's
            // viewport), so it is caught at application level for the whole of that widget.
            stopDroppingClicks();
            m_dropClickOn = now;
            qApp->installEventFilter(this);
            QTimer::singleShot(0, this, &FieldValidator::stopDroppingClicks);
            return;
        }
    }
}

bool FieldValidator::eventFilter(QObject *watched, QEvent *event)
{
    if (m_dropClickOn && watched->isWidgetType()
        && (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonDblClick)) {
        auto *w = static_cast<QWidget *>(watched);
        if (w == m_dropClickOn || m_dropClickOn->isAncestorOf(w)) {
            stopDroppingClicks();
            return true;
        }
    }
    return QObject::eventFilter(watched, event);
}

void FieldValidator::stopDroppingClicks()
{
    qApp->removeEventFilter(this);
    m_dropClickOn.clear();
}

}  // namespace vbform
