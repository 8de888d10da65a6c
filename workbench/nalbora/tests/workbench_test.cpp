// The band workbench in the frame: a user's path from a new set-up through
// engine runs to the set-up database and back.
#include <QCheckBox>
#include <QClipboard>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QStatusBar>
#include <QTabBar>
#include <QTabWidget>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QRadioButton>
#include <QSpinBox>
#include <QTableWidget>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QRadioButton>
#include <QAction>
#include <QApplication>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <functional>
#include <stdexcept>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "band_window.h"
#include "compute_dlg.h"
#include "compute_energy_dlg.h"
#include "compute_path_dlg.h"
#include "compute_plain_dlg.h"
#include "compute_scf_dlg.h"
#include "dmft_sheet.h"
#include "method_pages.h"
#include "nalbora/dmft_settings.h"
#include "nalbora/method_settings.h"
#include "glemmar/bar_button.h"
#include "glemmar/color_list.h"
#include "views/result_dialogs.h"
#include "views/dos_dialog.h"
#include "nalbora_custom.h"
#include "database_dlg.h"
#include "frame/command_ids.h"
#include "frame/main_frame.h"
#include "frame/plugin_abi.h"
#include "frame/sorvane_app.h"
#include "glemmar/containers.h"
#include "glemmar/explorer_tree.h"
#include "nalbora_frame.h"
#include "wbshared/setup_database.h"
#include "platform/ui/label_mnemonics.h"
#include "platform/prompt.h"
#include "platform/ui/context_help.h"
#include "platform/ui/message_box_prompt.h"
#include "platform/ui/profile_settings.h"
#include "all_options_sheet.h"
#include "properties_bar.h"
#include "run_fixture.h"
#include "platform/archive.h"
#include "wbshared/script_wnd.h"
#include "grid_helpers.h"
#include "setup/widgets/table_views.h"
#include "setup/widgets/setup_bars.h"
#include "setup/widgets/tbands_ctrl.h"

extern "C" int InitializeSorvaneWnd(glemmar::CContainer* host, std::string* names, QWidget** window);
extern "C" int RemoveSorvaneWnd();
extern "C" int LoadSorvaneWnd(platform::Archive& archive);
extern "C" int StoreSorvaneWnd(platform::Archive& archive);
extern "C" int IsSorvaneWndModified();
extern "C" int QueryCloseSorvaneWnd();

