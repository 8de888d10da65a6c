/*
 * Keeps the setup bar and the three pages of its "All Options" sheet showing the same temperature,
 * model, interaction and grid values. Leaving an edit on either side copies its text to the twin
 * on the other and refreshes values computed from it: the reciprocal temperature, U and J from
 * Slater integrals, the Matsubara cutoff. The copies do not bounce back, because setText does not
 * emit editingFinished and combos are compared before they are set. While starting_ is set the
 * mirroring handlers return at once; SetDefaults clears it. Show loads a ModelSetup into both
 * sides, and Collect reads one back.
 */
#include "setup_bar.h"

#include <QComboBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "control_edits.h"
#include "glemmar/property_help_sheet.h"
#include "kestiva/setup_values.h"
#include "platform/ui/context_help.h"

namespace kestiva {

namespace {

std::string text_of(const QLineEdit* edit) { return edit->text().toStdString(); }

// Writes only on a difference, since setText moves the cursor to the end and drops the selection
// and undo history even when the text is the same.
void set_text(QLineEdit* edit, const std::string& text) {
    const QString t = QString::fromStdString(text);
    if (edit->text() != t) edit->setText(t);
}

void copy_text(const QLineEdit* from, QLineEdit* to) {
    if (to->text() != from->text()) to->setText(from->text());
}

// Signals currentIndexChanged on the way if the box is connected: adding the first item to an
// empty combo selects index 0, and the last line takes that back to -1, no choice. Callers
// therefore fill their combo before they clear starting_.
void fill_models(QComboBox* box) {
    box->clear();
    box->addItem(QObject::tr("Hubbard Model"));
    box->addItem(QObject::tr("Periodic Anderson Model"));
    box->setCurrentIndex(-1);
}

// T and 1/T: the edit left is copied to its twin on the other side; when it
// parses and is not 0 both reciprocal edits show its reciprocal.
void follow_temperature(QLineEdit* from, QLineEdit* twin, QLineEdit* reciprocal, QLineEdit* reciprocal_twin) {
    // Copied before any parsing, so the twin shows exactly what was typed even when no reciprocal
    // can be made of it.
    copy_text(from, twin);
    std::string r = text_of(reciprocal);
    // r goes in holding the present reciprocal, so an input that does not parse or is 0 leaves the
    // old text, which both reciprocal edits then show. With 0.5 typed, r becomes the text for 2.
    reciprocal_value(text_of(from), r);
    set_text(reciprocal, r);
    set_text(reciprocal_twin, r);
}

}  // namespace

// ---------------------------------------------------------------- General

CAllOptionsGeneralPage::CAllOptionsGeneralPage(CSetupBar& bar)
    : platform::ui::PropertyPage(tr("General"), 9661), bar_(bar) {
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(tr("Select Model Hamiltonian for Calculation"), this));
    model = new_combo(this, "page_model", 9662);
    layout->addWidget(model);
    auto* group = new QGroupBox(tr("Temperature"), this);
    auto* form = new QFormLayout(group);
    temp = new_edit(group, "page_temp", 9664);
    rtemp = new_edit(group, "page_rtemp", 9665);
    form->addRow(tr("T"), temp);
    form->addRow(tr("1/T"), rtemp);
    layout->addWidget(group);
    layout->addWidget(new QLabel(tr("Select Shape of Density of States"), this));
    // This combo has no counterpart on the bar, so Collect and Show reach into the page for it.
    shape = new_combo(this, "page_shape", 9663);
    layout->addWidget(shape);
    layout->addStretch(1);

    connect(temp, &QLineEdit::editingFinished, this, &CAllOptionsGeneralPage::OnTemperature);
    connect(rtemp, &QLineEdit::editingFinished, this, &CAllOptionsGeneralPage::OnReciprocal);
    // Setting the bar's combo fires its own currentIndexChanged, which runs MirrorToPages. The
    // round ends there, because that finds this combo already at the same index.
    connect(model, &QComboBox::currentIndexChanged, this, [this](int index) {
        if (!starting_ && bar_.model->currentIndex() != index) bar_.model->setCurrentIndex(index);
    });
    // textEdited comes from the user's typing and not from setText, so values mirrored in from the
    // bar do not mark the page as modified.
    for (QLineEdit* e : {temp, rtemp}) connect(e, &QLineEdit::textEdited, this, [this] { SetModified(); });
}

