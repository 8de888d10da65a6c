#include "band_window.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QPixmap>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QComboBox>
#include <QCursor>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>
#include <QSplitter>
#include <QStackedWidget>
#include <QMouseEvent>
#include <QStatusTipEvent>
#include <QTabBar>
#include <QTabWidget>
#include <QVBoxLayout>

#include "all_options_sheet.h"
#include "platform/ui/context_help.h"
#include "compute_dlg.h"
#include "database_dlg.h"
#include "dmft_sheet.h"
#include "glemmar/bar_button.h"
#include "glemmar/property_help_sheet.h"
#include "glemmar/tree_handles.h"
#include "setup/widgets/atom_sheet.h"
#include "setup/widgets/table_views.h"
#include "setup/widgets/setup_bars.h"
#include "setup/widgets/state_sheets.h"
#include "setup/widgets/tbands_ctrl.h"
#include "nalbora_frame.h"
#include "platform/prompt.h"
#include "properties_bar.h"
#include "wbshared/script_wnd.h"
#include "wbshared/run_questions.h"
#include "wbshared/window_menus.h"

namespace nalbora {

namespace {

const char* const kInformation = "Bands window performs electronic structure calculations.";

// A tab widget as high as its current page: Qt's is as high as its highest
// page, which would leave the tables below a sliver of the window.
class CurrentPageTabs : public QTabWidget {
public:
    using QTabWidget::QTabWidget;
    QSize sizeHint() const override {
        QSize hint = QTabWidget::sizeHint();
        if (const auto* page = qobject_cast<const QScrollArea*>(currentWidget())) {
            int height = page->widget()->sizeHint().height();
            // A bar wider than the window scrolls sideways: its scroll bar
            // comes below it.
            if (page->widget()->sizeHint().width() > page->viewport()->width())
                height += page->horizontalScrollBar()->sizeHint().height();
            hint.setHeight(height + tabBar()->sizeHint().height() + 2 * style()->pixelMetric(QStyle::PM_DefaultFrameWidth) +
                           2);
        }
        return hint;
    }
};

}  // namespace

CTBandsFrm::CTBandsFrm(CNalboraFrame& frame, const std::string& title, const BandDirs& dirs, QWidget* parent)
    : QWidget(parent),
      frame_(frame),
      ctrl_(new setup::CTBandsCtrl(dirs.nuvrel_dir)),
      setup_files_(ctrl_->setup(), dirs.nuvrel_dir),
      session_(std::make_unique<TBandsSession>(dirs, title, setup_files_)) {
    setObjectName(QStringLiteral("CTBandsFrm"));
    setWindowTitle(QString::fromStdString(title));
    ctrl_->setup().name = session_->case_name();
    // The method pages keep their values in the session's record; the
    // INIFILE writer and reader use the set-up's.
    setup_files_.before_write = [this] {
        setup::SetupModel& model = ctrl_->setup();
        store_method_settings(session_->method_settings, model.methods);
        // Once shown, the DMFT sheet holds its values; the temperature is the
        // atoms bar's.
        if (dmft_sheet_) {
            dmft_settings_.temperature = model.correlations.dmft.temp;
            store_dmft_settings(dmft_settings_, model.correlations.dmft);
        }
    };
    setup_files_.changed = [this] {
        session_->method_settings = method_settings_of(ctrl_->setup().methods);
        if (dmft_sheet_) {
            dmft_settings_ = dmft_settings_of(ctrl_->setup().correlations.dmft);
            dmft_settings_.OnScheme(ctrl_->setup().correlations.scheme);
            dmft_sheet_->Refresh();
        }
        refresh_editors();
    };
    // The window's own help entry, for its fields that have none.
    platform::ui::SetControlId(this, kBandWindowHelpId);
    auto* layout = new QVBoxLayout(this);
    // Narrow margins and small least heights: a tiled window stays inside
    // the main window; its bar, tables and log scroll instead.
    layout->setContentsMargins(2, 2, 2, 2);

    // The set-up bar: one tab per set-up bar; the first three also choose
    // the table pane below.
    setup_bar_ = new CurrentPageTabs(this);
    setup_bar_->setObjectName(QStringLiteral("CTBandsBar"));
    properties_ = new CPropertiesBar(*session_, frame.window(), setup_bar_);
    properties_->default_path = [this] {
        const setup::StructurePage& s = setup_model().structure;
        return DefaultPath(s.translations, s.btoa, s.ctoa);
    };
    properties_->SetQPointTable(ctrl_->setup().q_points);
    // Only a choice of the user's hands (activated, not a method read from a
    // file) offers to find the spheres again.
    method_before_ = method_now_ = properties_->method_list()->currentIndex();
    connect(properties_->method_list(), &QComboBox::currentIndexChanged, this, [this](int method) {
        method_before_ = method_now_;
        method_now_ = method;
    });
    connect(properties_->method_list(), &QComboBox::activated, this, [this](int method) {
        const int before = method_before_;
        method_before_ = method;
        offer_sphere_search(before, method);
    });
    // Each bar scrolls when the window is narrower than the bar, so that
    // the window can be tiled and kept inside the main window.
    const auto scrolled = [this](QWidget* bar) {
        auto* area = new QScrollArea(setup_bar_);
        area->setWidget(bar);
        area->setWidgetResizable(true);
        area->setFrameShape(QFrame::NoFrame);
        area->setMinimumHeight(2 * fontMetrics().lineSpacing());
        return area;
    };
    setup_bar_->addTab(scrolled(ctrl_->atoms_bar), tr("Atoms"));
    setup_bar_->addTab(scrolled(ctrl_->hoppings_bar), tr("Hoppings"));
    setup_bar_->addTab(scrolled(ctrl_->hubbards_bar), tr("Correlations"));
    setup_bar_->addTab(scrolled(properties_), tr("Properties"));
    auto* buttons = new QWidget(setup_bar_);
    auto* buttons_layout = new QHBoxLayout(buttons);
    buttons_layout->setContentsMargins(0, 0, 0, 0);
    auto* native = new QPushButton(tr("&Go Native..."), buttons);
    auto* database = new QPushButton(tr("&Database..."), buttons);
    native->setToolTip(tr("Browse folders"));
    database->setToolTip(tr("Show database"));
    native->setStatusTip(tr("Browse folders"));
    database->setStatusTip(tr("Activate database dialog box"));
    buttons_layout->addWidget(native);
    buttons_layout->addWidget(database);
    setup_bar_->setCornerWidget(buttons, Qt::TopRightCorner);
    connect(native, &QPushButton::clicked, this, [this] { OnCmdMsg(ID_BANDS_GO_NATIVE, nullptr); });
    setup_bar_->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
    layout->addWidget(setup_bar_, 0);
    // The bar is as high as its current tab's page (a tab widget is as high
    // as its highest page otherwise), the rest goes to the tables.
    // (squeezed further, as a tiled window may be, the bar scrolls).
    connect(setup_bar_, &QTabWidget::currentChanged, setup_bar_, [this] { setup_bar_->updateGeometry(); });

    auto* split = new QSplitter(Qt::Vertical, this);
    auto* top = new QWidget(split);
    auto* top_layout = new QVBoxLayout(top);
    top_layout->setContentsMargins(0, 0, 0, 0);
    title_ = new QLabel(QString::fromStdString(title), top);
    top_layout->addWidget(title_);
    // The table view's panes, in the order of the tabs: atoms table,
    // hoppings table, correlations text, properties pane.
    panes_ = new QStackedWidget(top);
    panes_->addWidget(ctrl_->atoms_view);
    panes_->addWidget(ctrl_->hoppings_view);
    panes_->addWidget(ctrl_->script_view);
    compute_ = new wbshared::CComputeWnd(panes_);
    panes_->addWidget(compute_);
    top_layout->addWidget(panes_);
    script_ = new wbshared::CScriptWnd(split);
    script_->setMinimumHeight(2 * script_->fontMetrics().lineSpacing() + 2 * script_->frameWidth());
    panes_->setMinimumHeight(3 * fontMetrics().lineSpacing());
    split->addWidget(top);
    split->addWidget(script_);
    // The tables take the larger part of the height, the log the rest: at
    // the main window's first size it shows a run's last lines, not one.
    split->setStretchFactor(0, 3);
    split->setStretchFactor(1, 2);
    layout->addWidget(split, 1);
    connect(setup_bar_, &QTabWidget::currentChanged, this, &CTBandsFrm::show_tab);

    ctrl_->atoms_view->setPropertiesHandler([this](int item) {
        setup::EditAtomProperties(ctrl_->setup().atoms, item, session_->dirs().nuvrel_dir, this);
    });
    // The correlated and hybridised states open their own sheets, modally.
    const auto state_sheet = [this](auto make, setup::ItemTable& states) {
        return [this, make, &states](int item) {
            if (item < 0 || item >= states.count()) return;
            make(ctrl_->setup(), item, this)->DoModal();
        };
    };
    ctrl_->hubbards_bar->states->setPropertiesHandler(
        state_sheet(&setup::MakeCStatePropertySheet, ctrl_->setup().correlations.states));
    setup::CStateCorrelationsPage::SetSolverSheet([](int solver, QWidget* parent) {
        if (auto sheet = make_solver_sheet(solver, parent)) sheet->DoModal();
    });
    ctrl_->hoppings_bar->states->setPropertiesHandler(
        state_sheet(&setup::MakeHStatePropertySheet, ctrl_->setup().hoppings.states));
    connect(ctrl_->atoms_bar->access_all_options, &QPushButton::clicked, this, &CTBandsFrm::on_all_options);
    // The set-up bars' buttons that start the engine.
    const auto start = [this](QPushButton* button, Task task, int mode) {
        connect(button, &QPushButton::clicked, this, [this, task, mode] { session_->OnCompute(task, mode); });
    };
    start(ctrl_->atoms_bar->find_group, Task::group, 0);
    start(ctrl_->atoms_bar->find_spheres, Task::initial, 0);
    start(ctrl_->hoppings_bar->compute_irreducible, Task::hoppings, 1);
    start(ctrl_->hoppings_bar->rotate, Task::hoppings, 2);
    start(ctrl_->hoppings_bar->harmonics, Task::hoppings, 3);
    start(ctrl_->hubbards_bar->rotate, Task::hubbards, 1);
    start(ctrl_->hubbards_bar->harmonics, Task::hubbards, 2);
    connect(ctrl_->hubbards_bar->settings, &QPushButton::clicked, this, &CTBandsFrm::on_correlation_settings);
    connect(ctrl_->hubbards_bar->scheme, qOverload<int>(&QComboBox::currentIndexChanged), this, [this](int scheme) {
        if (!dmft_sheet_) return;
        dmft_sheet_->OnSelChangeScheme(scheme);
        // The schemes without DMFT have no use for the sheet.
        if (scheme <= 2) dmft_sheet_->Sheet()->hide();
    });
    // The temperature typed in the atoms bar is the DMFT sheet's too.
    connect(ctrl_->atoms_bar->temperature, &QLineEdit::editingFinished, this, &CTBandsFrm::on_options_copied);
    // Names for scripts that drive the window from outside (the picture of
    // the workbench is taken that way).
    ctrl_->atoms_bar->lattice_a->setObjectName(QStringLiteral("LatticeParameter"));
    for (int v = 0; v < 3; ++v)
        for (int c = 0; c < 3; ++c)
            ctrl_->atoms_bar->translations[static_cast<std::size_t>(v)][static_cast<std::size_t>(c)]->setObjectName(
                QStringLiteral("Translation%1%2").arg(v + 1).arg(c + 1));
    ctrl_->atoms_view->setObjectName(QStringLiteral("AtomsTable"));
    // The editors' window holds the model and is shown through the panes
    // and bars taken from it.
    ctrl_->setParent(this);
    ctrl_->hide();

    connect(database, &QPushButton::clicked, this, &CTBandsFrm::OnDatabase);
    connect(session_.get(), &TBandsSession::lineArrived, script_, &wbshared::CScriptWnd::AddLine);
    connect(session_.get(), &TBandsSession::runControlsEnabled, this, &CTBandsFrm::EnableRunControls);
    connect(session_.get(), &TBandsSession::setupReloaded, this, &CTBandsFrm::refresh_editors);
    connect(session_.get(), &TBandsSession::setupReloaded, compute_, &wbshared::CComputeWnd::Clear);
    session_->job_start = [this](const std::string& case_name, const std::string& inpinfo, const std::string& runmode) {
        JobDescription job;
        job.case_name = QString::fromStdString(case_name);
        job.inpinfo = QString::fromStdString(inpinfo);
        job.runmode = QString::fromStdString(runmode);
        job.output = session_->log_output ? tr("Log output in ") + QString::fromStdString(session_->output_file)
                                          : tr("Do not log output information");
        job.work_dir = QString::fromStdString(frame_.GetTmpDir());
        job.database_dir = QString::fromStdString(frame_.GetDataBaseDir());
        job.atomic_dir = QString::fromStdString(frame_.GetNuvrelDir());
        CComputeDlg dialog(job, this);
        return static_cast<JobAnswer>(dialog.exec());
    };
    session_->status = [this](StatusStep step, const std::string& text) {
        switch (step) {
            case StatusStep::begin: frame_.BeginStatusMessage(text); break;
            case StatusStep::set: frame_.SetMessageText(text); break;
            case StatusStep::progress: frame_.ShowProgressText(GetTitle(), text); break;
            case StatusStep::end: frame_.EndStatusMessage(text); break;
        }
    };
    OnCommand(ID_BANDS_DATABASE, [this] { OnDatabase(); });
    OnCommand(ID_BANDS_GO_NATIVE, [this] {
        const QString chosen = QFileDialog::getOpenFileName(window(), tr("Open"));
        if (!chosen.isEmpty()) session_->LoadSetup(TBandsSession::native_files(chosen.toStdString()));
    });
    OnCommand(ID_BANDS_CUSTOMIZE, [this] { frame_.GetCustom().Customize(this); });
    const int tab_commands[] = {ID_BANDS_ATOMS, ID_BANDS_HOPPINGS, ID_BANDS_CORRELATIONS, ID_BANDS_PROPERTIES};
    const char* tab_tips[] = {"Set Atomic Data", "Set Hopping Integrals", "Set Hubbard Parameters",
                              "Compute Physical Properties"};
    for (int tab = 0; tab < 4; ++tab) {
        setup_bar_->setTabToolTip(tab, tr(tab_tips[tab]));
        OnCommand(tab_commands[tab], [this, tab] { setup_bar_->setCurrentIndex(tab); });
    }
    setup_bar_->tabBar()->setMouseTracking(true);
    setup_bar_->tabBar()->installEventFilter(this);
}

bool CTBandsFrm::event(QEvent* event) {
    if (platform::ui::TakeHelpKey(this, event)) return true;
    return QWidget::event(event);
}

bool CTBandsFrm::eventFilter(QObject* watched, QEvent* event) {
    if (watched != setup_bar_->tabBar()) return QWidget::eventFilter(watched, event);
    int tab = status_tab_;
    if (event->type() == QEvent::MouseMove)
        tab = setup_bar_->tabBar()->tabAt(static_cast<QMouseEvent*>(event)->position().toPoint());
    else if (event->type() == QEvent::Leave)
        tab = -1;
    if (tab != status_tab_) {
        static const char* const status_texts[] = {
            "Describe atoms, their positions and orbitals",
            "Describe hoppings and overlap integrals between atomic orbitals",
            "Describe hubbard parameters for correlated orbitals",
            "Calculate energy bands with given settings"};
        status_tab_ = tab;
        // An empty tip gives the status bar back its idle text.
        QStatusTipEvent tip(tab >= 0 && tab < 4 ? tr(status_texts[tab]) : QString());
        QCoreApplication::sendEvent(setup_bar_->tabBar(), &tip);
    }
    return QWidget::eventFilter(watched, event);
}

CTBandsFrm::~CTBandsFrm() {
    // The tab bar sends events while it is destroyed, when the set-up bar is
    // no longer a tab widget: the status texts stop first.
    setup_bar_->tabBar()->removeEventFilter(this);
    // The bars and tables refer to the model the editors' window owns.
    all_options_.reset();
    dmft_sheet_.reset();
    delete setup_bar_;
    delete panes_;
}

setup::SetupModel& CTBandsFrm::setup_model() { return ctrl_->setup(); }

QWidget* CTBandsFrm::current_pane() const { return panes_->currentWidget(); }

void CTBandsFrm::show_tab(int index) {
    if (index >= 0 && index < panes_->count()) panes_->setCurrentIndex(index);
}

void CTBandsFrm::on_correlation_settings() {
    // The schemes without further options are answered by the bar itself.
    const int scheme = ctrl_->hubbards_bar->scheme->currentIndex();
    if (scheme <= 2) return;
    if (!dmft_sheet_) {
        dmft_sheet_ = std::make_unique<CDMFTSettingsSheet>(dmft_settings_, this);
        connect(dmft_sheet_->Sheet(), &QDialog::accepted, this,
                [this] { store_dmft_settings(dmft_settings_, ctrl_->setup().correlations.dmft); });
        // A temperature that reads as a number goes to the atoms bar and All
        // Options as typed.
        CDMFTPage* general = dmft_sheet_->Page(0);
        general->focus_left = [this, own = general->focus_left](QLineEdit* edit) {
            if (own) own(edit);
            setup::SetupModel& model = ctrl_->setup();
            bool number = false;
            QString::fromStdString(dmft_settings_.temperature).trimmed().toDouble(&number);
            if (!number || dmft_settings_.temperature == model.atoms_bar.temperature) return;
            model.atoms_bar.temperature = dmft_settings_.temperature;
            model.correlations.dmft.temp = dmft_settings_.temperature;
            ctrl_->atoms_bar->refresh();
            if (all_options_) all_options_->General()->Refresh();
        };
    }
    if (!dmft_sheet_->Sheet()->isVisible()) {
        dmft_settings_ = dmft_settings_of(ctrl_->setup().correlations.dmft);
        dmft_sheet_->OnSelChangeScheme(scheme);
        dmft_sheet_->Refresh();
    }
    dmft_sheet_->Sheet()->show();
    dmft_sheet_->Sheet()->raise();
}

// The radii found for one LMTO method do not suit the other: the ASA blows
// the spheres up until they fill the cell, and the plane-wave method stops
// on spheres that overlap.  The radii typed or found stay unless the user
// asks for the search.
void CTBandsFrm::offer_sphere_search(int before, int method) {
    static constexpr const char* kNames[] = {"Tight Binding", "LMTO ASA", "LMTO PLW"};
    if (method == before || method < 1 || method > 2 || before < 1 || before > 2) return;
    setup::ItemTable& atoms = ctrl_->setup().atoms;
    constexpr int kSphereColumn = 5;  // "MT Sphere"
    bool radii = false;
    for (int i = 0; i < atoms.count(); ++i) radii = radii || !setup::ItemTable::blank(atoms.row(i)[kSphereColumn]);
    if (!radii) return;
    const std::string text =
        std::string("The atoms table's \"MT Sphere\" radii suit ") + kNames[before] + ": " +
        (method == 2 ? "LMTO PLW needs spheres that do not overlap, and its run stops on the overlapping spheres of "
                       "the ASA."
                     : "LMTO ASA takes spheres that overlap to fill the cell.") +
        "\n\nClear \"MT Sphere\" and find the spheres again for " + kNames[method] + "?";
    if (platform::ask(text, platform::PromptKind::yes_no, platform::PromptSeverity::question) !=
        platform::PromptAnswer::yes)
        return;
    for (int i = 0; i < atoms.count(); ++i) atoms.set_cell(i, kSphereColumn, "");
    session_->OnCompute(Task::initial, 0);
}

void CTBandsFrm::on_all_options() {
    if (!all_options_)
        all_options_ = std::make_unique<CAllOptionsSheet>(ctrl_->setup(), [this] { on_options_copied(); }, this);
    all_options_->Show();
}

void CTBandsFrm::on_options_copied() {
    ctrl_->atoms_bar->refresh();
    // The temperature is the DMFT sheet's too, with the cutoff it sets.
    if (dmft_sheet_) {
        dmft_settings_.temperature = ctrl_->setup().correlations.dmft.temp;
        dmft_settings_.UpdateCutoff();
        dmft_sheet_->Refresh();
    }
}

std::vector<setup::ItemTableView*> CTBandsFrm::tree_views() const {
    return {ctrl_->atoms_view, ctrl_->hoppings_bar->states, ctrl_->hubbards_bar->states};
}

void CTBandsFrm::BuildTree(glemmar::CExplorerTree* explorer, fenwic::HTREEITEM window_item) {
    explorer_ = explorer;
    window_item_ = window_item;
    if (explorer == nullptr || window_item == nullptr) return;
    struct Item {
        const char* text;
        const char* bitmap;
        QColor color;
    };
    const Item items[] = {{"Performs Electronic Structure Calculations.", "NLB_ICON_INFO", QColor(200, 200, 0)},
                          {"Atoms", "NLB_ICON_ATOMS", QColor(200, 0, 0)},
                          {"Hoppings", "NLB_ICON_HOPPINGS", QColor(0, 160, 0)},
                          {"Correlations", "NLB_ICON_HUBBARDS", QColor(160, 0, 160)},
                          {"Properties", "NLB_ICON_PROPERTIES", QColor(0, 0, 200)}};
    fenwic::HTREEITEM after = glemmar::TVI_FIRST;
    std::vector<fenwic::HTREEITEM> inserted;
    for (const Item& item : items) {
        const int image = wbshared::NamedImage(explorer, item.bitmap, item.color);
        after = explorer->InsertItem(tr(item.text), image, image, window_item, after);
        inserted.push_back(after);
    }
    properties_item_ = after;
    // The set-up editors hang their items under "Atoms", "Hoppings" and
    // "Correlations".
    ctrl_->atoms_view->attachTree(glemmar::ToItem(inserted[1]), explorer);
    ctrl_->hoppings_bar->states->attachTree(glemmar::ToItem(inserted[2]), explorer);
    ctrl_->hubbards_bar->states->attachTree(glemmar::ToItem(inserted[3]), explorer);
    connect(session_.get(), &TBandsSession::propertiesChanged, this, &CTBandsFrm::refresh_property_items);
}

void CTBandsFrm::ForgetTree() {
    for (setup::ItemTableView* view : tree_views()) view->attachTree(nullptr);
    property_items_.clear();
    properties_item_ = nullptr;
    window_item_ = nullptr;
    explorer_ = nullptr;
}

void CTBandsFrm::refresh_property_items() {
    if (!explorer_ || properties_item_ == nullptr) return;
    for (const auto& [item, title] : property_items_) explorer_->DeleteItem(item);
    property_items_.clear();
    const int image = wbshared::NamedImage(explorer_, "NLB_ICON_PROPERTIES", QColor(0, 0, 200));
    for (const PropertyEntry& entry : session_->properties()) {
        // The fat bands are listed as "Energy Bands" in the tree.
        const QString label = (entry.title == "Fat Bands" ? tr("Energy Bands") : QString::fromStdString(entry.title)) +
                              (entry.converged ? QString() : QString::fromLatin1(kNotConvergedMark));
        property_items_.emplace_back(explorer_->InsertItem(label, image, image, properties_item_), entry.title);
    }
}

void CTBandsFrm::OnTreeSelect(fenwic::HTREEITEM item) {
    // The window's own item brings the window forward and says what it does
    // in the status bar: a message box here would swallow the double-click
    // that follows the selection.
    if (item != nullptr && item == window_item_) {
        wbshared::BringWindowForward(this, false);
        frame_.SetMessageText(kInformation);
        return;
    }
    for (const auto& [property_item, title] : property_items_)
        if (property_item == item) properties_->ShowResultDialog(QString::fromStdString(title));
    // Each table ignores the items of the others.
    for (setup::ItemTableView* view : tree_views()) view->SelectTreeItem(glemmar::ToItem(item));
}

void CTBandsFrm::OnTreeMenu(fenwic::HTREEITEM item) {
    if (item != nullptr && item == window_item_) {
        wbshared::TrackWindowItemMenu(this, explorer_, window_item_, [this] { show_information(); });
        return;
    }
    for (setup::ItemTableView* view : tree_views()) view->TrackItemMenu(glemmar::ToItem(item), QCursor::pos());
}

void CTBandsFrm::OnTreeRename(fenwic::HTREEITEM item) {
    for (setup::ItemTableView* view : tree_views()) view->RenameTreeItem(glemmar::ToItem(item));
}

void CTBandsFrm::show_information() {
    platform::ask(kInformation, platform::PromptKind::ok, platform::PromptSeverity::information);
}

void CTBandsFrm::SetTitle(const std::string& title) {
    session_->set_title(title);
    ctrl_->setup().name = session_->case_name();
    title_->setText(QString::fromStdString(title));
    setWindowTitle(QString::fromStdString(title));
    if (parentWidget() != nullptr && parentWidget()->inherits("QMdiSubWindow"))
        parentWidget()->setWindowTitle(QString::fromStdString(title));
}

void CTBandsFrm::InitializeSetup() {
    session_->InitializeSetup();
    properties_->Initialise();
}

void CTBandsFrm::EnableRunControls(bool enable) {
    // While a run goes on, nothing else starts one.
    for (QPushButton* button :
         std::initializer_list<QPushButton*>{ctrl_->atoms_bar->find_group, ctrl_->atoms_bar->find_spheres,
                                             ctrl_->hoppings_bar->compute_irreducible, ctrl_->hoppings_bar->rotate,
                                             ctrl_->hoppings_bar->harmonics, ctrl_->hubbards_bar->rotate,
                                             ctrl_->hubbards_bar->harmonics})
        button->setEnabled(enable);
    properties_->EnableRunControls(enable);
}

void CTBandsFrm::refresh_editors() {
    ctrl_->refresh();
    properties_->RefreshQPoints();
    // The method read from the INIFILE is the properties bar's choice.
    const int method = session_->method_settings.method;
    if (method >= 0 && method <= 2) properties_->method_list()->setCurrentIndex(method);
    if (all_options_ && all_options_->Sheet()->isVisible()) {
        all_options_->General()->Refresh();
        all_options_->Structure()->Refresh();
        all_options_->Tasks()->Refresh();
    }
}

void CTBandsFrm::OnDatabase() {
    CDatabaseNlbDlg dialog(*this, frame_.Database());
    dialog.exec();
}

void CTBandsFrm::CloseQuietly() {
    quiet_close_ = true;
    close();
}

void CTBandsFrm::closeEvent(QCloseEvent* event) {
    if (!quiet_close_ && !wbshared::ConfirmCloseWindow(GetTitle(), false, [this] { return session_->run().busy(); })) {
        event->ignore();
        return;
    }
    // The engine of a window that closes is stopped first, through the abort
    // protocol; a window that goes away kills what is still left.
    if (session_->run().busy()) {
        session_->AbortEngine();
        session_->run().wait_idle(30000);
    }
    event->accept();
    frame_.RemoveBandsWindow(this);
}

}  // namespace nalbora