namespace nalbora {
namespace {

namespace fs = std::filesystem;
using platform::PromptAnswer;
using testing::pump_for;
using testing::pump_until;

std::string read_all(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

const fs::path kCopperDir = fs::path(SORVANE_EXAMPLES_DIR) / "cu";

void retype(QLineEdit* edit, const QString& text) {
    edit->clear();
    QTest::keyClicks(edit, text);
}

using setup::test::cell;
using setup::test::select_row;
using setup::test::type_cell;

// fcc copper typed into the atoms bar and the atoms table, as a user
// enters it.
void EnterFccCopper(CTBandsFrm* window) {
    setup::CAtomsBar* bar = window->setup_ctrl().atoms_bar;
    retype(bar->lattice_a, "6.822");
    const char* translations[3][3] = {{"0.0", "1/2", "1/2"}, {"1/2", "0.0", "1/2"}, {"1/2", "1/2", "0.0"}};
    for (std::size_t v = 0; v < 3; ++v)
        for (std::size_t c = 0; c < 3; ++c) retype(bar->translations[v][c], translations[v][c]);
    const QString atom[] = {"Cu", "29", "0, 0, 0", "1"};
    for (int c = 0; c < 4; ++c) type_cell(window->setup_ctrl().atoms_view, 0, c, atom[c]);
}

// The bundled copper example read into the editors (runs of the stand-in
// engine need a set-up that writes, nothing more).
bool LoadCopper(CTBandsFrm* window) { return window->setup_files().LoadFiles(kCopperDir, "cu"); }

// The five files of a window's set-up written under one title.
std::vector<std::string> StoredFiles(CTBandsFrm* window, const fs::path& folder) {
    fs::create_directories(folder);
    EXPECT_TRUE(window->setup_files().StoreFiles(folder, "set"));
    std::vector<std::string> texts;
    for (const char* extension : {"ini", "str", "hop", "hub", "pnt"})
        texts.push_back(read_all(folder / (std::string("set.") + extension)));
    return texts;
}

// The names of the files in a folder, sorted.
std::vector<fs::path> FolderFiles(const fs::path& folder) {
    std::vector<fs::path> names;
    for (const fs::directory_entry& e : fs::directory_iterator(folder)) names.push_back(e.path().filename());
    std::sort(names.begin(), names.end());
    return names;
}

// A started frame application with a fresh working folder, a project of no
// plug-ins and scripted answers.
class WorkbenchTest : public ::testing::Test {
protected:
    void SetUp() override {
        work_ = fs::temp_directory_path() / ("nlbgui" + std::to_string(::getpid()));
        fs::remove_all(work_);
        fs::create_directories(work_);
        fs::current_path(work_);
        {
            platform::ui::ProfileSettings settings;
            settings.WriteProfileString("Settings", "szTmpDir", work_.string() + "/");
            settings.WriteProfileString("Default Configuration", "szConfiguration", "Empty");
            settings.WriteProfileInt("Default Configuration", "nSorvaneDll", 0);
        }
        // The default configuration mounts the scene workbench from the
        // stage beside the band workbench these tests mount themselves.
        app_ = std::make_unique<CSorvaneApp>();
        app_->SetPauseScale(0);
        app_->InitInstance({});
    }

    void TearDown() override {
        RemoveSorvaneWnd();
        if (app_->MainFrame() != nullptr) {
            app_->MainFrame()->SetProjectModified(false);
            app_->MainFrame()->RemoveSorvaneProject();
        }
        app_.reset();
        ::unsetenv("FAKE_ENGINE");
        std::error_code ec;
        fs::current_path(fs::temp_directory_path(), ec);
        fs::remove_all(work_, ec);
    }

    CNalboraFrame* Mount() {
        std::string names[SORVANE_WND_NAME_COUNT];
        QWidget* window = nullptr;
        // What the frame puts into the record before it mounts a plug-in.
        glemmar::CContainer& host = app_->MainFrame()->GetHostInformation();
        host.install_dir = app_->InstallDir;
        host.tmp_dir = app_->TmpDir;
        EXPECT_EQ(InitializeSorvaneWnd(&host, names, &window), 1);
        EXPECT_EQ(names[SORVANE_ENTRY_TREE], "ProcessTreeMessages");
        return GetNalboraFrame();
    }

    // A new window with the copper example whose runs go to the stand-in
    // engine in the given mode, the job-start dialog answering `answer`.
    CTBandsFrm* CopperOnFakeEngine(CNalboraFrame* frame, const std::string& title, const char* mode,
                                   JobAnswer answer = JobAnswer::run_now) {
        CTBandsFrm* window = frame->NewBandsWindow(title);
        EXPECT_TRUE(LoadCopper(window));
        window->session().job_start = [answer](const std::string&, const std::string&, const std::string&) {
            return answer;
        };
        window->session().set_program(FAKE_ENGINE_PATH);
        ::setenv("FAKE_ENGINE", mode, 1);
        return window;
    }

    // Runs the properties bar's "&Compute..." and waits for the run's end.
    void Compute(CTBandsFrm* window) {
        window->properties_bar()->compute_button()->click();
        ASSERT_TRUE(window->session().run().wait_idle(20000));
        pump_for(50);
    }

    fs::path work_;
    std::unique_ptr<CSorvaneApp> app_;
    platform::ScriptedPrompt prompt_;
    platform::ScopedPrompt scoped_{prompt_};
};

TEST_F(WorkbenchTest, ABandWindowRunsTheEngineAbortsAndKeepsItsSetUpInTheDatabase) {
    CNalboraFrame* frame = Mount();
    ASSERT_NE(frame, nullptr);
    frame->OnCmdMsg(ID_NEW_BANDS_WINDOW, nullptr);
    ASSERT_EQ(frame->GetBandsCount(), 1);
    CTBandsFrm* window = frame->GetBandsWindow(1);
    EXPECT_EQ(window->GetTitle(), "Bands 01");
    EXPECT_EQ(frame->GetExplorerTree()->GetItemText(frame->GetBandsItem(1)), "Bands 01");
    window->session().job_start = [](const std::string&, const std::string&, const std::string&) {
        return JobAnswer::run_now;
    };

    // fcc copper through the editors: the atom appears under the window's
    // "Atoms" item, and the engine files carry it.
    EnterFccCopper(window);
    glemmar::CExplorerTree* tree = frame->GetExplorerTree();
    const fenwic::HTREEITEM atoms_item = tree->GetNextSiblingItem(tree->GetChildItem(frame->GetBandsItem(1)));
    ASSERT_EQ(tree->GetItemText(atoms_item), "Atoms");
    ASSERT_NE(tree->GetChildItem(atoms_item), nullptr);
    EXPECT_EQ(tree->GetItemText(tree->GetChildItem(atoms_item)), "Cu");
    CPropertiesBar* bar = window->properties_bar();
    ASSERT_TRUE(bar->make_scf()->isChecked());
    EXPECT_EQ(bar->method_list()->currentText(), "LMTO ASA");

    // The real engine on the edited set-up, with the atomic-sphere method, a
    // coarse k-mesh and a total-energy tolerance that it meets within the
    // iteration bound: its lines reach the log while it runs and it
    // converges.
    MethodSettings& methods = window->session().method_settings;
    ASSERT_EQ(methods.method, 1);
    methods.iterations = "20";
    methods.eps_total = "1.0e-6";
    methods.automatic_valence_mesh = false;
    methods.valence_mesh = "8,8,8";
    bar->MethodWindows()->RefreshAll();
    const fs::path engine = window->session().dirs().program;
    ASSERT_EQ(engine.filename(), "zivazo");
    std::vector<int> exit_codes;
    QObject::connect(&window->session().run(), &wbshared::EngineRun::runEnded,
                     [&](quint64, int, int code, bool) { exit_codes.push_back(code); });
    int lines_while_running = 0;
    QString echoed_criterion;  // the engine's listing of the settings it took
    QObject::connect(&window->session(), &TBandsSession::lineArrived, [&](const QString& line) {
        if (window->session().run().busy()) ++lines_while_running;
        if (line.trimmed().startsWith(QStringLiteral("Epsrho=")))
            echoed_criterion = line.section(QLatin1Char('='), 1).section(QLatin1Char('!'), 0, 0).trimmed();
    });
    // The status bar follows the loop: the iteration of its bound and the
    // engine's charge self-consistency at the iteration's end.
    std::vector<std::string> progress;
    const auto shown_before = window->session().status;
    window->session().status = [&](StatusStep step, const std::string& text) {
        shown_before(step, text);
        if (step == StatusStep::progress && text.starts_with("SCF iteration")) progress.push_back(text);
    };
    prompt_.push_answer(PromptAnswer::yes);  // Make the calculated density the default?
    bar->compute_button()->click();
    EXPECT_FALSE(bar->compute_button()->isEnabled());
    EXPECT_TRUE(bar->terminate_button()->isEnabled());
    pump_until([&] { return window->script()->toPlainText().contains("ITERATION   1"); }, 60000);
    EXPECT_TRUE(window->session().run().busy());
    ASSERT_TRUE(window->session().run().wait_idle(120000));
    pump_for(50);
    const QString log = window->script()->toPlainText();
    EXPECT_EQ(exit_codes, std::vector<int>{0});
    EXPECT_GT(lines_while_running, 100);
    EXPECT_TRUE(log.contains("Total energy convergence reached")) << log.toStdString();
    EXPECT_TRUE(log.endsWith("ZIVAZO stopped.")) << log.toStdString();
    // Every line carries the measure of the last iteration that ended and
    // the criterion; the last measure is the modulus of the sum of the
    // sphere and interstitial parts the engine printed, the figure it tests.
    ASSERT_GE(progress.size(), 2u);
    // The set-up leaves the density criterion to the engine: the one shown
    // is the preset the engine lists among the settings it took.
    ASSERT_EQ(read_all(work_ / "Bands01.ini").find("EpsRho"), std::string::npos);
    ASSERT_FALSE(echoed_criterion.isEmpty());
    const std::string criterion = " (criterion " + echoed_criterion.toStdString() + ")";
    EXPECT_EQ(progress.front(), "SCF iteration 1 of 20: charge density self-consistency not measured yet" + criterion);
    for (const std::string& text : progress) {
        EXPECT_TRUE(text.starts_with("SCF iteration ")) << text;
        EXPECT_TRUE(text.ends_with(criterion)) << text;
    }
    {
        const QString head = QStringLiteral("Charge Density Self-Consistency=");
        const QStringList printed =
            log.mid(log.lastIndexOf(head) + head.size()).section(QLatin1Char('\n'), 0, 0).split(QLatin1Char(' '), Qt::SkipEmptyParts);
        ASSERT_GE(printed.size(), 2) << log.toStdString();
        const std::string& last = progress.back();
        const std::size_t from = last.find("self-consistency ") + 17;
        const double shown = std::stod(last.substr(from, last.find(" (criterion") - from));
        const double engine_measure = std::abs(printed[0].toDouble() + printed[1].toDouble());
        EXPECT_NEAR(shown, engine_measure, 0.01 * engine_measure) << last;
    }
    window->session().status = shown_before;
    // The engine's lines go to the log below, never to the properties pane.
    EXPECT_TRUE(window->compute_pane()->toPlainText().isEmpty());
    const std::string ini = read_all(work_ / "Bands01.ini");
    EXPECT_NE(ini.find(" Title = Bands01"), std::string::npos) << ini;
    EXPECT_NE(read_all(work_ / "Bands01.str").find("<SECTION=TRAN>"), std::string::npos);
    // The converged density and the result copy of the correlated-electron
    // file are there, and the end handler makes the density the default.
    EXPECT_NE(prompt_.texts().back().find("Make the calculated density the default?"), std::string::npos);
    EXPECT_NE(read_all(work_ / "Bands01.scs").find("SCFFILE"), std::string::npos);
    EXPECT_NE(read_all(work_ / "Bands01.hub").find("HUBFILE"), std::string::npos);
    ASSERT_EQ(bar->visualize_list()->count(), 1);
    EXPECT_EQ(bar->visualize_list()->item(0)->text(), "Charge Density");
    EXPECT_TRUE(bar->compute_button()->isEnabled());
    EXPECT_FALSE(bar->terminate_button()->isEnabled());

    // A second run of the real engine, aborted with "&Terminate" while its
    // iterations go on: the engine is gone, the controls come back, no
    // scratch file of the run is left (the engine keeps its cache of the
    // Madelung sums there for the next run) and the stored
    // density stays as it was.
    const std::vector<fs::path> caches = FolderFiles(window->session().dirs().scratch_dir);
    EXPECT_EQ(caches, std::vector<fs::path>{"Bands01.mad"});
    const std::string stored = read_all(work_ / "Bands01.scs");
    ASSERT_NE(stored.find("SCFFILE"), std::string::npos);
    const std::vector<std::string> before = StoredFiles(window, work_ / "before");
    // The status bar's line of the window goes when its run ends, and a
    // new run's line is the window's own.
    const QString line = QString::fromStdString(window->GetTitle()) + QStringLiteral(": SCF iteration");
    EXPECT_FALSE(app_->MainFrame()->GetStatusText().contains(QStringLiteral("SCF iteration")))
        << app_->MainFrame()->GetStatusText().toStdString();
    prompt_.push_answer(PromptAnswer::yes);  // Calculated self-consistent density already exists. Recompute?
    bar->compute_button()->click();
    // From the converged density the run may converge at the end of its
    // second iteration: Terminate is pressed in the first, as soon as the
    // window's line shows it.
    pump_until([&] { return app_->MainFrame()->GetStatusText().startsWith(line); }, 60000);
    ASSERT_TRUE(window->session().run().busy()) << window->script()->toPlainText().toStdString();
    EXPECT_TRUE(app_->MainFrame()->GetStatusText().startsWith(line)) << app_->MainFrame()->GetStatusText().toStdString();
    const qint64 pid = window->session().run().process_id();
    bar->terminate_button()->click();
    ASSERT_TRUE(window->session().run().wait_idle(20000));
    pump_for(50);
    EXPECT_FALSE(app_->MainFrame()->GetStatusText().contains(QStringLiteral("SCF iteration")))
        << "Terminate clears the line: " << app_->MainFrame()->GetStatusText().toStdString();
    EXPECT_EQ(::kill(static_cast<pid_t>(pid), 0), -1);
    EXPECT_TRUE(bar->compute_button()->isEnabled());
    EXPECT_FALSE(bar->terminate_button()->isEnabled());
    EXPECT_EQ(exit_codes.size(), 1u);  // an aborted run is not announced
    EXPECT_FALSE(fs::exists(work_ / "Bands01.abr"));
    EXPECT_EQ(FolderFiles(window->session().dirs().scratch_dir), caches);
    EXPECT_EQ(read_all(work_ / "Bands01.scs"), stored);
    // The engine may annotate its INIFILE when it reads it; the set-up in
    // the editors stays as it was.
    EXPECT_EQ(StoredFiles(window, work_ / "after"), before);

    // A run that finishes with a density and a correlated-electron copy (the
    // stand-in engine): the new density is registered.
    window->session().set_program(FAKE_ENGINE_PATH);
    ::setenv("FAKE_ENGINE", "scf", 1);
    prompt_.push_answer(PromptAnswer::yes);  // Calculated self-consistent density already exists. Recompute?
    prompt_.push_answer(PromptAnswer::yes);  // Make the calculated density the default?
    Compute(window);
    const std::string written_ini = read_all(work_ / "Bands01.ini");
    EXPECT_EQ(read_all(work_ / "Bands01.scs"), "<FILE=SCFFILE,INPUT=MODERN>\n new density\n");
    ASSERT_EQ(bar->visualize_list()->count(), 1);
    EXPECT_EQ(bar->visualize_list()->item(0)->text(), "Charge Density");
    // The density has its item under the window's "Properties" item;
    // selecting it shows its result view.
    const fenwic::HTREEITEM density = tree->GetChildItem(window->GetPropertiesItem());
    ASSERT_NE(density, nullptr);
    EXPECT_EQ(tree->GetItemText(density), "Charge Density");
    frame->ProcessTreeMessages(glemmar::EXPLORER_SELECT, density, nullptr);
    EXPECT_TRUE(bar->ResultDialog("Charge Density")->isVisible());
    EXPECT_TRUE(bar->ResultDialog("Charge Density")->file().endsWith("Bands01.scs"));

    // Stored in the database ...
    ASSERT_TRUE(frame->Database().create_catalogue("Metals"));
    CDatabaseNlbDlg::ask_item = [](QWidget*, const QString&, QString& title, QString& comment) {
        title = "Cu fcc";
        comment = "fcc copper";
        return true;
    };
    {
        CDatabaseNlbDlg dialog(*window, frame->Database());
        // The user's catalogue beside the installation's examples.
        ASSERT_EQ(dialog.catalogue_list()->count(), 2);
        // The examples hold the crystals; the DMFT model set-up beside them
        // is not offered to a band window.
        dialog.catalogue_list()->setCurrentItem(dialog.catalogue_list()->findItems("Examples", Qt::MatchExactly).value(0));
        QStringList examples;
        for (int i = 0; i < dialog.item_list()->count(); ++i) examples << dialog.item_list()->item(i)->text();
        EXPECT_TRUE(examples.contains("fcc Cu")) << examples.join(", ").toStdString();
        EXPECT_FALSE(examples.contains("half-filled Bethe Hubbard")) << examples.join(", ").toStdString();
        const QList<QListWidgetItem*> metals = dialog.catalogue_list()->findItems("Metals", Qt::MatchExactly);
        ASSERT_EQ(metals.size(), 1);
        dialog.catalogue_list()->setCurrentItem(metals.front());
        dialog.OnAddToCatalogue();
        ASSERT_EQ(dialog.item_list()->count(), 1);
        EXPECT_EQ(dialog.item_list()->item(0)->text(), "Cu fcc");
    }
    const fs::path item = fs::path(frame->GetDataBaseDir()) / "Metals" / "Cu fcc";
    EXPECT_EQ(read_all(item / "Cu fcc.ini"), written_ini);
    for (const char* extension : {"str", "hop", "hub", "pnt"})
        EXPECT_TRUE(fs::exists(item / (std::string("Cu fcc.") + extension))) << extension;

    // ... and loaded back into a new window: its editors show copper and
    // write the same five files.
    CTBandsFrm* copy = frame->NewBandsWindow("Copper");
    ASSERT_NE(copy, nullptr);
    prompt_.push_answer(PromptAnswer::yes);  // Retrieve Data for ...?
    // The status bar says which file loads.
    std::vector<std::string> statuses;
    const auto shown = copy->session().status;
    copy->session().status = [&](StatusStep step, const std::string& text) {
        shown(step, text);
        if (step != StatusStep::end) {
            EXPECT_EQ(app_->MainFrame()->GetStatusText().toStdString(), text);
        }
        statuses.push_back(text);
    };
    {
        CDatabaseNlbDlg dialog(*copy, frame->Database());
        dialog.catalogue_list()->setCurrentItem(dialog.catalogue_list()->findItems("Metals", Qt::MatchExactly).value(0));
        EXPECT_EQ(dialog.comment()->toPlainText(), "fcc copper\n");
        dialog.OnLoadData();
    }
    ASSERT_GE(statuses.size(), 3u);
    EXPECT_EQ(statuses.front(), "Loading, please wait... ");
    const auto told = [&](const fs::path& file) {
        return std::find(statuses.begin(), statuses.end(), "Loading " + file.string()) != statuses.end();
    };
    EXPECT_TRUE(told(item / "Cu fcc.ini"));
    EXPECT_TRUE(told(item / "Cu fcc.pnt"));
    EXPECT_TRUE(told(work_ / "Copper.scs"));
    EXPECT_EQ(statuses.back(), "");
    EXPECT_EQ(app_->MainFrame()->GetStatusText(), "For Help, press F1");
    EXPECT_EQ(copy->setup_ctrl().atoms_bar->lattice_a->text(), "6.822");
    EXPECT_EQ(cell(copy->setup_ctrl().atoms_view, 0, 0), "Cu");
    const std::vector<std::string> original = StoredFiles(window, work_ / "original");
    EXPECT_EQ(StoredFiles(copy, work_ / "copy"), original);
    EXPECT_EQ(read_all(work_ / "Copper.scs"), read_all(work_ / "Bands01.scs"));
    EXPECT_EQ(copy->properties_bar()->visualize_list()->count(), 1);
}

TEST_F(WorkbenchTest, TitlesThatCouldNameOtherFilesAreRefused) {
    CNalboraFrame* frame = Mount();
    ASSERT_NE(frame->NewBandsWindow(""), nullptr);           // Bands 01
    std::ofstream(work_ / "Fe.1.ini") << "other";
    std::ofstream(work_ / "Fe.ini") << "old case file";
    ASSERT_NE(frame->NewBandsWindow("Fe"), nullptr);
    // Opening "Fe" deleted its own old files only.
    EXPECT_FALSE(fs::exists(work_ / "Fe.ini"));
    EXPECT_TRUE(fs::exists(work_ / "Fe.1.ini"));
    for (const char* bad : {"F e", "Bands01", "..", "a/b", "x*"}) {
        prompt_.push_answer(PromptAnswer::ok);
        EXPECT_EQ(frame->NewBandsWindow(bad), nullptr) << bad;
    }
    EXPECT_EQ(frame->GetBandsCount(), 2);
    // Renaming a window's item to another window's case name is refused.
    QTreeWidgetItem* fe_item = glemmar::ToItem(frame->GetBandsItem(2));
    fe_item->setText(0, "Bands 01");
    prompt_.push_answer(PromptAnswer::ok);
    frame->ProcessTreeMessages(glemmar::EXPLORER_LABELEDIT, frame->GetBandsItem(2), nullptr);
    EXPECT_EQ(frame->GetBandsWindow(2)->GetTitle(), "Fe");
    EXPECT_EQ(fe_item->text(0), "Fe");
    fe_item->setText(0, "Fe O");
    frame->ProcessTreeMessages(glemmar::EXPLORER_LABELEDIT, frame->GetBandsItem(2), nullptr);
    EXPECT_EQ(frame->GetBandsWindow(2)->session().case_name(), "FeO");
    // Each window has its own scratch folder.
    EXPECT_NE(frame->GetBandsWindow(1)->session().dirs().scratch_dir, frame->GetBandsWindow(2)->session().dirs().scratch_dir);
}

TEST_F(WorkbenchTest, DefaultTitlesAreNotReusedAndClosingAsksFirst) {
    CNalboraFrame* frame = Mount();
    for (int k = 0; k < 3; ++k) frame->NewBandsWindow("");
    prompt_.push_answer(PromptAnswer::no);
    frame->GetBandsWindow(2)->close();
    EXPECT_EQ(frame->GetBandsCount(), 3);
    prompt_.push_answer(PromptAnswer::yes);
    QWidget* holder = frame->GetBandsWindow(2)->parentWidget();
    ASSERT_NE(holder, nullptr);
    holder->close();
    pump_for(20);
    ASSERT_EQ(frame->GetBandsCount(), 2);
    frame->NewBandsWindow("");
    std::vector<std::string> titles;
    for (int i = 1; i <= frame->GetBandsCount(); ++i) titles.push_back(frame->GetBandsWindow(i)->GetTitle());
    EXPECT_EQ(titles, (std::vector<std::string>{"Bands 01", "Bands 03", "Bands 04"}));
}

}  // namespace
}  // namespace nalbora

namespace nalbora {
namespace {

TEST_F(WorkbenchTest, TheDosOptionsDialogFeedsTheTaskFile) {
    CNalboraFrame* frame = Mount();
    CTBandsFrm* window = frame->NewBandsWindow("Fe");
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(LoadCopper(window));
    window->session().job_start = [](const std::string&, const std::string&, const std::string&) {
        return JobAnswer::prepare_only;
    };
    CPropertiesBar* bar = window->properties_bar();
    bar->method_list()->setCurrentIndex(0);  // tight binding: no stored density needed
    bar->find_property()->click();
    bar->find_list()->setCurrentRow(4);  // "Density of States"
    bar->prepare_button()->click();
    CComputeEnergyDlg* dialog = bar->ComputeDialog(4);
    ASSERT_NE(dialog, nullptr);
    EXPECT_TRUE(dialog->isVisible());
    dialog->ev_button()->click();
    dialog->lower_field()->setText("-10");
    dialog->upper_field()->setText("5");
    dialog->points_field()->setText("200");
    dialog->divisions_field()->setText("12,12,12");
    bar->compute_button()->click();
    EXPECT_EQ(read_all(work_ / "Fe.dos"), "<FILE=DOSFILE,INPUT=MODERN,TRACE=TRUE>\n" + std::string(59, '*') +
                                             "\n<SECTION=CTRL>\n nEnrDos = 200\nEminDos = -0.734981\nEmaxDOS = "
                                             "0.36749\n nDiv(:) = 12,12,12\n");
    EXPECT_EQ(read_all(work_ / "Fe.ctr"), "Fe\nini+str+scs+hop+hub\ndos\n");
    EXPECT_FALSE(window->session().run().busy());
}

}  // namespace
}  // namespace nalbora

namespace nalbora {
namespace {

TEST_F(WorkbenchTest, CustomisationKeepsItsProfileAndOpensAFirstWindow) {
    double r = 0, g = 0, b = 0;
    CNalboraCustom::ColorToComponents(glemmar::RGB(255, 254, 0), r, g, b);
    EXPECT_EQ(r, 1.0);
    EXPECT_EQ(g, 0.9921875);
    EXPECT_EQ(b, 0.0);
    {
        platform::ui::ProfileSettings settings;
        settings.WriteProfileInt("CustomizeNalbora", "CreateNalbora", 2);
        settings.WriteProfileInt("CustomizeNalbora", "clrBkgrR3D", 7);
    }
    CNalboraCustom defaults;
    glemmar::COLORREF wine = 0;
    glemmar::CColorList::ColorReferencer("Wine", &wine);
    EXPECT_EQ(defaults.start_flag, 0);
    EXPECT_EQ(defaults.colors[CNalboraCustom::BACKGROUND_3D].color, (wine & 0xFFFF00u) | 7u);
    EXPECT_EQ(CNalboraCustom::ColorKey(CNalboraCustom::SUPPLEMENTARY_1 + 9, 'B'), "clrSupplB10");

    defaults.start_flag = 1;
    defaults.SaveIntoRegistry();
    CNalboraFrame* frame = Mount();
    EXPECT_EQ(frame->GetBandsCount(), 1);
    EXPECT_EQ(frame->GetBandsWindow(1)->GetTitle(), "Bands 01");
    // The profile outlives this test within the process: leave it as found.
    frame->GetCustom().start_flag = 0;
    defaults.start_flag = 0;
}

}  // namespace
}  // namespace nalbora

namespace nalbora {
namespace {

TEST_F(WorkbenchTest, ThePathDialogFeedsTheFatBandTaskFile) {
    CNalboraFrame* frame = Mount();
    CTBandsFrm* window = CopperOnFakeEngine(frame, "Cu", "slow", JobAnswer::prepare_only);
    CPropertiesBar* bar = window->properties_bar();
    bar->method_list()->setCurrentIndex(0);
    bar->find_property()->click();
    bar->find_list()->setCurrentRow(3);  // "Fat Bands"
    bar->prepare_button()->click();
    CComputeFatDlg* dialog = bar->FatDialog();
    ASSERT_TRUE(dialog->isVisible());
    dialog->divisions()->setValue(25);
    // A task without a path starts from the lattice's usual one (copper is
    // face-centred cubic).
    QTableWidget* points = dialog->points();
    QStringList labels;
    for (int r = 0; r < points->rowCount() && points->item(r, 0) != nullptr; ++r) labels << points->item(r, 0)->text();
    EXPECT_EQ(labels, (QStringList{"G", "X", "W", "L", "G", "K"}));
    ASSERT_NE(points->item(5, 1), nullptr);
    EXPECT_EQ(points->item(5, 1)->text(), "3/4, 3/4, 0");
    // The path typed over it as a user types: a name, Tab, its coordinates,
    // Return, and the next point's name lands in the Point column.
    dialog->activateWindow();
    points->setFocus();
    points->setCurrentCell(0, 0);
    // The keys go to the cell's editor while one is open, else to the table.
    const auto target = [points]() -> QWidget* {
        for (QLineEdit* editor : points->viewport()->findChildren<QLineEdit*>())
            if (editor->isVisible()) return editor;
        return points;
    };
    const auto type = [&](const QString& text) {
        for (const QChar c : text) QTest::keyClicks(target(), QString(c));
    };
    const auto press = [&](Qt::Key key) { QTest::keyClick(target(), key); };
    type("G");
    press(Qt::Key_Tab);

    type("0,0,0");
    press(Qt::Key_Return);
    QCoreApplication::processEvents();
    type("X");
    press(Qt::Key_Return);
    QCoreApplication::processEvents();
    type("0,1,0");
    press(Qt::Key_Return);
    QCoreApplication::processEvents();
    ASSERT_NE(points->item(1, 0), nullptr);
    EXPECT_EQ(points->item(0, 0)->text(), "G");
    EXPECT_EQ(points->item(0, 1)->text(), "0,0,0");
    EXPECT_EQ(points->item(1, 0)->text(), "X");
    ASSERT_NE(points->item(1, 1), nullptr);
    EXPECT_EQ(points->item(1, 1)->text(), "0,1,0");
    EXPECT_EQ(points->currentRow(), 2);
    bar->compute_button()->click();
    EXPECT_EQ(read_all(work_ / "Cu.fat"),
              "<FILE=FATFILE,INPUT=MODERN,TRACE=TRUE>\n" + std::string(59, '*') +
                  "\n<SECTION=CTRL>\n nDivDir = 25\n<SECTION=DIRS>\n5\n G-X\n0,0,0  ,  0,1,0\n X-W\n0,1,0  ,  1, 1/2, 0\n"
                  " W-L\n1, 1/2, 0  ,  1/2, 1/2, 1/2\n L-G\n1/2, 1/2, 1/2  ,  0, 0, 0\n G-K\n0, 0, 0  ,  3/4, 3/4, 0\n");
}

}  // namespace
}  // namespace nalbora

namespace nalbora {
namespace {

TEST(ScriptWindow, KeepsItsLastLinesAndRoundTripsThroughAnArchive) {
    wbshared::CScriptWnd log;
    for (int k = 1; k <= 250; ++k) log.AddLine(QString("line %1").arg(k));
    EXPECT_EQ(log.blockCount(), wbshared::CScriptWnd::LINE_LIMIT);
    EXPECT_EQ(log.GetLineCount(), wbshared::CScriptWnd::LINE_LIMIT);
    EXPECT_TRUE(log.toPlainText().startsWith("line 51\n"));
    EXPECT_TRUE(log.isReadOnly());
    platform::Archive out = platform::Archive::storing();
    log.Store(out);
    EXPECT_THROW(log.Load(out), platform::ArchiveError);
    platform::Archive in = platform::Archive::loading(out.bytes());
    wbshared::CScriptWnd copy;
    copy.Load(in);
    EXPECT_EQ(copy.toPlainText(), log.toPlainText());
    EXPECT_EQ(copy.GetLineCount(), wbshared::CScriptWnd::LINE_LIMIT);
}

}  // namespace
}  // namespace nalbora

namespace nalbora {
namespace {

// The band windows belong to the project: two windows with their set-ups
// and a computed property are stored with it, and after the project was
// closed and opened again they come back as they were; every change of
// them leaves the project modified until it is stored.
TEST_F(WorkbenchTest, AProjectKeepsItsBandWindowsWithTheirSetUps) {
    CNalboraFrame* frame = Mount();
    EXPECT_EQ(IsSorvaneWndModified(), 0);
    CTBandsFrm* first = frame->NewBandsWindow("");
    EnterFccCopper(first);
    setup::CAtomsBar* bar = first->setup_ctrl().atoms_bar;
    first->setup_model().atoms.editor(0).fields[setup::atom_field::zval] = "11.0";
    const fs::path dos = work_ / "Bands01.dos";
    std::ofstream(dos) << "<FILE=DOSFILE,INPUT=MODERN,TRACE=TRUE>\n";
    first->session().AddProperty("Density of States", dos);
    CTBandsFrm* second = frame->NewBandsWindow("Iron");
    ASSERT_TRUE(LoadCopper(second));
    retype(second->setup_ctrl().atoms_bar->lattice_a, "5.42");
    pump_for(20);
    EXPECT_EQ(IsSorvaneWndModified(), 1);
    const setup::SetupModel first_setup = first->setup_model();
    const setup::SetupModel second_setup = second->setup_model();

    platform::Archive out = platform::Archive::storing();
    StoreSorvaneWnd(out);
    out << "next block";
    pump_for(20);
    EXPECT_EQ(IsSorvaneWndModified(), 0);
    // Any edit makes it modified again.
    retype(bar->lattice_a, "6.9");
    EXPECT_EQ(IsSorvaneWndModified(), 1);
    retype(bar->lattice_a, "6.822");
    EXPECT_EQ(IsSorvaneWndModified(), 0);

    // Closed and opened again, with the start option on: the project's
    // windows replace the one the mounting opens.
    RemoveSorvaneWnd();
    fs::remove(dos);
    platform::ui::ProfileSettings().WriteProfileInt("CustomizeNalbora", "CreateNalbora", 1);
    frame = Mount();
    ASSERT_EQ(frame->GetBandsCount(), 1);
    platform::Archive in = platform::Archive::loading(out.bytes());
    LoadSorvaneWnd(in);
    EXPECT_EQ(in.read_string(), "next block");
    ASSERT_EQ(frame->GetBandsCount(), 2);
    first = frame->GetBandsWindow(1);
    second = frame->GetBandsWindow(2);
    EXPECT_EQ(first->GetTitle(), "Bands 01");
    EXPECT_EQ(second->GetTitle(), "Iron");
    EXPECT_TRUE(first->setup_model() == first_setup);
    EXPECT_TRUE(second->setup_model() == second_setup);
    EXPECT_EQ(first->setup_ctrl().atoms_bar->lattice_a->text(), "6.822");
    EXPECT_EQ(cell(first->setup_ctrl().atoms_view, 0, 0), "Cu");
    EXPECT_EQ(first->setup_model().atoms.editor(0).fields[setup::atom_field::zval], "11.0");
    EXPECT_EQ(second->setup_ctrl().atoms_bar->lattice_a->text(), "5.42");
    ASSERT_TRUE(first->session().HasProperty("Density of States"));
    EXPECT_EQ(read_all(dos), "<FILE=DOSFILE,INPUT=MODERN,TRACE=TRUE>\n");
    pump_for(20);
    EXPECT_EQ(IsSorvaneWndModified(), 0);
    // A new window takes a title none of the restored ones has.
    EXPECT_EQ(frame->NewBandsWindow("")->GetTitle(), "Bands 02");
    EXPECT_EQ(IsSorvaneWndModified(), 1);
    frame->GetCustom().start_flag = 0;  // the profile gets it back when the workbench goes
}

// A result file stored in the project carries the digest of its bytes:
// 64 bytes overwritten inside it are found when the project opens, named
// with the window and the file, and the rest opens.  Blocks of the forms
// before still load.
TEST_F(WorkbenchTest, ADamagedStoredResultIsNamedAndTheRestOpens) {
    CNalboraFrame* frame = Mount();
    CTBandsFrm* window = frame->NewBandsWindow("Cu");
    EnterFccCopper(window);
    const fs::path fat = work_ / "Cu.dos";
    std::string content = "<FILE=DOSFILE,INPUT=MODERN,TRACE=TRUE>\n";
    for (int line = 0; line < 4000; ++line) content += "  " + std::to_string(line) + "   -5.50000   0.25000\n";
    std::ofstream(fat, std::ios::binary) << content;
    window->session().AddProperty("Density of States", fat);
    platform::Archive out = platform::Archive::storing();
    StoreSorvaneWnd(out);
    const std::vector<std::uint8_t> good = out.bytes();
    fs::remove(fat);

    struct Case {
        const char* what;
        std::vector<std::uint8_t> bytes;
        bool restored;
    };
    std::vector<std::uint8_t> damaged = good;
    const std::string probe = "  2000   -5.5";
    const auto at = std::search(damaged.begin(), damaged.end(), probe.begin(), probe.end());
    ASSERT_NE(at, damaged.end());
    std::fill(at, at + 64, std::uint8_t{'#'});
    // The forms before: 2 without the convergence mark after the digest, 1
    // without the digest either.
    const std::size_t version_at = 1 + std::string("Nalbora Bands Windows").size();
    ASSERT_EQ(good[version_at], 3);
    std::vector<std::uint8_t> form2(good.begin(), good.end() - 4), form1(good.begin(), good.end() - 12);
    form2[version_at] = 2;
    form1[version_at] = 1;
    const std::vector<Case> cases{
        {"as saved", good, true},
        {"damaged", damaged, false},
        {"form 2", form2, true},
        {"form 1", form1, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RemoveSorvaneWnd();
        frame = Mount();
        const std::size_t asked = prompt_.texts().size();
        if (!c.restored) prompt_.push_answer(PromptAnswer::ok);
        platform::Archive in = platform::Archive::loading(c.bytes);
        LoadSorvaneWnd(in);
        ASSERT_EQ(frame->GetBandsCount(), 1);
        CTBandsFrm* restored = frame->GetBandsWindow(1);
        EXPECT_EQ(restored->GetTitle(), "Cu");
        EXPECT_EQ(cell(restored->setup_ctrl().atoms_view, 0, 0), "Cu");
        EXPECT_EQ(restored->session().HasProperty("Density of States"), c.restored);
        if (c.restored) {
            EXPECT_EQ(prompt_.texts().size(), asked);
            EXPECT_EQ(read_all(fat), content);
            EXPECT_EQ(IsSorvaneWndModified(), 0);
        } else {
            ASSERT_EQ(prompt_.texts().size(), asked + 1);
            const std::string text = prompt_.texts().back();
            EXPECT_NE(text.find("the result file Cu.dos of the band window Cu"), std::string::npos) << text;
            EXPECT_NE(text.find("The rest of the project was opened."), std::string::npos) << text;
            EXPECT_EQ(IsSorvaneWndModified(), 1);
        }
        fs::remove(fat);
    }
}

// A project without band windows keeps the block empty, as projects of
// earlier builds have it; such a block loads as no windows.
TEST_F(WorkbenchTest, AProjectWithoutBandWindowsKeepsAnEmptyBlock) {
    Mount();
    platform::Archive out = platform::Archive::storing();
    StoreSorvaneWnd(out);
    EXPECT_TRUE(out.bytes().empty());
    platform::Archive earlier = platform::Archive::storing();
    earlier << std::int32_t{5} << "variables";
    platform::Archive in = platform::Archive::loading(earlier.bytes());
    LoadSorvaneWnd(in);
    EXPECT_EQ(in.read_int32(), 5);
    EXPECT_EQ(GetNalboraFrame()->GetBandsCount(), 0);
}

// Closing the project while an engine runs asks first; No keeps it open.
TEST_F(WorkbenchTest, ClosingTheProjectDuringARunAsksFirst) {
    CNalboraFrame* frame = Mount();
    CTBandsFrm* window = CopperOnFakeEngine(frame, "Fe", "slow");
    window->properties_bar()->method_list()->setCurrentIndex(0);
    EXPECT_EQ(QueryCloseSorvaneWnd(), 1);
    window->properties_bar()->compute_button()->click();
    pump_until([&] { return window->script()->toPlainText().contains(" line 3"); });
    ASSERT_TRUE(window->session().run().busy());
    prompt_.push_answer(PromptAnswer::no);
    EXPECT_EQ(QueryCloseSorvaneWnd(), 0);
    EXPECT_EQ(prompt_.texts().back(), "The engine is still running in the window Fe.\nStop it and close the project?");
    EXPECT_TRUE(window->session().run().busy());
    prompt_.push_answer(PromptAnswer::yes);
    EXPECT_EQ(QueryCloseSorvaneWnd(), 1);
    RemoveSorvaneWnd();
    EXPECT_EQ(GetNalboraFrame(), nullptr);
}

// Answers from a list as the scripted prompt does, and lets a test act
// while a question is up (a run ends meanwhile); a question withdrawn by
// its condition while it is up takes no answer, as the message box does.
class WatchingPrompt : public platform::Prompt {
public:
    std::deque<PromptAnswer> answers;
    std::vector<std::string> texts;
    std::function<void(const std::string&)> while_up;

    PromptAnswer Ask(std::string_view text, platform::PromptKind kind, platform::PromptSeverity severity) override {
        return AskWhile(text, kind, severity, {});
    }
    PromptAnswer AskWhile(std::string_view text, platform::PromptKind, platform::PromptSeverity,
                          const std::function<bool()>& still_open) override {
        texts.emplace_back(text);
        if (while_up) while_up(texts.back());
        if (still_open && !still_open()) return PromptAnswer::no;
        if (answers.empty()) throw std::logic_error("unexpected question: " + texts.back());
        const PromptAnswer answer = answers.front();
        answers.pop_front();
        return answer;
    }
};

// Ctrl+Q with two engines going: each Yes stops its engine before the next
// question; a run that ends while its question is up withdraws it, and a
// window's close question asked about a run that ended meanwhile is asked
// again as things then stand.
TEST_F(WorkbenchTest, QuittingWithTwoRunsStopsEachEngineBeforeTheNextQuestion) {
    CNalboraFrame* frame = Mount();
    std::vector<CTBandsFrm*> windows;
    for (const char* title : {"Fe", "Co", "Ni"}) {
        windows.push_back(CopperOnFakeEngine(frame, title, std::string(title) == "Ni" ? "brief" : "slow"));
        windows.back()->properties_bar()->method_list()->setCurrentIndex(0);
        windows.back()->properties_bar()->compute_button()->click();
    }
    for (CTBandsFrm* w : windows) ASSERT_TRUE(w->session().run().busy());
    std::vector<qint64> pids;
    for (CTBandsFrm* w : windows) pids.push_back(w->session().run().process_id());
    const auto alive = [&](std::size_t k) { return ::kill(static_cast<pid_t>(pids[k]), 0) == 0; };

    WatchingPrompt watching;
    platform::ScopedPrompt scoped(watching);
    std::vector<std::vector<bool>> engines_at_question;
    watching.while_up = [&](const std::string& text) {
        if (text.find("Stop it and close the project?") == std::string::npos) return;
        engines_at_question.push_back({alive(0), alive(1), alive(2)});
        // Ni's engine ends by itself while its question is up; its end
        // handler tells what it found.
        if (text.find("window Ni") != std::string::npos) {
            windows[2]->session().run().wait_idle(10000);
            pump_for(100);
        }
    };
    watching.answers = {PromptAnswer::yes, PromptAnswer::yes, PromptAnswer::ok};
    EXPECT_EQ(QueryCloseSorvaneWnd(), 1);
    ASSERT_EQ(engines_at_question.size(), 3u);
    EXPECT_EQ(engines_at_question[0], (std::vector<bool>{true, true, true}));
    EXPECT_EQ(engines_at_question[1], (std::vector<bool>{false, true, true})) << "Fe's Yes stopped its engine";
    EXPECT_FALSE(engines_at_question[2][1]) << "Co's Yes stopped its engine";
    for (std::size_t k = 0; k < windows.size(); ++k) EXPECT_FALSE(windows[k]->session().run().busy()) << k;
    EXPECT_TRUE(watching.answers.empty());

    // A window's close question whose run ends while it is up.
    ::setenv("FAKE_ENGINE", "brief", 1);
    windows[0]->properties_bar()->compute_button()->click();
    ASSERT_TRUE(windows[0]->session().run().busy());
    watching.texts.clear();
    watching.while_up = [&](const std::string& text) {
        if (text.find("closing it stops the run") != std::string::npos) {
            windows[0]->session().run().wait_idle(10000);
            pump_for(100);
        }
    };
    watching.answers = {PromptAnswer::ok, PromptAnswer::no};  // the end handler's message; No to the close
    windows[0]->close();
    ASSERT_GE(watching.texts.size(), 3u);
    EXPECT_NE(watching.texts.front().find("The engine is still running in the window Fe: closing it stops the run."),
              std::string::npos);
    EXPECT_EQ(watching.texts.back(), "Closing this window will also remove all its content. Continue?");
    EXPECT_EQ(frame->GetBandsCount(), 3) << "No keeps the window";
}

// Number fields as a user types into them: the text stays as typed (a
// minus where no negative value fits is not dropped), a text that does not
// fit is marked with the message naming the field, and a computation
// refuses it with that message instead of writing it (or leaving it out)
// for the engine.
TEST_F(WorkbenchTest, NumberFieldsRefuseTheirBadValuesNamingTheField) {
    CNalboraFrame* frame = Mount();
    CTBandsFrm* window = CopperOnFakeEngine(frame, "Cu", "slow", JobAnswer::prepare_only);
    CPropertiesBar* bar = window->properties_bar();
    bar->method_list()->setCurrentIndex(0);  // no density needed before the DOS
    CMethodWindows* methods = bar->MethodWindows();
    CComputeEnergyDlg dos(*window->session().energy_task(Task::dos), window);
    const auto edit_of = [](QWidget* root, int id) {
        for (QLineEdit* edit : root->findChildren<QLineEdit*>())
            if (platform::ui::ControlId(edit) == id) return edit;
        return static_cast<QLineEdit*>(nullptr);
    };
    setup::CAtomsBar* atoms = window->setup_ctrl().atoms_bar;
    struct Case {
        QLineEdit* edit;
        const char* typed;
        const char* shown;    // what the field holds after the keys
        const char* message;  // what its tool tip and the computation say ("" when it fits)
        Task task;
    };
    const Case cases[] = {
        {edit_of(methods->Page(2), 6087), "abc", "abc",
         "Error! Iterations: \"abc\" is not a whole number from 1 to 1000.", Task::dos},
        {edit_of(methods->Page(2), 6087), "-5", "-5", "Error! Iterations: \"-5\" is not a whole number from 1 to 1000.",
         Task::dos},
        {edit_of(methods->Page(2), 6087), "0", "0", "Error! Iterations: \"0\" is not a whole number from 1 to 1000.",
         Task::dos},
        {edit_of(&dos, 5461), "-5", "-5", "# of Points: \"-5\" is not a whole number from 1 to 1e+06.", Task::dos},
        {edit_of(&dos, 5461), "0", "0", "# of Points: \"0\" is not a whole number from 1 to 1e+06.", Task::dos},
        {edit_of(&dos, 5464), "x,y", "x,y", "m1,m2,m3: \"x,y\" is not three whole numbers from 1 to 1000, separated by commas.",
         Task::dos},
        {edit_of(&dos, 5460), "1e999", "1e999", "Emax: \"1e999\" is not a number from -1e+06 to 1e+06.", Task::dos},
        {edit_of(&dos, 5459), "abc", "abc", "Emin: \"abc\" is not a number from -1e+06 to 1e+06.", Task::dos},
        {atoms->lattice_a, "-5.42", "-5.42", "Error! Lattice Parameter: \"-5.42\" is not a number from 1e-06 to 1e+06.",
         Task::dos},
        {atoms->lattice_a, "0", "0", "Error! Lattice Parameter: \"0\" is not a number from 1e-06 to 1e+06.", Task::dos},
        {atoms->translations[0][1], "foo", "foo",
         "Error! Primitive Translations, vector 1 y: \"foo\" does not give a number (Syntax Error.)", Task::dos},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        ASSERT_NE(c.edit, nullptr);
        const QString before = c.edit->text();
        c.edit->setFocus();
        c.edit->selectAll();
        QTest::keyClick(c.edit, Qt::Key_Backspace);
        QTest::keyClicks(c.edit, c.typed);
        QTest::keyClick(c.edit, Qt::Key_Return);
        EXPECT_EQ(c.edit->text(), c.shown);
        const std::string message = c.message;
        // The tool tip carries the message without the writer's "Error! ".
        const std::string tip = message.rfind("Error! ", 0) == 0 ? message.substr(7) : message;
        if (!tip.empty()) {
            EXPECT_EQ(c.edit->toolTip().toStdString(), tip);
            prompt_.push_answer(PromptAnswer::ok);
            EXPECT_FALSE(window->session().OnCompute(c.task));
            EXPECT_EQ(prompt_.texts().back(), message);
        }
        // Put back, for the next case.
        c.edit->setText(before);
        emit c.edit->editingFinished();
        emit c.edit->textEdited(before);
    }
    // The dialog's labels show their mnemonics, not ampersands.
    dos.show();
    QApplication::processEvents();
    for (QLabel* label : dos.findChildren<QLabel*>())
        EXPECT_FALSE(platform::ui::ShowsMnemonicAmpersand(*label)) << label->text().toStdString();
}

// The band window's "&Edit" menu and the main tool bar's Cut, Copy and Paste
// act on the table last worked in, enabled when they apply; the desktop's
// keys copy and paste selected rows; text from another program pastes over
// selected rows; Ctrl+Z takes a paste back.
TEST_F(WorkbenchTest, EditCommandsKeysAndTheToolBarWorkOnTheBandTables) {
    CNalboraFrame* frame = Mount();
    CTBandsFrm* window = frame->NewBandsWindow("Cu");
    CMainFrame* main = app_->MainFrame();
    main->show();
    QMdiArea* area = main->GetMdiArea();
    area->setActiveSubWindow(qobject_cast<QMdiSubWindow*>(window->parentWidget()));
    pump_for(20);
    QMenu* edit = nullptr;
    QStringList menus;
    for (QAction* action : main->menuBar()->actions())
        if (action->isVisible()) {
            menus << action->text();
            if (action->text() == "&Edit") edit = action->menu();
        }
    ASSERT_NE(edit, nullptr);
    EXPECT_LT(menus.indexOf("&File"), menus.indexOf("&Edit"));
    EXPECT_EQ(menus.indexOf("&Edit") + 1, menus.indexOf("&View"));
    QStringList entries;
    for (QAction* action : edit->actions())
        if (!action->isSeparator()) entries << action->text().section('\t', 0, 0);
    EXPECT_EQ(entries, QStringList({"&Undo", "Cu&t", "&Copy", "&Paste", "&Delete"}));

    setup::ItemTableView* atoms = window->setup_ctrl().atoms_view;
    setup::SetupModel& model = window->setup_model();
    type_cell(atoms, 0, 0, "Cu");
    type_cell(atoms, 0, 1, "29");
    type_cell(atoms, 1, 0, "Zn");
    const auto tool = [&](int id) {
        for (QAction* action : main->findChildren<QAction*>())
            if (platform::ui::CommandRouter::CommandId(action) == id && action->parent() != edit) return action;
        return static_cast<QAction*>(nullptr);
    };
    QAction* copy = tool(ID_EDIT_COPY);
    QAction* paste = tool(ID_EDIT_PASTE);
    ASSERT_NE(copy, nullptr);
    main->Router().UpdateActions();
    EXPECT_FALSE(copy->isEnabled());  // nothing selected

    // Rows selected by their buttons: Ctrl+C there copies them as text.
    select_row(atoms, 0);
    main->Router().UpdateActions();
    EXPECT_TRUE(copy->isEnabled());
    QTest::keyClick(atoms->RowButton(0), Qt::Key_C, Qt::ControlModifier);
    EXPECT_TRUE(QApplication::clipboard()->text().startsWith("Cu\t29\t"));

    // Text from another program, pasted by the tool bar over a selected row.
    QApplication::clipboard()->setText("Fe\t26\t0,0,0\t1\r\nNi\t28\t1/2,0,0\t2\r\n");
    select_row(atoms, 1);
    main->Router().UpdateActions();
    EXPECT_TRUE(paste->isEnabled());
    paste->trigger();
    ASSERT_EQ(model.atoms.count(), 3);
    EXPECT_EQ(model.atoms.editor(1).label, "Fe");
    EXPECT_EQ(model.atoms.editor(2).fields[setup::atom_field::position], "1/2,0,0");
    // Ctrl+Z takes the paste back: Zn returns, Ni goes.
    const QKeyCombination undo = QKeySequence(QKeySequence::Undo)[0];
    QTest::keyClick(atoms->Grid(), undo.key(), undo.keyboardModifiers());
    ASSERT_EQ(model.atoms.count(), 2);
    EXPECT_EQ(model.atoms.editor(1).label, "Zn");
    EXPECT_EQ(cell(atoms, 2, 0), "");
}

// The band window as it opens in a main window of the default size: inside
// the main window's area, its bar as high as its current tab, the atoms
// table filling the rest with whole titles, the Find list showing every
// property; tiled, every band window stays inside the area.
TEST_F(WorkbenchTest, BandWindowsOpenAndTileInsideTheMainWindowWithTheirTablesFilled) {
    CMainFrame* main = app_->MainFrame();
    main->resize(896, 717);  // 70 % of a 1280 x 1024 screen
    main->show();
    pump_for(50);
    CNalboraFrame* frame = Mount();
    CTBandsFrm* window = frame->NewBandsWindow("Cu");
    pump_for(50);
    QMdiArea* area = main->GetMdiArea();
    const QRect room = area->viewport()->rect();
    EXPECT_TRUE(room.contains(window->parentWidget()->geometry()));

    setup::ItemTableView* atoms = window->setup_ctrl().atoms_view;
    // The bar is as high as the atoms bar, and the table takes the rest.
    EXPECT_LE(window->setup_bar()->height(), window->setup_ctrl().atoms_bar->sizeHint().height() + 80);
    EXPECT_GE(atoms->viewport()->height(), 8 * atoms->grid().RowHeight());
    const QFontMetrics metrics(atoms->font());
    for (int column = 1; column <= atoms->grid().columnCount(); ++column)
        EXPECT_GE(atoms->grid().ColumnWidth(column),
                  metrics.horizontalAdvance(QString::fromStdString(atoms->grid().ColumnTitle(column))))
            << atoms->grid().ColumnTitle(column);

    // The Properties tab: every entry of the Find list is in sight.
    window->setup_bar()->setCurrentIndex(3);
    pump_for(20);
    QListWidget* find = window->properties_bar()->find_list();
    ASSERT_GT(find->count(), 0);
    EXPECT_GE(find->viewport()->height(), find->count() * find->sizeHintForRow(0));

    frame->NewBandsWindow("Fe");
    frame->NewBandsWindow("Ni");
    main->Router().Execute(ID_WINDOW_TILE_HORZ);
    pump_for(50);
    for (QMdiSubWindow* child : area->subWindowList())
        EXPECT_TRUE(room.contains(child->geometry())) << child->windowTitle().toStdString();
}

// The installation's database holds the four example crystals, read-only,
// and each loads into a band window.
TEST_F(WorkbenchTest, TheDatabaseShipsTheFourExampleCrystals) {
    CNalboraFrame* frame = Mount();
    const wbshared::SetupDatabase& database = frame->Database();
    // The catalogue is shared with the correlated-electron workbench, which
    // adds its model example.
    ASSERT_EQ(database.items("Examples"), (std::vector<std::string>{"bcc Fe", "diamond Si", "fcc Cu",
                                                                    "half-filled Bethe Hubbard", "hcp Co"}));
    EXPECT_TRUE(database.is_example("Examples"));
    struct Case {
        const char* item;
        int atoms;
        const char* element;
    };
    for (const Case& c : {Case{"fcc Cu", 1, "Cu"}, Case{"bcc Fe", 1, "Fe"}, Case{"diamond Si", 2, "Si"},
                          Case{"hcp Co", 2, "Co"}}) {
        SCOPED_TRACE(c.item);
        EXPECT_NE(database.comment("Examples", c.item), "No comments available.");
        CTBandsFrm* window = frame->NewBandsWindow("");
        ASSERT_TRUE(window->session().LoadSetup(database.item_files("Examples", c.item)));
        ASSERT_EQ(window->setup_model().atoms.count(), c.atoms);
        EXPECT_EQ(window->setup_model().atoms.editor(0).label.substr(0, 2), c.element);
    }
}

// "&Compute..." of a self-consistency that ends at its iteration bound
// (exit status 3): the window says it did not converge, and No (the
// default) keeps the density out.
TEST_F(WorkbenchTest, ARunEndingUnconvergedIsReportedAsSuch) {
    CNalboraFrame* frame = Mount();
    CTBandsFrm* window = CopperOnFakeEngine(frame, "Cu", "unconverged");
    prompt_.push_answer(PromptAnswer::no);
    Compute(window);
    ASSERT_FALSE(prompt_.requests().empty());
    const platform::ScriptedPrompt::Request& told = prompt_.requests().back();
    EXPECT_NE(told.text.find("without converging"), std::string::npos) << told.text;
    EXPECT_EQ(told.kind, platform::PromptKind::no_yes);
    EXPECT_FALSE(window->session().HasProperty("Charge Density"));
    EXPECT_FALSE(fs::exists(work_ / "Cu.scs"));
    EXPECT_EQ(window->properties_bar()->visualize_list()->count(), 0);
    EXPECT_TRUE(window->properties_bar()->compute_button()->isEnabled());

    // Kept on the user's Yes, the density is marked as not converged in the
    // result list and in the explorer; it still opens by its title.
    prompt_.push_answer(PromptAnswer::yes);
    Compute(window);
    ASSERT_TRUE(window->session().HasProperty("Charge Density"));
    QListWidget* list = window->properties_bar()->visualize_list();
    ASSERT_EQ(list->count(), 1);
    EXPECT_EQ(list->item(0)->text(), "Charge Density (not converged)");
    EXPECT_EQ(list->item(0)->data(Qt::UserRole).toString(), "Charge Density");
    const fenwic::HTREEITEM density = frame->GetExplorerTree()->GetChildItem(window->GetPropertiesItem());
    ASSERT_NE(density, nullptr);
    EXPECT_EQ(frame->GetExplorerTree()->GetItemText(density), "Charge Density (not converged)");
    // The mark is kept with the project.
    {
        platform::Archive out = platform::Archive::storing();
        StoreSorvaneWnd(out);
        RemoveSorvaneWnd();
        frame = Mount();
        platform::Archive in = platform::Archive::loading(out.bytes());
        LoadSorvaneWnd(in);
        ASSERT_EQ(frame->GetBandsCount(), 1);
        window = frame->GetBandsWindow(1);
        list = window->properties_bar()->visualize_list();
        ASSERT_EQ(list->count(), 1);
        EXPECT_EQ(list->item(0)->text(), "Charge Density (not converged)");
        EXPECT_EQ(IsSorvaneWndModified(), 0);
    }
    window->properties_bar()->visualize_property()->click();
    if (auto* tabs = window->findChild<QTabWidget*>()) tabs->setCurrentIndex(tabs->count() - 1);
    window->parentWidget()->resize(900, 600);
    QCoreApplication::processEvents();
    window->grab().save(QStringLiteral(SORVANE_STAGE_DIR "/../tests/output/nalbora_unconverged_density.png"));
    window->properties_bar()->visualize_property()->click();
    list->setCurrentRow(0);
    window->properties_bar()->OnVisualize();
    EXPECT_TRUE(window->properties_bar()->ResultDialog("Charge Density")->isVisible());
}

// Terminate on an engine that is slow to stop: the question whether to wait
// longer is shown, and goes away by itself when the engine ends.
TEST_F(WorkbenchTest, TheNotRespondingQuestionClosesWhenTheEngineEnds) {
    platform::ui::MessageBoxPrompt boxes;
    platform::ScopedPrompt shown(boxes);
    testing::ScratchDir dir;
    wbshared::EngineRun run;
    run.set_abort_timing({1, 50, 1, 50});
    ::setenv("FAKE_ENGINE", "late", 1);
    ASSERT_GT(run.start(testing::launch_for(dir.path(), "Bands01", FAKE_ENGINE_PATH)), 0u);
    pump_until([&] { return run.state() == wbshared::EngineRun::State::running; });
    bool asked = false;
    QTimer look;
    QObject::connect(&look, &QTimer::timeout, [&] {
        if (qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) asked = true;
    });
    look.start(20);
    run.abort();
    ASSERT_TRUE(run.wait_idle(10000));
    pump_for(300);
    EXPECT_TRUE(asked);
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}

TEST_F(WorkbenchTest, ClosingAWindowStopsItsEngineThroughTheAbortFile) {
    CNalboraFrame* frame = Mount();
    CTBandsFrm* window = CopperOnFakeEngine(frame, "Fe", "slow");
    window->properties_bar()->method_list()->setCurrentIndex(0);
    window->properties_bar()->compute_button()->click();
    pump_until([&] { return window->script()->toPlainText().contains(" line 3"); });
    const qint64 pid = window->session().run().process_id();
    ASSERT_GT(pid, 0);
    prompt_.push_answer(PromptAnswer::yes);
    window->parentWidget()->close();
    EXPECT_EQ(prompt_.texts().back().rfind("The engine is still running in the window ", 0), 0u) << prompt_.texts().back();
    pump_for(50);
    EXPECT_EQ(frame->GetBandsCount(), 0);
    EXPECT_EQ(::kill(static_cast<pid_t>(pid), 0), -1);
    EXPECT_FALSE(fs::exists(work_ / "Fe.abr"));
}

}  // namespace
}  // namespace nalbora

namespace nalbora {
namespace {

// The DOS, Fermi-surface and fat-band options refuse a value where it is
// typed: the field (or path cell) is marked as the text goes in, and Close,
// Escape and the close box keep the dialog open on it with the message
// naming the field; the value made to fit, Close hides the dialog.
TEST_F(WorkbenchTest, TheTaskDialogsRefuseBadValuesWhereTyped) {
    CNalboraFrame* frame = Mount();
    CTBandsFrm* window = frame->NewBandsWindow("Fe");
    CPropertiesBar* bar = window->properties_bar();
    CComputeEnergyDlg* dos = bar->ComputeDialog(4);
    CComputeFrsDlg* frs = bar->FrsDialog();
    struct Case {
        QDialog* dialog;
        QLineEdit* field;
        const char* bad;
        const char* good;
        const char* message;
    };
    const Case cases[] = {
        {dos, dos->lower_field(), "abc", "-1", "Emin: \"abc\" is not a number"},
        {dos, dos->points_field(), "1e999", "200", "# of Points: \"1e999\" is not a whole number"},
        {dos, dos->divisions_field(), "16,16,x", "16,16,16", "m1,m2,m3: \"16,16,x\" is not three whole numbers"},
        {frs, frs->divisions(), "24,24,x", "24,24,24", "Cube divisions to compute Fermi Surface: \"24,24,x\""},
        {frs, frs->field(0, 0), "abc", "2", "Ax: \"abc\" is not a number"},
    };
    dos->upper_field()->setText("1");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bad);
        c.dialog->show();
        c.field->setFocus();
        c.field->clear();
        QTest::keyClicks(c.field, QString::fromLatin1(c.bad));
        EXPECT_NE(c.field->palette().color(QPalette::Base), c.dialog->palette().color(QPalette::Base));
        EXPECT_EQ(c.field->toolTip().toStdString().rfind(c.message, 0), 0u) << c.field->toolTip().toStdString();
        auto* close = c.dialog->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Close);
        prompt_.push_answer(PromptAnswer::ok);
        QTest::mouseClick(close, Qt::LeftButton);
        EXPECT_TRUE(c.dialog->isVisible());
        EXPECT_EQ(prompt_.texts().back().rfind(c.message, 0), 0u) << prompt_.texts().back();
        EXPECT_EQ(c.dialog->focusWidget(), c.field);
        prompt_.push_answer(PromptAnswer::ok);
        QTest::keyClick(c.dialog, Qt::Key_Escape);
        EXPECT_TRUE(c.dialog->isVisible());
        c.field->clear();
        QTest::keyClicks(c.field, QString::fromLatin1(c.good));
        QTest::mouseClick(close, Qt::LeftButton);
        EXPECT_FALSE(c.dialog->isVisible());
    }
    // A path point whose coordinates do not evaluate is marked in its cell
    // and refused by its row.
    CComputeFatDlg* fat = bar->FatDialog();
    fat->show();
    QTableWidget* points = fat->points();
    points->setItem(0, 0, new QTableWidgetItem("G"));
    points->setItem(0, 1, new QTableWidgetItem("0,0,0"));
    points->setItem(1, 0, new QTableWidgetItem("X"));
    points->setItem(1, 1, new QTableWidgetItem("abc"));
    EXPECT_NE(points->item(1, 1)->background().color(), points->item(0, 1)->background().color());
    auto* close = fat->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Close);
    prompt_.push_answer(PromptAnswer::ok);
    QTest::mouseClick(close, Qt::LeftButton);
    EXPECT_TRUE(fat->isVisible());
    EXPECT_EQ(prompt_.texts().back(), "Coordinates of the point X (row 2): \"abc\" is not three numbers or expressions.");
    EXPECT_EQ(points->currentRow(), 1);
    points->item(1, 1)->setText("1,0,0");
    EXPECT_EQ(points->item(1, 1)->background().style(), Qt::NoBrush);
    QTest::mouseClick(close, Qt::LeftButton);
    EXPECT_FALSE(fat->isVisible());
}

