#pragma once
// A polygon mesh in two buffer objects (points and indices) of the current
// context's share group, drawn with a few calls and leaving the current
// normal, colour and texture coordinates where drawing the faces point by
// point leaves them.

#include "trevik/objects/polygon_mesh.h"

namespace trevik {

class PolygonBuffers {
public:
    // Uploads the mesh (its points and indices are kept only in the buffers).
    bool Upload(PolygonMesh mesh);
    // True while the buffers exist in the current context's share group.
    bool Valid() const;
    void Draw() const;
    void Delete();
    // Lets go of the buffers without a context (they go with their context).
    void Forget() { points_ = indices_ = 0; }

private:
    unsigned points_ = 0, indices_ = 0;
    PolygonMesh layout_;
};

}  // namespace trevik
