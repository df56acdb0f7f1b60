/*
 * Builds the settings dialog in code and carries values between its controls and the process's
 * settings. The constructor lays out the controls and fills the lists, the first show copies the
 * settings in, and OK copies the controls back through SettingsForm; the settings file is not
 * written here. OK, Cancel, Esc and the user's close all pass printerChosen and leave through
 * finish, which ends the dialog with the outcome held in Result. The numeric fields are guarded
 * three times: by a key filter, by a limit on the typed length and by a bounds check.
 */
#include "frmSetting.h"
#include "SatoSettings.h"
#include "platform/printers/Printers.h"
#include "platform/ui/FieldValidator.h"
#include "platform/ui/FormBuilder.h"
#include "platform/ui/KeyFilter.h"
#include "platform/ui/MsgBox.h"
#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QToolButton>
#include <QValidator>

namespace Jorv_Sato {

namespace {
const QString NumberTip = QStringLiteral("入力可能範囲 ： 機種ごとに異なります");

// A numeric field's length limit binds what the user types, not what the program shows: a value
// from the settings file that is longer than the field shows whole and, unless the user edits it,
// goes back to the file as it came.
class TypedLength : public QValidator {
public:
    TypedLength(int maxLength, QObject *parent) : QValidator(parent), m_maxLength(maxLength) {}
    // Answers Acceptable or Invalid and never Intermediate, so the line edit takes back typing
    // that goes over the limit. With a limit of 4, a fifth digit typed after "1234" is refused,
    // while "123456" passes if it is exactly the text the program showed.
    State validate(QString &input, int &) const override
    {
        return input.size() <= m_maxLength || input == m_shown ? Acceptable : Invalid;
    }
    // The field's own validator, reached through its const pointer.
    void setShown(const QString &text) const { m_shown = text; }

private:
    int m_maxLength;
    // Mutable because setShown is const. Until a value is shown it is empty, which lets nothing
    // extra through, as an empty text meets the length test anyway.
    mutable QString m_shown;
};

QString administratorNotice()
{
    return QStringLiteral("管理者の設定です。変更は、このﾌﾟﾛｸﾞﾗﾑ の終了まで有効です");
}

// The field is the validator's parent and so frees it; setValidator alone does not take ownership.
void limitTypedLength(QLineEdit *field, int maxLength) { field->setValidator(new TypedLength(maxLength, field)); }

// Shows a value from the settings, whatever its length.
void showValue(QLineEdit *field, const QString &text)
{
    // The text is made known to the validator before setText, because the line edit consults its
    // validator as soon as the text changes. A field without this kind of validator simply gets
    // the text.
    if (const auto *limit = dynamic_cast<const TypedLength *>(field->validator()))
        limit->setShown(text);
    field->setText(text);
}
}  // namespace

frmSetting::frmSetting(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("frmSetting"));
    // A fixed dialog with a close box, without minimise or maximise boxes.
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowCloseButtonHint);
    setWindowTitle(SettingsForm::caption(JORVSATO_VERSION_MAJOR, JORVSATO_VERSION_MINOR, JORVSATO_VERSION_PATCH));
    setModal(true);
    vbform::FormBuilder b(this);
    setFixedSize(b.px(6960), b.px(6900));

    Label1 = b.label("Label1", QStringLiteral("ﾌﾟﾘﾝﾀ ﾄﾞﾗｲﾊﾞ 一覧(&P)"), 180, 150);
    cobPrinters = b.comboBox("cobPrinters", 180, 420, 6600);
    Label1->setBuddy(cobPrinters);

    fraPrintSet = b.frame("fraPrintSet", QStringLiteral("印刷設定"), 120, 900, 6720, 2940);
    auto in = b.on(fraPrintSet);
    Frame1 = in.frame("Frame1", QStringLiteral("印字指定(&R)"), 120, 240, 3720, 2580);
    auto f1 = b.on(Frame1);
    // The four arrays run in parallel: entry i of each describes the same row, so a new or moved
    // row has to change in all of them. Rows are 540 units apart with the caption 30 below the top
    // of its list, which puts row 2 at 1410 and 1380.
    const char *names[] = {"cobSpeed", "cobDensity", "cobRuledLine", "cobBarCode"};
    const QString captions[] = {QStringLiteral("速度"), QStringLiteral("濃度ﾚﾍﾞﾙ"), QStringLiteral("罫線"),
                                QStringLiteral("ﾊﾞｰｺｰﾄﾞ 比率")};
    const QStringList *entries[] = {&SettingsForm::speedEntries(), &SettingsForm::densityEntries(),
                                    &SettingsForm::ruledLineEntries(), &SettingsForm::barCodeEntries()};
    QComboBox **lists[] = {&cobSpeed, &cobDensity, &cobRuledLine, &cobBarCode};
    for (int i = 0; i < 4; ++i) {
        // The byte array behind constData() lives until the end of this statement. That covers the
        // call, but a pointer kept in a variable would dangle.
        QLabel *caption = f1.label(QStringLiteral("Label3_%1").arg(i).toLatin1().constData(), captions[i], 120, 330 + i * 540);
        *lists[i] = f1.comboBox(names[i], 1320, 300 + i * 540, 2280);
        (*lists[i])->addItems(*entries[i]);
        (*lists[i])->setCurrentIndex(0);
        caption->setBuddy(*lists[i]);
    }
    cobSpeed->setToolTip(QStringLiteral("指定可能値は機種ごとに異なります"));

    Frame2 = in.frame("Frame2", QStringLiteral("基点補正(&G)"), 3960, 240, 2640, 1500);
    auto f2 = b.on(Frame2);
    const QString positionCaptions[] = {QStringLiteral("水平補正 (横)"), QStringLiteral("垂直補正 (縦)")};
    const SettingsForm::Bounds positionBounds[] = {SettingsForm::HorizontalBounds, SettingsForm::VerticalBounds};
    // Index 0 is the horizontal correction and 1 the vertical one; showSettings() and controls()
    // rely on the same order for dx and dy. Label4_0 and Label4_1 are the captions, Label4_2 and
    // Label4_3 the units behind the fields.
    for (int i = 0; i < 2; ++i) {
        const int top = 330 + i * 540;
        f2.label(QStringLiteral("Label4_%1").arg(i).toLatin1().constData(), positionCaptions[i], 120, top + 30);
        txtPosition[i] = f2.textBox(QStringLiteral("txtPosition%1").arg(i).toLatin1().constData(), 1200, top, 600);
        limitTypedLength(txtPosition[i], SettingsForm::PositionMaxLength);
        udPos[i][0] = f2.place(new QToolButton, QStringLiteral("udPos%1Up").arg(i).toLatin1().constData(), 1800, top, 240, 150);
        udPos[i][1] = f2.place(new QToolButton, QStringLiteral("udPos%1Down").arg(i).toLatin1().constData(), 1800, top + 150, 240, 150);
        f2.label(QStringLiteral("Label4_%1").arg(i + 2).toLatin1().constData(), QStringLiteral("ﾄﾞｯﾄ"), 2060, top + 30);
        bindNumber(txtPosition[i], udPos[i][0], udPos[i][1], positionBounds[i]);
    }

    Frame3 = in.frame("Frame3", QStringLiteral("印刷部数(&D)"), 3960, 1860, 2640, 960);
    auto f3 = b.on(Frame3);
    txtCopy = f3.textBox("txtCopy", 1080, 360, 720);
    limitTypedLength(txtCopy, SettingsForm::CopyMaxLength);
    UpDown1[0] = f3.place(new QToolButton, "UpDown1Up", 1800, 360, 240, 150);
    UpDown1[1] = f3.place(new QToolButton, "UpDown1Down", 1800, 510, 240, 150);
    f3.label("Label5", QStringLiteral("枚"), 2060, 390);
    bindNumber(txtCopy, UpDown1[0], UpDown1[1], SettingsForm::CopyBounds);

    Frame4 = b.frame("Frame4", QStringLiteral("!! 注意 !!"), 120, 3960, 6720, 2220);
    Label2 = b.on(Frame4).label("Label2", QString(), 180, 300);
    Label2->setWordWrap(true);
    Label2->setGeometry(b.rect(180, 300, 6360, 1800));
    Label2->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    Label2->setText(QStringLiteral("ﾌﾟﾘﾝﾀ ﾄﾞﾗｲﾊﾞは必要ですが、ﾌﾟﾘﾝﾀ ﾄﾞﾗｲﾊﾞに設定した内容は無視されます!!\r\n\r\n"
                                   "上記以外の必要な設定は、ﾌﾟﾘﾝﾀ に付属の「ﾌﾟﾘﾝﾀ 設定 ﾂｰﾙ」等を使用して ﾌﾟﾘﾝﾀ 本体へ直接行ってください。\r\n\r\n"
                                   "また設定値の指定可能範囲は機種ごとに異なりますので、詳細は ﾌﾟﾘﾝﾀ に付属の ﾏﾆｭｱﾙ 等を参照して正しく設定してください。"));

    lblAdministrator = b.label("lblAdministrator", administratorNotice(), 120, 6270);
    lblAdministrator->setGeometry(b.rect(120, 6270, 3960, 540));
    lblAdministrator->setWordWrap(true);
    lblAdministrator->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    lblAdministrator->hide();

    cmdAction[0] = b.button("cmdAction0", QStringLiteral("OK"), 4200, 6330, 1215, 375);
    cmdAction[1] = b.button("cmdAction1", QStringLiteral("ｷｬﾝｾﾙ"), 5580, 6330, 1215, 375);
    cmdAction[0]->setDefault(true);
    cmdAction[0]->setAutoDefault(true);
    connect(cmdAction[0], &QPushButton::clicked, this, &frmSetting::ok);
    connect(cmdAction[1], &QPushButton::clicked, this, &frmSetting::cancel);
    // Cancel leaves the fields unchecked, as a button that causes no validation.
    vbform::FieldValidator::setCausesValidation(cmdAction[1], false);

    // The printers that can be label printers, in the order they are listed; none chosen.
    m_printers = SettingsForm::labelPrinters(printers::printerNames());
    // The rows of the list match m_printers one for one. The row index travels to SettingsForm
    // together with m_printers, so sorting or filtering just one of the two would make the index
    // mean another printer.
    cobPrinters->addItems(m_printers);
    // Filling an empty combo box selects its first row, so the selection has to be taken back
    // afterwards; otherwise printerChosen() would pass without a choice.
    cobPrinters->setCurrentIndex(-1);

    // rect().center() is half the window's size, so this works only after setFixedSize. Without a
    // primary screen the window is placed by the window system.
    if (const QScreen *screen = QApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
}