void CAllOptionsGeneralPage::SetDefaults() {
    temp->clear();
    rtemp->clear();
    fill_models(model);
    shape->clear();
    shape->addItem(tr("Semicircular"));
    shape->setCurrentIndex(-1);
    // Cleared last: filling the model combo above changes its index several times, and those
    // changes must not reach the bar.
    starting_ = false;
}

void CAllOptionsGeneralPage::OnTemperature() {
    if (starting_) return;
    follow_temperature(temp, bar_.temp, rtemp, bar_.rtemp);
}

// The same steps as OnTemperature with the roles swapped: 1/T is the source and T the value
// computed from it.
void CAllOptionsGeneralPage::OnReciprocal() {
    if (starting_) return;
    follow_temperature(rtemp, bar_.rtemp, temp, bar_.temp);
}

// ----------------------------------------------------------- Interactions

CAllOptionsInteractionsPage::CAllOptionsInteractionsPage(CSetupBar& bar)
    : platform::ui::PropertyPage(tr("Interactions"), 9671), bar_(bar) {
    auto* layout = new QVBoxLayout(this);
    auto* coulomb = new QGroupBox(tr("Coulomb Interaction Parameters"), this);
    auto* coulomb_form = new QFormLayout(coulomb);
    upar = new_edit(coulomb, "page_upar", 9674);
    jpar = new_edit(coulomb, "page_jpar", 9675);
    coulomb_form->addRow(tr("U"), upar);
    coulomb_form->addRow(tr("J"), jpar);
    layout->addWidget(coulomb, 0, Qt::AlignTop);
    auto* slater = new QGroupBox(tr("Evaluations via Slater Integrals"), this);
    auto* slater_form = new QFormLayout(slater);
    shell = new_combo(slater, "page_shell", 9672);
    f0 = new_edit(slater, "page_f0", 9677);
    f2 = new_edit(slater, "page_f2", 9676);
    f4 = new_edit(slater, "page_f4", 9673);
    f6 = new_edit(slater, "page_f6", 9678);
    slater_form->addRow(tr("Shell"), shell);
    slater_form->addRow(tr("F0"), f0);
    slater_form->addRow(tr("F2"), f2);
    slater_form->addRow(tr("F4"), f4);
    slater_form->addRow(tr("F6"), f6);
    layout->addWidget(slater);
    layout->addStretch(1);

    connect(upar, &QLineEdit::editingFinished, this, &CAllOptionsInteractionsPage::OnInteraction);
    connect(jpar, &QLineEdit::editingFinished, this, &CAllOptionsInteractionsPage::OnInteraction);
    connect(shell, &QComboBox::currentIndexChanged, this, &CAllOptionsInteractionsPage::OnShellChange);
    // The integrals share the shell's handler, since a change to one of them calls for the same
    // new evaluation of U and J.
    for (QLineEdit* e : {f0, f2, f4, f6})
        connect(e, &QLineEdit::editingFinished, this, &CAllOptionsInteractionsPage::OnShellChange);
    for (QLineEdit* e : {upar, jpar, f0, f2, f4, f6})
        connect(e, &QLineEdit::textEdited, this, [this] { SetModified(); });
}

void CAllOptionsInteractionsPage::SetDefaults() {
    for (QLineEdit* e : {upar, jpar, f0, f2, f4, f6}) e->clear();
    shell->clear();
    // The order matters: the index, 0 for s up to 3 for f, is what OnShellChange compares to
    // enable the integrals and what it passes to slater_interaction.
    shell->addItems({QStringLiteral("s"), QStringLiteral("p"), QStringLiteral("d"), QStringLiteral("f")});
    shell->setCurrentIndex(-1);
    // Matches the missing shell choice. It is done by hand because OnShellChange returns early
    // while starting_ is still set.
    for (QLineEdit* e : {f0, f2, f4, f6}) e->setEnabled(false);
    starting_ = false;
}

// Carries U and J from the page to the bar, as typed or as computed by OnShellChange. Collect
// reads these two from the bar, so a value that has not been copied there is not part of the
// setup.
void CAllOptionsInteractionsPage::OnInteraction() {
    if (starting_) return;
    copy_text(upar, bar_.upar);
    copy_text(jpar, bar_.jpar);
}