TEST_F(WorkbenchTest, TheSelfConsistencyOptionsEditTheMethodSettings) {
    CNalboraFrame* frame = Mount();
    CTBandsFrm* window = frame->NewBandsWindow("Fe");
    CPropertiesBar* bar = window->properties_bar();
    bar->prepare_button()->click();  // "Make Self-Consistency" is chosen
    CComputeScfDlg* dialog = bar->ScfDialog();
    ASSERT_TRUE(dialog->isVisible());
    EXPECT_EQ(dialog->iterations()->text(), "10");
    EXPECT_TRUE(dialog->broyden()->isChecked());
    EXPECT_EQ(dialog->broyden_mixing()->text(), "0.35");
    EXPECT_EQ(dialog->linear_mixing()->text(), "0.10");
    dialog->iterations()->clear();
    QTest::keyClicks(dialog->iterations(), QStringLiteral("25"));
    dialog->linear()->click();
    const MethodSettings& settings = window->session().method_settings;
    EXPECT_EQ(settings.iterations, "25");
    EXPECT_TRUE(settings.Linear());
    EXPECT_FALSE(dialog->broyden()->isChecked());
    EXPECT_EQ(settings.method, 1);  // "LMTO ASA" of the method list

    // Close refuses a mixing that is no number where it was typed, naming
    // the field as the dialog labels it; the dialog stays open.
    dialog->linear_mixing()->setFocus();
    dialog->linear_mixing()->clear();
    QTest::keyClicks(dialog->linear_mixing(), QStringLiteral("abc"));
    auto* close = dialog->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Close);
    prompt_.push_answer(PromptAnswer::ok);
    QTest::mouseClick(close, Qt::LeftButton);
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_EQ(prompt_.texts().back(), "Linear mixing, Mixing: \"abc\" is not a number.") << prompt_.texts().back();
    dialog->linear_mixing()->clear();
    QTest::keyClicks(dialog->linear_mixing(), QStringLiteral("0.2"));
    // "-5" typed as the iteration limit stays "-5" and Close refuses it
    // under the dialog's label.
    dialog->iterations()->clear();
    QTest::keyClicks(dialog->iterations(), QStringLiteral("-5"));
    EXPECT_EQ(dialog->iterations()->text(), "-5");
    prompt_.push_answer(PromptAnswer::ok);
    QTest::mouseClick(close, Qt::LeftButton);
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_EQ(prompt_.texts().back().rfind("Limit self-consistent loop by N iterations: \"-5\"", 0), 0u) << prompt_.texts().back();
    EXPECT_EQ(dialog->focusWidget(), dialog->iterations());
    dialog->iterations()->clear();
    QTest::keyClicks(dialog->iterations(), QStringLiteral("25"));
    QTest::mouseClick(close, Qt::LeftButton);
    EXPECT_FALSE(dialog->isVisible());
}

}  // namespace
}  // namespace nalbora

