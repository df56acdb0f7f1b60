/*
 * Checks the about box of a started program: its library rows, its labels, its printing and its
 * system-information command. Stub libraries enter through the factory table, while fake printers
 * and message boxes record what the tests count. Each test calls start() before it builds a box,
 * because the box depends on the environment kept in mdlMain::state(). Steps within a test build
 * on each other: settings, recorded boxes and job files carry over until a step resets them.
 */
#include "MainFixture.h"
#include "main/frmAbout.h"
#include "main/modLibraries.h"
#include "SUBMODULE/environment/nlEnvironment.h"
#include "platform/registry/modRegistry.h"
#include "platform/registry/RegistryStore.h"
#include <QApplication>
#include <QLabel>
#include <stdexcept>
#include <QTreeWidget>

using AboutBox = MainFixture;

namespace {

// Supplies the three about-box texts for a stub of any library interface. The given name is the
// file name and also begins the description, so "JORVSATO" yields "JORVSATO library". Derived
// stubs inherit the constructor and add just the remaining pure virtual methods of their
// interface.
template <typename Base>
struct Named : Base {
    explicit Named(QString name) : name(std::move(name)) {}
    QString name;
    QString GetDllVersion() const override { return QStringLiteral("50.0.9"); }
    QString GetFileName() const override { return name; }
    QString GetFileDescription() const override { return name + QStringLiteral(" library"); }
};
// As in the stubs below, the command methods do nothing or return a fixed value; they are there so
// that the type can be created.
struct TakeIn : Named<mainlib::TakeInObject> {
    using Named::Named;
    void ShowStart() override {}
    bool AutoStart(const QString &, bool) override { return true; }
};
struct Input : Named<mainlib::InputObject> {
    using Named::Named;
    bool InputData(QStringList &) override { return true; }
    bool NewData() override { return false; }
};
struct Printing : Named<mainlib::PrintingObject> {
    using Named::Named;
    void setCurrentFolder(const QString &) override {}
    void setSATOEnabled(bool) override {}
    bool Print_AllDelivery(mainlib::PrintMode, QWidget *, const QStringList &) override { return true; }
    bool Print_AllDLabel(mainlib::PrintMode, QWidget *, const QStringList &) override { return true; }
};
struct PrintLog : Named<mainlib::PrintLogObject> {
    using Named::Named;
    void setDbNalo(const dao::DatabasePtr &) override {}
    void ShowLog() override {}
};
struct Cooperation : Named<mainlib::CooperationObject> {
    using Named::Named;
    void setPathNaloDB(const QString &) override {}
    void setSelectedItems(const QStringList &) override {}
    void ViewBackup() override {}
};
struct Sato : Named<mainlib::SatoObject> {
    using Named::Named;
    void ShowSetting() override {}
};

// Takes column 0 of the rows from top to bottom, so comparing the result checks the order as well
// as the presence of the libraries.
QStringList fileNames(const frmAbout &box)
{
    QStringList names;
    for (int i = 0; i < box.libraryList()->topLevelItemCount(); ++i)
        names << box.libraryList()->topLevelItem(i)->text(0);
    return names;
}

}  // namespace

TEST_F(AboutBox, listsTheLibrariesThatCanBeReachedInTheirOrder)
{
    ASSERT_NE(start(), nullptr);
    {
        // No factory has been set by the test yet, and four rows are expected, with JORVENV at
        // index 3. Installed libraries are later placed between these rows, not appended: JORVENV
        // then stands at index 7.
        frmAbout box(window);
        box.fillLibraries();
        EXPECT_EQ(fileNames(box), (QStringList{"JORVARTC", "JORVCUST", "JORVDTVW", "JORVENV"}));
        EXPECT_EQ(box.libraryList()->topLevelItem(3)->text(1), mdlMain::state().environment->GetDllVersion());
        EXPECT_EQ(box.libraryList()->topLevelItem(3)->text(2), QStringLiteral("Environment"));
    }
    auto &lib = mainlib::libraries();
    lib.createTakeIn = [] { return std::make_unique<TakeIn>(QStringLiteral("JORVGETD")); };
    lib.createInput = [] { return std::make_unique<Input>(QStringLiteral("JORVINPT")); };
    lib.createPrinting = [] { return std::make_unique<Printing>(QStringLiteral("JORVPRT")); };
    lib.createPrintLog = [] { return std::make_unique<PrintLog>(QStringLiteral("JORVPLOG")); };
    lib.createCooperation = [] { return std::make_unique<Cooperation>(QStringLiteral("JORVCOOP")); };
    // Installed before the next box is built, so the missing row there shows that a factory alone
    // is not enough: the label-printing setting must be on too.
    lib.createSato = [] { return std::make_unique<Sato>(QStringLiteral("JORVSATO")); };
    const QStringList nine = {"JORVARTC", "JORVCUST", "JORVINPT", "JORVDTVW", "JORVGETD",
                              "JORVPRT",  "JORVPLOG", "JORVENV",  "JORVCOOP"};
    {
        frmAbout box(window);
        box.fillLibraries();
        EXPECT_EQ(fileNames(box), nine);   // label-printer printing off: no add-in row
    }
    mdlMain::state().environment->setSATOLabelPrint(true);
    {
        frmAbout box(window);
        box.fillLibraries();
        EXPECT_EQ(fileNames(box), nine + QStringList{"JORVSATO"});
        EXPECT_EQ(box.libraryList()->topLevelItem(9)->text(2), QStringLiteral("JORVSATO library"));
    }
}

