/*
 * Draws polygon shapes read from files, and walls that can also supply a matrix for casting
 * shadows onto their plane. Reading, setting or loading data only clears lists_current_ and makes
 * no GL call; the next Draw or DrawUnlit goes through EnsureLists, which builds a full drawing and
 * a geometry-only one in the context then current. Classify reduces the data to NormalMode and
 * ColoursIncomplete, which steer how normals and shading are set. Scale, texture settings and
 * normals are fixed while a drawing is built, so a change to them must clear lists_current_ as
 * well.
 */
#include "trevik/objects/polygon_object.h"
#include "trevik/objects/quadric.h"

#include <GL/gl.h>

#include <cmath>

#include "glemmar/import_objects.h"
#include "lorvex/paths.h"
#include "platform/archive.h"
#include "platform/prompt.h"
#include "trevik/objects/polygon_mesh.h"
#include "trevik/objects/shape_files.h"
#include "trevik/scenes/scene_ctrl.h"

namespace trevik {

CPolygonWnd::CPolygonWnd(CSceneCtrl* owner, CPlot3DObject* parent, CSceneWnd* container)
    : CGlyphWnd(owner, parent, container), CTextureObject(2) {}

CPolygonWnd::~CPolygonWnd() = default;

// The name is appended without a separator, so the result relies on CheckPathSyntax leaving the
// folder ready for it.
std::string CPolygonWnd::DefaultFile(const std::string& name) const {
    std::string folder = services() != nullptr ? services()->AppDir() : std::string();
    lorvex::CheckPathSyntax(folder);
    folder += "Scene Data/Polygons";
    lorvex::CheckPathSyntax(folder);
    return folder + name;
}

// A failed read leaves an empty shape instead of the former one, while PolygonFile still names the
// file that was asked for. Classify has to follow the assignment to data_, since it judges the new
// faces.
void CPolygonWnd::ReadFile(const std::string& path) {
    PolygonFile = path;
    if (ReadPolygonFile(path, data_) == 0) data_ = PolygonData{};
    file_hash_ = ShapeFileHash(path);
    Classify();
    lists_current_ = false;
}

// The hash is taken from the file at path and not from data, so it describes this shape only if
// the file was written before the call.
void CPolygonWnd::SetData(PolygonData data, const std::string& path) {
    PolygonFile = path;
    data_ = std::move(data);
    file_hash_ = ShapeFileHash(path);
    Classify();
    lists_current_ = false;
}

// NormalMode tells where normals come from: 1 computes one at each corner, 2 takes those in the
// data, 3 gives a lone face one normal at draw time. A single corner with neither a face normal
// nor a point normal puts the whole shape into mode 1, where the data's own normals are ignored.
// An empty shape stays in mode 2.
void CPolygonWnd::Classify() {
    NormalMode = 2;
    ColoursIncomplete = 0;
    for (int f = 0; f < data_.faces; ++f)
        for (int p = 0; p < data_.counts[static_cast<std::size_t>(f)]; ++p) {
            const std::size_t at = data_.At(f, p);
            if (!Complete(data_.face_normals[static_cast<std::size_t>(f)]) && !Complete(data_.point_normals[at])) NormalMode = 1;
            if (!Complete(data_.colours[at])) ColoursIncomplete = 1;
        }
    // Tested last, so a single face gets mode 3 even when its data holds normals.
    if (data_.faces == 1) NormalMode = 3;
}

// Needs a current GL context and a list name from glGenLists. With geometry_only the list holds
// bare vertices, so the caller's colour and normal stay in force while a shadow is drawn.
void CPolygonWnd::BuildDisplayList(unsigned list, bool geometry_only) {
    // The scale is multiplied into the vertices with a fixed first argument of 0, so a compiled
    // list does not follow the drawing time.
    const double k = DataScale.ValueOr(0, 1);
    const bool texture_coordinates = Enabled != 0 && Generation == 0;
    glNewList(list, GL_COMPILE);
    // Runs of triangles and of quadrilaterals go into one primitive each:
    // the same faces, drawn without a begin and end per face.
    GLenum open = 0;
    for (int f = 0; f < data_.faces; ++f) {
        const int count = data_.counts[static_cast<std::size_t>(f)];
        const GLenum mode = count == 3 ? GL_TRIANGLES : count == 4 ? GL_QUADS : GL_POLYGON;
        // GL_POLYGON holds one face per begin, so it is closed even when another polygon follows.
        // Faces of 3, 3, 4, 5 and 5 corners give one triangle run, one quadrilateral run and two
        // polygons, four begins in all.
        if (open != 0 && (open != mode || mode == GL_POLYGON)) {
            glEnd();
            open = 0;
        }
        if (open == 0) {
            glBegin(mode);
            open = mode;
        }
        const auto& face_normal = data_.face_normals[static_cast<std::size_t>(f)];
        if (NormalMode == 2 && !geometry_only && Complete(face_normal)) glNormal3dv(face_normal.data());
        for (int j = 0; j < count; ++j) {
            const std::size_t at = data_.At(f, j);
            if (!geometry_only) {
                // Comes after the face normal, so a point's own normal replaces it.
                if (NormalMode == 2 && Complete(data_.point_normals[at])) glNormal3dv(data_.point_normals[at].data());
                if (texture_coordinates && Complete(data_.textures[at])) glTexCoord2dv(data_.textures[at].data());
                if (Complete(data_.colours[at])) glColor4dv(data_.colours[at].data());
                if (NormalMode == 1) {
                    // The neighbours wrap round the face: with 4 corners, corner 0 uses 3 and 1,
                    // and corner 3 uses 2 and 0.
                    const int previous = j == 0 ? count - 1 : j - 1, next = j == count - 1 ? 0 : j + 1;
                    glNormal3dv(CornerNormal(data_.points[data_.At(f, previous)], data_.points[at], data_.points[data_.At(f, next)]).data());
                }
            }
            const auto& p = data_.points[at];
            glVertex3d(p[0] * k, p[1] * k, p[2] * k);
        }
    }
    if (open != 0) glEnd();
    glEndList();
}

void CPolygonWnd::EnsureLists() {
    // The flag alone is not enough: the GL objects are asked as well, so a drawing whose names are
    // no longer valid is rebuilt.
    if (lists_current_ && (buffered_ ? full_buffers_.Valid() && shadow_buffers_.Valid() : glIsList(full_list_) && glIsList(shadow_list_)))
        return;
    ReleaseDrawing();
    // The faces go into buffer objects once; only a file whose first points
    // take their normal, colour or texture coordinates from the drawing
    // before it is compiled into display lists instead.
    PolygonMeshOptions options;
    options.scale = DataScale.ValueOr(0, 1);
    options.texture_coordinates = Enabled != 0 && Generation == 0;
    options.normal_mode = NormalMode;
    // Both meshes come from the same options, with geometry_only switched on between the two
    // calls, so scale and normal mode agree.
    std::optional<PolygonMesh> full = BuildPolygonMesh(data_, options);
    options.geometry_only = true;
    std::optional<PolygonMesh> shadow = BuildPolygonMesh(data_, options);
    if (full && shadow && full_buffers_.Upload(std::move(*full)) && shadow_buffers_.Upload(std::move(*shadow))) {
        buffered_ = lists_current_ = true;
        return;
    }
    // One upload may have succeeded before the other failed, so both buffers are dropped before
    // falling back to lists.
    full_buffers_.Delete();
    shadow_buffers_.Delete();
    full_list_ = glGenLists(1);
    shadow_list_ = glGenLists(1);
    // With lists_current_ still false, DrawFaces draws nothing and the next draw tries again;
    // ReleaseDrawing then frees the one name that was obtained.
    if (full_list_ == 0 || shadow_list_ == 0) return;
    BuildDisplayList(full_list_, false);
    BuildDisplayList(shadow_list_, true);
    lists_current_ = true;
}

// Must run with a GL context current. The scene data stays, so EnsureLists can build everything
// again.
void CPolygonWnd::ReleaseDrawing() {
    if (full_list_ != 0 && glIsList(full_list_)) glDeleteLists(full_list_, 1);
    if (shadow_list_ != 0 && glIsList(shadow_list_)) glDeleteLists(shadow_list_, 1);
    full_list_ = shadow_list_ = 0;
    full_buffers_.Delete();
    shadow_buffers_.Delete();
    buffered_ = lists_current_ = false;
}

// Call after EnsureLists. If that could not build a drawing, this returns without using a list
// name of 0.
void CPolygonWnd::DrawFaces(bool geometry_only) {
    if (!lists_current_) return;
    if (buffered_) (geometry_only ? shadow_buffers_ : full_buffers_).Draw();
    else glCallList(geometry_only ? shadow_list_ : full_list_);
}

void CPolygonWnd::ApplyLineAndPointStyle() const {
    if (LineSmooth != 0) glEnable(GL_LINE_SMOOTH);
    else glDisable(GL_LINE_SMOOTH);
    glLineWidth(static_cast<GLfloat>(LineWidth));
    if (PointSmooth != 0) glEnable(GL_POINT_SMOOTH);
    else glDisable(GL_POINT_SMOOTH);
    glPointSize(static_cast<GLfloat>(PointSize));
}

void CPolygonWnd::Draw(double t, CSceneView*) {
    // The lists are compiled in the context that draws first; the scene's
    // views share them.
    EnsureLists();
    // The four pushes are undone by the loop of four pops at the end; another push needs a higher
    // count there.
    glPushAttrib(GL_TEXTURE_BIT);
    glPushAttrib(GL_POLYGON_BIT);
    glPushAttrib(GL_LINE_BIT);
    glPushAttrib(GL_POINT_BIT);
    Apply2D(t);
    glFrontFace(static_cast<GLenum>(FrontFace));
    glPolygonMode(GL_FRONT, static_cast<GLenum>(FrontFill));
    glPolygonMode(GL_BACK, static_cast<GLenum>(BackFill));
    // With a colour missing somewhere, the shade model in force is left alone.
    if (ColoursIncomplete == 0) glShadeModel(static_cast<GLenum>(ShadeModel));
    ApplyLineAndPointStyle();
    // The face count is tested again because Load can restore a mode of 3 from the record while
    // the file now holds another number of faces.
    if (NormalMode == 3 && data_.faces == 1 && data_.largest >= 3 && data_.counts[0] >= 3) {
        const auto n = CornerNormal(data_.points[data_.At(0, 0)], data_.points[data_.At(0, 1)], data_.points[data_.At(0, 2)]);
        // A direction turns with the object; its shift and size would move
        // or stretch a point, not a direction.
        Placement turn = PlacementAt(t);
        turn.scale = {1, 1, 1};
        turn.shift = {0, 0, 0};
        // The normal is flipped when it would point to negative z after the object's turn. For an
        // unturned face with normal 0,0,-1 the sign is -1 and GL receives 0,0,1. The test uses the
        // turned vector but the untouched one is passed on, since GL applies the object's rotation
        // itself. As the turn depends on t, this cannot be compiled into the list.
        const double sign = turn.Forward({n[0], n[1], n[2]}).z < 0 ? -1.0 : 1.0;
        glNormal3d(sign * n[0], sign * n[1], sign * n[2]);
    }
    DrawFaces(false);
    for (int k = 0; k < 4; ++k) glPopAttrib();
}

// Draws the geometry-only version without texture, fill or normal setup. The two pushes cover what
// ApplyLineAndPointStyle changes.
void CPolygonWnd::DrawUnlit(double, CSceneView*) {
    if (ShadowEnabled == 0) return;
    EnsureLists();
    glPushAttrib(GL_LINE_BIT);
    glPushAttrib(GL_POINT_BIT);
    ApplyLineAndPointStyle();
    DrawFaces(true);
    glPopAttrib();
    glPopAttrib();
}

// Only swaps the tree icon and hands result back unchanged, so it can wrap another call's return
// value.
int CPolygonWnd::MarkHidden(int result, int) {
    if (SceneServices* host = services(); host != nullptr && TreeItem != nullptr) host->SetTreeItemIcon(TreeItem, "TRV_ICON_POLYGON_HIDDEN");
    return result;
}

int CPolygonWnd::MarkShown(int result, int) {
    if (SceneServices* host = services(); host != nullptr && TreeItem != nullptr) host->SetTreeItemIcon(TreeItem, "TRV_ICON_POLYGON");
    return result;
}

// The flag is cleared first, so a draw made during the base call would already rebuild.
void CPolygonWnd::UpdateObject(CSceneView* only, int page, int flag) {
    lists_current_ = false;
    CGlyphWnd::UpdateObject(only, page, flag);
}

// Returns 1 even if the default file cannot be read; the object is then placed with an empty
// shape.
int CPolygonWnd::PlaceInRect(CRect rect, int hint) {
    CGlyphWnd::PlaceInRect(rect, hint);
    ObjectKind = 1;
    ReadFile(DefaultFile("Cube.pol"));
    return 1;
}

// BeginGL and EndGL bracket the release because no context need be current here. If GL cannot be
// entered, the names are still cleared, so a later draw builds new ones instead of using stale
// names.
int CPolygonWnd::DeleteGLLists() {
    SceneServices* host = services();
    if ((full_list_ != 0 || shadow_list_ != 0 || buffered_) && host != nullptr && host->BeginGL()) {
        ReleaseDrawing();
        host->EndGL();
    }
    full_list_ = shadow_list_ = 0;
    full_buffers_.Forget();
    shadow_buffers_.Forget();
    buffered_ = lists_current_ = false;
    return CGlyphWnd::DeleteGLLists();
}

// The GL names are not copied; the target builds its own drawing at its next draw. NormalMode and
// ColoursIncomplete are copied and not classified anew, because after Load they can differ from
// what Classify would find.
void CPolygonWnd::CopyTo(CPlot3DObject* other) const {
    CGlyphWnd::CopyTo(other);
    auto* polygon = dynamic_cast<CPolygonWnd*>(other);
    if (polygon == nullptr || polygon == this) return;
    CTextureObject::CopyTo(polygon);
    polygon->ObjectKind = ObjectKind;
    polygon->data_ = data_;
    polygon->file_hash_ = file_hash_;
    polygon->NormalMode = NormalMode;
    polygon->ColoursIncomplete = ColoursIncomplete;
    polygon->PolygonFile = PolygonFile;
    polygon->FrontFace = FrontFace;
    polygon->FrontFill = FrontFill;
    polygon->BackFill = BackFill;
    polygon->ShadeModel = ShadeModel;
    polygon->LineWidth = LineWidth;
    polygon->LineSmooth = LineSmooth;
    polygon->PointSize = PointSize;
    polygon->PointSmooth = PointSmooth;
    polygon->lists_current_ = false;
}

// Writes the path, face counts and hash but not the points, which Load reads again from the file.
// The order of fields must match Load exactly.
void CPolygonWnd::Store(platform::Archive& a) {
    CGlyphWnd::Store(a);
    const std::string app_dir = services() != nullptr ? services()->AppDir() : std::string();
    CTextureObject::Store(a, app_dir);
    a << ObjectKind << static_cast<std::int32_t>(data_.faces) << static_cast<std::int32_t>(data_.largest) << ColoursIncomplete
      << NormalMode << app_dir << PolygonFile << FrontFace << FrontFill << BackFill << ShadeModel << LineWidth << LineSmooth
      << PointSize << PointSmooth;
    // The file as the project shows it, so that a changed file is noticed.
    a << file_hash_;
}

void CPolygonWnd::Load(platform::Archive& a) {
    CGlyphWnd::Load(a);
    const std::string app_dir = services() != nullptr ? services()->AppDir() : std::string();
    CTextureObject::Load(a, app_dir);
    std::int32_t faces = 0, largest = 0;
    // The face count only decides whether the file is read at all, and largest is read just to
    // move past it in the archive.
    a >> ObjectKind >> faces >> largest >> ColoursIncomplete >> NormalMode;
    const std::string stored_dir = a.read_string();
    std::string file = a.read_string();
    a >> FrontFace >> FrontFill >> BackFill >> ShadeModel >> LineWidth >> LineSmooth >> PointSize >> PointSmooth;
    std::uint32_t stored_hash = 0;
    a >> stored_hash;
    lorvex::CheckInstallationDir(file, app_dir, stored_dir);
    // ReadFile runs Classify, which overwrites both members, so the record's values are kept aside
    // here and put back below.
    const std::int32_t incomplete = ColoursIncomplete, mode = NormalMode;
    data_ = PolygonData{};
    file_hash_ = 0;
    if (!file.empty() && faces > 0) {
        ReadFile(file);  // sets file_hash_ from the bytes as they are now
        const std::string notice = ChangedShapeNotice(file, stored_hash, file_hash_);
        if (!notice.empty()) platform::ask(notice, platform::PromptKind::ok, platform::PromptSeverity::warning);
    }
    // Keeping the stored hash means that saving again without a new read of the file repeats the
    // notice at the next load. A record with hash 0 takes the hash of the file just read.
    if (stored_hash != 0) file_hash_ = stored_hash;
    PolygonFile = file;
    // The record's own classification stands, so that it is written back as read.
    ColoursIncomplete = incomplete;
    NormalMode = mode;
    lists_current_ = false;
    (void)largest;
}

void CPolygonWnd::Import(const glemmar::CImportScene& record, int s, int i) {
    CGlyphWnd::Import(record, s, i);
    ImportTexture(*this, record, s, i);
    if (record.ObjectSceneFiles) ReadFile(record.ObjectSceneFiles->GetVal(1, i, s));
}

// ---- walls -----------------------------------------------------------------

int CWallWnd::PlaceInRect(CRect rect, int hint) {
    // Goes straight to the CGlyphWnd placement, so the cube file is not read first.
    CGlyphWnd::PlaceInRect(rect, hint);
    if (const CSceneCtrl* scene = owner()) {
        const double d = scene->LimitNear.ValueOr(0, 1), f = scene->LimitFar.ValueOr(0, -1);
        // Places the wall at 80 percent of half the depth: near 1 and far -1 give 0.8 * -2 / 2 =
        // -0.8. Without a scene the offset stays as the base placement left it.
        OffsetZ.SetValue(0.8 * (f - d) / 2);
    }
    AngleX.SetValue(0);
    AngleY.SetValue(0);
    AngleZ.SetValue(0);
    ObjectKind = 2;
    ReadFile(DefaultFile("Wall.pol"));
    return 1;
}

// Fills m, in GL column order, with the projection from the light onto the plane of the wall's
// first face; only that face's first three corners count. The caller should use m for shadows only
// when the result is true.
bool CWallWnd::GetShadowMatrix(const CGlyphWnd& light, double m[16], double t) const {
    const PolygonData& data = Data();
    if (data.faces < 1 || data.largest < 3 || data.counts[0] < 3) {
        // No plane to cast on: the matrix is the identity, and false says so.
        for (int k = 0; k < 16; ++k) m[k] = k % 5 == 0 ? 1.0 : 0.0;
        return false;
    }
    std::vector<Vec3> origin{{0, 0, 0}};
    // The light's position is where its own placement puts the origin at time t.
    light.TransformPoints(origin, t, 0);
    const double L[4] = {origin[0].x, origin[0].y, origin[0].z, OffsetW.ValueOr(t, 1)};
    const double k = DataScale.ValueOr(0, 1);
    std::vector<Vec3> p;
    for (int j = 0; j < 3; ++j) {
        const auto& q = data.points[data.At(0, j)];
        p.push_back({q[0] * k, q[1] * k, q[2] * k});
    }
    TransformPoints(p, t, 0);
    const auto array = [](const Vec3& v) { return std::array<double, 3>{v.x, v.y, v.z}; };
    std::array<double, 3> n = CornerNormal(array(p[0]), array(p[1]), array(p[2]));
    const double toward = (L[0] - p[0].x) * n[0] + (L[1] - p[0].y) * n[1] + (L[2] - p[0].z) * n[2];
    // A negative value means the light is behind the face. Swapping the outer corners reverses the
    // winding, so the normal computed again below also faces the light.
    if (toward < 0) {
        for (double& c : n) c = -c;
        std::swap(p[0], p[2]);
    }
    // Moves the plane slightly towards the light, so that shadows do not lie at the same depth as
    // the wall and flicker with it.
    for (Vec3& q : p) q = {q.x + 0.01 * n[0], q.y + 0.01 * n[1], q.z + 0.01 * n[2]};
    const std::array<double, 3> abc = CornerNormal(array(p[0]), array(p[1]), array(p[2]));
    // Plane coefficients a, b, c, d, with d chosen so that the sum is zero for points on the
    // plane.
    const double P[4] = {abc[0], abc[1], abc[2], -(p[2].x * abc[0] + p[2].y * abc[1] + p[2].z * abc[2])};
    const double dot = P[0] * L[0] + P[1] * L[1] + P[2] * L[2] + P[3] * L[3];
    // The matrix is dot times the identity minus the product of L and P. With plane z = 0 and
    // light 0,0,2,1, dot is 2; the point 1,0,1,1 becomes 2,0,2,2 minus 0,0,2,1, which is 2,0,0,1,
    // where the ray through it meets the plane.
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) m[4 * j + i] = (i == j ? dot : 0.0) - L[i] * P[j];
    return true;
}

}  // namespace trevik