namespace nalbora {
namespace {

// All Options' OK refuses a k-mesh that does not fit, naming the field as
// the sheet labels it, and stays open on its page; a mesh that fits closes.
// OK refuses a field that does not fit where it was typed: a k-mesh of two
// numbers, a negative convergence criterion (no change of the loop is
// below it); the sheet stays on its page and the text stays to be mended.
TEST_F(WorkbenchTest, AllOptionsOkRefusesAnUnfitField) {
    CNalboraFrame* frame = Mount();
    CTBandsFrm* window = frame->NewBandsWindow("Fe");
    CPropertiesBar* bar = window->properties_bar();
    platform::ui::PropertySheet* sheet = bar->MethodWindows()->Sheet();
    sheet->show();
    QPushButton* ok = nullptr;
    for (QPushButton* b : sheet->findChildren<QPushButton*>())
        if (b->text() == "OK") ok = b;
    ASSERT_NE(ok, nullptr);
    struct Case {
        int page, edit;
        const char* bad;
        const char* good;
        const char* message;
        std::string MethodSettings::*value;
    };
    const Case cases[] = {
        {6, 0, "8 8", "8 8 8", "BZ divisions for valence k-mesh: \"8 8\"", &MethodSettings::valence_mesh},
        {2, 2, "-1e-5", "1e-5", "Charge density convergency: \"-1e-5\" is not a number of at least 0.",
         &MethodSettings::eps_density},
        {2, 1, "-1", "0", "Total energy convergency: \"-1\"", &MethodSettings::eps_total},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bad);
        sheet->show();
        CMethodPage* page = bar->MethodWindows()->Page(c.page);
        sheet->SetActivePage(page);
        if (c.page == 6 && !page->findChildren<QLineEdit*>().at(0)->isEnabled())
            page->findChildren<QCheckBox*>().at(0)->click();  // valence mesh: "find automatically" off
        QLineEdit* field = page->findChildren<QLineEdit*>().at(c.edit);
        ASSERT_TRUE(field->isEnabled());
        field->setFocus();
        field->clear();
        QTest::keyClicks(field, c.bad);
        emit field->editingFinished();  // the focus leaves for another page
        sheet->SetActivePage(0);
        prompt_.push_answer(PromptAnswer::ok);
        QTest::mouseClick(ok, Qt::LeftButton);
        ASSERT_FALSE(prompt_.texts().empty());
        EXPECT_EQ(prompt_.texts().back().rfind(c.message, 0), 0u) << prompt_.texts().back();
        EXPECT_TRUE(sheet->isVisible());
        EXPECT_EQ(sheet->GetActivePage(), page);
        EXPECT_EQ(field->text(), c.bad) << "the refused text stays to be mended";
        field->setText(c.good);
        emit field->editingFinished();
        QTest::mouseClick(ok, Qt::LeftButton);
        EXPECT_FALSE(sheet->isVisible());
        EXPECT_EQ(window->session().method_settings.*c.value, c.good);
    }
}

TEST_F(WorkbenchTest, MethodPagesFollowTheMethodAndShareTheirValues) {
    CNalboraFrame* frame = Mount();
    CTBandsFrm* window = frame->NewBandsWindow("Fe");
    CPropertiesBar* bar = window->properties_bar();
    CMethodWindows* methods = bar->MethodWindows();
    MethodSettings& settings = window->session().method_settings;
    // Tight binding: the exchange-correlation and FFT pages are off, the
    // cluster size stays on.
    bar->method_list()->setCurrentIndex(0);
    const auto enabled_edits = [](CMethodPage* page) {
        int n = 0;
        for (QWidget* w : page->findChildren<QWidget*>())
            if ((qobject_cast<QLineEdit*>(w) || qobject_cast<QComboBox*>(w) || qobject_cast<QCheckBox*>(w)) && w->isEnabled()) ++n;
        return n;
    };
    EXPECT_EQ(enabled_edits(methods->Page(1)), 0);
    EXPECT_EQ(enabled_edits(methods->Page(5)), 0);
    EXPECT_EQ(enabled_edits(methods->Page(4)), 1);
    bar->method_list()->setCurrentIndex(2);
    EXPECT_GT(enabled_edits(methods->Page(5)), 0);
    // nKap typed on the LMTOs page is kept between 1 and 3; the value shows
    // in the dialog too.
    QLineEdit* nkap = methods->Page(4)->findChildren<QLineEdit*>().at(1);
    nkap->setText("7");
    emit nkap->editingFinished();
    EXPECT_EQ(settings.kappa_count, "3");
    EXPECT_EQ(methods->DialogPage()->findChildren<QLineEdit*>().at(1)->text(), "3");
    // The iterations typed in the self-consistency options show on the
    // Convergency page.
    bar->make_scf()->click();
    bar->prepare_button()->click();
    bar->ScfDialog()->iterations()->setText("33");
    methods->RefreshAll();
    EXPECT_EQ(methods->Page(2)->findChildren<QLineEdit*>().at(0)->text(), "33");
}

}  // namespace
}  // namespace nalbora

