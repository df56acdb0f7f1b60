/*
 * Shows version and licence-style information in a fixed-size dialog and prints a picture of that
 * dialog. The constructor places every widget in twips, including a printer section that lies
 * below the visible edge, then fills the texts from mdlMain::state(), the machine settings and the
 * system version. The library list stays empty until showAbout calls fillLibraries, just before it
 * runs the box modally. printBox stretches the dialog for a moment so that the printer section
 * comes into view, copies it as an image, shrinks it back and prints the copy.
 */
#include "frmAbout.h"
#include "AboutText.h"
#include "StartupRules.h"
#include "frmMain.h"
#include "mdlMain.h"
#include "platform/ui/modCapture.h"
#include "modOSVersion.h"
#include "SUBMODULE/article/nlArticle.h"
#include "SUBMODULE/dataview/viewDelivery.h"
#include "platform/registry/modRegistry.h"
#include "platform/printers/Printers.h"
#include "platform/process/ProcessStart.h"
#include "platform/ui/ErrorBox.h"
#include "platform/ui/MsgBox.h"
#include "platform/ui/Twips.h"
#include <QApplication>
#include <QFileInfo>
#include <QFrame>
#include <QGuiApplication>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QTreeWidget>

namespace {

// Heights of the box (twips): as shown, and while it is printed with its printer section.
constexpr int DesignWidth = 5655;
// Less FrameHeight this leaves 5435 twips inside the box. The buttons end at 4960 + 380 = 5340 and
// the printer section starts at 5520, so the edge falls between the two.
constexpr int ShownHeight = 5835;
// Adds 2700 twips to the shown height, which uncovers the printer section down to its last row at
// 7950 twips. Rows added to that section need more height here as well.
constexpr int PrintHeight = 8535;
// The window frame's share of those heights.
constexpr int FrameHeight = 400;

// Turns hundredths into a plain decimal without trailing zeros: 1250 gives "12.5", 300 gives "3"
// and -5 gives "-0.05".
QString hundredths(qint32 v) { return QString::number(double(v) / 100.0, 'g', 15); }

}  // namespace

