#pragma once
// The page bar above a plot page: the ruler switch and units, the sheet's
// refresh, the zoom (typed, chosen, stepped, or back to 1:1), the page
// set-up and the paper it shows.  Its units and zoom are stored with the
// page's frame.

#include <QWidget>

class QComboBox;
class QLineEdit;
class QSpinBox;
class QToolButton;

namespace platform {
class Archive;
}

namespace trevik {

class CPlot2DFrm;
class CPlot2DView;

class CPageBar : public QWidget {
    Q_OBJECT
public:
    CPageBar(CPlot2DView* view, CPlot2DFrm* frame, QWidget* parent);

    int ruler_units() const { return units_; }
    int zoom_percent() const { return zoom_percent_; }
    // The zoom box's text as typed; choosing an entry or typing zooms.
    QComboBox* zoom_box() const { return zoom_; }
    QComboBox* units_box() const { return units_box_; }
    QSpinBox* zoom_steps() const { return steps_; }
    void SetPaperText(const QString& text);
    QString paper_text() const;

    void StoreState(platform::Archive& archive) const;
    void LoadState(platform::Archive& archive);

    void OnRefresh();
    void OnZoomOneToOne();
    void OnPageSetup();

private:
    void OnUnits(int index);
    void OnZoomChosen(int index);
    void OnZoomTyped(const QString& text);
    void ApplyZoom(double zoom);

    CPlot2DView* view_;
    CPlot2DFrm* frame_;
    int units_ = 1;
    int zoom_percent_ = 100;
    bool initializing_ = true;
    QComboBox* units_box_;
    QComboBox* zoom_;
    QSpinBox* steps_;
    QLineEdit* paper_;
};

}  // namespace trevik
