/*
 * Holds what the result dialogs share and the factory that picks a dialog for a result kind. A
 * ViewContext gives the dialogs their setup name, status line, palette, application directory and
 * evaluator, so they need not reach for the main frame themselves. Loading records the file and
 * its time, and messages raised while a dialog is hidden wait until it is shown. Visualize runs
 * the steps of a hand-over between status messages, and the tree-based dialogs add a tree owned by
 * the dialog and shown by a control.
 */
#include "result_dialogs.h"

#include <QDialogButtonBox>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include "atm_dialog.h"
#include "platform/ui/context_help.h"
#include "dos_dialog.h"
#include "frs_dialog.h"
#include "grp_dialog.h"
#include "glemmar/color_list.h"
#include "lorvex/expression.h"
#include "nalbora_custom.h"
#include "nalbora_frame.h"
#include "platform/prompt.h"
#include "wbshared/result_tree_ctrl.h"
#include "scf_dialog.h"
#include "spectra_dialogs.h"
#include "hiq_dialog.h"
#include "views/result_kinds.h"

namespace nalbora {

namespace {

views::RgbFraction fraction(const ColorRecord& c) { return {c.red, c.green, c.blue}; }

views::ViewPalette frame_palette() {
    views::ViewPalette p = views::ViewPalette::defaults();
    // The colour starts as the fallback, so a name the lookup leaves unset keeps the default
    // palette's value.
    const auto named = [](const char* name, glemmar::COLORREF fallback) {
        glemmar::COLORREF c = fallback;
        glemmar::CColorList::ColorReferencer(name, &c);
        return c;
    };
    p.black = named("Black", p.black);
    p.white = named("White", p.white);
    p.gray = named("Gray", p.gray);
    p.red = named("Red", p.red);
    p.green = named("Green", p.green);
    p.blue = named("Blue", p.blue);
    p.magenta = named("Magenta", p.magenta);
    p.cyan = named("Cyan", p.cyan);
    CNalboraFrame* frame = GetNalboraFrame();
    // Without a frame there are no custom colours, and the base, background and supplementary
    // entries stay at their defaults.
    if (frame == nullptr) return p;
    const CNalboraCustom& custom = frame->GetCustom();
    p.base_2d = custom.colors[CNalboraCustom::BASE_2D].color;
    p.base_3d = fraction(custom.colors[CNalboraCustom::BASE_3D]);
    p.background_3d = fraction(custom.colors[CNalboraCustom::BACKGROUND_3D]);
    for (std::size_t k = 0; k < 10; ++k) {
        // Relies on the ten supplementary colours standing one after another from SUPPLEMENTARY_1.
        // Each is stored twice, as a colour value and as fractions for 3D.
        const ColorRecord& c = custom.colors[CNalboraCustom::SUPPLEMENTARY_1 + k];
        p.supplementary[k] = c.color;
        p.supplementary_3d[k] = fraction(c);
    }
    return p;
}

}  // namespace

// The callbacks look the frame up at each call instead of keeping a pointer, so the context can be
// made before the frame exists or outlive it. With no frame the status calls do nothing and the
// directory is empty.
ViewContext FrameViewContext(std::function<std::string()> setup_name) {
    ViewContext c;
    c.setup_name = std::move(setup_name);
    c.begin_status = [](const std::string& text) {
        if (CNalboraFrame* frame = GetNalboraFrame()) frame->BeginStatusMessage(text);
    };
    c.end_status = [](const std::string& text) {
        if (CNalboraFrame* frame = GetNalboraFrame()) frame->EndStatusMessage(text);
    };
    c.palette = frame_palette;
    c.app_dir = [] {
        CNalboraFrame* frame = GetNalboraFrame();
        return frame != nullptr ? frame->GetAppDir() : std::string();
    };
    c.evaluate = views::plain_evaluator();
    return c;
}

CVisualizeResultDlg::CVisualizeResultDlg(const QString& property, int kind, ViewContext context, QWidget* parent)
    : CHelpDialog(parent), context_(std::move(context)), property_(property), kind_(kind), body_(new QVBoxLayout(this)) {
    setObjectName(QStringLiteral("CVisualizeResultDlg"));
    platform::ui::SetControlId(this, kResultViewHelpId);
    if (!context_.setup_name) context_.setup_name = [] { return std::string(); };
    if (!context_.begin_status) context_.begin_status = [](const std::string&) {};
    if (!context_.end_status) context_.end_status = [](const std::string&) {};
    if (!context_.palette) context_.palette = [] { return views::ViewPalette::defaults(); };
    if (!context_.app_dir) context_.app_dir = [] { return std::string(); };
    if (!context_.evaluate) context_.evaluate = views::plain_evaluator();
}

// Overrides call this before they read the file. It forgets a message still waiting from the
// previous file and notes the write time for NeedsLoading.
void CVisualizeResultDlg::LoadResultFile(const QString& path) {
    file_ = path;
    pending_.clear();
    // The error_code overload does not throw: for a file that cannot be queried it returns the
    // minimum time.
    std::error_code ec;
    loaded_time_ = std::filesystem::last_write_time(path.toStdString(), ec);
}

// True for another path or a changed write time, be it newer or older. A file missing both at load
// and now compares equal and is not loaded again; one that has appeared since is.
bool CVisualizeResultDlg::NeedsLoading(const QString& path) const {
    if (path != file_) return true;
    std::error_code ec;
    return std::filesystem::last_write_time(path.toStdString(), ec) != loaded_time_;
}

// An empty message means success, so callers pass a loader's result on without a test. While the
// dialog is hidden just the latest message is kept, and showEvent delivers it.
void CVisualizeResultDlg::Refuse(const std::string& message, bool error) {
    if (message.empty()) return;
    if (isVisible()) {
        Tell(message, error);
        return;
    }
    pending_ = message;
    pending_error_ = error;
}

void CVisualizeResultDlg::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    if (pending_.empty()) return;
    // Told once the dialog stands on the screen.
    QTimer::singleShot(0, this, [this] {
        const std::string message = std::move(pending_);
        pending_.clear();
        if (!message.empty()) Tell(message, pending_error_);
    });
}

