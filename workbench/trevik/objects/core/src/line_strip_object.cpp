/*
 * Scene object that draws the line strips of a file through two OpenGL display lists, one with
 * colours and texture coordinates and one with bare vertices for the unlit pass. Changes to the
 * data or settings just clear `lists_current_`; the next draw compiles both lists again, when a GL
 * context is at hand. The object also keeps the file's path and hash, which go into the project so
 * that loading can read the file again and report a change. Store and Load must handle the same
 * fields in the same order.
 */
#include "trevik/objects/line_strip_object.h"

#include <GL/gl.h>

#include "glemmar/import_objects.h"
#include "lorvex/paths.h"
#include "platform/archive.h"
#include "platform/prompt.h"
#include "trevik/objects/quadric.h"
#include "trevik/objects/shape_files.h"

namespace trevik {

CLineStripWnd::CLineStripWnd(CSceneCtrl* owner, CPlot3DObject* parent, CSceneWnd* container)
    : CGlyphWnd(owner, parent, container), CTextureObject(1) {}

CLineStripWnd::~CLineStripWnd() = default;

// The path is kept even when reading fails, with empty data beside it. The hash is taken from the
// file afterwards and the lists are marked stale, so a draw cannot show the previous shape.
void CLineStripWnd::ReadFile(const std::string& path) {
    LineFile = path;
    if (ReadLineStripFile(path, data_) == 0) data_ = LineStripData{};
    file_hash_ = ShapeFileHash(path);
    lists_current_ = false;
}

// The hash comes from the file at `path` as it stands on disk now, not from the data passed in.
void CLineStripWnd::SetData(LineStripData data, const std::string& path) {
    data_ = std::move(data);
    LineFile = path;
    file_hash_ = ShapeFileHash(path);
    lists_current_ = false;
}

// Fills one list. The scale is taken at t = 0 and multiplied into the vertices, so a changed scale
// shows only after the lists are compiled again. With `plain` set no colour or texture coordinate
// is recorded, and the caller's current colour stays in force.
void CLineStripWnd::Compile(unsigned list, bool plain) {
    const double f = DataScale.ValueOr(0, 1);
    // The file's texture coordinates are recorded only while texturing is enabled and Generation
    // is 0.
    const bool texture_coordinates = Enabled != 0 && Generation == 0;
    glNewList(list, GL_COMPILE);
    for (std::size_t l = 0; l < data_.points.size(); ++l) {
        glBegin(GL_LINE_STRIP);
        for (const LinePoint& p : data_.points[l]) {
            if (!p.HasColour()) ColoursIncomplete = 1;
            if (!plain) {
                if (texture_coordinates && p.s != kNoValue) glTexCoord1d(p.s);
                // A point without colour takes the colour last set.
                if (p.HasColour()) glColor4d(p.colour[0], p.colour[1], p.colour[2], p.colour[3]);
            }
            glVertex3d(f * p.xyz[0], f * p.xyz[1], f * p.xyz[2]);
        }
        glEnd();
    }
    glEndList();
}

// Needs a current GL context. A name that still exists is used again, since glNewList replaces its
// contents; a name the context no longer knows gets a new one. If glGenLists yields 0, nothing is
// compiled.
void CLineStripWnd::EnsureLists() {
    if (lists_current_ && glIsList(full_list_) && glIsList(shadow_list_)) return;
    if (full_list_ == 0 || !glIsList(full_list_)) full_list_ = glGenLists(1);
    if (shadow_list_ == 0 || !glIsList(shadow_list_)) shadow_list_ = glGenLists(1);
    if (full_list_ == 0 || shadow_list_ == 0) return;
    Compile(full_list_, false);
    Compile(shadow_list_, true);
    lists_current_ = true;
}

void CLineStripWnd::Draw(double t, CSceneView*) {
    EnsureLists();
    if (!lists_current_) return;
    // Saves the texture and line state that is changed below. The current colour is not among it,
    // so after the call it stays what the list set last.
    glPushAttrib(GL_TEXTURE_BIT | GL_LINE_BIT);
    Apply1D(t);
    if (SmoothLines == 1) glEnable(GL_LINE_SMOOTH);
    else glDisable(GL_LINE_SMOOTH);
    // The width is read at every draw, outside the list, so it can vary with t without a new
    // compilation.
    glLineWidth(static_cast<GLfloat>(LineWidth.ValueOr(t, 1)));
    glCallList(full_list_);
    glPopAttrib();
}

void CLineStripWnd::DrawUnlit(double t, CSceneView*) {
    if (ShadowEnabled == 0) return;
    EnsureLists();
    if (!lists_current_) return;
    glPushAttrib(GL_LINE_BIT);
    if (SmoothLines == 1) glEnable(GL_LINE_SMOOTH);
    else glDisable(GL_LINE_SMOOTH);
    glLineWidth(static_cast<GLfloat>(LineWidth.ValueOr(t, 1)));
    glCallList(shadow_list_);
    glPopAttrib();
}

int CLineStripWnd::MarkHidden(int result, int) {
    if (SceneServices* host = services(); host != nullptr && TreeItem != nullptr)
        host->SetTreeItemIcon(TreeItem, "TRV_ICON_LINESTRIPE_HIDDEN");
    return result;
}

int CLineStripWnd::MarkShown(int result, int) {
    if (SceneServices* host = services(); host != nullptr && TreeItem != nullptr)
        host->SetTreeItemIcon(TreeItem, "TRV_ICON_LINESTRIPE");
    return result;
}

// Scale and texture settings are compiled into the lists, so an update has to make them stale
// before the views are refreshed.
void CLineStripWnd::UpdateObject(CSceneView* only, int page, int flag) {
    lists_current_ = false;
    CGlyphWnd::UpdateObject(only, page, flag);
}

int CLineStripWnd::PlaceInRect(CRect rect, int hint) {
    CGlyphWnd::PlaceInRect(rect, hint);
    std::string folder = services() != nullptr ? services()->AppDir() : std::string();
    lorvex::CheckPathSyntax(folder);
    folder += "Scene Data/Line Stripes";
    // The file name is joined directly to the folder, so the folder must end in a separator by
    // this point.
    lorvex::CheckPathSyntax(folder);
    ReadFile(folder + "Cube.lin");
    return 1;
}

// Deleting needs the context from BeginGL, and EndGL is called only when BeginGL succeeded. The
// names are cleared in either case, so the next draw asks for new ones.
int CLineStripWnd::DeleteGLLists() {
    SceneServices* host = services();
    if ((full_list_ != 0 || shadow_list_ != 0) && host != nullptr && host->BeginGL()) {
        if (full_list_ != 0) glDeleteLists(full_list_, 1);
        if (shadow_list_ != 0) glDeleteLists(shadow_list_, 1);
        host->EndGL();
    }
    full_list_ = shadow_list_ = 0;
    lists_current_ = false;
    return CGlyphWnd::DeleteGLLists();
}

void CLineStripWnd::CopyTo(CPlot3DObject* other) const {
    CGlyphWnd::CopyTo(other);
    auto* strip = dynamic_cast<CLineStripWnd*>(other);
    if (strip == nullptr || strip == this) return;
    CTextureObject::CopyTo(strip);
    strip->data_ = data_;
    strip->file_hash_ = file_hash_;
    strip->ColoursIncomplete = ColoursIncomplete;
    strip->LineFile = LineFile;
    strip->SmoothLines = SmoothLines;
    LineWidth.CopyTo(&strip->LineWidth);
    // The list names are not copied: the copy compiles its own, and two objects do not delete the
    // same list.
    strip->lists_current_ = false;
}

void CLineStripWnd::Store(platform::Archive& a) {
    CGlyphWnd::Store(a);
    const std::string app_dir = services() != nullptr ? services()->AppDir() : std::string();
    CTextureObject::Store(a, app_dir);
    // The installation folder is stored next to the file path because Load passes both to
    // CheckInstallationDir before it opens the file.
    a << static_cast<std::int32_t>(data_.lines) << static_cast<std::int32_t>(data_.largest) << ColoursIncomplete << app_dir
      << LineFile << SmoothLines;
    LineWidth.Store(a);
    // The file as the project shows it, so that a changed file is noticed.
    a << file_hash_;
}

void CLineStripWnd::Load(platform::Archive& a) {
    CGlyphWnd::Load(a);
    const std::string app_dir = services() != nullptr ? services()->AppDir() : std::string();
    CTextureObject::Load(a, app_dir);
    std::int32_t lines = 0, largest = 0;
    a >> lines >> largest >> ColoursIncomplete;
    const std::string stored_dir = a.read_string();
    std::string file = a.read_string();
    a >> SmoothLines;
    LineWidth.Load(a);
    std::uint32_t stored_hash = 0;
    a >> stored_hash;
    lorvex::CheckInstallationDir(file, app_dir, stored_dir);
    const std::int32_t incomplete = ColoursIncomplete;
    data_ = LineStripData{};
    file_hash_ = 0;
    // A project saved with no lines does not read its file, so no message about that file appears
    // on loading.
    if (!file.empty() && lines > 0) {
        ReadFile(file);  // sets file_hash_ from the bytes as they are now
        const std::string notice = ChangedShapeNotice(file, stored_hash, file_hash_);
        if (!notice.empty()) platform::ask(notice, platform::PromptKind::ok, platform::PromptSeverity::warning);
    }
    LineFile = file;
    // A project written again keeps the hash it was read with until the
    // file is taken anew.
    if (stored_hash != 0) file_hash_ = stored_hash;
    ColoursIncomplete = incomplete;
    (void)largest;
    lists_current_ = false;
}

void CLineStripWnd::Import(const glemmar::CImportScene& record, int s, int i) {
    CGlyphWnd::Import(record, s, i);
    ImportTexture(*this, record, s, i);
    // Without a file table in the record the object keeps the data it has.
    if (record.ObjectSceneFiles) ReadFile(record.ObjectSceneFiles->GetVal(1, i, s));
}

}  // namespace trevik
