/*
 * Lays out, draws, edits and imports a block of formatted text turned about an anchor point.
 * LayoutText measures the lines and derives the corners and the upright box from the text and its
 * angle, and Draw then makes that box the region's rectangle. When the rectangle differs from the
 * box at the next Draw, the region was moved or resized, and the anchor and font sizes are adapted
 * before the new layout. Editing and import change only the text data and leave the layout to
 * Draw.
 */
#include "text_region.h"

#include <QFontMetricsF>
#include <QPainter>

#include <algorithm>
#include <cmath>

#include "fenwic/numeric.h"
#include "glemmar/containers.h"
#include "glemmar/import_objects.h"
#include "page_ctrl.h"
#include "page_fonts.h"
#include "page_pens.h"
#include "page_tree.h"
#include "text_editor.h"
#include "trevik/pages/editor_geometry.h"
#include "trevik/pages/region_kinds.h"
#include "trevik/pages/symbol_font.h"
#include "trevik_frame.h"

namespace trevik {

using fenwic::NINT;

namespace {

constexpr double kPi = 3.1415926532893;

// The static inside the function is built at first use, so a runner can be set at any point of
// start-up. While it is empty, EditProperties opens the built-in editor.
CTextWnd::TextEditorRunner& runner() {
    static CTextWnd::TextEditorRunner instance;
    return instance;
}

QFont RunFont(const CharFormat& f, int cell) {
    FontEffects effects;
    effects.weight = (f.dwEffects & kEffectBold) != 0 ? 700 : 400;
    effects.italic = (f.dwEffects & kEffectItalic) != 0;
    effects.underline = (f.dwEffects & kEffectUnderline) != 0;
    effects.strike_out = (f.dwEffects & kEffectStrikeOut) != 0;
    return CellFont(DrawnFamily(f.face()), cell, effects);
}

}  // namespace

void CTextWnd::SetEditorRunner(TextEditorRunner r) { runner() = std::move(r); }

CTextWnd::CTextWnd(CPlot2DView* owner, CPageCtrl* editor) : CRegionWnd(owner, editor) {}

// Puts the anchor at the top left of the region; ImportData also ends with this.
int CTextWnd::InitNew(int) {
    const CRect r = GetRegionRect();
    text.anchor = {r.left, r.top};
    return 1;
}

// Computes line extents, corners and box, and fills runs if given. Two passes are needed because a
// baseline depends on its own line's ascent, which is known only after the runs are measured. The
// first pass stores the extents with SetExtent and the second places the lines with them.
void CTextWnd::LayoutText(std::vector<LaidRun>* runs) {
    const double theta = text.angle * kPi / 180.0;
    const double c = std::cos(theta), s = std::sin(theta);
    const CPoint a = text.anchor;
    // Turns a point about the anchor, counter-clockwise on screen, where y grows downwards. At 90
    // degrees a point 10 to the right of the anchor ends up 10 above it.
    const auto turn = [&](double x, double y) {
        return CPoint{a.x + NINT((x - a.x) * c + (y - a.y) * s), a.y + NINT((a.x - x) * s + (y - a.y) * c)};
    };
    CRect box{a.x, a.y, a.x, a.y};
    for (int pass = 0; pass < 2; ++pass) {
        const bool second = pass == 1;
        // The baseline of the first line runs through the anchor; later ones follow by the descent
        // of the line above plus their own ascent.
        double baseline = a.y;
        bool box_started = false;
        for (std::size_t L = 0; L < text.lines.size(); ++L) {
            CCharLine& line = *text.lines[L];
            if (L > 0) baseline += text.lines[L - 1]->descent() + line.ascent();
            double pen = a.x;
            int ascent = 0, descent = 0;
            double width = 0;
            double line_top = baseline;
            bool first_run = true;
            for (int p = 1; p < line.GetCount();) {
                const CharFormat& f = line.GetCharFormat(p);
                // Neighbouring characters with the same run start share a format and are measured
                // and drawn as one piece.
                int q = p + 1;
                while (q < line.GetCount() && line.GetRunStart(q) == line.GetRunStart(p)) ++q;
                std::vector<std::uint8_t> bytes;
                for (int k = p; k < q; ++k) bytes.push_back(line.GetChar(k));
                const QFont font = RunFont(f, Points(f.yHeight / 20.0));
                const QFontMetricsF metrics(font);
                const QString run_text = DecodeText(bytes, f.face());
                const double offset = Points(f.yOffset / 20.0);
                // A positive offset raises the run, so it makes the top smaller.
                const double top = baseline - metrics.ascent() - offset;
                if (first_run) {
                    line_top = top;
                    first_run = false;
                } else {
                    line_top = std::min(line_top, top);
                }
                // Positions from the first pass may rest on old extents, so runs are collected
                // only in the second.
                if (second && runs != nullptr)
                    runs->push_back({[&] {
                                         const CPoint t = turn(pen, top);
                                         return QPoint(t.x, t.y);
                                     }(),
                                     font, ToColor(f.crTextColor), run_text});
                const double advance = metrics.horizontalAdvance(run_text);
                pen += advance;
                width += advance;
                ascent = std::max(ascent, NINT(metrics.ascent()));
                // The leading counts as descent, so it widens the gap to the next line and the
                // box.
                descent = std::max(descent, NINT(metrics.descent() + metrics.leading()));
                p = q;
            }
            if (second) {
                if (!box_started) {
                    // Line 0 sets the box's top; without characters it
                    // starts at the anchor.
                    box = CRect{a.x, NINT(line_top), a.x, NINT(line_top)};
                    box_started = true;
                }
                box.right = std::max(box.right, a.x + NINT(width));
                // The box grows by the height of each line: two lines with ascent 12 and descent 4
                // make it 32 high.
                box.bottom += ascent + descent;
            }
            line.SetExtent(ascent, descent);
        }
    }
    const CPoint tl = turn(box.left, box.top), tr = turn(box.right, box.top), bl = turn(box.left, box.bottom),
                 br = turn(box.right, box.bottom);
    // The order is top left, top right, bottom left, bottom right. Draw relies on the first two
    // being the ends of the top edge.
    text.corners = {tl, tr, bl, br};
    // The upright rectangle around the turned corners, which is larger than the text itself at
    // slanted angles.
    text.box = CRect{std::min({tl.x, tr.x, bl.x, br.x}), std::min({tl.y, tr.y, bl.y, br.y}),
                     std::max({tl.x, tr.x, bl.x, br.x}), std::max({tl.y, tr.y, bl.y, br.y})};
}

// Takes over a moved or resized rectangle, lays out the text and paints it. With a negative mode
// or without a page context it only does the layout and still updates the region.
int CTextWnd::Draw(int mode) {
    const CRect r = GetRegionRect();
    const CRect b = text.box;
    // Before the first layout the box is empty and there is nothing to scale from; the test also
    // keeps the divisions below from dividing by zero.
    if (!IsRectEmpty(b) && !IsRectEmpty(r) && !(r == b)) {
        // Moved or resized: the anchor and corners keep their places in
        // the box, and the glyphs scale with its top edge.
        const auto map = [&](CPoint p) {
            // A point keeps its share of the box: with the box from 100 to 200 and the region from
            // 100 to 300, x = 150 has the share 0.5 and moves to 200.
            const double fx = static_cast<double>(p.x - b.left) / b.Width(), fy = static_cast<double>(p.y - b.top) / b.Height();
            return CPoint{r.left + NINT(r.Width() * fx), r.top + NINT(r.Height() * fy)};
        };
        const CPoint tl = map(text.corners[0]), tr = map(text.corners[1]);
        // Both edge lengths must be taken before the corners are overwritten below.
        const double old_edge = std::hypot(text.corners[1].x - text.corners[0].x, text.corners[1].y - text.corners[0].y);
        const double new_edge = std::hypot(tr.x - tl.x, tr.y - tl.y);
        text.anchor = map(text.anchor);
        for (CPoint& corner : text.corners) corner = map(corner);
        if (old_edge > 0 && new_edge != old_edge)
            for (auto& line : text.lines) line->ScaleSizes(new_edge / old_edge);
    }
    std::vector<LaidRun> runs;
    PageDC* dc = GetPageDC();
    const bool paint = mode >= 0 && dc != nullptr;
    LayoutText(paint ? &runs : nullptr);
    // Makes the region equal to the box, so the next Draw finds no difference and does not scale
    // again. After a resize the region therefore fits the text and not exactly the rectangle that
    // was dragged.
    SetRegionRect(text.box);
    if (!paint) return 1;
    QPainter& p = dc->painter();
    for (const LaidRun& run : runs) {
        p.save();
        p.setFont(run.font);
        p.setPen(run.colour);
        p.translate(run.top_left);
        // QPainter turns clockwise for positive angles, so the sign is reversed to match
        // LayoutText. The run's top left is already turned and serves as the origin.
        p.rotate(-text.angle);
        // drawText expects the baseline, which lies one ascent below the top of the run.
        p.drawText(QPointF(0, QFontMetricsF(run.font).ascent()), run.text);
        p.restore();
    }
    return 1;
}

int CTextWnd::SetHiddenIcon() {
    SetTreeIcon(tree_item, "TRV_ICON_TEXT_HIDDEN");
    return 1;
}

int CTextWnd::SetShownIcon() {
    SetTreeIcon(tree_item, "TRV_ICON_TEXT");
    return 1;
}

int CTextWnd::EditProperties() {
    // The editor works on copies, so a cancelled edit leaves the region as it was.
    TextLines lines = CopyLines(text.lines);
    int angle = text.angle;
    const bool confirmed = runner() ? runner()(lines, angle) : RunTextEditor(lines, angle, 11);
    if (!confirmed) return 0;
    text.lines = std::move(lines);
    text.angle = angle;
    return 1;
}

void CTextWnd::CopyTo(CRegionWnd& target) const {
    auto* other = dynamic_cast<CTextWnd*>(&target);
    // A target of another kind is left unchanged.
    if (other == nullptr) return;
    other->text.angle = text.angle;
    // Box, anchor and corners belong together: Draw maps the last two from the box to the region,
    // so copying just some of them would misplace the text.
    other->text.box = text.box;
    other->text.anchor = text.anchor;
    other->text.corners = text.corners;
    other->text.lines = CopyLines(text.lines);
}

void CTextWnd::ImportData(const ImportedGraph& graph, int label, const ImportedSource&) {
    // Labels count from 1, and at throws for a number out of range.
    const ImportedText& received = graph.texts.at(static_cast<std::size_t>(label - 1));
    const std::string& label_text = received.text;
    text.angle = NINT(received.angle);
    const double size = received.size;
    const std::uint32_t colour = received.color;
    // A face this machine lacks is drawn (and kept) in the default one.
    const std::string& wanted = received.font;
    const std::string face = DrawnFamily(wanted).toStdString();
    CharFormat f;
    f.cbSize = kFormatSize;
    f.dwMask = kMaskSize | kMaskColor | kMaskFace | kMaskOffset | kMaskCharSet;
    // The size comes in points and is stored in twips: 12 becomes 240.
    f.yHeight = NINT(size * 20);
    f.crTextColor = colour;
    f.set_face(face);
    CharFormat symbol = f;
    symbol.set_face("Symbol");
    symbol.bCharSet = kSymbolCharSet;
    auto line = std::make_unique<CCharLine>();
    const std::u32string characters = QString::fromStdString(label_text).toStdU32String();
    // Text sent in the Symbol face is written in that face's encoding ("G"
    // is the capital gamma of a band label); in any other face, letters the
    // code page lacks (Greek, mathematical signs) come in the Symbol face
    // when it has them.
    const bool sent_as_symbol = wanted == "Symbol";
    for (char32_t u : characters) {
        // The character's byte in the face it was sent in, -1 without one.
        const bool in_symbol = u < 0x100 && SymbolToUnicode(static_cast<std::uint8_t>(u)) != U'\uFFFD';
        const int own = sent_as_symbol ? (in_symbol ? static_cast<int>(u) : -1) : UnicodeToAnsi(u);
        const CharFormat& own_format = sent_as_symbol ? symbol : f;
        // A Greek alpha sent in an ordinary face has no byte there and goes in with the symbol
        // format, at the same size and colour. A character found in neither encoding becomes a
        // question mark.
        if (own >= 0) line->AppendChar(static_cast<std::uint8_t>(own), own_format);
        else if (const int sym = UnicodeToSymbol(u); sym >= 0) line->AppendChar(static_cast<std::uint8_t>(sym), symbol);
        else line->AppendChar('?', own_format);
    }
    text.lines.clear();
    text.lines.push_back(std::move(line));
    InitNew(0);
}

void RegisterTextRegion() {
    // The factory ignores its number argument, since text regions have no variants.
    RegisterRegionKind(kRegionText, {"Text", "TRV_ICON_TEXT", false, [](CPlot2DView* v, CPageCtrl* e, int) {
                                         return std::make_unique<CTextWnd>(v, e);
                                     }});
}

}  // namespace trevik