namespace nalbora {
namespace {

TEST(DmftSheet, SchemesEnableTheAxesAndTheCutoffFollowsTheFields) {
    DmftSettings settings;
    CDMFTSettingsSheet sheet(settings);
    CDMFTPage* general = sheet.Page(0);
    const QList<QLineEdit*> edits = general->findChildren<QLineEdit*>();
    edits.at(0)->setText("0.01");  // temperature
    emit edits.at(0)->editingFinished();
    edits.at(3)->setText("100");  // linear grid
    emit edits.at(3)->editingFinished();
    EXPECT_EQ(edits.at(4)->text(), "6.314601");
    sheet.OnSelChangeScheme(3);
    EXPECT_FALSE(edits.at(5)->isEnabled());   // real-axis count
    EXPECT_FALSE(edits.at(9)->isEnabled());  // filling
    const QList<QRadioButton*> radios = general->findChildren<QRadioButton*>();
    EXPECT_TRUE(radios.at(0)->isChecked());
    sheet.OnSelChangeScheme(4);
    EXPECT_TRUE(edits.at(5)->isEnabled());
    EXPECT_TRUE(radios.at(0)->isChecked());
    radios.at(1)->click();
    radios.at(1)->click();
    EXPECT_TRUE(radios.at(1)->isChecked());
    EXPECT_FALSE(radios.at(0)->isChecked());
    EXPECT_EQ(settings.Keys("dmft").back(), " Grid = Real");

    platform::ScriptedPrompt prompt({platform::PromptAnswer::ok});
    platform::ScopedPrompt scoped(prompt);
    EXPECT_EQ(make_solver_sheet(1, nullptr), nullptr);
    EXPECT_EQ(prompt.texts(), std::vector<std::string>{"There are no additional options."});
    EXPECT_NE(make_solver_sheet(3, nullptr), nullptr);
}

}  // namespace
}  // namespace nalbora

#include "all_options_sheet.h"

