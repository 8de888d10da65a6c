#pragma once
// The pages of "Axis Properties": the scale (range, step or major count,
// minor subdivisions, first and last tick), the ticks (sides, angles,
// lengths, line width and smoothing) and the labels (font, size, colour,
// offset, sides, rotations and the outline style).  Every number is read
// before anything is applied; one that is none is reported.

#include <array>
#include <vector>

#include "glyph_page.h"
#include "trevik/graphs3d/axis_geometry.h"

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QRadioButton;
class QSpinBox;

namespace glemmar {
class CColorList;
}

namespace trevik {

class CAxis3DWnd;
class CFontList;

// "Type": the axis's orientation in its graph's box, or a placement of its
// own (start, end, normal) for "Custom" or with "Allow editing".
class CAxis3DPropertiesType : public CGlyphPage {
    Q_OBJECT
public:
    CAxis3DPropertiesType(CAxis3DWnd& axis, CSceneWindow& scene, int page);
    void OnInitDialog() override;
    QLabel* caption() const { return caption_; }
    QComboBox* orientations() const { return orientations_; }
    QLineEdit* coordinate(int point, int k) const { return edits_[static_cast<std::size_t>(3 * point + k)]; }
    QCheckBox* allow_editing() const { return allow_; }
    QRadioButton* clockwise() const { return clockwise_; }

protected:
    bool Write() override;

private:
    void OnOrientation();
    void ShowPlacement(const P3& start, const P3& end, const P3& normal);
    CAxis3DWnd& axis_;
    std::vector<OrientationEntry> entries_;
    QLabel* caption_;
    QComboBox* orientations_;
    std::array<QGroupBox*, 3> groups_{};
    std::array<QLineEdit*, 9> edits_{};
    QRadioButton *clockwise_, *counterwise_;
    QCheckBox* allow_;
};

class CAxis3DPropertiesScale : public CGlyphPage {
    Q_OBJECT
public:
    CAxis3DPropertiesScale(CAxis3DWnd& axis, CSceneWindow& scene, int page);
    void OnInitDialog() override;
    QLineEdit* from() const { return from_; }
    QLineEdit* to() const { return to_; }
    QCheckBox* use_step() const { return use_step_; }
    QLineEdit* step() const { return step_; }
    QLineEdit* major() const { return major_; }
    QLineEdit* minor() const { return minor_; }
    QLineEdit* first() const { return first_; }
    QLineEdit* last() const { return last_; }

protected:
    bool Write() override;

private:
    void OnRange();
    void OnStep();
    void OnMajor();
    void ShowTicks();
    CAxis3DWnd& axis_;
    double from_v_ = 0, to_v_ = 1, step_v_ = 0.1, first_v_ = 0, last_v_ = 1;
    int major_v_ = 10;
    QLineEdit *from_, *to_, *step_, *major_, *minor_, *first_, *last_;
    QCheckBox* use_step_;
    QComboBox* type_;
};

class CAxis3DPropertiesTicks : public CGlyphPage {
    Q_OBJECT
public:
    CAxis3DPropertiesTicks(CAxis3DWnd& axis, CSceneWindow& scene, int page);
    void OnInitDialog() override;
    QCheckBox* first_major() const { return checks_[0]; }
    QCheckBox* second_major() const { return checks_[2]; }
    QComboBox* first_angle() const { return angle1_; }
    QLineEdit* length() const { return length_; }
    QComboBox* percent() const { return percent_; }
    QLineEdit* width() const { return width_; }
    QRadioButton* smooth() const { return smooth_; }

protected:
    bool Write() override;

private:
    CAxis3DWnd& axis_;
    std::array<QCheckBox*, 4> checks_{};  // first major, first minor, second major, second minor
    QComboBox *angle1_, *angle2_, *percent_;
    QLineEdit *length_, *width_;
    QRadioButton *aliased_, *smooth_;
};

class CAxis3DPropertiesLabels : public CGlyphPage {
    Q_OBJECT
public:
    CAxis3DPropertiesLabels(CAxis3DWnd& axis, CSceneWindow& scene, int page);
    void OnInitDialog() override;
    bool ApplyChanges() override;
    QLineEdit* size() const { return size_; }
    QLineEdit* offset() const { return offset_; }
    QCheckBox* at_first() const { return first_; }
    QCheckBox* at_second() const { return second_; }
    QCheckBox* same_colour() const { return same_; }
    QComboBox* format() const { return format_; }
    CFontList* fonts() const { return fonts_; }

protected:
    bool Write() override;

private:
    CAxis3DWnd& axis_;
    CFontList* fonts_;
    QLineEdit *size_, *offset_, *deviation_, *extrusion_;
    QCheckBox *same_, *first_, *second_;
    glemmar::CColorList* colours_;
    QPushButton* more_;
    std::array<QComboBox*, 3> rotations_{};
    QComboBox* format_;
};

// "Axis Properties" of an axis; 1 when it closed with OK.
int RunAxisSheet(CSceneWindow& scene, CAxis3DWnd& axis);

}  // namespace trevik