// The order matters in the last part: the value labels have to exist before fillPrinterSection
// writes to them, and the fixed size is set from the shown height so that the printer section is
// laid out but cut off. The library rows are not read here, which keeps construction apart from
// the creation of library objects.
frmAbout::frmAbout(QWidget *parent)
    : QDialog(parent, Qt::Tool | Qt::WindowTitleHint | Qt::WindowCloseButtonHint | Qt::CustomizeWindowHint)
{
    setObjectName(QStringLiteral("frmAbout"));
    setWindowTitle(QStringLiteral("ﾊﾞｰｼﾞｮﾝ情報"));
    const auto X = [this](int t) { return vbform::twipsToPixelsX(t, this); };
    const auto Y = [this](int t) { return vbform::twipsToPixelsY(t, this); };
    // Takes left, top, width and height in twips from the dialog's inner corner, so the numbers
    // below can be compared with each other and with the two heights above.
    const auto place = [&](QWidget *w, int l, int t, int wd, int h) { w->setGeometry(X(l), Y(t), X(wd), Y(h)); };

    auto *icon = new QLabel(this);
    icon->setObjectName(QStringLiteral("picIcon"));
    icon->setPixmap(style()->standardIcon(QStyle::SP_ComputerIcon).pixmap(32, 32));
    place(icon, 240, 240, 540, 540);

    m_title = new QLabel(this);
    m_title->setObjectName(QStringLiteral("lblTitle"));
    QFont big = font();
    big.setPointSizeF(14.25);
    big.setBold(true);
    m_title->setFont(big);
    place(m_title, 1050, 200, 4365, 440);

    m_version = new QLabel(this);
    m_version->setObjectName(QStringLiteral("lblVersion"));
    QFont bold = font();
    bold.setBold(true);
    m_version->setFont(bold);
    place(m_version, 1050, 660, 4365, 300);

    m_libraries = new QTreeWidget(this);
    m_libraries->setObjectName(QStringLiteral("lvwDllVersion"));
    // The rows have no children, so no room is kept for expand arrows.
    m_libraries->setRootIsDecorated(false);
    m_libraries->setHeaderLabels({QStringLiteral("ﾌｧｲﾙ名"), QStringLiteral("ﾊﾞｰｼﾞｮﾝ"), QStringLiteral("説明")});
    m_libraries->header()->setStretchLastSection(true);
    m_libraries->setColumnWidth(0, X(1400));
    m_libraries->setColumnWidth(1, X(1000));
    place(m_libraries, 240, 1080, 5175, 2000);

    auto *credit0 = new QLabel(QStringLiteral("Drawing : Qt %1 (QPainter, QPdfWriter)").arg(QString::fromLatin1(qVersion())), this);
    credit0->setObjectName(QStringLiteral("Label1_0"));
    place(credit0, 240, 3160, 5175, 240);
    auto *credit1 = new QLabel(QStringLiteral("Printing : CUPS"), this);
    credit1->setObjectName(QStringLiteral("Label1_1"));
    place(credit1, 240, 3400, 5175, 240);

    auto *line = new QFrame(this);
    line->setObjectName(QStringLiteral("Line1"));
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    place(line, 240, 3700, 5175, 40);

    m_disclaimer = new QLabel(this);
    m_disclaimer->setObjectName(QStringLiteral("lblDisclaimer"));
    m_disclaimer->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    m_disclaimer->setWordWrap(true);
    place(m_disclaimer, 240, 3800, 5175, 1100);

    auto *print = new QPushButton(QStringLiteral("印刷(&P)"), this);
    print->setObjectName(QStringLiteral("cmdPrint"));
    place(print, 240, 4960, 1200, 380);
    auto *sysInfo = new QPushButton(QStringLiteral("ｼｽﾃﾑ情報(&S)..."), this);
    sysInfo->setObjectName(QStringLiteral("cmdSysInfo"));
    place(sysInfo, 2580, 4960, 1400, 380);
    auto *ok = new QPushButton(QStringLiteral("閉じる"), this);
    ok->setObjectName(QStringLiteral("cmdOK"));
    // Enter closes the box, because the close button is the default one.
    ok->setDefault(true);
    place(ok, 4080, 4960, 1335, 380);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    connect(sysInfo, &QPushButton::clicked, this, [this] { StartSysInfo(); });
    connect(print, &QPushButton::clicked, this, [this] { printBox(); });

    // The printer section, below the part the screen shows: the printers, then the slip settings and
    // the label settings one under the other (the bar-code values need the whole width).
    const auto caption = [&](const QString &text, const QString &name, int l, int t, int w) {
        auto *c = new QLabel(text, this);
        c->setObjectName(name);
        place(c, l, t, w, 210);
        return c;
    };
    // The index is both the slot in m_values and the number in the object name. fillPrinterSection
    // writes by the same numbers, so an index changed here has to change there too; the array has
    // room for 0 to 12.
    const auto value = [&](int index, int l, int t, int w) {
        m_values[index] = new QLabel(this);
        m_values[index]->setObjectName(QStringLiteral("Label3_%1").arg(index));
        place(m_values[index], l, t, w, 210);
    };
    constexpr int Row = 210;
    // The running top of the current row. It starts below the 5435 twips that the screen shows,
    // and each row moves it on by 210.
    int y = 5520;
    caption(QStringLiteral("通常使うプリンタ："), QStringLiteral("Label2_0"), 240, y, 1500);
    value(0, 1800, y, 3615);
    y += Row;
    caption(QStringLiteral("設定プリンタ："), QStringLiteral("Label2_1"), 240, y, 1500);
    value(1, 1800, y, 3615);
    y += Row;
    caption(QStringLiteral("ポート："), QStringLiteral("Label2_2"), 240, y, 1500);
    value(2, 1800, y, 3615);
    y += Row;
    caption(QStringLiteral("解像度："), QStringLiteral("Label2_3"), 240, y, 1500);
    value(3, 1800, y, 1000);
    caption(QStringLiteral("用紙："), QStringLiteral("Label2_4"), 2900, y, 700);
    value(4, 3600, y, 1815);
    QFont underlined = font();
    underlined.setUnderline(true);
    const QStringList kindCaptions = {QStringLiteral("給紙方法："), QStringLiteral("部数："), QStringLiteral("バーコード："),
                                      QStringLiteral("位置：")};
    // Adds one block: an underlined heading, then paper bin and copies side by side, bar codes,
    // and margins. The four values take consecutive slots, so firstValue 5 fills 5 to 8 and
    // firstValue 9 fills 9 to 12. With named set, the captions are called Label2_6 to Label2_9;
    // the second block leaves them unnamed, so those names stay unique.
    const auto kind = [&](const QString &heading, int headingIndex, int firstValue, bool named) {
        // The extra 60 twips set the heading apart from the block above.
        y += Row + 60;
        caption(heading, QStringLiteral("Label2_%1").arg(headingIndex), 240, y, 1500)->setFont(underlined);
        const auto name = [&](int i) { return named ? QStringLiteral("Label2_%1").arg(6 + i) : QString(); };
        y += Row;
        caption(kindCaptions[0], name(0), 400, y, 1300);
        value(firstValue, 1800, y, 1000);
        caption(kindCaptions[1], name(1), 2900, y, 700);
        value(firstValue + 1, 3600, y, 1815);
        y += Row;
        caption(kindCaptions[2], name(2), 400, y, 1300);
        value(firstValue + 2, 1800, y, 3615);
        y += Row;
        caption(kindCaptions[3], name(3), 400, y, 1300);
        value(firstValue + 3, 1800, y, 3615);
    };
    kind(QStringLiteral("納品書"), 5, 5, true);
    kind(QStringLiteral("荷札"), 10, 9, false);

    // Kept as a replaceable function, and StartSysInfo starts both of its candidates through it.
    startProgram = [](const QString &program, const QStringList &arguments) {
        return nlprocess::startProgram(program, arguments);
    };

    // Load.
    modOSVersion::WindowsVersion os;
    // Filled before the disclaimer is put together, which shows the platform name, version text
    // and service pack.
    modOSVersion::GetWindowsVersion(os);
    m_title->setText(startup::FileDescription);
    std::optional<QDate> fileDate;
    const QFileInfo programFile(mdlMain::programFolder() + QStringLiteral("/Nalo5"));
    if (programFile.exists())
        fileDate = programFile.lastModified().date();
    // When the program file is not found, fileDate is still empty and versionText is called
    // without a date.
    m_version->setText(about::versionText(startup::VersionMajor, startup::VersionRevision, fileDate));
    // Stays false when there is no environment or its user type cannot be read, so the box then
    // describes an ordinary user.
    bool administrator = false;
    vb::resumeNext([&] {
        if (const auto &env = mdlMain::state().environment)
            administrator = env->UserType() == utAdministrators;
    });
    m_disclaimer->setText(about::disclaimerLines(os.platformName, os.versionText, os.servicePack,
                                                 modRegistry::GetMachineSetting(QStringLiteral("Etcetera"),
                                                                                QStringLiteral("Revision"), QString()),
                                                 administrator)
                              .join(u'\n'));
    // Fixing the height is what hides the printer section; printBox is the place that lifts it for
    // a moment.
    setFixedSize(X(DesignWidth), Y(ShownHeight - FrameHeight));
    fillPrinterSection();
}

