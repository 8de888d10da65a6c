#pragma once
// One axis of a 3D graph layer: a straight axis (x, y or vertical, z,
// radial) or a circular one (phi, theta) placed on its graph's box by its
// orientation, with major and minor ticks on up to two sides and labels in
// an outline font, compiled into display lists; its record follows the
// glyph record.

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "trevik/graphs3d/axis_geometry.h"
#include "trevik/scenes/glyph.h"

namespace trevik {

class CLayer3DWnd;

// The stored description of the label font (the fixed-layout record of
// the platform's logical font).
struct LabelFontRecord {
    std::int32_t height = -12, width = 0, escapement = 0, orientation = 0, weight = 400;
    std::array<std::uint8_t, 8> flags{};  // italic, underline, strike-out, charset, precisions, quality, pitch
    std::array<char, 32> face{};
    std::string FaceName() const;
    void SetFaceName(const std::string& name);
};

class CAxis3DWnd : public CGlyphWnd {
public:
    CAxis3DWnd(CSceneCtrl* owner, CPlot3DObject* parent, CSceneWnd* container, CLayer3DWnd* layer, int role,
               int orientation, int kind);
    ~CAxis3DWnd() override;

    CLayer3DWnd* layer() const noexcept { return layer_; }

    // Places the axis on its graph's box and sets the defaults of its
    // kind; with build the lists are rebuilt.
    int PlaceInRect(CRect rect, int build) override;
    void UpdateObject(CSceneView* only, int page, int keep_font) override;
    int DeleteGLLists() override;
    void Store(platform::Archive& archive) override;
    void Load(platform::Archive& archive) override;
    void CopyAxisTo(CAxis3DWnd& other) const;
    void CopyTo(CPlot3DObject* other) const override;

    void Draw(double t, CSceneView* view) override;
    void DrawUnlit(double t, CSceneView* view) override;

    // The values, texts and tick geometry (no OpenGL); the message of a
    // geometry that has no ticks, said once per change of the geometry.
    void Rebuild();
    const TickValues& Ticks() const noexcept { return ticks_; }
    const AxisTicks& TickGeometry() const noexcept { return geometry_; }
    AxisTickSettings TickSettings() const;

    // ---- settings (record order) ---------------------------------------
    std::int32_t Role;         // 1 principal, 2 auxiliary
    std::int32_t Kind;         // AxisKind
    std::int32_t Orientation;
    std::int32_t DirectionSign = 1;
    P3 Start{}, End{}, Normal{};
    std::int32_t MajorCount = 10, MinorCount = 2;
    double Angle1 = 0, Angle2 = 180;
    std::int32_t FirstMajor = 1, SecondMajor = 0, FirstMinor = 1, SecondMinor = 0;
    double MajorLength = 0, MinorPercent = 50;
    std::int32_t Smooth = 0;
    double Width = 1.0;
    std::int32_t LabelColourAsObject = 1;
    std::int32_t LabelColour = 0;  // red in the low byte
    double LabelSize = 0, LabelOffset = 0;
    P3 LabelRotation{};
    std::int32_t LabelsAtFirst = 1, LabelsAtSecond = 0;
    std::int32_t OutlineFormat = 1;
    double Deviation = 0, Extrusion = 0;
    LabelFontRecord Font;
    std::string FaceName;
    double From = 0, To = 10, Step = 1, FirstTick = 0, LastTick = 10;
    std::int32_t ScaleType = 0;

private:
    void CompileLists();
    CLayer3DWnd* layer_;
    TickValues ticks_;
    AxisTicks geometry_;
    std::vector<LabelFrame> labels_;
    std::string said_;  // the geometry message last shown
    unsigned lit_list_ = 0, unlit_list_ = 0, glyph_base_ = 0;
    bool lists_current_ = false;
};

}  // namespace trevik