void CVisualizeResultDlg::Tell(const std::string& message, bool error) const {
    platform::ask(message, platform::PromptKind::ok,
                  error ? platform::PromptSeverity::error : platform::PromptSeverity::warning);
}

void CVisualizeResultDlg::AddVisualizeButton() {
    visualize_ = new QPushButton(tr("&Visualize Using Currently Selected Options"), this);
    visualize_->setObjectName(QStringLiteral("Visualize"));
    body_->addWidget(visualize_);
    // The lambda calls the virtual OnVisualize, so the button runs the override of the actual
    // dialog.
    connect(visualize_, &QPushButton::clicked, this, [this] { OnVisualize(); });
}

// Runs both steps before returning, so callers may capture their locals by reference. If the first
// step returns false the second is skipped, which is how a failed table send prevents a drawing.
// The second may be null and its result is not used; the status is ended in either case.
void CVisualizeResultDlg::Visualize(const std::string& importing, const std::function<bool()>& first,
                                    const std::string& drawing, const std::function<bool()>& second) {
    context_.begin_status(importing);
    if (first()) {
        context_.begin_status(drawing);
        if (second) second();
    }
    context_.end_status("");
}

CVisualizeMatrElsCtrl::CVisualizeMatrElsCtrl(const QString& property, int kind, ViewContext context, QWidget* parent)
    : CVisualizeResultDlg(property, kind, std::move(context), parent),
      tree_(std::make_unique<views::ResultViewTree>(kind)) {}

CVisualizeMatrElsCtrl::~CVisualizeMatrElsCtrl() = default;

// Call it once from a derived constructor, at the point where the tree should stand, since body()
// lays its contents out in call order. The stretch of 1 gives the tree the spare height.
void CVisualizeMatrElsCtrl::AddTree(const QString& group_title) {
    auto* group = new QGroupBox(group_title, this);
    auto* layout = new QVBoxLayout(group);
    tree_ctrl_ = new ResultTreeCtrl(group);
    tree_ctrl_->setObjectName(QStringLiteral("ResultTree"));
    tree_ctrl_->setMinimumSize(260, 280);
    layout->addWidget(tree_ctrl_);
    body()->addWidget(group, 1);
    tree_ctrl_->SetTree(tree_.get());
}

// Needs AddTree to have run, as it uses tree_ctrl_. The pointer is the same as before; passing it
// again tells the control about the new contents.
void CVisualizeMatrElsCtrl::TreeChanged() {
    tree_->setup_name = context_.setup_name();
    tree_ctrl_->SetTree(tree_.get());
}

namespace {

// The hopping property offers no view of its own.
class CVisualizeHopDlg : public CVisualizeResultDlg {
public:
    CVisualizeHopDlg(const QString& property, int kind, ViewContext context, QWidget* parent)
        : CVisualizeResultDlg(property, kind, std::move(context), parent) {
        setWindowTitle(tr("Hoppings Visualization"));
        auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
        // Ok and Cancel both just hide the dialog; there is nothing to apply.
        connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::hide);
        connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::hide);
        body()->addWidget(buttons);
    }
};

}  // namespace

// Related kinds share a class and the kind passed along tells them apart, as with the three titles
// of CVisualizeDosCtrl. An unlisted kind gets the hopping dialog, so the result is not null, but a
// new kind needs its own case here to get a real view.
std::unique_ptr<CVisualizeResultDlg> MakeResultDialog(const QString& property, int kind, ViewContext context,
                                                      QWidget* parent) {
    using namespace views;
    switch (kind) {
        case kDensityOfStates:
        case kGreenFunction:
        case kHybridization: return std::make_unique<CVisualizeDosCtrl>(property, kind, std::move(context), parent);
        case kFatBands: return std::make_unique<CVisualizeFatDlg>(property, kind, std::move(context), parent);
        case kFermiSurface: return std::make_unique<CVisualizeFrsDlg>(property, kind, std::move(context), parent);
        case kChargeDensity:
        case kFullPotential: return std::make_unique<CVisualizeScfCtrl>(property, kind, std::move(context), parent);
        case kOptics: return std::make_unique<CVisualizeOptDlg>(property, kind, std::move(context), parent);
        case kSusceptibility: return std::make_unique<CVisualizeChiDlg>(property, kind, std::move(context), parent);
        case kChiHarmonics: return std::make_unique<CVisualizeHiqDlg>(property, kind, std::move(context), parent);
        case kAtoms: return std::make_unique<CVisualizeAtmDlg>(property, kind, std::move(context), parent);
        case kCrystalGroup: return std::make_unique<CVisualizeGrpDlg>(property, kind, std::move(context), parent);
        default: return std::make_unique<CVisualizeHopDlg>(property, kind, std::move(context), parent);
    }
}

}  // namespace nalbora
