#pragma once
// The "Style" page of "Graph Object Properties": the graph frame and its
// colour, and which of the box's six faces are drawn.

#include <array>

#include "glyph_page.h"

class QCheckBox;
class QPushButton;

namespace glemmar {
class CColorList;
}

namespace trevik {

class CGraph3DWnd;

class CGraphStylePage : public CGlyphPage {
    Q_OBJECT
public:
    CGraphStylePage(CGraph3DWnd& graph, CSceneWindow& scene, int page);
    void OnInitDialog() override;
    QCheckBox* frame() const { return frame_; }
    // Faces 1..6: "Near", "Far", "Left", "Right", "Top", "Bottom".
    QCheckBox* face(int f) const { return faces_[static_cast<std::size_t>(f - 1)]; }
    glemmar::CColorList* colours() const { return colours_; }

protected:
    bool Write() override;

private:
    CGraph3DWnd& graph_;
    QCheckBox* frame_;
    glemmar::CColorList* colours_;
    QPushButton* more_;
    std::array<QCheckBox*, 6> faces_{};
};

// The graph kinds' sheets start with the style page.
void RegisterGraphStylePages();

}  // namespace trevik
