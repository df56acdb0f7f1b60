#pragma once
// The check that runs when the focus leaves a field, as a form's Validate event did: when the focus
// moves to another widget of the same window whose causesValidation is true (the default), the field's
// check runs; when it fails, the focus goes back to the field and a click that moved the focus is
// dropped. A move to a widget with causesValidation false (a Cancel button) defers the check until the
// focus next reaches a widget that causes validation. Moves to other windows (message boxes, child
// dialogs) never run it.
#include <QObject>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <vector>

namespace vbform {

class FieldValidator : public QObject {
    Q_OBJECT
public:
    // Returns true to let the focus go; shows its own message when it returns false.
    using Check = std::function<bool(QWidget *field)>;

    explicit FieldValidator(QObject *parent = nullptr);
    ~FieldValidator() override;

    // A field may be a container (spin box, editable combo box): focus inside it counts as the field's.
    void attach(QWidget *field, Check check);
    void detach(QWidget *field);

    // Runs one field's check now; on failure the focus returns to the field.
    bool check(QWidget *field);
    // The check of the field that holds the focus (or that left it for a widget not causing
    // validation), as if the focus were leaving it: for commands that save what is on the form.
    // True when no attached field is concerned.
    bool checkFocused();

    // The widget's causesValidation (true unless set); a widget inside a container inherits it.
    static void setCausesValidation(QWidget *target, bool on);
    static bool causesValidation(const QWidget *target);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    struct Field {
        QPointer<QWidget> widget;
        Check check;
    };
    Field *fieldOf(const QWidget *w);
    bool runCheck(Field &f);
    void onFocusChanged(QWidget *old, QWidget *now);
    void stopDroppingClicks();

    std::vector<Field> m_fields;
    QPointer<QWidget> m_pending;      // left for a widget not causing validation, not checked yet
    QPointer<QWidget> m_dropClickOn;  // the widget whose pending mouse press is dropped after a failure
    bool m_running = false;
};

}  // namespace vbform
