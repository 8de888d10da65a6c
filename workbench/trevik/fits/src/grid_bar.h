#pragma once
// The grid bar at the bottom of form and fits windows: a grid of one, two
// or three dimensions by its kind and, per dimension, the divisions D
// (D + 1 points, the field "# of points:") and the range.  In a form window
// the kind boxes are enabled while the target is an argument column, and a
// ticked kind puts the window in grid mode; in a fits window the fits bar
// presets kind and fields from the data and the kind boxes stay disabled.

#include <QCheckBox>
#include <QLineEdit>
#include <QWidget>

#include <array>

#include "spin_edit.h"
#include "trevik/fits/transform.h"

namespace platform {
class Archive;
}

namespace trevik {

class CGridGNBar : public QWidget {
    Q_OBJECT
public:
    explicit CGridGNBar(QWidget* parent = nullptr);

    // Spins 0..10000 at 10, no kind, the kind boxes disabled.
    void Initialize();
    void EnableKinds(bool enable);
    // Enables the fields of the dimensions the ticked kind uses.
    void UpdateFields();
    bool grid_mode() const;
    // Ticks the kind of `dimensions` (0: none), fills the used dimensions'
    // fields and enables them, the kind boxes left disabled.
    void Preset(int dimensions, const std::array<int, 3>& divisions, const std::array<double, 3>& minimum,
                const std::array<double, 3>& maximum);
    // The kind flags, divisions and ranges as the fields read.
    GridSettings Settings() const;

    QCheckBox* kind_box(int d) const { return kinds_[static_cast<std::size_t>(d)]; }
    CSpinEdit* points(int d) const { return points_[static_cast<std::size_t>(d)]; }
    QLineEdit* minimum(int d) const { return minimum_[static_cast<std::size_t>(d)]; }
    QLineEdit* maximum(int d) const { return maximum_[static_cast<std::size_t>(d)]; }

    // The grid bar block: the three kind states, then the divisions, minima
    // and maxima as typed.
    void Load(platform::Archive& archive);
    void Store(platform::Archive& archive) const;

signals:
    // Grid mode began or ended.
    void modeChanged(bool grid_mode);
    // The user changed a field or a kind.
    void edited();

private:
    void OnKind(int d, bool checked);
    bool initialising_ = true;
    std::array<QCheckBox*, 3> kinds_{};
    std::array<CSpinEdit*, 3> points_{};
    std::array<QLineEdit*, 3> minimum_{}, maximum_{};
};

}  // namespace trevik