// Runs when the shell or one of the integrals changes. For d, index 2, F0, F2 and F4 are enabled
// and F6 is not; with no shell, index -1, all four are disabled.
void CAllOptionsInteractionsPage::OnShellChange() {
    if (starting_) return;
    const int s = shell->currentIndex();
    // Only the integrals the shell has can be typed.
    f0->setEnabled(s >= 0);
    f2->setEnabled(s >= 1);
    f4->setEnabled(s >= 2);
    f6->setEnabled(s >= 3);
    // Both start from the texts now shown, so whatever slater_interaction leaves alone is written
    // back unchanged.
    std::string u = text_of(upar), j = text_of(jpar);
    const bool complete = slater_interaction(s, text_of(f0), text_of(f2), text_of(f4), text_of(f6), u, j);
    set_text(upar, u);
    // U is shown on the page even for an incomplete set of integrals, but J and the bar's two
    // edits wait until the call reports a complete one.
    if (!complete) return;
    set_text(jpar, j);
    // Called directly because set_text does not emit editingFinished, so the computed values would
    // otherwise stay on the page.
    OnInteraction();
}

// ------------------------------------------------------------------ Grids

CAllOptionsGridsPage::CAllOptionsGridsPage(CSetupBar& bar)
    : platform::ui::PropertyPage(tr("Grids"), 9701), bar_(bar) {
    auto* layout = new QVBoxLayout(this);
    auto* matsubara = new QGroupBox(tr("Matsubara Grid"), this);
    auto* matsubara_form = new QFormLayout(matsubara);
    nmsl = new_edit(matsubara, "page_nmsl", 9703);
    nmsb = new_edit(matsubara, "page_nmsb", 9704);
    obnd = new_edit(matsubara, "page_obnd", 9702);
    wcutoff = new_edit(matsubara, "page_wcutoff", 9705);
    // The cutoff is computed from T and N, so it is shown here but cannot be typed. The bar has no
    // edit for it.
    wcutoff->setEnabled(false);
    matsubara_form->addRow(tr("N"), nmsl);
    matsubara_form->addRow(tr("Nlog"), nmsb);
    matsubara_form->addRow(tr("Bandwidth"), obnd);
    matsubara_form->addRow(tr("Wcutoff"), wcutoff);
    layout->addWidget(matsubara, 0, Qt::AlignTop);
    auto* real = new QGroupBox(tr("Real Axis Grid"), this);
    auto* real_form = new QFormLayout(real);
    nmse = new_edit(real, "page_nmse", 9706);
    wmin = new_edit(real, "page_wmin", 9707);
    wmax = new_edit(real, "page_wmax", 9708);
    real_form->addRow(tr("N"), nmse);
    real_form->addRow(tr("Wmin"), wmin);
    real_form->addRow(tr("Wmax"), wmax);
    layout->addWidget(real, 0, Qt::AlignTop);
    layout->addStretch(1);

    for (QLineEdit* e : {nmsl, nmsb, obnd, wcutoff, nmse, wmin, wmax}) {
        connect(e, &QLineEdit::editingFinished, this, &CAllOptionsGridsPage::OnGrid);
        connect(e, &QLineEdit::textEdited, this, [this] { SetModified(); });
    }
}

void CAllOptionsGridsPage::SetDefaults() {
    for (QLineEdit* e : {nmsl, nmsb, obnd, wcutoff, nmse, wmin, wmax}) e->clear();
    starting_ = false;
}

// Takes N from this page but T from the bar, where both the bar's own edits and the General page
// put the current temperature.
void CAllOptionsGridsPage::UpdateCutoff() {
    std::string cutoff = text_of(wcutoff);
    matsubara_cutoff(text_of(bar_.temp), text_of(nmsl), cutoff);
    set_text(wcutoff, cutoff);
}

// Copies all six grid values whichever edit was left; those that did not change cost a comparison
// and keep their cursor and undo history.
void CAllOptionsGridsPage::OnGrid() {
    if (starting_) return;
    copy_text(nmsb, bar_.nmsb);
    copy_text(nmsl, bar_.nmsl);
    copy_text(obnd, bar_.obnd);
    copy_text(nmse, bar_.nmse);
    copy_text(wmin, bar_.wmin);
    copy_text(wmax, bar_.wmax);
    UpdateCutoff();
}

// ------------------------------------------------------------- the bar

