/*
 * Builds the panel shown for a fitting routine and runs its computation through one virtual call.
 * The factory picks the class by kind: kind 1 gets the spline panel, which computes and logs, and
 * kinds 2 to 7 get a panel that shows a description and refuses to fit. Settings exist only for
 * kind 7, whose two text fields are written to and read from the project archive in the same
 * order.
 */
#include "curve_fit_bars.h"

#include <QGridLayout>
#include <QLabel>
#include <QVBoxLayout>

#include "fits_window.h"
#include "glemmar/bar_button.h"
#include "platform/archive.h"

namespace trevik {

namespace {

const char* Description(int kind) {
    switch (kind) {
        case 1: return "Spline interpolation. Click MAKE FIT button.";
        case 2: return "Polynomial fit";
        case 3: return "Fourier Transform";
        case 4: return "Smoothing";
        case 5:
            return "Differentiates the curve using 5-points Bessel's formula. NOTE! Only trend of the derivative can be "
                   "visualized in the current Graph Layer. To plot the absolute values, save the fit in the Data Table and "
                   "visualize it in the new Layer.";
        case 6:
            return "Finding integrand after Simpson's rule. NOTE! Only trend of the integrand can be visualized in the "
                   "current Graph Layer. To see the absolute values, save the fit in the Data Table and visualize it in "
                   "the new Layer.";
        case 7: return "Custom fitting: User defined function with parameters found from least-squares fit.";
        // An unknown kind gives an empty text and not null, so the label can be built from the
        // result without a test.
        default: return "";
    }
}

QLabel* DescriptionLabel(int kind, QWidget* parent) {
    auto* label = new QLabel(QString::fromUtf8(Description(kind)), parent);
    label->setObjectName(QStringLiteral("RoutineDescription"));
    label->setWordWrap(true);
    return label;
}

}  // namespace

CCurveFitBar::CCurveFitBar(CFitsGNView* owner, CFitsGNBar* fits_bar, int kind, QWidget* parent)
    : QWidget(parent), owner_(owner), fits_bar_(fits_bar), kind_(kind) {
    setObjectName(QStringLiteral("RoutineBar"));
}

// The routine list offers a kind only if this returns true. A new computing routine must be added
// here and in the factory below, or it stays hidden from the user.
bool FitKindComputes(int kind) { return kind == 1; }

std::unique_ptr<CCurveFitBar> MakeCurveFitBar(int kind, CFitsGNView* owner, CFitsGNBar* fits_bar, QWidget* parent) {
    if (kind == 1) return std::make_unique<CCurveFitSplineBar>(owner, fits_bar, parent);
    // The new bar also has a Qt parent, which deletes the children it still has. Deleting the bar
    // takes it out of that parent, so the returned pointer must release the bar before the parent
    // is destroyed.
    if (kind >= 2 && kind <= 7) return std::make_unique<CCurveFitDescriptionBar>(owner, fits_bar, kind, parent);
    return nullptr;
}

CCurveFitSplineBar::CCurveFitSplineBar(CFitsGNView* owner, CFitsGNBar* fits_bar, QWidget* parent)
    : CCurveFitBar(owner, fits_bar, 1, parent) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 2, 4, 2);
    layout->addWidget(DescriptionLabel(1, this));
}

// Runs the spline on the call and returns its result unchanged; logging is a side effect that is
// skipped when there is no owner or no log. The logged line is chosen by call.status, while the
// caller decides by the returned value.
int CCurveFitSplineBar::Fit(FitCall& call) {
    const int result = SplineFit(call);
    // Counts that do not fit the grids are the caller's error, not the
    // spline's: nothing is logged for them.
    if (result == 0 && call.message == "Error!") return 0;
    if (owner_ != nullptr && owner_->log() != nullptr)
        owner_->log()->AddLine(call.status == 0 ? "Spline Fit: No Errors." : "Error during spline fit: " + call.message);
    return result;
}

CCurveFitDescriptionBar::CCurveFitDescriptionBar(CFitsGNView* owner, CFitsGNBar* fits_bar, int kind, QWidget* parent)
    : CCurveFitBar(owner, fits_bar, kind, parent) {
    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(4, 2, 4, 2);
    grid->addWidget(DescriptionLabel(kind, this), 0, 0, 1, 4);
    // Kinds 2 to 6 end here, so argument_ and function_ stay null for them. The two are set
    // together below, which lets the other methods test argument_ alone.
    if (kind != 7) return;
    grid->addWidget(new QLabel(QStringLiteral("Set Function, e.g. A+B*x+C*x**2; {A,B,C} - variables; x - argument."), this),
                    1, 0, 1, 4);
    function_ = new QPlainTextEdit(this);
    function_->setMaximumHeight(60);
    grid->addWidget(function_, 2, 0, 1, 4);
    auto* variables = new glemmar::CBarButton(QStringLiteral("&Variables..."), this);
    variables->setToolTip(QStringLiteral("Set Fit Variables"));
    variables->setStatusTip(QStringLiteral("Describe fit variables and their values"));
    grid->addWidget(variables, 3, 0);
    grid->addWidget(new QLabel(QStringLiteral("Argument:"), this), 3, 1);
    argument_ = new QLineEdit(this);
    argument_->setToolTip(QStringLiteral("Entitle Argument"));
    argument_->setStatusTip(QStringLiteral("Give the title to the argument. Default is X"));
    grid->addWidget(argument_, 3, 2);
    auto* add = new glemmar::CBarButton(QStringLiteral("&Add to Fits List..."), this);
    add->setToolTip(QStringLiteral("Add to the List of Fits"));
    add->setStatusTip(QStringLiteral("Add current fit to the list of fits"));
    auto* remove = new glemmar::CBarButton(QStringLiteral("&Remove from List"), this);
    remove->setToolTip(QStringLiteral("Remove from the List of Fits"));
    remove->setStatusTip(QStringLiteral("Remove current fit from the list of fits"));
    grid->addWidget(add, 4, 0);
    grid->addWidget(remove, 4, 1);
    // The routine has no computation in this build; its buttons do nothing.
    for (QWidget* w : {static_cast<QWidget*>(variables), static_cast<QWidget*>(add), static_cast<QWidget*>(remove)})
        w->setEnabled(false);
}

void CCurveFitDescriptionBar::InitializeBar(int) {
    // Gives a new bar its default argument name; a later LoadBar replaces it with the stored one.
    if (argument_ != nullptr) argument_->setText(QStringLiteral("x"));
}

void CCurveFitDescriptionBar::LoadBar(platform::Archive& archive) {
    // Kinds without the fields have no block in the archive. Reading even one string for them
    // would shift everything that follows.
    if (argument_ == nullptr) return;
    argument_->setText(QString::fromStdString(archive.read_string()));
    function_->setPlainText(QString::fromStdString(archive.read_string()));
}

void CCurveFitDescriptionBar::StoreBar(platform::Archive& archive) const {
    if (argument_ == nullptr) return;
    // Argument first, then function: LoadBar reads two strings in this order, so a change here
    // needs the same change there.
    archive << argument_->text().toStdString() << function_->toPlainText().toStdString();
}

int CCurveFitDescriptionBar::Fit(FitCall& call) {
    // Returning 0 with a message makes the caller stop and show this text before any result table
    // is created.
    call.message = "This fitting routine computes nothing in this build.";
    return 0;
}

}  // namespace trevik