TEST_F(AboutBox, showsTitleVersionSystemRevisionAndKindOfUser)
{
    ASSERT_TRUE(modRegistry::SaveMachineSettingValue(QStringLiteral("Etcetera"), QStringLiteral("Revision"),
                                                     QStringLiteral("改訂 2024-04")));
    ASSERT_NE(start(), nullptr);
    frmAbout box(window);
    EXPECT_EQ(box.titleLabel()->text(), QStringLiteral("Nalo"));
    EXPECT_TRUE(box.versionLabel()->text().startsWith(QStringLiteral("Version : 5.1  (L21)   Patch : ")));
    const QStringList lines = box.disclaimerLabel()->text().split(u'\n');
    // Fixed size first, as the lines are then read by index: 0 is the system, 2 the stored
    // revision, 3 the kind of user.
    ASSERT_EQ(lines.size(), 4);
    EXPECT_TRUE(lines[0].contains(QStringLiteral(" : Version ")));
    EXPECT_EQ(lines[2], QStringLiteral("改訂 2024-04"));
    // The start-up makes the user an administrator when the machine settings take its write of
    // AppFolder, so this line depends on a writable machine tree.
    EXPECT_EQ(lines[3], QStringLiteral("ﾕｰｻﾞ ： 管理者"));
    // The printer section: the default printer and the chosen printer's port.
    EXPECT_EQ(box.printerValue(0)->text(), QStringLiteral("Fake"));
    // Set after the first box was built, so a second box is made to show the chosen printer.
    mdlMain::state().environment->Printing()->setPrinterName(QStringLiteral("Fake"));
    frmAbout again(window);
    EXPECT_EQ(again.printerValue(1)->text(), QStringLiteral("Fake"));
    EXPECT_EQ(again.printerValue(2)->text(), QStringLiteral("ipp://fake/"));
    EXPECT_EQ(again.printerValue(8)->text(), QStringLiteral("横＝0mm : 縦＝0mm"));
}