CSetupBar::CSetupBar(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("CSetupBar"));
    auto* layout = new QHBoxLayout(this);

    auto* temperature = new QGroupBox(tr("Temperature"), this);
    auto* t_form = new QFormLayout(temperature);
    temp = new_edit(temperature, "temp", 9604, "Set temperature");
    rtemp = new_edit(temperature, "rtemp", 9605, "Set reciprocal temperature");
    t_form->addRow(tr("T"), temp);
    t_form->addRow(tr("1/T"), rtemp);
    model = new_combo(temperature, "model", 9614);
    model->setToolTip(tr("Set model hamiltonian"));
    model->setStatusTip(tr("Set model hamiltonian"));
    t_form->addRow(model);
    layout->addWidget(temperature, 0, Qt::AlignTop);

    auto* coulomb = new QGroupBox(tr("Coulomb Interaction"), this);
    auto* c_form = new QFormLayout(coulomb);
    upar = new_edit(coulomb, "upar", 9602, "Set Hubbard U");
    jpar = new_edit(coulomb, "jpar", 9603, "Set intraatomic exchange J");
    c_form->addRow(tr("U"), upar);
    c_form->addRow(tr("J"), jpar);
    all_options = new QPushButton(tr("All Options..."), coulomb);
    all_options->setObjectName(QStringLiteral("all_options"));
    platform::ui::SetControlId(all_options, 9607);
    all_options->setToolTip(tr("Access all options"));
    all_options->setStatusTip(tr("Access all options"));
    c_form->addRow(all_options);
    layout->addWidget(coulomb, 0, Qt::AlignTop);

    auto* matsubara = new QGroupBox(tr("Matsubara Grid"), this);
    auto* m_form = new QFormLayout(matsubara);
    nmsl = new_edit(matsubara, "nmsl", 9606, "Set # of Matsubara frequencies");
    nmsb = new_edit(matsubara, "nmsb", 9613, "Set # of logarithmic frequencies");
    obnd = new_edit(matsubara, "obnd", 9609, "Set effective bandwidth for log.grid");
    m_form->addRow(tr("N"), nmsl);
    m_form->addRow(tr("Nlog"), nmsb);
    m_form->addRow(tr("Wbnd"), obnd);
    layout->addWidget(matsubara, 0, Qt::AlignTop);

    auto* real = new QGroupBox(tr("Real Axis Grid"), this);
    auto* r_form = new QFormLayout(real);
    nmse = new_edit(real, "nmse", 9610, "Set # of frequencies for real axis grid");
    wmin = new_edit(real, "wmin", 9611, "Set min. frequency for real axis grid");
    wmax = new_edit(real, "wmax", 9612, "Set max. frequency for real axis grid");
    r_form->addRow(tr("N"), nmse);
    r_form->addRow(tr("Wmin"), wmin);
    r_form->addRow(tr("Wmax"), wmax);
    layout->addWidget(real, 0, Qt::AlignTop);
    layout->addStretch(1);

    // The sheet is a window of its own that goes with the bar.
    sheet_ = std::make_unique<glemmar::CPropertyHelpSheet>(tr("All Options"), this);
    sheet_->setObjectName(QStringLiteral("CAllOptionsSheet"));
    sheet_->setWindowFlag(Qt::Window);
    sheet_->setWindowFlag(Qt::WindowContextHelpButtonHint);
    // The bar stays usable while the sheet is open, so values can change on either side and have
    // to be mirrored both ways.
    sheet_->setModal(false);
    general_ = new CAllOptionsGeneralPage(*this);
    interactions_ = new CAllOptionsInteractionsPage(*this);
    grids_ = new CAllOptionsGridsPage(*this);
    // The order gives the page numbers that SetDefaults steps through, with General first.
    sheet_->AddPage(general_);
    sheet_->AddPage(interactions_);
    sheet_->AddPage(grids_);

    connect(temp, &QLineEdit::editingFinished, this, &CSetupBar::OnTemperature);
    connect(rtemp, &QLineEdit::editingFinished, this, &CSetupBar::OnReciprocal);
    connect(model, &QComboBox::currentIndexChanged, this, &CSetupBar::MirrorToPages);
    // T and 1/T are left out because they have handlers of their own, which compute the reciprocal
    // first and then call MirrorToPages.
    for (QLineEdit* e : {upar, jpar, nmsl, nmsb, obnd, nmse, wmin, wmax})
        connect(e, &QLineEdit::editingFinished, this, &CSetupBar::MirrorToPages);
    connect(all_options, &QPushButton::clicked, this, &CSetupBar::OnAllOptions);
}

CSetupBar::~CSetupBar() {
    // An open sheet hands its focused edit on to the bar as it closes,
    // while both still exist.
    sheet_->hide();
}

// Has to run before Show: it empties the pages' edits and refills the combos, so values shown
// earlier would be lost. The page list ends with 0 again to leave General in front.
void CSetupBar::SetDefaults() {
    // Every page window exists before its defaults are set.
    for (int p : {0, 1, 2, 0}) sheet_->SetActivePage(p);
    general_->SetDefaults();
    interactions_->SetDefaults();
    grids_->SetDefaults();
    fill_models(model);
    // Follows fill_models so that the index changes of the bar's combo are not mirrored while it
    // is being filled.
    starting_ = false;
}