namespace nalbora {
namespace {

TEST_F(WorkbenchTest, AllOptionsEditTheSetUpAndTheAtomsBarFollows) {
    CNalboraFrame* frame = Mount();
    CTBandsFrm* window = frame->NewBandsWindow("Cu");
    setup::CAtomsBar* atoms_bar = window->setup_ctrl().atoms_bar;
    setup::SetupModel& model = window->setup_model();
    atoms_bar->access_all_options->click();
    CAllOptionsSheet* sheet = window->all_options();
    ASSERT_NE(sheet, nullptr);
    EXPECT_TRUE(sheet->Sheet()->isVisible());
    EXPECT_EQ(sheet->Sheet()->windowTitle(), "All Options");

    // General: non-collinear magnetism needs both spins; the temperature
    // reaches the atoms bar and the DMFT settings.
    CAllOptionsGeneralPage* general = sheet->General();
    general->ls_coupling->click();
    EXPECT_TRUE(general->spin->isChecked());
    EXPECT_TRUE(atoms_bar->spin_unrestricted->isChecked());
    EXPECT_TRUE(atoms_bar->ls_coupled->isChecked());
    retype(general->temperature, "0.005");
    emit general->temperature->editingFinished();
    EXPECT_EQ(atoms_bar->temperature->text(), "0.005");
    EXPECT_EQ(model.correlations.dmft.temp, "0.005");

    // Structure: a preset answered OK fills the translations and the atoms
    // bar shows them; "Use" answered Cancel changes nothing.
    CAllOptionsStructurePage* structure = sheet->Structure();
    prompt_.push_answer(PromptAnswer::ok);
    structure->data->setCurrentIndex(2);
    emit structure->data->activated(2);
    EXPECT_EQ(prompt_.texts().back(), "Set primitive translations to HCP?");
    const char* hcp[3][3] = {{"1.0", "0.0", "0.0"}, {"1/2", "sqrt(3)/2", "0.0"}, {"0.0", "0.0", "1.0"}};
    for (std::size_t v = 0; v < 3; ++v)
        for (std::size_t c = 0; c < 3; ++c) {
            EXPECT_EQ(structure->translations[v][c]->text(), hcp[v][c]) << v << c;
            EXPECT_EQ(atoms_bar->translations[v][c]->text(), hcp[v][c]) << v << c;
        }
    prompt_.push_answer(PromptAnswer::cancel);
    structure->use_angles->click();
    EXPECT_FALSE(structure->use_angles->isChecked());
    EXPECT_EQ(atoms_bar->translations[1][1]->text(), "sqrt(3)/2");
    prompt_.push_answer(PromptAnswer::ok);
    structure->use_angles->click();
    EXPECT_TRUE(structure->use_angles->isChecked());
    EXPECT_EQ(atoms_bar->translations[1][0]->text(), "0.0");
    EXPECT_EQ(atoms_bar->translations[1][1]->text(), "1.0");
    EXPECT_TRUE(structure->translations[1][1]->isEnabled());
    EXPECT_FALSE(structure->translations[1][0]->isEnabled());
    EXPECT_TRUE(structure->angles[0]->isEnabled());
    EXPECT_FALSE(structure->data->isEnabled());

    // Common Tasks: compression factors and strain samples.
    CAllOptionsTasksPage* tasks = sheet->Tasks();
    EXPECT_FALSE(tasks->vv0->isEnabled());
    tasks->default_compression->click();
    EXPECT_TRUE(tasks->vv0->isEnabled());
    tasks->compression->setCurrentIndex(3);
    emit tasks->compression->activated(3);
    EXPECT_EQ(tasks->vv0->text(), "0.94");
    EXPECT_EQ(model.tasks.vv0, "0.94");
    tasks->default_strain->click();
    EXPECT_TRUE(tasks->samples->isEnabled());
    tasks->samples->setCurrentIndex(1);
    emit tasks->samples->activated(1);
    EXPECT_EQ(tasks->value->text(), "1.02");
    EXPECT_EQ(model.tasks.strain[0][0], "1.02**(2.0/3.0)");
    EXPECT_EQ(model.tasks.strain[1][1], "1.0/1.02**(1.0/3.0)");
    EXPECT_EQ(model.tasks.strain[2][2], "1.0/1.02**(1.0/3.0)");
    // Typed over the selected value: every change sets the matrix again.
    tasks->value->selectAll();
    QTest::keyClicks(tasks->value, "1.1");
    EXPECT_EQ(model.tasks.strain[0][0], "1.1**(2.0/3.0)");
    tasks->samples->setCurrentIndex(5);
    emit tasks->samples->activated(5);
    retype(tasks->strain[0][1], "0.1");
    tasks->value->selectAll();
    QTest::keyClicks(tasks->value, "1.05");
    EXPECT_EQ(model.tasks.strain[0][1], "0.0");
    EXPECT_EQ(model.tasks.strain[0][0], "1.0");

    // Closing hides the sheet; it comes back with the same values.
    sheet->Sheet()->close();
    EXPECT_FALSE(sheet->Sheet()->isVisible());
    atoms_bar->access_all_options->click();
    EXPECT_EQ(window->all_options(), sheet);
    EXPECT_TRUE(sheet->Sheet()->isVisible());
    EXPECT_EQ(tasks->vv0->text(), "0.94");
    EXPECT_TRUE(general->ls_coupling->isChecked());

    // What the pages hold reaches the engine files.
    ASSERT_TRUE(LoadCopper(window));
    model.tasks = {};
    model.tasks.default_compression = false;
    model.tasks.vv0 = "0.94";
    model.tasks.forces = 2;
    ASSERT_TRUE(window->setup_files().WriteIniFile(work_ / "t.ini", 0, 0));
    const std::string ini = read_all(work_ / "t.ini");
    EXPECT_NE(ini.find(" VV0 = 0.94\n"), std::string::npos) << ini;
    EXPECT_NE(ini.find(" FrcPul = Fast\n"), std::string::npos) << ini;
}

// The set-up bar's tabs say in the status bar what they do; All Options
// asks for the topic of a control on F1 and in What's This mode.
TEST_F(WorkbenchTest, SetUpBarTabsTellTheStatusBarAndAllOptionsAsksForHelp) {
    CNalboraFrame* frame = Mount();
    CTBandsFrm* window = frame->NewBandsWindow("Cu");
    QStatusBar* status = app_->MainFrame()->GetStatusBar();
    QTabBar* tabs = window->setup_bar()->tabBar();
    const auto hover = [&](int tab) {
        const QPoint at = tab >= 0 ? tabs->tabRect(tab).center() : QPoint(-5, -5);
        QMouseEvent move(QEvent::MouseMove, at, tabs->mapToGlobal(at), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(tabs, &move);
        return status->currentMessage().toStdString();
    };
    EXPECT_EQ(hover(0), "Describe atoms, their positions and orbitals");
    EXPECT_EQ(hover(1), "Describe hoppings and overlap integrals between atomic orbitals");
    EXPECT_EQ(hover(2), "Describe hubbard parameters for correlated orbitals");
    EXPECT_EQ(hover(3), "Calculate energy bands with given settings");
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(tabs, &leave);
    EXPECT_EQ(status->currentMessage(), "");
    EXPECT_EQ(app_->MainFrame()->GetStatusText(), "For Help, press F1");

    std::vector<std::pair<std::uint32_t, int>> requests;
    platform::ui::SetHelpHandler([&](std::uint32_t context, int command) { requests.emplace_back(context, command); });
    window->setup_ctrl().atoms_bar->access_all_options->click();
    platform::ui::PropertySheet* sheet = window->all_options()->Sheet();
    EXPECT_TRUE(sheet->windowFlags().testFlag(Qt::WindowContextHelpButtonHint));
    QApplication::setActiveWindow(sheet);
    QCheckBox* spin = window->all_options()->General()->spin;
    spin->setFocus();
    QApplication::processEvents();
    QKeyEvent f1(QEvent::KeyPress, Qt::Key_F1, Qt::NoModifier);
    QApplication::sendEvent(spin, &f1);
    // What's This on "By" of the Structure page and on "Szy" of Common Tasks.
    const auto whats_this = [](QWidget* control) {
        QHelpEvent event(QEvent::WhatsThis, QPoint(2, 2), control->mapToGlobal(QPoint(2, 2)));
        QApplication::sendEvent(control, &event);
    };
    sheet->SetActivePage(1);
    QApplication::processEvents();
    whats_this(window->all_options()->Structure()->translations[1][1]);
    sheet->SetActivePage(2);
    QApplication::processEvents();
    whats_this(window->all_options()->Tasks()->strain[2][1]);
    EXPECT_EQ(requests, (std::vector<std::pair<std::uint32_t, int>>{{0x20000 + 6011, platform::ui::HELP_CONTEXTPOPUP},
                                                                     {0x20000 + 6020, platform::ui::HELP_CONTEXTPOPUP},
                                                                     {0x20000 + 6036, platform::ui::HELP_CONTEXTPOPUP}}));
}

// Computed properties are looked at and discarded in "Visualize Property"
// mode only; discarding one deletes its result file and nothing else.
TEST_F(WorkbenchTest, VisualizeModeShowsAndRemovesPropertiesWithTheirFiles) {
    CNalboraFrame* frame = Mount();
    CTBandsFrm* window = frame->NewBandsWindow("Cu");
    CPropertiesBar* bar = window->properties_bar();
    const fs::path scs = work_ / "Cu.scs", dos = work_ / "Cu.dos";
    std::ofstream(scs) << "density\n";
    std::ofstream(dos) << "dos\n";
    window->session().AddProperty("Density of States", dos);
    window->session().AddProperty("Charge Density", scs);
    ASSERT_EQ(bar->visualize_list()->count(), 2);
    const std::size_t asked = prompt_.texts().size();

    // Outside Visualize mode neither button acts, and in Visualize mode
    // "&Compute..." starts nothing.
    bar->visualize_list()->setCurrentRow(0);
    bar->OnVisualize();
    bar->OnRemove();
    bar->visualize_property()->click();
    bar->compute_button()->click();
    EXPECT_FALSE(window->session().run().busy());
    EXPECT_EQ(prompt_.texts().size(), asked);
    EXPECT_TRUE(fs::exists(scs));

    // Nothing selected: each button says what is missing.
    bar->visualize_list()->setCurrentItem(nullptr);
    prompt_.push_answer(PromptAnswer::ok);
    prompt_.push_answer(PromptAnswer::ok);
    bar->OnVisualize();
    bar->OnRemove();
    ASSERT_EQ(prompt_.texts().size(), asked + 2);
    EXPECT_EQ(prompt_.texts()[asked], "Select property to visualize.");
    EXPECT_EQ(prompt_.texts()[asked + 1], "Select property to remove.");

    // "No" keeps the property; "Yes" removes it, its file (as the question
    // says) and its item.
    const auto select = [&](const QString& name) {
        bar->visualize_list()->setCurrentItem(bar->visualize_list()->findItems(name, Qt::MatchExactly).value(0));
    };
    select("Charge Density");
    prompt_.push_answer(PromptAnswer::no);
    bar->OnRemove();
    EXPECT_EQ(prompt_.texts().back(), "Are you sure to remove property <Charge Density> from the list?\n"
                                      "Its result file " + scs.string() + " will be deleted.");
    EXPECT_EQ(bar->visualize_list()->count(), 2);
    EXPECT_TRUE(fs::exists(scs));
    select("Charge Density");
    prompt_.push_answer(PromptAnswer::yes);
    bar->OnRemove();
    ASSERT_EQ(bar->visualize_list()->count(), 1);
    EXPECT_EQ(bar->visualize_list()->item(0)->text(), "Density of States");
    EXPECT_FALSE(fs::exists(scs));
    EXPECT_TRUE(fs::exists(dos));
    EXPECT_FALSE(window->session().HasProperty("Charge Density"));
    glemmar::CExplorerTree* tree = frame->GetExplorerTree();
    const fenwic::HTREEITEM only = tree->GetChildItem(window->GetPropertiesItem());
    ASSERT_NE(only, nullptr);
    EXPECT_EQ(tree->GetNextSiblingItem(only), nullptr);
}

// The main window has a "&Bands" menu while a band window is active; its
// entries reach the active window.
TEST_F(WorkbenchTest, TheBandsMenuFollowsTheActiveBandWindow) {
    CNalboraFrame* frame = Mount();
    CTBandsFrm* window = frame->NewBandsWindow("Cu");
    QMdiArea* area = app_->MainFrame()->GetMdiArea();
    area->setActiveSubWindow(qobject_cast<QMdiSubWindow*>(window->parentWidget()));
    QMenu* menu = frame->GetBandsMenu();
    ASSERT_NE(menu, nullptr);
    EXPECT_TRUE(menu->menuAction()->isVisible());
    QStringList entries;
    for (QAction* action : menu->actions())
        if (!action->isSeparator()) entries << action->text();
    EXPECT_EQ(entries, QStringList({"&Atoms", "&Hoppings", "&Correlations", "&Properties", "&Database...",
                                    "Customize...", "Settings..."}));
    EXPECT_EQ(menu->actions().at(0)->statusTip(), "Show Atoms and Structure Properties");
    menu->actions().at(3)->trigger();
    EXPECT_EQ(qobject_cast<QScrollArea*>(window->setup_bar()->currentWidget())->widget(), window->properties_bar());
    EXPECT_EQ(window->current_pane(), window->compute_pane());

    // "&Window" and the band window's "&File" entries: export and import are
    // the database, printing is disabled (nothing in a band window prints).
    const auto menu_of = [&](const QString& title) -> QMenu* {
        for (QAction* action : app_->MainFrame()->menuBar()->actions())
            if (action->text() == title && action->isVisible()) return action->menu();
        return nullptr;
    };
    const auto texts = [](QMenu* m) {
        QStringList shown;
        for (QAction* action : m->actions())
            if (!action->isSeparator() && action->isVisible()) shown << action->text();
        return shown;
    };
    QMenu* windows = menu_of("&Window");
    ASSERT_NE(windows, nullptr);
    EXPECT_EQ(texts(windows), QStringList({"&Cascade", "&Tile", "&Arrange Icons"}));
    QMenu* file = menu_of("&File");
    ASSERT_NE(file, nullptr);
    emit file->aboutToShow();  // the router updates the entries
    const QStringList file_entries = texts(file);
    const auto at = [&](const QString& text) { return file_entries.indexOf(text); };
    EXPECT_LT(at("&Tutorials..."), at("&Export..."));
    EXPECT_EQ(at("&Import..."), at("&Export...") + 1);
    EXPECT_EQ(at("&Print..."), at("&Import...") + 1);
    EXPECT_EQ(at("Print Pre&view"), at("&Print...") + 1);
    EXPECT_EQ(at("P&rint Setup..."), at("Print Pre&view") + 1);
    for (QAction* action : file->actions()) {
        if (action->text() == "&Export...") {
            EXPECT_TRUE(action->isEnabled());
        }
        if (action->text() == "&Print..." || action->text() == "Print Pre&view") {
            EXPECT_FALSE(action->isEnabled());
        }
    }
    // Tiling puts two windows side by side; "&Arrange Icons" lines the
    // minimised ones up along the bottom.
    CTBandsFrm* second = frame->NewBandsWindow("Fe");
    auto* first_child = qobject_cast<QMdiSubWindow*>(window->parentWidget());
    auto* second_child = qobject_cast<QMdiSubWindow*>(second->parentWidget());
    area->resize(800, 600);
    area->setActiveSubWindow(second_child);
    windows->actions().at(1)->trigger();
    EXPECT_FALSE(first_child->geometry().intersects(second_child->geometry()));
    // Cascade in a small main window keeps both inside the area.
    first_child->resize(1400, 900);
    windows->actions().at(0)->trigger();
    EXPECT_TRUE(first_child->geometry().intersects(second_child->geometry()));
    const QRect room(QPoint(0, 0), area->viewport()->size());
    for (QMdiSubWindow* child : {first_child, second_child})
        EXPECT_TRUE(room.contains(child->geometry())) << child->geometry().width() << "x" << child->geometry().height()
                                                      << "+" << child->x() << "+" << child->y();
    first_child->showMinimized();
    first_child->move(300, 20);
    windows->actions().at(2)->trigger();
    EXPECT_EQ(first_child->pos(), QPoint(0, area->viewport()->height() - first_child->height()));

    area->setActiveSubWindow(nullptr);
    EXPECT_FALSE(menu->menuAction()->isVisible());
    // The window commands stay: they are the main window's, the way back
    // to the band window from any other.
    EXPECT_EQ(menu_of("&Window"), windows);
    EXPECT_FALSE(texts(file).contains("&Export..."));
}

// "&Prepare..." of a task without options shows its dialog, which says so;
// in Visualize mode it shows nothing.
TEST_F(WorkbenchTest, PrepareShowsTheDialogsOfTasksWithoutOptions) {
    CNalboraFrame* frame = Mount();
    CPropertiesBar* bar = frame->NewBandsWindow("Cu")->properties_bar();
    const std::size_t asked = prompt_.texts().size();
    bar->find_property()->click();
    const struct {
        int row;
        const char* caption;
        const char* text;
    } plain[] = {{0, "Atoms & Structure Calculation Options", "There are no additional options."},
                 {1, "Group Calculation Options", "There are no additional options."},
                 {5, "Hoppings Calculation Options", "There are no additional options"},
                 {7, "Full Potential Calculation Options", "There are no additional options."}};
    for (const auto& expected : plain) {
        bar->find_list()->setCurrentRow(expected.row);
        bar->prepare_button()->click();
        CComputePlainDlg* dialog = bar->PlainDialog(expected.row);
        ASSERT_NE(dialog, nullptr) << expected.row;
        EXPECT_TRUE(dialog->isVisible()) << expected.row;
        EXPECT_EQ(dialog->windowTitle(), expected.caption);
        EXPECT_EQ(dialog->Text(), expected.text);
        dialog->close();
    }
    bar->visualize_property()->click();
    bar->prepare_button()->click();
    EXPECT_FALSE(bar->PlainDialog(7)->isVisible());
    EXPECT_EQ(prompt_.texts().size(), asked);
}

// The window's own explorer item: selecting it tells what the window does
// in the status bar (no box that would swallow the double-click after it);
// the double-click makes the window the active one; its context menu is
// the window's.
TEST_F(WorkbenchTest, TheWindowItemInformsAndOffersTheWindowMenu) {
    CNalboraFrame* frame = Mount();
    CTBandsFrm* copper = frame->NewBandsWindow("Cu");
    CTBandsFrm* iron = frame->NewBandsWindow("Fe");
    QMdiArea* area = app_->MainFrame()->findChild<QMdiArea*>();
    ASSERT_EQ(area->activeSubWindow()->widget(), iron);
    const fenwic::HTREEITEM window_item = frame->GetBandsItem(1);
    const std::size_t asked = prompt_.texts().size();
    frame->ProcessTreeMessages(glemmar::EXPLORER_SELECT, window_item, nullptr);
    EXPECT_EQ(prompt_.texts().size(), asked);
    EXPECT_EQ(app_->MainFrame()->GetStatusText(), "Bands window performs electronic structure calculations.");
    frame->ProcessTreeMessages(glemmar::EXPLORER_ACTIVATE, window_item, nullptr);
    EXPECT_EQ(area->activeSubWindow()->widget(), copper);
    EXPECT_EQ(prompt_.texts().size(), asked);

    QStringList shown, enabled;
    QTimer::singleShot(50, [&] {
        if (QWidget* popup = QApplication::activePopupWidget()) {
            for (QAction* action : popup->actions()) {
                if (action->isSeparator()) continue;
                shown << action->text();
                if (action->isEnabled()) enabled << action->text();
            }
            popup->close();
        }
    });
    frame->ProcessTreeMessages(glemmar::EXPLORER_CONTEXTMENU, window_item, nullptr);
    EXPECT_EQ(shown, QStringList({"A&ctivate", "&Minimize", "&Select", "&Rename", "&Delete", "P&roperties..."}));
    EXPECT_FALSE(enabled.contains("&Select"));
    // The information item has no menu.
    shown.clear();
    bool popped = false;
    QTimer::singleShot(50, [&] {
        if (QWidget* popup = QApplication::activePopupWidget()) {
            popped = true;
            popup->close();
        }
    });
    frame->ProcessTreeMessages(glemmar::EXPLORER_CONTEXTMENU, frame->GetExplorerTree()->GetChildItem(window_item),
                               nullptr);
    pump_for(100);
    EXPECT_FALSE(popped);
}

// Radii found under LMTO ASA overlap, which LMTO PLW refuses: choosing the
// other method by hand offers to find the spheres again, naming the field;
// No keeps the radii, Yes clears them and asks the engine for new ones.  A
// method set by the program (a file read) asks nothing.
TEST_F(WorkbenchTest, ChangingTheMethodOffersToFindTheSpheresAgain) {
    CNalboraFrame* frame = Mount();
    CTBandsFrm* window = frame->NewBandsWindow("Cu");
    ASSERT_TRUE(LoadCopper(window));
    QComboBox* method = window->properties_bar()->method_list();
    method->setCurrentIndex(1);  // LMTO ASA
    window->setup_model().atoms.set_cell(0, 5, "2.665");
    window->session().job_start = [](const std::string&, const std::string&, const std::string&) {
        return JobAnswer::prepare_only;
    };
    const std::size_t asked = prompt_.texts().size();
    method->setCurrentIndex(2);
    method->setCurrentIndex(1);
    EXPECT_EQ(prompt_.texts().size(), asked) << "no question for a method set by the program";

    prompt_.push_answer(PromptAnswer::no);
    QTest::keyClick(method, Qt::Key_Down);  // LMTO PLW, by hand
    ASSERT_EQ(prompt_.texts().size(), asked + 1);
    const std::string question = prompt_.texts().back();
    EXPECT_NE(question.find("\"MT Sphere\" radii suit LMTO ASA"), std::string::npos) << question;
    EXPECT_NE(question.find("find the spheres again for LMTO PLW?"), std::string::npos) << question;
    EXPECT_EQ(window->setup_model().atoms.row(0)[5], "2.665");

    prompt_.push_answer(PromptAnswer::no);
    QTest::keyClick(method, Qt::Key_Up);  // back to ASA
    ASSERT_EQ(prompt_.texts().size(), asked + 2);
    prompt_.push_answer(PromptAnswer::yes);
    QTest::keyClick(method, Qt::Key_Down);
    ASSERT_EQ(prompt_.texts().size(), asked + 3);
    EXPECT_EQ(window->setup_model().atoms.row(0)[5], "");
    EXPECT_NE(read_all(work_ / "Cu.ini").find(" Smts = ?\n"), std::string::npos) << read_all(work_ / "Cu.ini");
    EXPECT_NE(read_all(work_ / "Cu.ini").find(" Method = PLW\n"), std::string::npos) << read_all(work_ / "Cu.ini");
}

TEST_F(WorkbenchTest, SetUpBarsAndExplorerEventsDriveTheEditorsAndTheirRuns) {
    CNalboraFrame* frame = Mount();
    CTBandsFrm* window = frame->NewBandsWindow("Cu");
    ASSERT_TRUE(LoadCopper(window));
    glemmar::CExplorerTree* tree = frame->GetExplorerTree();
    const fenwic::HTREEITEM window_item = frame->GetBandsItem(1);
    const fenwic::HTREEITEM atoms_item = tree->GetNextSiblingItem(tree->GetChildItem(window_item));
    const fenwic::HTREEITEM copper = tree->GetChildItem(atoms_item);
    ASSERT_NE(copper, nullptr);
    EXPECT_EQ(tree->GetItemText(copper), "Cu");

    // The method read from the INIFILE is the properties bar's, and what the
    // method pages change is written.
    EXPECT_EQ(window->properties_bar()->method_list()->currentText(), "LMTO PLW");
    EXPECT_EQ(window->session().method_settings.iterations, "30");
    window->session().method_settings.iterations = "25";
    window->session().method_settings.lda = 5;
    ASSERT_TRUE(window->setup_files().WriteIniFile(work_ / "m.ini", 0, 0));
    const std::string methods = read_all(work_ / "m.ini");
    EXPECT_NE(methods.find(" Method = PLW\n"), std::string::npos) << methods;
    EXPECT_NE(methods.find(" Niter1 = 25\n"), std::string::npos) << methods;
    EXPECT_NE(methods.find(" LDA = Perdew\n"), std::string::npos) << methods;

    // "Find &Spheres" asks the engine for the sphere radii; the buttons that
    // start runs are disabled while one goes on.
    window->session().job_start = [](const std::string&, const std::string&, const std::string&) {
        return JobAnswer::prepare_only;
    };
    window->setup_ctrl().atoms_bar->find_spheres->click();
    EXPECT_NE(read_all(work_ / "Cu.ini").find(" Smts = ?\n"), std::string::npos) << read_all(work_ / "Cu.ini");
    EXPECT_EQ(read_all(work_ / "Cu.ctr").find("Cu\n"), 0u) << read_all(work_ / "Cu.ctr");
    window->EnableRunControls(false);
    EXPECT_FALSE(window->setup_ctrl().atoms_bar->find_group->isEnabled());
    EXPECT_FALSE(window->setup_ctrl().hubbards_bar->rotate->isEnabled());
    window->EnableRunControls(true);
    EXPECT_TRUE(window->setup_ctrl().hoppings_bar->compute_irreducible->isEnabled());

    // The tab commands show a bar and its table pane.
    window->OnCmdMsg(ID_BANDS_HOPPINGS, nullptr);
    EXPECT_EQ(qobject_cast<QScrollArea*>(window->setup_bar()->currentWidget())->widget(), window->setup_ctrl().hoppings_bar);
    EXPECT_EQ(window->current_pane(), window->setup_ctrl().hoppings_view);
    window->OnCmdMsg(ID_BANDS_CORRELATIONS, nullptr);
    EXPECT_EQ(window->current_pane(), window->setup_ctrl().script_view);
    window->OnCmdMsg(ID_BANDS_PROPERTIES, nullptr);
    EXPECT_EQ(qobject_cast<QScrollArea*>(window->setup_bar()->currentWidget())->widget(), window->properties_bar());
    EXPECT_EQ(window->current_pane(), window->compute_pane());
    window->OnCmdMsg(ID_BANDS_ATOMS, nullptr);
    EXPECT_EQ(window->current_pane(), window->setup_ctrl().atoms_view);

    // Selecting "Atoms" tells the count.
    prompt_.push_answer(PromptAnswer::ok);
    frame->ProcessTreeMessages(glemmar::EXPLORER_SELECT, atoms_item, nullptr);
    EXPECT_EQ(prompt_.texts().back(), "1 atoms(s) defined.");
    // A label edited in the explorer renames the atom.
    tree->SetItemText(copper, "Cu1");
    frame->ProcessTreeMessages(glemmar::EXPLORER_LABELEDIT, copper, nullptr);
    EXPECT_EQ(cell(window->setup_ctrl().atoms_view, 0, 0), "Cu1");
    EXPECT_EQ(window->setup_model().atoms.editor(0).label, "Cu1");
    // The context menu of an atom is the table's.
    QStringList shown;
    QTimer::singleShot(50, [&] {
        if (QWidget* popup = QApplication::activePopupWidget()) {
            for (QAction* action : popup->actions()) shown << action->text();
            popup->close();
        }
    });
    frame->ProcessTreeMessages(glemmar::EXPLORER_CONTEXTMENU, copper, nullptr);
    EXPECT_TRUE(shown.contains("&Rename")) << shown.join('|').toStdString();
    EXPECT_TRUE(shown.contains("&Delete")) << shown.join('|').toStdString();

    // A correlated state selected in the explorer opens its sheet.
    setup::ItemTableView* states = window->setup_ctrl().hubbards_bar->states;
    type_cell(states, 0, 0, "Cu@1::3d");
    const fenwic::HTREEITEM correlations_item =
        tree->GetNextSiblingItem(tree->GetNextSiblingItem(atoms_item));
    ASSERT_EQ(tree->GetItemText(correlations_item), "Correlations");
    const fenwic::HTREEITEM state = tree->GetChildItem(correlations_item);
    ASSERT_NE(state, nullptr);
    QString opened;
    QTimer::singleShot(50, [&] {
        if (QWidget* modal = QApplication::activeModalWidget()) {
            opened = modal->windowTitle();
            modal->close();
        }
    });
    frame->ProcessTreeMessages(glemmar::EXPLORER_SELECT, state, nullptr);
    EXPECT_FALSE(opened.isEmpty());
    select_row(states, 0);
    QTest::keyClick(states->Grid(), Qt::Key_Delete);  // it has no Slater integrals to write
    ASSERT_EQ(window->setup_model().correlations.states.count(), 0);

    // The correlations bar's settings of an LDA+DMFT scheme open the DMFT
    // sheet on the set-up's values; OK hands them back with what the scheme
    // asks (imaginary axis), which the HUBFILE then carries.
    setup::CHubbardsBar* correlations = window->setup_ctrl().hubbards_bar;
    window->setup_model().correlations.dmft.temp = "0.01";
    window->setup_model().correlations.dmft.nmsl = "10";
    correlations->scheme->setCurrentIndex(3);
    emit correlations->scheme->activated(3);
    EXPECT_EQ(correlations->scheme->currentText(), "LDA+DMFT(ImW)");
    correlations->settings->click();
    ASSERT_NE(window->dmft_sheet(), nullptr);
    EXPECT_TRUE(window->dmft_sheet()->Sheet()->isVisible());
    QStringList texts;
    for (QLineEdit* edit : window->dmft_sheet()->Page(0)->findChildren<QLineEdit*>()) texts << edit->text();
    EXPECT_TRUE(texts.contains("0.01")) << texts.join('|').toStdString();
    window->dmft_sheet()->Sheet()->OkButton()->click();
    EXPECT_TRUE(window->setup_model().correlations.dmft.grid_imag);
    EXPECT_FALSE(window->setup_model().correlations.dmft.grid_real);
    ASSERT_TRUE(window->setup_files().WriteHubFile(work_ / "t.hub", 5));
    const std::string hub = read_all(work_ / "t.hub");
    EXPECT_NE(hub.find("<SECTION=DMFT>"), std::string::npos) << hub;
    EXPECT_NE(hub.find(" Temp = 0.01"), std::string::npos) << hub;
    EXPECT_NE(hub.find(" Grid = Imag"), std::string::npos) << hub;

    // The temperature is one value in the DMFT sheet and the atoms bar, and
    // what the open sheet holds is written without its OK.
    correlations->settings->click();
    QLineEdit* dmft_temperature = window->dmft_sheet()->Page(0)->findChildren<QLineEdit*>().first();
    ASSERT_EQ(dmft_temperature->text(), "0.01");
    retype(dmft_temperature, "0.02");
    emit dmft_temperature->editingFinished();
    EXPECT_EQ(window->setup_ctrl().atoms_bar->temperature->text(), "0.02");
    retype(window->setup_ctrl().atoms_bar->temperature, "0.03");
    emit window->setup_ctrl().atoms_bar->temperature->editingFinished();
    EXPECT_EQ(dmft_temperature->text(), "0.03");
    ASSERT_TRUE(window->setup_files().WriteHubFile(work_ / "t.hub", 5));
    EXPECT_NE(read_all(work_ / "t.hub").find(" Temp = 0.03"), std::string::npos) << read_all(work_ / "t.hub");
    // A scheme without DMFT hides the sheet.
    correlations->scheme->setCurrentIndex(2);
    EXPECT_FALSE(window->dmft_sheet()->Sheet()->isVisible());
}

}  // namespace
}  // namespace nalbora

namespace nalbora {
namespace {

// The susceptibility dialog shows the set-up's q-point table; "Generate all
// allowed q-points" asks the engine for the q-points of the k-mesh and fills
// the table from the PNTFILE it writes.
TEST_F(WorkbenchTest, TheSusceptibilityDialogTakesTheQPointsTheEngineGenerates) {
    CNalboraFrame* frame = Mount();
    CTBandsFrm* window = frame->NewBandsWindow("Cu");
    EnterFccCopper(window);
    window->session().job_start = [](const std::string&, const std::string&, const std::string&) {
        return JobAnswer::run_now;
    };
    MethodSettings& methods = window->session().method_settings;
    methods.automatic_valence_mesh = false;
    methods.valence_mesh = "4,4,4";
    CPropertiesBar* bar = window->properties_bar();
    CComputeEnergyDlg* dialog = bar->ComputeDialog(11);
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->windowTitle(), "Susceptibility Options");
    ASSERT_NE(dialog->q_point_table(), nullptr);
    ASSERT_NE(dialog->generate_button(), nullptr);
    EXPECT_EQ(dialog->generate_button()->text(), "Generate all allowed q-points");
    EXPECT_EQ(platform::ui::ControlId(dialog->generate_button()), 5412);