frmSetting::~frmSetting() = default;

// Makes a text field and its two arrow buttons one number input. The field holds "1" until
// showSettings() replaces it. The attached check swaps the text for boundedField's result and then
// returns true, whatever was typed.
void frmSetting::bindNumber(QLineEdit *field, QToolButton *up, QToolButton *down, SettingsForm::Bounds bounds)
{
    // One validator serves the three numeric fields and is created by the first call. The
    // constructor binds them all, so ok() can use it without a null test.
    if (!m_validator)
        m_validator = new vbform::FieldValidator(this);
    field->setText(QStringLiteral("1"));
    field->setAlignment(Qt::AlignRight);
    field->setToolTip(NumberTip);
    vbform::installKeyFilter(field, SettingsForm::keyAccepted);
    m_validator->attach(field, [field, bounds](QWidget *) {
        field->setText(SettingsForm::boundedField(field->text(), bounds));
        return true;
    });
    up->setArrowType(Qt::UpArrow);
    down->setArrowType(Qt::DownArrow);
    for (QToolButton *button : {up, down}) {
        button->setAutoRepeat(true);
        // A click on an arrow leaves the focus in the field, so the check for leaving the field
        // does not run; the click handler therefore bounds the text itself.
        button->setFocusPolicy(Qt::NoFocus);
        button->setToolTip(NumberTip);
        const int step = button == up ? 1 : -1;
        connect(button, &QToolButton::clicked, field, [field, bounds, step] {
            // Typed text is bounded before the step and the sum is clamped again. With bounds of 1
            // to 5, a field at 5 stays at 5 on "up", since 5 + 1 = 6 is cut back.
            const qint32 now = SettingsForm::fieldNumber(SettingsForm::boundedField(field->text(), bounds));
            field->setText(QString::number(std::clamp(now + step, bounds.lower, bounds.upper)));
            field->selectAll();
        });
    }
}

