/*
 * Turns an axis's settings into tick geometry, labels and OpenGL display lists, and draws, saves
 * and copies the axis. Placement, updates, loading and copying change the settings and then call
 * Rebuild, which computes tick values and label frames without OpenGL and marks the lists stale.
 * Compiling waits until Draw or DrawUnlit, because it needs a current context. Drawing therefore
 * relies on ticks_, geometry_ and labels_ belonging to the same rebuild, and a changed setting
 * shows only after another one.
 */
#include "trevik/graphs3d/axis3d_wnd.h"

#include <GL/gl.h>

#include <QGuiApplication>

#include <cmath>
#include <cstring>

#include "platform/archive.h"
#include "platform/prompt.h"
#include "trevik/graphs3d/gl_drawing.h"
#include "trevik/graphs3d/graph3d_wnd.h"
#include "trevik/graphs3d/layer3d_wnd.h"

namespace trevik {

namespace {

// Collects nothing: the tick frames without drawing.
class NoLines : public AxisLineSink {
public:
    void Segment(const P3&, const P3&) override {}
    void Loop(const std::vector<P3>&) override {}
};

double Distance(const P3& a, const P3& b) { return std::hypot(b[0] - a[0], b[1] - a[1], b[2] - a[2]); }

void StoreP3(platform::Archive& a, const P3& p) { a << p[0] << p[1] << p[2]; }
void LoadP3(platform::Archive& a, P3& p) { a >> p[0] >> p[1] >> p[2]; }

}  // namespace

std::string LabelFontRecord::FaceName() const { return std::string(face.data(), strnlen(face.data(), face.size())); }

// Copies at most one byte less than the array holds, so the zero fill always leaves a terminator.
// A longer name is cut. FaceName() still bounds its search by the array size, since Load fills the
// array with raw bytes.
void LabelFontRecord::SetFaceName(const std::string& name) {
    face.fill('\0');
    std::memcpy(face.data(), name.data(), std::min(name.size(), face.size() - 1));
}

CAxis3DWnd::CAxis3DWnd(CSceneCtrl* owner, CPlot3DObject* parent, CSceneWnd* container, CLayer3DWnd* layer, int role,
                       int orientation, int kind)
    : CGlyphWnd(owner, parent, container), Role(role), Kind(kind), Orientation(orientation), layer_(layer) {
    LightingMode = 0;
    // The label face: the first of the usual faces; the outline font puts
    // an installed face in its place when it is missing.
    FaceName = "Arial";
    Font.SetFaceName(FaceName);
}

CAxis3DWnd::~CAxis3DWnd() = default;

// Rebuild and CompileLists both take their settings from here, so the frames that place the labels
// match the lines that are drawn. A new setting that affects ticks has to be added here to reach
// either of them.
AxisTickSettings CAxis3DWnd::TickSettings() const {
    AxisTickSettings s;
    s.kind = Kind;
    s.start = Start;
    s.end = End;
    s.normal = Normal;
    s.sign = DirectionSign;
    s.first = FirstTick;
    s.last = LastTick;
    s.major = MajorCount;
    s.minor = MinorCount;
    s.first_major = FirstMajor != 0;
    s.second_major = SecondMajor != 0;
    s.first_minor = FirstMinor != 0;
    s.second_minor = SecondMinor != 0;
    s.length = MajorLength;
    s.minor_percent = MinorPercent;
    s.angle1 = Angle1;
    s.angle2 = Angle2;
    return s;
}

// The tick values come first because the geometry is built from them. The pass uses a sink that
// draws nothing, so it can run while loading or copying, with no context.
void CAxis3DWnd::Rebuild() {
    ticks_ = ComputeTickValues(From, To, Step, MajorCount);
    NoLines none;
    geometry_ = BuildAxisTicks(TickSettings(), ticks_.values, none);
    lists_current_ = false;
}

// Resets the axis to the defaults of its kind and role; the rectangle is ignored. Lengths follow
// from the distance L between the ends: with L = 2 and a kind up to kAxisY, MajorLength is 0.05,
// LabelSize 0.1 and LabelOffset 0.025. A role other than 1 or 2 keeps its tick counts. With build
// zero the ticks stay as they were, so the caller has to rebuild later.
int CAxis3DWnd::PlaceInRect(CRect, int build) {
    const int graph_kind = layer_ != nullptr ? layer_->Kind() : 1;
    std::array<P3, 8> corners{};
    if (layer_ != nullptr && layer_->graph() != nullptr) corners = layer_->graph()->DefaultCorners();
    ComputeAxisPlacement(Orientation, Kind, graph_kind, corners, Start, End, Normal);
    const double L = Distance(Start, End);
    const bool circular = Kind == kAxisPhi || Kind == kAxisTheta;
    MajorLength = Kind <= kAxisY ? L / 40 : L / 20;
    Angle1 = circular ? 90 : 0;
    Angle2 = circular ? 270 : 180;
    From = 0;
    To = circular ? 360 : 10;
    Step = circular ? 30 : 1;
    FirstTick = 0;
    LastTick = To;
    LabelsAtFirst = Role == 1 ? 1 : 0;
    LabelsAtSecond = 0;
    // The counts agree with the range and step set above: 360 / 30 gives 12 and 10 / 1 gives 10.
    if (Role == 1) {
        MajorCount = circular ? 12 : 10;
        MinorCount = 2;
    } else if (Role == 2) {
        MajorCount = 1;
        MinorCount = 1;
    }
    LabelSize = 2 * MajorLength;
    LabelOffset = MajorLength / 2;
    if (build != 0) Rebuild();
    return 1;
}

// The ticks are rebuilt before the base update. Page 2 also makes the layer's objects map their
// data again, as their positions depend on the axis range.
void CAxis3DWnd::UpdateObject(CSceneView* only, int page, int keep_font) {
    Rebuild();
    if (keep_font == 0 && glyph_base_ != 0) lists_current_ = false;
    // A geometry without ticks is said when it changes, not at every rebuild.
    if (geometry_.message != said_) {
        // An empty message is remembered too, so the same failure is told again if it returns
        // after a good rebuild.
        said_ = geometry_.message;
        if (!said_.empty()) platform::ask(said_, platform::PromptKind::ok, platform::PromptSeverity::error);
    }
    CGlyphWnd::UpdateObject(only, page, 1);
    if (page == 2 && layer_ != nullptr) layer_->RequestRedraw(2);
}

int CAxis3DWnd::DeleteGLLists() {
    SceneServices* host = services();
    if ((lit_list_ != 0 || glyph_base_ != 0) && host != nullptr && host->BeginGL()) {
        // The lit and unlit lists were generated as one pair, so deleting two from the first name
        // frees both.
        if (lit_list_ != 0) glDeleteLists(lit_list_, 2);
        DeleteGlyphLists(glyph_base_);
        host->EndGL();
    }
    lit_list_ = unlit_list_ = glyph_base_ = 0;
    lists_current_ = false;
    return 1;
}

// Does nothing while the lists are current or no context is. In the latter case lists_current_
// stays false, and the callers skip drawing and try again next time.
void CAxis3DWnd::CompileLists() {
    if (lists_current_ || !HasCurrentContext()) return;
    // A name kept from a context that no longer exists fails glIsList, and a new pair is
    // generated.
    if (lit_list_ == 0 || !glIsList(lit_list_)) {
        lit_list_ = glGenLists(2);
        unlit_list_ = lit_list_ + 1;
    }
    if (lit_list_ == 0) return;
    for (unsigned list : {lit_list_, unlit_list_}) {
        glNewList(list, GL_COMPILE);
        GLLineSink lines;
        // After a failed tick computation the list is still compiled, but empty, so calling it
        // draws nothing.
        if (geometry_.message.empty()) BuildAxisTicks(TickSettings(), ticks_.values, lines);
        glEndList();
    }
    labels_.clear();
    if (qGuiApp != nullptr && (LabelsAtFirst != 0 || LabelsAtSecond != 0)) {
        // The face comes from FaceName; Font supplies only the weight and its first flag. This
        // work stays outside the loop above because OpenGL does not allow one list to be defined
        // inside another.
        const GlyphFont font = BuildGlyphFont(FaceName, Font.weight >= 700, Font.flags[0] != 0);
        DeleteGlyphLists(glyph_base_);
        glyph_base_ = CompileGlyphLists(font, Extrusion, OutlineFormat == 1);
        std::vector<double> advances;
        for (const std::string& text : ticks_.texts) advances.push_back(font.Advance(text));
        // The last argument is true only when the second side alone is switched on; with both
        // switched on it is false.
        labels_ = ComputeLabelFrames(geometry_.frames, advances, font.LargestHeight(), LabelSize, LabelOffset,
                                     LabelsAtSecond != 0 && LabelsAtFirst == 0);
    }
    lists_current_ = true;
}

void CAxis3DWnd::Draw(double t, CSceneView*) {
    CompileLists();
    if (!lists_current_) return;
    BeginAppearance(t, 1);
    {
        // The inner block ends the life of `kept` before EndAppearance runs.
        const KeptColourAndNormal kept;
        // Saves the line width and smoothing switch, which glPopAttrib restores for whatever is
        // drawn next.
        glPushAttrib(GL_LINE_BIT);
        if (Smooth == 1) glEnable(GL_LINE_SMOOTH);
        else glDisable(GL_LINE_SMOOTH);
        glLineWidth(static_cast<GLfloat>(Width));
        glCallList(lit_list_);
        if (LabelColourAsObject == 0) {
            // Red is in the low byte. Dividing by 256 would leave full intensity just below 1, so
            // 255 is raised to 256: 128 gives 0.5 and 255 gives exactly 1.
            const auto channel = [](int c) { return (c == 255 ? 256 : c) / 256.0; };
            glColor4d(channel(LabelColour & 0xFF), channel((LabelColour >> 8) & 0xFF), channel((LabelColour >> 16) & 0xFF), 1);
        }
        const bool circular = Kind == kAxisPhi || Kind == kAxisTheta;
        for (std::size_t i = 0; i < labels_.size() && i < ticks_.texts.size(); ++i) {
            if (circular && i + 1 == labels_.size()) continue;  // 360 would cover 0
            const double v = ticks_.values[i];
            // Taking the smaller and larger of the two limits lets a reversed range work: 10 to 0
            // still labels 0 to 10. The margin keeps an end tick that rounding has moved slightly
            // outside.
            if (v < std::min(FirstTick, LastTick) - 1e-10 || v > std::max(FirstTick, LastTick) + 1e-10) continue;
            DrawLabel(glyph_base_, ticks_.texts[i], labels_[i], LabelRotation);
        }
        glPopAttrib();
    }
    EndAppearance(1);
}

// The shadow pass draws the lines without the labels, and only when shadows are enabled.
void CAxis3DWnd::DrawUnlit(double t, CSceneView*) {
    if (ShadowEnabled == 0) return;
    CompileLists();
    if (!lists_current_) return;
    BeginUnlitAppearance(t, 1);
    glPushAttrib(GL_LINE_BIT);
    glLineWidth(static_cast<GLfloat>(Width));
    glCallList(unlit_list_);
    glPopAttrib();
    EndUnlitAppearance(1);
}

// The order and types here are the record's layout, and Load reads them back in the same sequence.
// Ticks, frames and lists are left out since they can be derived.
void CAxis3DWnd::Store(platform::Archive& a) {
    CGlyphWnd::Store(a);
    a << Role << Kind << Orientation << DirectionSign << Name;
    StoreP3(a, Start);
    StoreP3(a, End);
    StoreP3(a, Normal);
    a << MajorCount << MinorCount << Angle1 << Angle2 << FirstMajor << SecondMajor << FirstMinor << SecondMinor
      << MajorLength << MinorPercent << Smooth << Width << LabelColourAsObject << LabelColour << LabelSize << LabelOffset
      << LabelRotation[0] << LabelRotation[1] << LabelRotation[2] << LabelsAtFirst << LabelsAtSecond << OutlineFormat
      << Deviation << Extrusion << Font.height << Font.width << Font.escapement << Font.orientation << Font.weight;
    a.write_bytes(Font.flags);
    a.write_bytes(std::span(reinterpret_cast<const std::uint8_t*>(Font.face.data()), Font.face.size()));
    a << FaceName << From << To << Step << FirstTick << LastTick << ScaleType;
}

void CAxis3DWnd::Load(platform::Archive& a) {
    CGlyphWnd::Load(a);
    a >> Role >> Kind >> Orientation >> DirectionSign >> Name;
    LoadP3(a, Start);
    LoadP3(a, End);
    LoadP3(a, Normal);
    a >> MajorCount >> MinorCount >> Angle1 >> Angle2 >> FirstMajor >> SecondMajor >> FirstMinor >> SecondMinor >>
        MajorLength >> MinorPercent >> Smooth >> Width >> LabelColourAsObject >> LabelColour >> LabelSize >> LabelOffset >>
        LabelRotation[0] >> LabelRotation[1] >> LabelRotation[2] >> LabelsAtFirst >> LabelsAtSecond >> OutlineFormat >>
        Deviation >> Extrusion >> Font.height >> Font.width >> Font.escapement >> Font.orientation >> Font.weight;
    a.read_bytes(Font.flags);
    // The face array is read at its full fixed size, matching what Store writes, whatever the
    // length of the name in it.
    a.read_bytes(std::span(reinterpret_cast<std::uint8_t*>(Font.face.data()), Font.face.size()));
    FaceName = a.read_string();
    a >> From >> To >> Step >> FirstTick >> LastTick >> ScaleType;
    // A count that no axis draws is damage, not an axis.
    if (MajorCount < 0 || MajorCount > 100000 || MinorCount < 0 || MinorCount > 100000)
        throw platform::ArchiveError("the axis \"" + Name + "\": the tick counts " + std::to_string(MajorCount) + ", " +
                                     std::to_string(MinorCount) + " are out of range");
    // Runs only after the counts have passed the check, so a damaged count never reaches the tick
    // computation.
    Rebuild();
    said_ = geometry_.message;  // a loading project says nothing
}

// Copies the settings but not the layer or the list names, which belong to each axis; the target
// then rebuilds its own ticks. A new stored setting needs a line here as well as in Store and
// Load.
void CAxis3DWnd::CopyAxisTo(CAxis3DWnd& o) const {
    // The qualified call avoids virtual dispatch, which would lead back through CopyTo into this
    // method without end.
    CGlyphWnd::CopyTo(&o);
    o.Role = Role;
    o.Kind = Kind;
    o.Orientation = Orientation;
    o.DirectionSign = DirectionSign;
    o.Name = Name;
    o.Start = Start;
    o.End = End;
    o.Normal = Normal;
    o.MajorCount = MajorCount;
    o.MinorCount = MinorCount;
    o.Angle1 = Angle1;
    o.Angle2 = Angle2;
    o.FirstMajor = FirstMajor;
    o.SecondMajor = SecondMajor;
    o.FirstMinor = FirstMinor;
    o.SecondMinor = SecondMinor;
    o.MajorLength = MajorLength;
    o.MinorPercent = MinorPercent;
    o.Smooth = Smooth;
    o.Width = Width;
    o.LabelColourAsObject = LabelColourAsObject;
    o.LabelColour = LabelColour;
    o.LabelSize = LabelSize;
    o.LabelOffset = LabelOffset;
    o.LabelRotation = LabelRotation;
    o.LabelsAtFirst = LabelsAtFirst;
    o.LabelsAtSecond = LabelsAtSecond;
    o.OutlineFormat = OutlineFormat;
    o.Deviation = Deviation;
    o.Extrusion = Extrusion;
    o.Font = Font;
    o.FaceName = FaceName;
    o.From = From;
    o.To = To;
    o.Step = Step;
    o.FirstTick = FirstTick;
    o.LastTick = LastTick;
    o.ScaleType = ScaleType;
    o.Rebuild();
}

// Another axis receives all axis settings; any other object, or this axis itself, gets only the
// base class's copy.
void CAxis3DWnd::CopyTo(CPlot3DObject* other) const {
    if (auto* axis = dynamic_cast<CAxis3DWnd*>(other); axis != nullptr && axis != this) CopyAxisTo(*axis);
    else CGlyphWnd::CopyTo(other);
}

}  // namespace trevik
