// The settings of an object handed over in a scene record.
#include "glemmar/import_objects.h"
#include "trevik/scenes/plot3d_object.h"

namespace trevik {

// An array absent from the record leaves its functions as they were, while TimeFileName is cleared
// in every case.
void CPlot3DObject::Import(const glemmar::CImportScene& record, int s, int i) {
    // Components count from 1 in list order, so the order of each list matters: ObjectScales gives
    // component 1 to SizeX and 3 to SizeZ.
    const auto take = [&](const glemmar::Field<fenwic::CCharArr>& array, std::initializer_list<CTimeFun*> targets) {
        if (!array) return;
        int k = 1;
        for (CTimeFun* target : targets) target->SetExpression(array->GetVal(k++, i, s));
    };
    take(record.ObjectScales, {&SizeX, &SizeY, &SizeZ});
    take(record.ObjectPositions, {&OffsetX, &OffsetY, &OffsetZ});
    take(record.ObjectRotations, {&AngleX, &AngleY, &AngleZ});
    take(record.ObjectTimeScales, {&ScaleX, &ScaleY, &ScaleZ});
    take(record.ObjectTimeShifts, {&ShiftX, &ShiftY, &ShiftZ});
    take(record.ObjectTimeRotations, {&RotateX, &RotateY, &RotateZ});
    take(record.ObjectTimeColors, {&ColorFactorR, &ColorFactorG, &ColorFactorB, &ColorFactorA});
    take(record.ObjectColors, {&ColorR, &ColorG, &ColorB, &ColorA});
    TimeFileName.clear();
    if (record.ObjectShadow) {
        // Any other keyword keeps the present mode. Of the three values only 1 makes
        // BeginUnlitAppearance set the shadow colour.
        const std::string keyword = record.ObjectShadow->GetVal(i, s);
        if (keyword == "ENABLE") ShadowColorMode = 1;
        else if (keyword == "DISABLE") ShadowColorMode = 0;
        else if (keyword == "DEFAULT") ShadowColorMode = -1;
    }
    take(record.ObjectShadowColors, {&ShadowColorR, &ShadowColorG, &ShadowColorB, &ShadowColorA});
}

}  // namespace trevik