void frmSetting::showSettings()
{
    // As the company's settings, the label printer's belong to whoever may write them.
    lblAdministrator->setVisible(!mayStore(settings().FilePath));
    // Starts from what the window holds, so a member that SettingsForm leaves alone gives its
    // control the present value back.
    SettingsForm::Controls c = controls();
    SettingsForm::showSettings(settings(), m_printers, c);
    cobPrinters->setCurrentIndex(c.printer);
    cobSpeed->setCurrentIndex(c.speed);
    cobDensity->setCurrentIndex(c.density);
    cobRuledLine->setCurrentIndex(c.ruledLine);
    cobBarCode->setCurrentIndex(c.barCode);
    showValue(txtPosition[0], c.dx);
    showValue(txtPosition[1], c.dy);
    showValue(txtCopy, c.copies);
    for (QLineEdit *field : {txtPosition[0], txtPosition[1], txtCopy})
        field->selectAll();
    activateWindow();
    cobPrinters->setFocus();
}

// Takes the numbers as raw text, without parsing or bounding them, and the printer as a row index
// that is -1 while none is chosen.
SettingsForm::Controls frmSetting::controls() const
{
    SettingsForm::Controls c;
    c.printer = cobPrinters->currentIndex();
    c.speed = cobSpeed->currentIndex();
    c.density = cobDensity->currentIndex();
    c.ruledLine = cobRuledLine->currentIndex();
    c.barCode = cobBarCode->currentIndex();
    c.dx = txtPosition[0]->text();
    c.dy = txtPosition[1]->text();
    c.copies = txtCopy->text();
    return c;
}

