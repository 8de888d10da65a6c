/*
 * Binds Qt controls to fields of one shared MethodSettings record and keeps all views of it in
 * step. Each control leaves a binding on its page: how to show the field, and a rule for when the
 * control is enabled. An edit writes the field at once and runs the page's changed callback,
 * through which CMethodWindows refreshes all sheet pages and the compact dialog. Refreshing writes
 * back into the controls, so the handlers must not take that for a new edit.
 */
#include "method_pages.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QLineEdit>
#include <QVBoxLayout>

#include <optional>

#include "glemmar/property_help_sheet.h"
#include "wbshared/help_dialog.h"
#include "nalbora/method_settings.h"
#include "platform/ui/context_help.h"
#include "setup/widgets/number_edit.h"

namespace nalbora {

namespace {

using Rule = CMethodPage::Rule;

// Methods are the indices of the method combo: 0 Tight Binding, 1 LMTO ASA, 2 LMTO PLW. Any other
// value, such as -1, disables the controls under this rule as well.
Rule always() { return [](int m, const MethodSettings&) { return m >= 0 && m <= 2; }; }
Rule lmto() { return [](int m, const MethodSettings&) { return m == 1 || m == 2; }; }
Rule plw() { return [](int m, const MethodSettings&) { return m == 2; }; }

const QStringList kLda = {"not included", "Barth-Hedin", "Gunnarsson-Lundqv.", "Moruzzi et.al", "Vosko et.al",
                          "Perdew-Wang", "Gaspar-Kohn-Sham"};
const QStringList kGga = {"not included", "Perdew et.al,1991", "Perdew et.al,1996"};

// The rule of a number field, by its control id (the pages and the compact
// dialog edit the same settings through different controls).
std::optional<setup::NumberRule> rule_of(int id) {
    namespace rules = setup::number_rules;
    switch (id) {
    case 6087: return rules::iterations();
    case 6085: return rules::eps_total();
    case 6086: return rules::eps_density();
    case 6089: return rules::eps_magnetisation();
    case 5309: return rules::broyden_l();
    case 6070: return rules::mixing_low_l();
    case 5326: return rules::mixing_high_l();
    case 5311: return rules::broyden_start();
    case 5313: return rules::broyden_update();
    case 6072: return rules::density_mixing();
    case 5329: return rules::magnetisation_mixing();
    // Paired ids are the sheet's control and the compact dialog's control for one field. Both must
    // map to the same rule, or a text accepted in one window would be refused in the other.
    case 6062:
    case 5480: return rules::cluster_size();
    case 6063:
    case 5346: return rules::kappa_count();
    case 6074:
    case 5333: return rules::fft_grid();
    case 6076:
    case 5335: return rules::bz_factor();
    case 6077: return rules::eps_direct();
    case 6078: return rules::eps_reciprocal();
    case 6067:
    case 5296: return rules::valence_mesh();
    case 5298: return rules::semicore_mesh();
    case 6068: return rules::broadening();
    // Ids without an entry, such as the kappa fields 5349, 5351 and 5353, get no number rule from
    // Edit. A new number field needs its id listed here to be checked.
    default: return std::nullopt;
    }
}

}  // namespace

CMethodPage::CMethodPage(const QString& title, MethodSettings& settings, QWidget* parent)
    : PropertyPage(title, 0, parent), settings_(settings), column_(new QVBoxLayout(this)), form_(new QFormLayout) {
    // This first form has no box around it. Controls added before any call of Group land here, as
    // on the Control page and in the compact dialog.
    column_->addLayout(form_);
}

void CMethodPage::Group(const QString& title) {
    auto* box = new QGroupBox(title, this);
    // Redirects form_, so the order of calls decides which box a control lands in; there is no way
    // back to an earlier group.
    form_ = new QFormLayout(box);
    column_->addWidget(box);
}

void CMethodPage::edited() {
    // The callback may be empty, as it is until CMethodWindows has built its pages. The enabling
    // below then still follows the edit on this page, since rules can depend on the field just
    // changed.
    if (changed) changed();
    EnableForMethod(settings_.method);
}

QComboBox* CMethodPage::Combo(int id, const QString& label, const QStringList& items, int MethodSettings::*field,
                              Rule enabled) {
    auto* combo = new QComboBox(this);
    platform::ui::SetControlId(combo, id);
    // Filled before the signal is connected: adding items to an empty combo box selects index 0
    // and emits currentIndexChanged, which would overwrite the stored setting with 0.
    combo->addItems(items);
    form_->addRow(label, combo);
    bindings_.push_back({combo, [this, combo, field] { combo->setCurrentIndex(settings_.*field); }, std::move(enabled)});
    connect(combo, &QComboBox::currentIndexChanged, this, [this, field](int index) {
        // currentIndexChanged also fires when Refresh sets the index. Without this test showing a
        // value would count as an edit and start another refresh from within the first.
        if (refreshing_) return;
        settings_.*field = index;
        edited();
    });
    return combo;
}

QLineEdit* CMethodPage::Edit(int id, const QString& label, std::string MethodSettings::*field, Rule enabled) {
    // Wraps the member pointer in an accessor, so both overloads share one implementation. The
    // accessor form exists for strings that no member pointer can reach, such as an element of
    // kappas.
    return Edit(id, label, [field](MethodSettings& s) -> std::string& { return s.*field; }, std::move(enabled));
}

QLineEdit* CMethodPage::Edit(int id, const QString& label, std::function<std::string&(MethodSettings&)> field,
                             Rule enabled) {
    auto* edit = new QLineEdit(this);
    platform::ui::SetControlId(edit, id);
    if (const auto rule = rule_of(id)) setup::SetNumberRule(edit, *rule);
    form_->addRow(label, edit);
    bindings_.push_back(
        {edit, [this, edit, field] { edit->setText(QString::fromStdString(field(settings_))); }, std::move(enabled)});
    // The text reaches the settings on Return or when the field loses focus, not with each key.
    // Until then the record still holds the previous value.
    connect(edit, &QLineEdit::editingFinished, this, [this, edit, field] {
        if (refreshing_) return;
        field(settings_) = edit->text().toStdString();
        edited();
    });
    return edit;
}

QCheckBox* CMethodPage::Check(int id, const QString& label, bool MethodSettings::*field, Rule enabled, bool inverted) {
    auto* box = new QCheckBox(label, this);
    platform::ui::SetControlId(box, id);
    form_->addRow(box);
    // Comparing with inverted flips the value for an inverted box and passes it through for a
    // normal one. A field of false with inverted true gives false != true, so the box is shown
    // checked.
    bindings_.push_back({box, [this, box, field, inverted] { box->setChecked((settings_.*field) != inverted); },
                         std::move(enabled)});
    // clicked comes from the user only, while setChecked in Refresh emits toggled. This handler
    // therefore needs no refreshing_ test; connecting to toggled instead would require one.
    connect(box, &QCheckBox::clicked, this, [this, field, inverted](bool checked) {
        settings_.*field = checked != inverted;
        edited();
    });
    return box;
}

// The numbers are checked first, and the base class applies the page only if they all fit.
bool CMethodPage::OnApply() { return setup::RefuseUnfitNumbers(this) && PropertyPage::OnApply(); }

void CMethodPage::Refresh() {
    // Covers the whole loop, because showing one binding can emit signals that lead to the
    // handlers above. Enabling comes last, when all values are shown.
    refreshing_ = true;
    for (const Binding& b : bindings_) b.show();
    refreshing_ = false;
    EnableForMethod(settings_.method);
}

void CMethodPage::EnableForMethod(int method) {
    // The rule sees the settings as well as the method, so a control can depend on a check box
    // beside it. Each binding needs a rule: calling an empty std::function throws.
    for (const Binding& b : bindings_) b.widget->setEnabled(b.enabled(method, settings_));
}

// Builds the sheet, then the compact dialog, over the same settings record, which is held by
// reference and must outlive this object. The callbacks that link the two are set at the end,
// followed by a first RefreshAll that fills the controls.
CMethodWindows::CMethodWindows(MethodSettings& s, QWidget* parent) : settings_(s) {
    auto sheet = std::make_unique<glemmar::CPropertyHelpSheet>(QObject::tr("All Options"), parent);
    sheet->setWindowFlag(Qt::WindowContextHelpButtonHint);
    sheet_ = std::move(sheet);
    const auto page = [&](const QString& title) {
        auto* p = new CMethodPage(title, s);
        // The order of the page calls below is the index order of Page(index): 0 is Control, 3 is
        // Mixings, 6 is k-Integration. Inserting a page shifts the numbers that callers use.
        pages_.push_back(p);
        sheet_->AddPage(p);
        return p;
    };
    CMethodPage* ctrl = page(QObject::tr("Control"));
    // The rule is false for every method, so the combo box only displays the choice. The method
    // changes through CMethodWindows::EnableForMethod.
    ctrl->Combo(6083, QObject::tr("Method for calculation chosen"), {"Tight Binding", "LMTO ASA", "LMTO PLW"},
                &MethodSettings::method, [](int, const MethodSettings&) { return false; });
    ctrl->Combo(6084, QObject::tr("Basis functions Generator"),
                {"Automatic", "Adjust to spin-dependent potential", "Adjust to spin-average potential",
                 "Froze after input potential"},
                &MethodSettings::basis_generator, lmto());
    ctrl->Combo(6082, QObject::tr("Crystal Group Generator"),
                {"Automatic", "Generate point group after input", "Suppress point group generation"},
                &MethodSettings::group_generator, always());
    CMethodPage* exch = page(QObject::tr("Exchange-Correlation"));
    exch->Group(QObject::tr("LDA"));
    exch->Combo(6080, QObject::tr("Use Local Density Approxmation Functional after "), kLda, &MethodSettings::lda,
                lmto());
    exch->Group(QObject::tr("GGA"));
    exch->Combo(6081, QObject::tr("Add Generalized Gradient Corrections after"), kGga, &MethodSettings::gga, lmto());
    CMethodPage* conv = page(QObject::tr("Convergency"));
    conv->Group(QObject::tr("Iterations"));
    conv->Edit(6087, QObject::tr("Limit self-consistent loop by (iterations)"), &MethodSettings::iterations, always());
    conv->Group(QObject::tr("Stop iterations when"));
    conv->Edit(6085, QObject::tr("Total energy convergency is better than (Ry)"), &MethodSettings::eps_total, always());
    conv->Edit(6086, QObject::tr("Charge density convergency is better than (1/a.u.^3)"), &MethodSettings::eps_density,
               always());
    conv->Edit(6089, QObject::tr("Magnetization convergency is better than (1/a.u.^3)"),
               &MethodSettings::eps_magnetisation, always());
    CMethodPage* mixs = page(QObject::tr("Mixings"));
    mixs->Group(QObject::tr("Broyden Mixing"));
    mixs->Check(6069, QObject::tr("Broyden mixing for l components <=  than"), &MethodSettings::broyden, always());
    mixs->Edit(5309, QString(), &MethodSettings::broyden_l, always());
    mixs->Edit(6070, QObject::tr("Mixing for low l components:"), &MethodSettings::mixing_low_l, always());
    mixs->Edit(5326, QObject::tr("high l"), &MethodSettings::mixing_high_l, always());
    mixs->Edit(5311, QObject::tr("Start Broyden after skipping first N iterations:"), &MethodSettings::broyden_start,
               always());
    mixs->Edit(5313, QObject::tr("Update Broyden mixing each N iterations:"), &MethodSettings::broyden_update,
               always());
    mixs->Group(QObject::tr("Linear Mixing"));
    // Shares the broyden field with check box 6069, but inverted, so the two act as alternatives.
    // Checking this one stores true != true, which is false, and the refresh after it then clears
    // 6069.
    mixs->Check(6071, QObject::tr("Use linear mixing scheme after Pratt"), &MethodSettings::broyden, always(), true);
    mixs->Group(QObject::tr("Density Mixing"));
    mixs->Edit(6072, QString(), &MethodSettings::linear_mixing, always());
    mixs->Group(QObject::tr("Magnetization Mixing"));
    mixs->Edit(5329, QString(), &MethodSettings::spin_mixing, always());
    CMethodPage* lmtos = page(QObject::tr("LMTOs"));
    lmtos->Group(QObject::tr("Tight-Binding LMTO"));
    lmtos->Check(6061, QObject::tr("Use Tight-Binding LMTO representation"), &MethodSettings::tight_binding_lmto,
                 lmto());
    lmtos->Edit(6062, QObject::tr("Cluster size for calculating hopping integrals:"), &MethodSettings::cluster_size,
                always());
    lmtos->Group(QObject::tr("Multi-Kappa LMTO"));
    QLineEdit* nkap = lmtos->Edit(6063, QObject::tr("Use mutiple kappa LMTO basis with nKap = "),
                                  &MethodSettings::kappa_count, lmto());
    lmtos->Check(6060, QObject::tr("Use default kappa values"), &MethodSettings::default_kappas, lmto());
    lmtos->Group(QObject::tr("Specify custom kappa's as complex numbers (a,b)"));
    const int kappa_ids[3] = {5349, 5351, 5353};
    // Each lambda captures k by value, so the three fields keep their own index after the loop. If
    // EditableKappas() gives 2, Ekap1 and Ekap2 are enabled and Ekap3 is not.
    for (int k = 0; k < 3; ++k)
        lmtos->Edit(
            kappa_ids[k], QString("Ekap%1").arg(k + 1),
            [k](MethodSettings& m) -> std::string& { return m.kappas[static_cast<std::size_t>(k)]; },
            [k](int, const MethodSettings& m) { return k < m.EditableKappas(); });
    // nKap is corrected as soon as it is typed: 1 to 3, or empty with the
    // default kappas.
    QObject::connect(nkap, &QLineEdit::editingFinished, lmtos, [this, &s] {
        // Qt runs slots in the order of connection, so the handler made in Edit has already stored
        // the typed text when this one corrects it. The second refresh is needed to show the
        // corrected value, since the first ran before the correction.
        s.NormaliseKappaCount();
        RefreshAll();
    });
    CMethodPage* ffts = page(QObject::tr("FFTs"));
    ffts->Group(QObject::tr("FFT divisions"));
    ffts->Check(6073, QObject::tr("FFT grid will be calculated automatically"), &MethodSettings::automatic_fft, plw());
    // Editable only for method 2 with the automatic grid switched off. Clicking check box 6073
    // refreshes the page, which applies this rule at once.
    ffts->Edit(6074, QObject::tr("Set FFT grid (m1, m2, m3) manually"), &MethodSettings::fft_grid,
               [](int m, const MethodSettings& x) { return m == 2 && !x.automatic_fft; });
    ffts->Group(QObject::tr("FFT acceleration"));
    ffts->Check(6075, QObject::tr("Accelerate FFT"), &MethodSettings::accelerate_fft, plw());
    ffts->Edit(6076, QObject::tr("Use BZ factor:"), &MethodSettings::bz_factor,
               [](int m, const MethodSettings& x) { return m == 2 && x.accelerate_fft; });
    ffts->Group(QObject::tr("Accuracy in generalting pseudoHankel functions"));
    ffts->Edit(6077, QObject::tr("Direct space"), &MethodSettings::eps_direct, plw());
    ffts->Edit(6078, QObject::tr("Reciprocal space"), &MethodSettings::eps_reciprocal, plw());
    CMethodPage* kint = page(QObject::tr("k-Integration"));
    kint->Group(QObject::tr("BZ divisions for valence k-mesh"));
    kint->Check(6066, QObject::tr("find automatically;  "), &MethodSettings::automatic_valence_mesh, always());
    kint->Edit(6067, QObject::tr("Use: nv1, nv2, nv3"), &MethodSettings::valence_mesh,
               [](int m, const MethodSettings& x) { return m >= 0 && m <= 2 && !x.automatic_valence_mesh; });
    kint->Group(QObject::tr("BZ divisions for semicore k-mesh"));
    kint->Check(5301, QObject::tr("find automatically;  "), &MethodSettings::automatic_semicore_mesh, always());
    kint->Edit(5298, QObject::tr("Use: nc1, nc2, nc3"), &MethodSettings::semicore_mesh,
               [](int m, const MethodSettings& x) { return m >= 0 && m <= 2 && !x.automatic_semicore_mesh; });
    kint->Group(QObject::tr("k-Integration Technique"));
    kint->Check(6064, QObject::tr("Use Tetrahedron Method"), &MethodSettings::tetrahedron, always());
    // The inverted partner of check box 6064 on the tetrahedron field. With tetrahedron false this
    // box is checked, 6064 is clear, and the broadening parameter below can be edited.
    kint->Check(6065, QObject::tr("Use Gaussian Broadening Method "), &MethodSettings::tetrahedron, always(), true);
    kint->Edit(6068, QObject::tr("Broadening parameter"), &MethodSettings::broadening,
               [](int m, const MethodSettings& x) { return m >= 0 && m <= 2 && !x.tetrahedron; });

    dialog_ = std::make_unique<wbshared::CHelpDialog>(parent);
    dialog_->setWindowTitle(QObject::tr("Method Settings"));
    auto* layout = new QVBoxLayout(dialog_.get());
    // One more CMethodPage, with other control ids but the same fields as the sheet. It is not put
    // into pages_, so each step meant for all pages has to name it separately.
    dialog_page_ = new CMethodPage(QString(), s, dialog_.get());
    dialog_page_->Combo(5320, QObject::tr("Use LDA "), kLda, &MethodSettings::lda, lmto());
    dialog_page_->Combo(5322, QObject::tr("Use GGA"), kGga, &MethodSettings::gga, lmto());
    dialog_page_->Check(5404, QObject::tr("Use Tight-Binding LMTO representation;"), &MethodSettings::tight_binding_lmto,
                        lmto());
    dialog_page_->Edit(5480, QObject::tr("Cluster size:"), &MethodSettings::cluster_size, always());
    dialog_page_->Edit(5346, QObject::tr("Use mutiple kappa basis for LMTO calculations with nKap = "),
                       &MethodSettings::kappa_count, lmto());
    dialog_page_->Check(5299, QObject::tr("find automatically;  (BZ Divisions for k-mesh)"),
                        &MethodSettings::automatic_valence_mesh, always());
    dialog_page_->Edit(5296, QObject::tr("Use: n1, n2, n3"), &MethodSettings::valence_mesh,
                       [](int m, const MethodSettings& x) { return m >= 0 && m <= 2 && !x.automatic_valence_mesh; });
    dialog_page_->Check(5330, QObject::tr("find automatically; (FFT Divisions)"), &MethodSettings::automatic_fft, plw());
    dialog_page_->Edit(5333, QObject::tr("Use: m1, m2, m3"), &MethodSettings::fft_grid,
                       [](int m, const MethodSettings& x) { return m == 2 && !x.automatic_fft; });
    dialog_page_->Check(5334, QObject::tr("Accelerate Fourier's; "), &MethodSettings::accelerate_fft, plw());
    dialog_page_->Edit(5335, QObject::tr("Use BZ factor:"), &MethodSettings::bz_factor,
                       [](int m, const MethodSettings& x) { return m == 2 && x.accelerate_fft; });
    layout->addWidget(dialog_page_);
    auto* close = new QDialogButtonBox(QDialogButtonBox::Close, dialog_.get());
    // The Close button has the reject role, hence rejected. The dialog is only hidden, so its
    // controls and bindings live on for the next time, and it stays open while a number does not
    // fit.
    QObject::connect(close, &QDialogButtonBox::rejected, dialog_.get(), [this] {
        if (setup::RefuseUnfitNumbers(dialog_.get())) dialog_->hide();
    });
    layout->addWidget(close);
    // Set only now that both windows exist, because RefreshAll uses dialog_page_ as well as
    // pages_.
    for (CMethodPage* p : pages_) p->changed = [this] { RefreshAll(); };
    dialog_page_->changed = [this] { RefreshAll(); };
    RefreshAll();
}

CMethodWindows::~CMethodWindows() = default;

void CMethodWindows::EnableForMethod(int method) {
    // Stored before the refresh, since Refresh reads the method from the settings both for the
    // method combo box and for the enabling rules.
    settings_.method = method;
    RefreshAll();
}

void CMethodWindows::RefreshAll() {
    // All pages are refreshed whatever was edited, because a field can appear in the sheet and in
    // the dialog, and a check box can enable controls elsewhere.
    for (CMethodPage* p : pages_) p->Refresh();
    dialog_page_->Refresh();
}

}  // namespace nalbora
