#pragma once
// The small style pages of scene objects: the quadric's shape page, the
// fill-mode page of polygons and the 3D text's style page.  A number that
// does not read as one is reported and nothing of the page is applied.

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "trevik/pages/char_line.h"

#include "glyph_page.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QVBoxLayout;

namespace glemmar {
class CColorList;
}

namespace trevik {

class CQuadricWnd;
class CPolygonWnd;
class CText3DWnd;

// Reads a real (or an integer) of a field; reports "Syntax Error" naming
// the field and returns false when the text is not one.
bool ReadNumberField(QLineEdit* field, const QString& label, double& value);
// The colour dialog of a colour list's "&..." button: the chosen colour
// becomes the list's own and the list is built again; false on cancel.
bool PickListColour(glemmar::CColorList* list, int item_height, QWidget* parent);
// A number as the fields show it.
QString NumberFieldText(double value);
QString IntegerFieldText(int value);
bool ReadIntegerField(QLineEdit* field, const QString& label, int& value);

class CQuadricStylePage : public CGlyphPage {
    Q_OBJECT
public:
    CQuadricStylePage(CQuadricWnd& quadric, CSceneWindow& scene, int page);
    void OnInitDialog() override;
    QComboBox* shapes() const { return shapes_; }
    QLineEdit* box(int k) const { return boxes_[static_cast<std::size_t>(k)]; }
    QLabel* label(int k) const { return labels_[static_cast<std::size_t>(k)]; }
    QRadioButton* style(int k) const { return styles_[static_cast<std::size_t>(k)]; }

protected:
    bool Write() override;

private:
    void ShowShape(int shape);
    CQuadricWnd& quadric_;
    QComboBox* shapes_;
    std::array<QLineEdit*, 4> boxes_{};
    std::array<QLabel*, 4> labels_{};
    std::array<QRadioButton*, 4> styles_{};  // Solid, Wire, Silhoette, Point
};

// The drawing settings a fill-mode page edits, as fields of its object.
struct FillSettings {
    std::int32_t& front_face;
    std::int32_t& front_mode;
    std::int32_t& back_mode;
    std::int32_t& shade_model;
    double& line_width;
    std::int32_t& line_smooth;
    double& point_size;
    std::int32_t& point_smooth;
};

// "Fill Mode": front face, polygon modes, shade model, line width and
// point size with their smoothing.
class CFillModePage : public CGlyphPage {
    Q_OBJECT
public:
    CFillModePage(FillSettings settings, CPlot3DObject& object, CSceneWindow& scene, int page);
    void OnInitDialog() override;
    QRadioButton* clockwise() const { return cw_; }
    QComboBox* front() const { return front_; }
    QComboBox* back() const { return back_; }
    QRadioButton* flat() const { return flat_; }
    QLineEdit* line_width() const { return width_; }
    QLineEdit* point_size() const { return size_; }
    QRadioButton* line_smooth() const { return line_smooth_; }

protected:
    bool Write() override;
    // The page's column, for the controls of derived pages.
    QVBoxLayout* column_;

private:
    FillSettings settings_;
    QRadioButton *cw_, *ccw_, *flat_, *smooth_;
    QComboBox *front_, *back_;
    QLineEdit *width_, *size_;
    QRadioButton *line_aliased_, *line_smooth_, *point_aliased_, *point_smooth_;
};

class CPolygonFillModePage : public CFillModePage {
    Q_OBJECT
public:
    CPolygonFillModePage(CPolygonWnd& polygon, CSceneWindow& scene, int page);
};

class CTextStylePage : public CGlyphPage {
    Q_OBJECT
public:
    CTextStylePage(CText3DWnd& text, CSceneWindow& scene, int page);
    void OnInitDialog() override;
    QLineEdit* deviation() const { return deviation_; }
    QLineEdit* extrusion() const { return extrusion_; }
    QComboBox* format() const { return format_; }
    QPushButton* edit_text() const { return edit_text_; }

protected:
    bool Write() override;

private:
    void OnEditText();
    CText3DWnd& text_;
    // The editor's lines, taken by the object with the apply.
    std::optional<std::vector<CCharLine>> edited_;
    QLineEdit *deviation_, *extrusion_;
    QComboBox* format_;
    QPushButton* edit_text_;
};

}  // namespace trevik