// Loads the settings on the first show only; hiding and showing the window again keeps what the
// user has entered.
void frmSetting::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    if (!m_shown) {
        m_shown = true;
        showSettings();
    }
}

bool frmSetting::printerChosen()
{
    if (cobPrinters->currentIndex() >= 0)
        return true;
    vbmsg::MsgBox(QStringLiteral("ﾌﾟﾘﾝﾀ 一覧から、使用する ﾗﾍﾞﾙ ﾌﾟﾘﾝﾀ を選択してください"), vbmsg::vbInformation,
                  QStringLiteral("選択必須"), this);
    return false;
}

void frmSetting::ok()
{
    if (!printerChosen())
        return;
    // Enter presses OK without moving the focus, so the field being edited has not been checked
    // yet. This must come before controls() reads the texts.
    m_validator->checkFocused();
    SettingsForm::takeSettings(controls(), m_printers, settings());
    Result = true;
    finish();
}

// Result stays false and the settings are not touched, but even a cancel needs a printer in the
// list to be chosen.
void frmSetting::cancel()
{
    if (!printerChosen())
        return;
    finish();
}

// Result must be set before this call, as it decides between Accepted and Rejected. While
// m_finishing is set, a reject() arriving during the close does nothing, so it cannot ask for a
// printer or finish a second time.
void frmSetting::finish()
{
    m_finishing = true;
    hide();
    done(Result ? QDialog::Accepted : QDialog::Rejected);
    m_finishing = false;
}

// Overridden because the base class would close the dialog on Esc without asking for a printer.
void frmSetting::reject()
{
    // Esc is the cancel button.
    if (!m_finishing)
        cancel();
}

void frmSetting::closeEvent(QCloseEvent *event)
{
    // The user's close needs a printer chosen; the program's close always goes ahead.
    if (event->spontaneous() && !printerChosen()) {
        event->ignore();
        return;
    }
    // The close box does not set Result, so closing that way ends as a cancel.
    finish();
    event->accept();
}

// Returns a reference to the one function of the process, so an assignment through it stays in
// force for later dialogs until another is assigned.
std::function<void(frmSetting &)> &frmSetting::presenter()
{
    static std::function<void(frmSetting &)> present = [](frmSetting &window) { window.exec(); };
    return present;
}

}  // namespace Jorv_Sato