    // A point typed into the table is the set-up's.
    type_cell(dialog->q_point_table(), 0, 0, "X");
    type_cell(dialog->q_point_table(), 0, 1, "0, 0, 1");
    ASSERT_EQ(window->setup_model().q_points.points().size(), 1u);
    EXPECT_EQ(window->setup_model().q_points.points()[0].coords, "0, 0, 1");

    // An old PNTFILE goes before the run (the engine refuses to overwrite one).
    std::ofstream(work_ / "Cu.pnt") << "old";
    prompt_.push_answer(PromptAnswer::yes);  // Update table of q-points now?
    dialog->generate_button()->click();
    ASSERT_TRUE(window->session().run().wait_idle(60000));
    pump_for(50);
    ASSERT_EQ(prompt_.texts().back(), "The thread calculating q-points is stopped.\nUpdate table of q-points now?")
        << window->script()->toPlainText().toStdString();
    const auto points = window->setup_model().q_points.points();
    ASSERT_EQ(points.size(), 8u);  // the irreducible points of the 4x4x4 mesh of the fcc lattice
    EXPECT_EQ(cell(dialog->q_point_table(), 0, 1).toStdString(), points[0].coords);
    EXPECT_EQ(cell(dialog->q_point_table(), 7, 1).toStdString(), points[7].coords);
    EXPECT_EQ(cell(dialog->q_point_table(), 8, 0), "");
    // One quarter of the first reciprocal vector, in units of 2pi/a.
    EXPECT_EQ(points[1].title, "Q-point");
    EXPECT_EQ(points[1].coords, "-0.25,0.25,0.25");
}

}  // namespace
}  // namespace nalbora