// Clears the bar's own fields. Clearing an edit does not run the handlers, but a model index that
// changes to -1 does, and MirrorToPages then blanks the pages' U, J and grid edits. T, 1/T and the
// shape on the General page are not touched by that.
void CSetupBar::ClearAll() {
    for (QLineEdit* e : {temp, rtemp, upar, jpar, nmsl, nmsb, obnd, nmse, wmin, wmax}) e->clear();
    model->setCurrentIndex(-1);
}

// Pushes the bar's values to the pages, whichever of them changed. T and 1/T are not copied here,
// since follow_temperature has already set both sides; the bar's T is just read for the cutoff.
void CSetupBar::MirrorToPages() {
    if (starting_) return;
    // Compared first: a combo told its own index again may still signal.
    if (general_->model->currentIndex() != model->currentIndex())
        general_->model->setCurrentIndex(model->currentIndex());
    copy_text(upar, interactions_->upar);
    copy_text(jpar, interactions_->jpar);
    copy_text(nmsl, grids_->nmsl);
    copy_text(nmsb, grids_->nmsb);
    copy_text(obnd, grids_->obnd);
    copy_text(nmse, grids_->nmse);
    copy_text(wmin, grids_->wmin);
    copy_text(wmax, grids_->wmax);
    std::string cutoff = text_of(grids_->wcutoff);
    matsubara_cutoff(text_of(temp), text_of(nmsl), cutoff);
    set_text(grids_->wcutoff, cutoff);
}

void CSetupBar::OnTemperature() {
    if (starting_) return;
    follow_temperature(temp, general_->temp, rtemp, general_->rtemp);
    MirrorToPages();
}

void CSetupBar::OnReciprocal() {
    if (starting_) return;
    follow_temperature(rtemp, general_->rtemp, temp, general_->temp);
    // Comes after follow_temperature because the cutoff is computed from the bar's T, which that
    // call has just derived. With 10 typed for 1/T, the cutoff must see 0.1 and not the former T.
    MirrorToPages();
}

// U and J come from the bar and the rest from the pages, so a grid value typed on the bar counts
// once its edit has been left and mirrored. Numbers are passed on as text, unparsed, and a combo
// without a choice gives -1. The derived 1/T and cutoff are not collected.
void CSetupBar::Collect(ModelSetup& s) const {
    s.upar = text_of(upar);
    s.jpar = text_of(jpar);
    s.temp = text_of(general_->temp);
    s.model = general_->model->currentIndex();
    s.shape = general_->shape->currentIndex();
    s.nmsl = text_of(grids_->nmsl);
    s.nmsb = text_of(grids_->nmsb);
    s.obnd = text_of(grids_->obnd);
    s.nmse = text_of(grids_->nmse);
    s.wmin = text_of(grids_->wmin);
    s.wmax = text_of(grids_->wmax);
}

void CSetupBar::Show(const ModelSetup& s) {
    // Also empties the bar's 1/T, so that a T which gives no reciprocal leaves it blank instead of
    // showing the one of the previous setup.
    ClearAll();
    set_text(temp, s.temp);
    set_text(upar, s.upar);
    set_text(jpar, s.jpar);
    set_text(nmsl, s.nmsl);
    set_text(nmsb, s.nmsb);
    set_text(obnd, s.obnd);
    set_text(nmse, s.nmse);
    set_text(wmin, s.wmin);
    set_text(wmax, s.wmax);
    // Set after the edits, because a changed index can run MirrorToPages at once, and that copies
    // whatever the bar's edits hold by then.
    model->setCurrentIndex(s.model);
    general_->shape->setCurrentIndex(s.shape);
    // The temperature's handler carries T, 1/T and everything else to the
    // pages, as if the user had left the edit.
    const bool was_starting = starting_;
    // OnTemperature and MirrorToPages do nothing while this flag is set, so it is lowered for the
    // call and then put back as it was.
    starting_ = false;
    set_text(general_->rtemp, "");
    OnTemperature();
    starting_ = was_starting;
}

void CSetupBar::OnAllOptions() {
    // A sheet that is already open is not shown again; the two calls below bring it to the front
    // and give it the focus.
    if (!sheet_->isVisible()) sheet_->show();
    sheet_->raise();
    sheet_->activateWindow();
}

}  // namespace kestiva
