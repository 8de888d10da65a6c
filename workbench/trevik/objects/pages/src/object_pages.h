#pragma once
// The style pages of polygons, walls, quadrics and 3D text join their
// objects' property sheets.

namespace trevik {

void RegisterObjectPages();

}  // namespace trevik