#include <QGroupBox>

#include "setup/widgets/state_sheets.h"

namespace nalbora {
namespace {

// The control of a control id under a window; null when none has it.
QWidget* ControlOf(QWidget* root, int id) {
    for (QWidget* widget : root->findChildren<QWidget*>())
        if (platform::ui::ControlId(widget) == id) return widget;
    return nullptr;
}

QStringList GroupTitles(QWidget* root) {
    QStringList titles;
    for (QGroupBox* box : root->findChildren<QGroupBox*>()) titles << box->title();
    return titles;
}

// The compute dialogs, the job-start dialog, the method pages and dialog,
// the DMFT sheet and the solvers' sheets ask for the topic of the control
// under the pointer in What's This mode, and of the control with the focus
// on F1.
TEST_F(WorkbenchTest, OptionsDialogsAndPagesAskForTheTopicsOfTheirControls) {
    CNalboraFrame* frame = Mount();
    CTBandsFrm* window = frame->NewBandsWindow("Cu");
    CPropertiesBar* bar = window->properties_bar();
    std::vector<std::uint32_t> asked;
    platform::ui::SetHelpHandler([&](std::uint32_t context, int command) {
        EXPECT_EQ(command, platform::ui::HELP_CONTEXTPOPUP);
        asked.push_back(context - platform::ui::HELP_CONTEXT_BASE);
    });
    const auto whats_this = [](QWidget* root, int id) {
        QWidget* control = ControlOf(root, id);
        if (control == nullptr) return false;
        QHelpEvent event(QEvent::WhatsThis, QPoint(2, 2), control->mapToGlobal(QPoint(2, 2)));
        QApplication::sendEvent(control, &event);
        return true;
    };
    const auto shown = [](QWidget* dialog) {
        dialog->show();
        QApplication::processEvents();
        EXPECT_TRUE(dialog->windowFlags().testFlag(Qt::WindowContextHelpButtonHint)) << dialog->windowTitle().toStdString();
        return dialog;
    };

    DmftSettings dmft;
    CDMFTSettingsSheet dmft_sheet(dmft);
    const auto qmc = make_solver_sheet(3, nullptr);
    const auto cluster = make_solver_sheet(2, nullptr);
    JobDescription job;
    CComputeDlg job_start(job, nullptr);
    const struct {
        QWidget* window;
        int page;  // -1: not a sheet
        int id;
    } cases[] = {
        {bar->ComputeDialog(4), -1, 5459},           // DOS "Emin:"
        {bar->ComputeDialog(6), -1, 5294},           // optics "# of &Points:"
        {bar->ComputeDialog(10), -1, 6128},          // hybridisation divisions
        {bar->ComputeDialog(11), -1, 5412},          // "Generate all allowed q-points"
        {bar->FatDialog(), -1, 5302},                // divisions of the path
        {bar->FrsDialog(), -1, 5670},                // "Bz"
        {bar->ScfDialog(), -1, 5327},                // linear mixing
        {&job_start, -1, 6193},                      // "Prepare Input Only"
        {bar->MethodWindows()->Dialog(), -1, 5296},  // "Use: n1, n2, n3"
        {bar->MethodWindows()->Sheet(), 2, 6085},    // total-energy tolerance
        {bar->MethodWindows()->Sheet(), 6, 6068},    // Gaussian broadening
        {dmft_sheet.Sheet(), 0, 6157},               // "Max (rightmost) frequency"
        {dmft_sheet.Sheet(), 2, 6184},               // "Linear Mixing"
        {qmc.get(), 0, 6205},                        // "Force Tail"
        {cluster.get(), 0, 6222},                    // "Fluctuations"
    };
    std::vector<std::uint32_t> expected;
    for (const auto& c : cases) {
        ASSERT_NE(c.window, nullptr) << c.id;
        if (c.page >= 0) static_cast<platform::ui::PropertySheet*>(c.window)->SetActivePage(c.page);
        shown(c.window);
        EXPECT_TRUE(whats_this(c.window, c.id)) << c.id;
        expected.push_back(static_cast<std::uint32_t>(c.id));
    }
    EXPECT_EQ(asked, expected);

    // Every control of these windows has its topic on the installed page.
    const std::string topics = read_all(fs::path(SORVANE_STAGE_DIR) / "share/sorvane/help/controls.html");
    ASSERT_FALSE(topics.empty());
    for (const auto& c : cases)
        for (QWidget* widget : c.window->findChildren<QWidget*>())
            if (const int id = platform::ui::ControlId(widget); id != 0) {
                EXPECT_NE(topics.find("id=\"c" + std::to_string(id) + "\""), std::string::npos)
                    << c.window->windowTitle().toStdString() << " " << id;
            }

    // F1 asks for the topic of the control that has the focus.
    asked.clear();
    CComputeEnergyDlg* dos = bar->ComputeDialog(4);
    QApplication::setActiveWindow(dos);
    dos->points_field()->setFocus();
    QApplication::processEvents();
    QKeyEvent f1(QEvent::KeyPress, Qt::Key_F1, Qt::NoModifier);
    QApplication::sendEvent(dos->points_field(), &f1);
    EXPECT_EQ(asked, std::vector<std::uint32_t>{5461});

    // The pages group their controls under the titles of the design.
    EXPECT_EQ(GroupTitles(bar->MethodWindows()->Page(6)),
              QStringList({"BZ divisions for valence k-mesh", "BZ divisions for semicore k-mesh",
                           "k-Integration Technique"}));
    EXPECT_EQ(GroupTitles(bar->MethodWindows()->Page(3)),
              QStringList({"Broyden Mixing", "Linear Mixing", "Density Mixing", "Magnetization Mixing"}));
    EXPECT_EQ(GroupTitles(dmft_sheet.Page(0)),
              QStringList({"Imaginary Axis", "Real Axis", "Grid Choice", "Fermi Level Options"}));
    EXPECT_EQ(GroupTitles(dmft_sheet.Page(1)),
              QStringList({"Computation", "Projection", "Sorting Complex Eigenvalues"}));
    EXPECT_EQ(GroupTitles(dmft_sheet.Page(2)), QStringList({"Iterations", "Mixing Scheme", "Mixing Function"}));
    EXPECT_EQ(GroupTitles(qmc->GetPage(0)), QStringList({"Main Settings", "Analytical Tail for Green Function"}));
    EXPECT_EQ(GroupTitles(cluster->GetPage(0)), QStringList({"Main Settings", "L-Shell Settings"}));
    // The Help button of the DMFT sheet asks for the topic of its page.
    std::vector<std::pair<std::uint32_t, int>> pages;
    platform::ui::SetHelpHandler([&](std::uint32_t context, int command) { pages.emplace_back(context, command); });
    for (int page = 0; page < 3; ++page) {
        dmft_sheet.Sheet()->SetActivePage(page);
        QPushButton* help = nullptr;
        for (QPushButton* button : dmft_sheet.Sheet()->findChildren<QPushButton*>())
            if (button->text() == "Help") help = button;
        ASSERT_NE(help, nullptr);
        help->click();
    }
    const std::vector<std::pair<std::uint32_t, int>> page_topics{
        {platform::ui::HELP_CONTEXT_BASE + 5784, platform::ui::HELP_CONTEXT},
        {platform::ui::HELP_CONTEXT_BASE + 5786, platform::ui::HELP_CONTEXT},
        {platform::ui::HELP_CONTEXT_BASE + 5785, platform::ui::HELP_CONTEXT}};
    EXPECT_EQ(pages, page_topics);
    for (const int page : {5784, 5786, 5785})
        EXPECT_NE(topics.find("id=\"c" + std::to_string(page) + "\""), std::string::npos) << page;
    for (QWidget* w : {static_cast<QWidget*>(qmc.get()), static_cast<QWidget*>(cluster.get()),
                       static_cast<QWidget*>(dmft_sheet.Sheet()), static_cast<QWidget*>(&job_start)})
        w->hide();
    platform::ui::SetHelpHandler({});
}

// "Settings..." of a correlated state's solver opens the solver's sheet
// modally; closing it marks the page changed.
TEST_F(WorkbenchTest, TheSolverSettingsOfACorrelatedStateOpenTheSolversSheet) {
    CNalboraFrame* frame = Mount();
    CTBandsFrm* window = frame->NewBandsWindow("Cu");
    ASSERT_TRUE(LoadCopper(window));
    setup::CHubbardsBar* correlations = window->setup_ctrl().hubbards_bar;
    correlations->scheme->setCurrentIndex(3);  // LDA+DMFT(ImW)
    emit correlations->scheme->activated(3);
    type_cell(correlations->states, 0, 0, "Cu@1::3d");
    const auto sheet = setup::MakeCStatePropertySheet(window->setup_model(), 0);
    ASSERT_TRUE(sheet->SetActivePage(2));
    auto* page = static_cast<setup::CStateCorrelationsPage*>(sheet->GetPage(2));
    ASSERT_EQ(page->solver->count(), 5);
    page->solver->setCurrentIndex(3);
    page->SetModified(false);
    QString opened;
    QTimer::singleShot(50, [&] {
        if (QWidget* modal = QApplication::activeModalWidget()) {
            opened = modal->windowTitle();
            modal->close();
        }
    });
    page->onSettings();
    EXPECT_EQ(opened, "Quantum Monte Carlo Settings");
    EXPECT_TRUE(page->IsModified());
}

// F1 on a field of the band window's tabs and of its dialogs, as a user
// presses it: the help opens at the field's entry, or where the field has
// none at the entry of the window it is on, never at the guide's contents.
TEST_F(WorkbenchTest, F1OnAFieldOpensItsHelpEntry) {
    CNalboraFrame* frame = Mount();
    CTBandsFrm* window = frame->NewBandsWindow("Cu");
    CPropertiesBar* bar = window->properties_bar();
    app_->MainFrame()->show();
    const std::string topics = read_all(fs::path(SORVANE_STAGE_DIR) / "share/sorvane/help/controls.html");
    ASSERT_FALSE(topics.empty());
    const auto has_entry = [&](int id) { return id != 0 && topics.find("id=\"c" + std::to_string(id) + "\"") != std::string::npos; };
    // The offscreen desktop has no browser: the message names the page that
    // was to open, and a topic's page leads to the anchor.
    const auto opened_entry = [&](const std::string& message) {
        const std::string head = "\nOpen ", tail = " in a browser";
        const std::size_t from = message.find(head);
        if (from == std::string::npos) return std::string("no page");
        const std::string page = message.substr(from + head.size(), message.find(tail) - from - head.size());
        if (!page.ends_with("help-topic.html")) return page;
        const std::string lead = read_all(page);
        const std::size_t hash = lead.find("controls.html#c");
        return hash == std::string::npos ? page : lead.substr(hash + 15, lead.find('"', hash) - hash - 15);
    };
    struct Seen {
        std::string where;
        int fields = 0, own = 0;
    };
    std::vector<Seen> seen;
    const auto press_f1_on_fields = [&](QWidget* root, int root_entry, const std::string& where) {
        root->show();
        QApplication::setActiveWindow(root->window());
        QApplication::processEvents();
        Seen s{where};
        for (QWidget* w : root->findChildren<QWidget*>()) {
            const bool field = qobject_cast<QLineEdit*>(w) != nullptr || qobject_cast<QAbstractSpinBox*>(w) != nullptr ||
                               qobject_cast<QComboBox*>(w) != nullptr || qobject_cast<QCheckBox*>(w) != nullptr ||
                               qobject_cast<QRadioButton*>(w) != nullptr || qobject_cast<QTableWidget*>(w) != nullptr;
            if (!field || !w->isVisible() || !w->isEnabled() || !(w->focusPolicy() & Qt::TabFocus)) continue;
            // The line edit inside a spin box or combo box is its box.
            if (qobject_cast<QLineEdit*>(w) != nullptr && (qobject_cast<QAbstractSpinBox*>(w->parentWidget()) != nullptr ||
                                                           qobject_cast<QComboBox*>(w->parentWidget()) != nullptr))
                continue;
            w->setFocus();
            QApplication::processEvents();
            const std::size_t before = prompt_.texts().size();
            if (prompt_.answers_left() == 0) prompt_.push_answer(PromptAnswer::ok);
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_F1);
            QApplication::processEvents();
            ASSERT_EQ(prompt_.texts().size(), before + 1) << where << ": F1 on " << w->metaObject()->className() << " "
                                                          << w->objectName().toStdString() << " opened nothing";
            const int id = platform::ui::ControlIdWithin(w, root);
            const std::string expected = std::to_string(has_entry(id) ? id : root_entry);
            EXPECT_EQ(opened_entry(prompt_.texts().back()), expected)
                << where << ": " << w->metaObject()->className() << " " << w->objectName().toStdString() << " id " << id;
            ++s.fields;
            if (has_entry(id)) ++s.own;
        }
        seen.push_back(s);
    };
    ASSERT_TRUE(has_entry(kBandWindowHelpId));
    for (int tab = 0; tab < window->setup_bar()->count(); ++tab) {
        window->setup_bar()->setCurrentIndex(tab);
        press_f1_on_fields(window, kBandWindowHelpId, "tab " + window->setup_bar()->tabText(tab).toStdString());
    }
    bar->make_scf()->click();
    bar->prepare_button()->click();
    press_f1_on_fields(bar->ScfDialog(), 0, "SCF options");
    bar->ScfDialog()->hide();
    press_f1_on_fields(bar->ComputeDialog(4), 0, "DOS options");
    bar->ComputeDialog(4)->hide();
    press_f1_on_fields(bar->FrsDialog(), 0, "Fermi surface options");
    bar->FrsDialog()->hide();
    window->setup_ctrl().atoms_bar->access_all_options->click();
    press_f1_on_fields(window->all_options()->Sheet(), 0, "All Options");
    window->all_options()->Sheet()->hide();
    // A result view's fields have no entries of their own: the view's.
    ASSERT_TRUE(has_entry(kResultViewHelpId));
    CVisualizeDosCtrl dos(QStringLiteral("Density of States"), 0, ViewContext{}, window);
    press_f1_on_fields(&dos, kResultViewHelpId, "DOS view");
    dos.hide();
    // Each window had fields, and the option dialogs' fields all have
    // entries of their own; the Atoms tab's fields have theirs too.
    for (const Seen& s : seen) EXPECT_GT(s.fields, 0) << s.where;
    for (const Seen& s : seen)
        if ((!s.where.starts_with("tab ") && s.where != "DOS view") || s.where == "tab Atoms") {
            EXPECT_EQ(s.own, s.fields) << s.where;
        }
}

}  // namespace
}  // namespace nalbora