// Writes the slots in the numbering laid down by the constructor. Without an environment the
// default printer's name is still shown and slots 1 to 12 stay blank.
void frmAbout::fillPrinterSection()
{
    // Holding a shared pointer of its own keeps the environment alive until the last label is
    // filled.
    const std::shared_ptr<nlEnvironment> env = mdlMain::state().environment;
    // The text comes as a callable, so it is worked out inside resumeNext and not before it. A
    // setting that cannot be read then leaves its own label blank and the following ones are still
    // filled.
    const auto set = [&](int index, auto &&text) { vb::resumeNext([&] { m_values[index]->setText(text()); }); };
    set(0, [] { return printers::defaultPrinterName(); });
    if (!env)
        return;
    set(1, [&] { return env->Printing()->PrinterName(); });
    set(2, [&] {
        // The configured printer may no longer be on the system; the port is then shown as an
        // empty text.
        const auto printer = printers::findPrinter(env->Printing()->PrinterName());
        return printer ? printer->port : QString();
    });
    set(3, [&] { return QString::number(env->Printing()->Resolution()); });
    set(4, [&] { return QString::number(env->Printing()->PaperSize()); });
    // Joins the seven values with index 0 to 6 into one line, such as "1 : 0 : 0 : 2 : 0 : 0 : 0".
    const auto barCodes = [](auto &&kind) {
        QStringList values;
        for (qint16 i = 0; i <= 6; ++i)
            values << QString::number(kind->BarCodes(i));
        return values.join(QStringLiteral(" : "));
    };
    // Margins are held in hundredths of a millimetre: 1250 across and 300 down read "横＝12.5mm :
    // 縦＝3mm".
    const auto margins = [](auto &&kind) {
        return QStringLiteral("横＝") + hundredths(kind->Xmargin()) + QStringLiteral("mm : 縦＝") + hundredths(kind->Ymargin())
               + QStringLiteral("mm");
    };
    set(5, [&] { return QString::number(env->Printing()->Delivery()->PaperBin()); });
    set(6, [&] { return QString::number(env->Printing()->Delivery()->Copies()); });
    set(7, [&] { return barCodes(env->Printing()->Delivery()); });
    set(8, [&] { return margins(env->Printing()->Delivery()); });
    set(9, [&] { return QString::number(env->Printing()->Label()->PaperBin()); });
    set(10, [&] { return QString::number(env->Printing()->Label()->Copies()); });
    set(11, [&] { return barCodes(env->Printing()->Label()); });
    set(12, [&] { return margins(env->Printing()->Label()); });
}

