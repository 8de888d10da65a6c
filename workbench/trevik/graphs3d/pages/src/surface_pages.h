#pragma once
// The pages of the data objects' sheets ("Curve Properties", "Surface
// Properties", "Cross-Section Properties"): the 3D curve's connection
// (lines, tubes, pairs) and the colour scale with its strip.  Every number
// is read before anything is applied; one that is none is reported.

#include <QColor>
#include <QWidget>

#include <array>
#include <string>
#include <vector>

#include "glyph_page.h"
#include "simple_pages.h"
#include "trevik/graphs3d/surface_display.h"

class QCheckBox;
class QLabel;
class QComboBox;
class QGroupBox;
class QPushButton;
class QTreeWidget;
class QLineEdit;
class QRadioButton;

namespace glemmar {
class CColorList;
}

namespace trevik {

class CCurve3DWnd;
class DataColumn;
class CSurfaceWnd;

// The vertical ramp from the minimum colour (top) to the maximum (bottom).
class CColorStripView : public QWidget {
    Q_OBJECT
public:
    explicit CColorStripView(QWidget* parent = nullptr);
    void SetColors(const Colour& top, const Colour& bottom);
    // The colour of pixel row y of a strip h rows high (channels of 0..255).
    static QColor RowColour(const Colour& top, const Colour& bottom, int y, int h);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Colour top_{0, 0, 0, 1}, bottom_{1, 1, 1, 1};
};

class CSurfaceConnectPage : public CGlyphPage {
    Q_OBJECT
public:
    CSurfaceConnectPage(CCurve3DWnd& curve, CSceneWindow& scene, int page);
    void OnInitDialog() override;
    QCheckBox* lines() const { return lines_; }
    QCheckBox* tubes() const { return tubes_; }
    QCheckBox* pairwise() const { return pairwise_; }
    QLineEdit* width() const { return width_; }
    QLineEdit* radius() const { return radius_; }
    QLineEdit* stacks() const { return stacks_; }

protected:
    bool Write() override;

private:
    void UpdateEnableState();
    CCurve3DWnd& curve_;
    QCheckBox *lines_, *tubes_, *pairwise_;
    QLineEdit *width_, *radius_, *stacks_;
    std::array<QLineEdit*, 3> distortions_{};
    QRadioButton *aliased_, *smooth_;
};

// "General": the columns bound as argument, function and error-bar data
// (those of the workbench's tables with that role), the grid that was
// recognised, the cross-section value f0 and the mapping onto the layer's
// axes.
class CSurfaceGeneralPage : public CGlyphPage {
    Q_OBJECT
public:
    CSurfaceGeneralPage(CSurfaceWnd& surface, CSceneWindow& scene, int page);
    void OnInitDialog() override;
    QComboBox* columns(int role) const { return columns_[static_cast<std::size_t>(role)]; }
    QLineEdit* level() const { return level_; }
    QComboBox* mappings() const { return mappings_; }
    QLabel* grid_status() const { return status_; }

protected:
    bool Write() override;

private:
    void ShowGrid();
    CSurfaceWnd& surface_;
    QLabel *caption_, *status_;
    std::array<QComboBox*, 3> columns_{};
    std::array<std::vector<DataColumn*>, 3> choices_;
    std::array<QComboBox*, 3> counts_{};
    QLineEdit* level_;
    QComboBox* mappings_;
};

// The grid surface's and the cross-section's "Fill Mode": the drawing
// settings, the normals method, the triangulation (grid surfaces) and the
// show and swap switches of every set, retrieved into a tree.
class CSurfaceFillModePage : public CFillModePage {
    Q_OBJECT
public:
    CSurfaceFillModePage(CSurfaceWnd& surface, CSceneWindow& scene, int page);
    void OnInitDialog() override;
    QComboBox* normals() const { return normals_; }
    QRadioButton* triangulation(int k) const { return k == 0 ? triang1_ : triang2_; }
    QTreeWidget* sets() const { return sets_; }
    QPushButton* retrieve() const { return retrieve_; }
    void RetrieveSurfaceData();

protected:
    bool Write() override;

private:
    // The switches of every set and column, in the tree's order.
    std::vector<SetFlags*> Flags() const;
    CSurfaceWnd& surface_;
    QComboBox* normals_;
    QRadioButton *triang1_, *triang2_;
    QTreeWidget* sets_;
    QPushButton* retrieve_;
};

class CSurfaceColorPage : public CGlyphPage {
    Q_OBJECT
public:
    CSurfaceColorPage(CSurfaceWnd& surface, CSceneWindow& scene, int page);
    void OnInitDialog() override;
    void OnSetActive() override;
    QCheckBox* after_function() const { return after_function_; }
    QCheckBox* after_error() const { return after_error_; }
    QCheckBox* apply_surface() const { return apply_[0]; }
    QLineEdit* minimum() const { return min_; }
    QLineEdit* maximum() const { return max_; }
    CTimeCtrl* channel(int k) const { return controls_[static_cast<std::size_t>(k)].get(); }
    CColorStripView* strip() const { return strip_; }

protected:
    bool Write() override;

private:
    void UpdateEnableState();
    void UpdateColorStrip();
    CSurfaceWnd& surface_;
    QCheckBox *after_function_, *after_error_;
    std::array<QCheckBox*, 3> apply_{};  // surface, symbols, vectors
    std::array<glemmar::CColorList*, 2> lists_{};
    std::array<QPushButton*, 2> more_{};
    QLineEdit *min_, *max_;
    CColorStripView* strip_;
};

// "Symbols" and "Vectors": whether symbols or vectors are drawn at the
// object's points, their shape (a polygon file of a folder), solid or
// wired, constant or after the error-bar values, the vectors' length,
// fatness and orientation, the restrictions and the colour.
class CSurfaceMarkerPage : public CGlyphPage {
    Q_OBJECT
public:
    CSurfaceMarkerPage(CSurfaceWnd& surface, CSceneWindow& scene, int page, bool vectors);
    void OnInitDialog() override;
    QCheckBox* draw() const { return draw_; }
    QComboBox* shapes() const { return shapes_; }
    QRadioButton* constant() const { return constant_; }
    QRadioButton* after_error() const { return after_error_; }
    QLineEdit* minimum() const { return min_; }
    QLineEdit* skip() const { return skip_; }
    QLineEdit* size(int k) const { return sizes_[static_cast<std::size_t>(k)]; }  // vectors: 0 length, 1 fatness
    QCheckBox* default_colour() const { return default_; }
    QRadioButton* orientation(int k) const { return orientations_[static_cast<std::size_t>(k - 1)]; }
    // Whether the colour's own channels can be edited.
    bool channel_enabled() const;

protected:
    bool Write() override;

private:
    void FillShapeList(const std::string& path);
    void DrawRule();
    void DefaultRule();
    bool HasErrorValues() const;
    CSurfaceWnd& surface_;
    bool vectors_;
    std::string folder_, title_;
    QCheckBox *draw_, *default_;
    QGroupBox* shape_group_;
    QComboBox* shapes_;
    QPushButton *browse_, *more_;
    QRadioButton *solid_, *wired_, *constant_, *after_error_;
    std::array<QLineEdit*, 6> sizes_{};  // symbols: constant x y z, factors x y z; vectors: length, fatness, theta, phi
    std::array<QRadioButton*, 3> orientations_{};
    QLineEdit *min_, *max_, *skip_;
    glemmar::CColorList* colours_;
};

// The sheet of a data object of a 3D graph; 1 when it closed with OK.
int RunSurfaceSheet(CSceneWindow& scene, CSurfaceWnd& surface);

}  // namespace trevik
