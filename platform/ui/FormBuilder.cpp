/*
 * Creates a form's controls inside one container and converts their drawn twips to pixels.
 * Controls with a given size go through place(), which sets parent and name with adopt() and then
 * the geometry from rect(); the caption without a size is moved here and sized to its text. The
 * builder keeps plain pointers and owns no widget, so the container and the scale widget must
 * outlive its use.
 */
#include "platform/ui/FormBuilder.h"
#include "platform/ui/Twips.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace vbform {

FormBuilder::FormBuilder(QWidget *container, const QWidget *scaleFrom)
    : m_container(container), m_scaleFrom(scaleFrom ? scaleFrom : container)
{
}

// Hands on m_scaleFrom, not the new container, so nested controls keep the form's scale.
FormBuilder FormBuilder::on(QWidget *container) const { return FormBuilder(container, m_scaleFrom); }

int FormBuilder::px(int value) const { return twips(m_scaleFrom, value); }

QRect FormBuilder::rect(int left, int top, int width, int height) const
{
    return QRect(px(left), px(top), px(width), px(height));
}

void FormBuilder::adopt(QWidget *widget, const char *name) const
{
    // Matters for a widget given to place() with another parent or none. setParent() hides it, so
    // on a form already shown it needs a show().
    if (widget->parentWidget() != m_container)
        widget->setParent(m_container);
    if (name)
        widget->setObjectName(QString::fromLatin1(name));
}

QLabel *FormBuilder::label(const char *name, const QString &caption, int left, int top)
{
    auto *l = new QLabel(caption, m_container);
    adopt(l, name);
    l->move(px(left), px(top));
    // Measured once, with the font of this moment; a later change of font or text does not resize
    // the label.
    l->adjustSize();
    return l;
}

QLabel *FormBuilder::label(const char *name, const QString &caption, int left, int top, int width, int height)
{
    return place(new QLabel(caption, m_container), name, left, top, width, height);
}

QLineEdit *FormBuilder::textBox(const char *name, int left, int top, int width, int height)
{
    return place(new QLineEdit(m_container), name, left, top, width, height);
}

QComboBox *FormBuilder::comboBox(const char *name, int left, int top, int width, int height)
{
    return place(new QComboBox(m_container), name, left, top, width, height);
}

QCheckBox *FormBuilder::checkBox(const char *name, const QString &caption, int left, int top, int width, int height)
{
    return place(new QCheckBox(caption, m_container), name, left, top, width, height);
}

QPushButton *FormBuilder::button(const char *name, const QString &caption, int left, int top, int width, int height)
{
    return place(new QPushButton(caption, m_container), name, left, top, width, height);
}

QGroupBox *FormBuilder::frame(const char *name, const QString &caption, int left, int top, int width, int height)
{
    return place(new QGroupBox(caption, m_container), name, left, top, width, height);
}

}  // namespace vbform