void frmAbout::addLibraryRow(const QString &fileName, const QString &version, const QString &description)
{
    // Giving the tree as parent appends the row at the end and hands its ownership to the tree.
    auto *row = new QTreeWidgetItem(m_libraries);
    row->setText(0, fileName);
    row->setText(1, version);
    row->setText(2, description);
}

// Appends without clearing first, so it is meant to run once for each box. Every library is asked
// in a resumeNext of its own, so one that fails costs its own row and not those after it.
void frmAbout::fillLibraries()
{
    const mdlMain::MainState &s = mdlMain::state();
    const mainlib::Libraries &lib = mainlib::libraries();
    // Generic, so an object of whatever class gives a row if it has these three getters.
    const auto row = [this](const auto &object) {
        addLibraryRow(object.GetFileName(), object.GetDllVersion(), object.GetFileDescription());
    };
    // For libraries without a lasting object at hand: one is created just to be asked for its
    // version. An empty factory, or one that gives null, adds no row.
    const auto created = [&](const auto &factory) {
        vb::resumeNext([&] {
            if (factory)
                if (const auto object = factory())
                    row(*object);
        });
    };
    vb::resumeNext([&] { row(nlArticle()); });
    vb::resumeNext([&] {
        if (s.customs)
            row(*s.customs);
    });
    created(lib.createInput);
    // The list is already alive in the main window, so that object is asked and no second one is
    // created.
    vb::resumeNext([&] {
        if (s.mainWindow)
            row(*s.mainWindow->list());
    });
    created(lib.createTakeIn);
    created(lib.createPrinting);
    created(lib.createPrintLog);
    vb::resumeNext([&] {
        if (s.environment)
            row(*s.environment);
    });
    created(lib.createCooperation);
    // Listed only while label-printer printing is switched on. frmMain::initialise switches it off
    // when the add-in cannot be created, so that decision carries over to this row.
    vb::resumeNext([&] {
        if (s.environment && s.environment->SATOLabelPrint() && lib.createSato)
            if (const auto sato = lib.createSato())
                row(*sato);
    });
}

