#pragma once
// The bar of the fitting routine chosen in a fits window, below the fits
// bar: the routine's description and settings, its block in the project,
// and its computation.  Only the spline routine computes; the bars of the
// other kinds are made when a project names them, keep their block, and
// refuse to fit, so that no fit reports success without a result.

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QWidget>

#include <memory>
#include <string>

#include "trevik/fits/spline_fit.h"

namespace platform {
class Archive;
}

namespace trevik {

class CFitsGNView;
class CFitsGNBar;

class CCurveFitBar : public QWidget {
    Q_OBJECT
public:
    CCurveFitBar(CFitsGNView* owner, CFitsGNBar* fits_bar, int kind, QWidget* parent);

    int kind() const { return kind_; }
    virtual void InitializeBar(int) {}
    virtual void LoadBar(platform::Archive&) {}
    virtual void StoreBar(platform::Archive&) const {}
    virtual void OnVariableChanged(const std::string&) {}
    // One fit: 1 on success, 0 with the reason in call.message.
    virtual int Fit(FitCall& call) = 0;

protected:
    CFitsGNView* owner_;
    CFitsGNBar* fits_bar_;

private:
    int kind_;
};

// The bar of a routine kind (1 to 7); null for another code.
std::unique_ptr<CCurveFitBar> MakeCurveFitBar(int kind, CFitsGNView* owner, CFitsGNBar* fits_bar, QWidget* parent);
// Whether the routine of a kind computes a fit.
bool FitKindComputes(int kind);

class CCurveFitSplineBar : public CCurveFitBar {
    Q_OBJECT
public:
    CCurveFitSplineBar(CFitsGNView* owner, CFitsGNBar* fits_bar, QWidget* parent);
    // The spline grid fit; its line goes into the fits log.
    int Fit(FitCall& call) override;
};

// Kinds 2 to 7: the description only (and for the custom kind its argument
// name and function, kept with the project).
class CCurveFitDescriptionBar : public CCurveFitBar {
    Q_OBJECT
public:
    CCurveFitDescriptionBar(CFitsGNView* owner, CFitsGNBar* fits_bar, int kind, QWidget* parent);
    void InitializeBar(int) override;
    void LoadBar(platform::Archive& archive) override;
    void StoreBar(platform::Archive& archive) const override;
    int Fit(FitCall& call) override;

private:
    QLineEdit* argument_ = nullptr;      // custom kind
    QPlainTextEdit* function_ = nullptr;  // custom kind
};

}  // namespace trevik