TEST_F(AboutBox, printsItselfOnTheDefaultPrinter)
{
    ASSERT_NE(start(), nullptr);
    frmAbout box(window);
    box.show();
    // Held against the size after each run below, because printing must leave the box unchanged
    // whether it succeeds or fails.
    const QSize shown = box.size();
    box.printBox();
    EXPECT_TRUE(dialogs->boxes().empty());
    ASSERT_EQ(fake->pageJobFiles.size(), 1);
    EXPECT_GT(QFileInfo(fake->pageJobFiles[0]).size(), 0);
    EXPECT_EQ(box.size(), shown);

    // The clerk's default printer is gone: refused as the slips are, nothing printed on the
    // scheduler's default, the box back as it was.
    ASSERT_TRUE(printers::WriteProfileString(QStringLiteral("windows"), QStringLiteral("device"),
                                             QStringLiteral("Gone,winspool,ipp://gone/")));
    box.printBox();
    ASSERT_EQ(dialogs->boxes().size(), 1u);
    EXPECT_EQ(dialogs->boxes()[0].text, QStringLiteral("通常使うﾌﾟﾘﾝﾀが変更されています (482)"));
    EXPECT_EQ(dialogs->boxes()[0].title, QStringLiteral("印刷 ｴﾗｰ - Nalo"));
    // Still the one file of the first run: the refusal came before any job was made.
    EXPECT_EQ(fake->pageJobFiles.size(), 1);
    EXPECT_EQ(box.size(), shown);
    // Recorded boxes add up, and each following step expects exactly one.
    dialogs->clear();

    // No printer chosen in the program and the scheduler's default changed since the program
    // started: refused as the slips are, printed on neither.
    const QString startedWith = modRegistry::GetUserSetting(QStringLiteral("Printing"), QStringLiteral("DefPrinter"));
    // Secures the starting point: the default kept by the start-up equals the scheduler's.
    // Changing the latter to "Other" below is then the only cause of the mismatch.
    ASSERT_EQ(startedWith, fake->platformDefault);
    ASSERT_TRUE(printers::WriteProfileString(QStringLiteral("windows"), QStringLiteral("device"), QString()));
    fake->printerList.push_back(printers::FakePrinterSystem::standardPrinter(QStringLiteral("Other")));
    fake->platformDefault = QStringLiteral("Other");
    box.printBox();
    ASSERT_EQ(dialogs->boxes().size(), 1u);
    EXPECT_EQ(dialogs->boxes()[0].text, QStringLiteral("通常使うﾌﾟﾘﾝﾀが変更されています (482)"));
    EXPECT_EQ(dialogs->boxes()[0].title, QStringLiteral("印刷 ｴﾗｰ - Nalo"));
    EXPECT_EQ(fake->pageJobFiles.size(), 1);
    // Default and device are both put back, so that the next run gets past the printer checks and
    // fails at the job itself.
    fake->platformDefault = startedWith;
    ASSERT_TRUE(printers::WriteProfileString(QStringLiteral("windows"), QStringLiteral("device"),
                                             QStringLiteral("Fake,winspool,ipp://fake/")));
    dialogs->clear();

    // A printer that refuses the job: the error is shown.
    fake->pageJobFolder.clear();
    box.printBox();
    ASSERT_EQ(dialogs->boxes().size(), 1u);
    EXPECT_EQ(dialogs->boxes()[0].style, 48);
    EXPECT_TRUE(dialogs->boxes()[0].title.startsWith(QStringLiteral("印刷 ｴﾗｰ - ")));
    EXPECT_EQ(box.size(), shown);

    // A failure that is not the system's own error: shown as well, the box back as it was, no wait cursor.
    struct BrokenSpooler : printers::FakePrinterSystem {
        // Fails only where the job starts, with an exception that carries no error number; the box
        // is therefore expected to show 0, as in "spooler gone (0)".
        std::unique_ptr<printers::PageJob> startPageJob(const QString &, const QString &,
                                                        const printers::PageSetup &) override
        {
            throw std::runtime_error("spooler gone");
        }
    };
    auto broken = std::make_shared<BrokenSpooler>();
    // The same printers and default as before, so the run reaches startPageJob instead of being
    // refused for a missing or changed printer.
    broken->printerList = fake->printerList;
    broken->platformDefault = fake->platformDefault;
    printers::ScopedPrinterSystem scope(broken);
    const QPoint where = box.pos();
    dialogs->clear();
    box.printBox();
    ASSERT_EQ(dialogs->boxes().size(), 1u);
    EXPECT_EQ(dialogs->boxes()[0].text, QStringLiteral("spooler gone (0)"));
    EXPECT_EQ(dialogs->boxes()[0].title, QStringLiteral("印刷 ｴﾗｰ - Nalo"));
    EXPECT_EQ(box.size(), shown);
    EXPECT_EQ(box.pos(), where);
    EXPECT_TRUE(box.isVisible());
    // Qt returns null when no override cursor is set, so a wait cursor left behind by the
    // exception would show here.
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

TEST_F(AboutBox, systemInformationStartsTheProgramNamedInTheSettingsElseSaysItCannot)
{
    ASSERT_NE(start(), nullptr);
    frmAbout box(window);
    QStringList started;
    // Replaces the launching of a program: the name is recorded and success reported, so nothing
    // is really started.
    box.startProgram = [&](const QString &program, const QStringList &) {
        started << program;
        return true;
    };
    // No program is stored yet, so the message must appear and the hook must stay uncalled.
    box.StartSysInfo();
    ASSERT_EQ(dialogs->boxes().size(), 1u);
    EXPECT_EQ(dialogs->boxes()[0].text, QStringLiteral("現時点ではｼｽﾃﾑ情報を使用できません"));
    EXPECT_EQ(dialogs->boxes()[0].style, 0);
    EXPECT_EQ(dialogs->boxes()[0].title, QString());
    EXPECT_TRUE(started.isEmpty());

    ASSERT_TRUE(registry::set(registry::Hive::LocalMachine, QStringLiteral("SOFTWARE\\Microsoft\\Shared Tools\\MSINFO"),
                              QStringLiteral("PATH"), QStringLiteral("/usr/bin/sysinfo-tool")));
    box.StartSysInfo();
    EXPECT_EQ(started, QStringList{QStringLiteral("/usr/bin/sysinfo-tool")});
    // The boxes were not cleared, so a count still at 1 means the second call showed no message.
    EXPECT_EQ(dialogs->boxes().size(), 1u);
}