// The rows have to be added before exec, which does not return until the box is closed. The box
// lives on the stack and is gone when this function ends.
void frmAbout::showAbout(QWidget *owner)
{
    frmAbout box(owner);
    QCoreApplication::processEvents();
    box.fillLibraries();
    box.exec();
}

// Tries two places in the machine settings in turn: first the program's full path, then a folder
// to which the program's file name is added. A path found in the first place settles the matter,
// even when that program does not start; the folder is tried when the path is missing or empty.
void frmAbout::StartSysInfo()
{
    // Whatever keeps the program from starting ends in the one message below.
    const bool started = vb::valueOr([&] {
        QString program;
        if (modRegistry::RegQueryString(registry::Hive::LocalMachine, QStringLiteral("SOFTWARE\\Microsoft\\Shared Tools\\MSINFO"),
                                        QStringLiteral("PATH"), program)
            && !program.isEmpty())
            return startProgram(program, {});
        QString folder;
        if (modRegistry::RegQueryString(registry::Hive::LocalMachine,
                                        QStringLiteral("SOFTWARE\\Microsoft\\Shared Tools Location"),
                                        QStringLiteral("MSINFO"), folder)
            && !folder.isEmpty()) {
            const QString file = folder + QStringLiteral("/MSINFO32.EXE");
            // The file is checked first, so a folder left over in the settings counts as not
            // started and leads to the message.
            return QFileInfo(file).isFile() && startProgram(file, {});
        }
        return false;
    }, false);
    if (started)
        return;
    vbmsg::MsgBox(QStringLiteral("現時点ではｼｽﾃﾑ情報を使用できません"), vbmsg::vbOKOnly, QString(), this);
}

// Prints a picture of the window itself, so the window must really have the tall size while it is
// copied. The old place and size are taken before the try block, because both the normal path and
// the catch block put them back.
void frmAbout::printBox()
{
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const QPoint oldPos = pos();
    const QSize oldSize = size();
    try {
        // The box grows to show its printer section, is copied, and goes back.
        QPoint corner;
        // The tall box starts at the top left of the usable screen area, to have as much of the
        // height as possible in view. Without a screen the corner stays at 0, 0.
        if (QScreen *screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen())
            corner = screen->availableGeometry().topLeft();
        setFixedSize(oldSize.width(), vbform::twipsToPixelsY(PrintHeight - FrameHeight, this));
        move(corner);
        // Lets the resize and the repaint take place before the copy; without it the picture could
        // still show the small box.
        QCoreApplication::processEvents();
        const QImage picture = modCapture::CopyFormImage(this);
        // The box is back in its old shape before printing starts, so a slow printer does not
        // leave the tall version on screen.
        setFixedSize(oldSize);
        move(oldPos);
        QCoreApplication::processEvents();
        modCapture::PrintPictureScaledToPage(picture, windowTitle());
    } catch (...) {
        // Whatever failed, the box goes back where it was, without the wait cursor, and says why.
        setFixedSize(oldSize);
        move(oldPos);
        show();
        QApplication::restoreOverrideCursor();
        // currentNlError is handed no exception and works from the one being handled, so this call
        // has to stay inside the catch block. The wait cursor is already gone here, so the message
        // appears with the normal one, and the return below keeps it from being restored twice.
        const NlError e = printers::printoutError(currentNlError(QStringLiteral("Nalo")), QStringLiteral("Nalo"));
        vbmsg::showError(e, vbmsg::vbExclamation, QStringLiteral("印刷 ｴﾗｰ - ") + e.source(), this);
        return;
    }
    QApplication::restoreOverrideCursor();
}
