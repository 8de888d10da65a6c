#pragma once
// A light of the scene: one OpenGL light whose colours, position, spot,
// attenuation and light-model values are time functions.  The scene
// switches on its first eight visible lights before it draws its objects;
// each sets its light up at the scene time.  Its symbol ("bulb") is a small
// wire sphere at the light with a cylinder along its direction.

#include <array>

#include "trevik/scenes/glyph.h"

struct GLUquadric;

namespace trevik {

class CLightWnd : public CGlyphWnd {
public:
    CLightWnd(CSceneCtrl* owner, CPlot3DObject* parent, CSceneWnd* container);
    ~CLightWnd() override;

    // Sets up OpenGL light `light` (GL_LIGHT0 + k) and the light model at t;
    // the scene's model-view transformation is current.  Colours below 0
    // are given as 0.
    void ApplyLight(unsigned light, double t);
    void EndLight(unsigned /*light*/) {}
    // The unit direction from (x, y, z) to the centre of the scene's box in
    // view units; (0, 0, -1) when the point is the centre; false without a
    // view (nothing written).
    bool DirectionToSceneCenter(double x, double y, double z, double& dx, double& dy, double& dz) const;
    // The light's position and direction at t, as ApplyLight takes them
    // (direction not normalised).
    void PositionAt(double t, double position[4]) const;
    void DirectionAt(double t, double direction[3]) const;

    int Render(double t, const double* shadow_matrix, CSceneView* view) override;
    int PlaceInRect(CRect rect, int hint) override;
    void CopyTo(CPlot3DObject* other) const override;
    void Store(platform::Archive& archive) override;
    void Load(platform::Archive& archive) override;
    int MarkHidden(int result, int) override;
    int MarkShown(int result, int) override;

    // ---- settings (the order of the record) ---------------------------------
    std::array<CTimeFun, 4> Ambient{CTimeFun("0.0"), CTimeFun("0.0"), CTimeFun("0.0"), CTimeFun("1.0")};
    std::array<CTimeFun, 4> Diffuse{CTimeFun("1.0"), CTimeFun("1.0"), CTimeFun("1.0"), CTimeFun("1.0")};
    std::array<CTimeFun, 4> Specular{CTimeFun("0.0"), CTimeFun("0.0"), CTimeFun("0.0"), CTimeFun("1.0")};
    std::array<CTimeFun, 3> Direction{CTimeFun(" 0.0"), CTimeFun(" 0.0"), CTimeFun("-1.0")};
    CTimeFun SpotExponent{"0.0"}, SpotCutoff{"90.0"};
    CTimeFun ConstantAttenuation{"1.0"}, LinearAttenuation{"0.0"}, QuadraticAttenuation{"0.0"};
    CTimeFun LocalViewer{"0.0"}, TwoSide{"0.0"};
    std::array<CTimeFun, 4> ModelAmbient{CTimeFun("0.2"), CTimeFun("0.2"), CTimeFun("0.2"), CTimeFun("1.0")};
    std::int32_t AimAtCenter = 1;
    double SphereRadius = 0.75;
    double CylinderBase = 1.0, CylinderTop = 0.5, CylinderHeight = 1.5;
    std::int32_t SphereSlices = 10, SphereStacks = 10, CylinderSlices = 10, CylinderStacks = 10;
    double SymbolScale = 0.1;
    std::int32_t SphereStyle = 100011, CylinderStyle = 100012;  // GLU_LINE, GLU_FILL
    std::array<CTimeFun, 3> SphereColor{CTimeFun("0.8"), CTimeFun("0.8"), CTimeFun("0.2")};
    std::array<CTimeFun, 3> CylinderColor{CTimeFun("0.2"), CTimeFun("0.2"), CTimeFun("0.8")};

private:
    std::vector<CTimeFun*> LightFunctions();
    GLUquadric* sphere_ = nullptr;
    GLUquadric* cylinder_ = nullptr;
};

}  // namespace trevik
