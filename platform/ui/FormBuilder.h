#pragma once
// Building a form's controls at the twips positions they were drawn at. Every control is a child of
// the builder's container, takes the form's font (inherited), and joins the tab order in the order
// it is built, as the controls of a drawn form did:
//   vbform::FormBuilder b(this);                      // twips at this form's screen
//   setFixedSize(b.px(ClientWidth), b.px(ClientHeight));
//   Label1 = b.label("Label1", QStringLiteral("通常使うﾌﾟﾘﾝﾀ"), 180, 195);
//   cboPrinter = b.comboBox("cboPrinter", 1500, 150, 3900);
//   auto page = b.on(fraSet);                         // the same scale, children of a frame
//   chkAuto = page.checkBox("chkAuto", QStringLiteral("自動"), 120, 240, 1500, 255);
// Positions and sizes are twips (1440 an inch) of the container's client area.
#include <QRect>
#include <QString>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QWidget;

namespace vbform {

class FormBuilder {
public:
    // scaleFrom: the widget whose screen gives the dpi (the form); the container itself by default.
    explicit FormBuilder(QWidget *container, const QWidget *scaleFrom = nullptr);

    // A builder for the controls of another container (a frame, a page), at the same scale.
    FormBuilder on(QWidget *container) const;
    QWidget *container() const { return m_container; }

    // Twips to pixels at the form's screen, and a rectangle of them.
    int px(int value) const;
    QRect rect(int left, int top, int width, int height) const;

    // A caption sized to its text.
    QLabel *label(const char *name, const QString &caption, int left, int top);
    // A caption in a box of its own; the text stands at the left, centred in the height.
    QLabel *label(const char *name, const QString &caption, int left, int top, int width, int height);
    // A text box of one line; height 300 twips unless told.
    QLineEdit *textBox(const char *name, int left, int top, int width, int height = 300);
    // A drop-down list; its height follows the font.
    QComboBox *comboBox(const char *name, int left, int top, int width, int height = 300);
    QCheckBox *checkBox(const char *name, const QString &caption, int left, int top, int width, int height);
    QPushButton *button(const char *name, const QString &caption, int left, int top, int width, int height);
    // A frame with its caption in the border.
    QGroupBox *frame(const char *name, const QString &caption, int left, int top, int width, int height);
    // Any other control: named, made a child of the container and placed.
    template <typename W>
    W *place(W *widget, const char *name, int left, int top, int width, int height) const
    {
        adopt(widget, name);
        widget->setGeometry(rect(left, top, width, height));
        return widget;
    }
    // The same at a rectangle already in pixels: one that follows another control's own size (the
    // pages under a tab strip, whose height follows its font).
    template <typename W>
    W *place(W *widget, const char *name, const QRect &pixels) const
    {
        adopt(widget, name);
        widget->setGeometry(pixels);
        return widget;
    }

private:
    void adopt(QWidget *widget, const char *name) const;

    QWidget *m_container;
    const QWidget *m_scaleFrom;
};

}  // namespace vbform
