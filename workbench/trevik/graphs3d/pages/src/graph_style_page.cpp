/*
 * Edits a 3D graph's frame, its colour and which of the six faces are shown. OnInitDialog copies
 * the graph's values into the widgets and Write copies them back; initialising_ is set during the
 * filling so that it does not count as an edit. RegisterGraphStylePages attaches the page to the
 * sheets of the three graph kinds.
 */
#include "graph_style_page.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

#include "glemmar/color_list.h"
#include "property_sheets.h"
#include "simple_pages.h"
#include "trevik/graphs3d/graph3d_wnd.h"
#include "trevik/scenes/object_kinds.h"

namespace trevik {

CGraphStylePage::CGraphStylePage(CGraph3DWnd& graph, CSceneWindow& scene, int page)
    : CGlyphPage(QStringLiteral("Style"), graph, scene, 2, page), graph_(graph) {
    setObjectName(QStringLiteral("GraphStyle"));
    auto* column = new QVBoxLayout(this);
    auto* frame = new QGroupBox(QStringLiteral("Show Graph Frame"), this);
    auto* frow = new QHBoxLayout(frame);
    frame_ = new QCheckBox(frame);
    colours_ = AddColourList(frame, &more_);
    frow->addWidget(frame_);
    frow->addWidget(colours_, 1);
    frow->addWidget(more_);
    column->addWidget(frame);
    auto* faces = new QGroupBox(QStringLiteral("Show Graph Faces"), this);
    auto* grid = new QGridLayout(faces);
    const char* names[6] = {"Near", "Far", "Left", "Right", "Top", "Bottom"};
    for (int f = 0; f < 6; ++f) {
        faces_[static_cast<std::size_t>(f)] = new QCheckBox(QString::fromUtf8(names[f]), faces);
        grid->addWidget(faces_[static_cast<std::size_t>(f)], f / 2, f % 2);
        Watch(faces_[static_cast<std::size_t>(f)]);
    }
    column->addWidget(faces);
    column->addStretch(1);
    Watch(frame_);
    Watch(colours_);
    // The colour button is not watched; it marks the page itself, and only when PickListColour
    // reports a change.
    connect(more_, &QPushButton::clicked, this, [this] {
        if (!initialising_ && PickListColour(colours_, item_height_, this)) MarkModified(true);
    });
}

void CGraphStylePage::OnInitDialog() {
    initialising_ = true;
    // The graph's colour is set as the custom one before the list is built.
    colours_->SetCustomColor(static_cast<fenwic::COLORREF>(graph_.FrameColour));
    colours_->CreateColorList(item_height_);
    frame_->setChecked(graph_.FrameShown != 0);
    // FaceShown is used from index 1, while faces_ starts at 0; face(f) bridges the two. Face 1,
    // Near, is faces_[0] and reads FaceShown[1].
    for (int f = 1; f <= 6; ++f) face(f)->setChecked(graph_.FaceShown[static_cast<std::size_t>(f)] != 0);
    initialising_ = false;
    MarkModified(false);
}

bool CGraphStylePage::Write() {
    graph_.FrameShown = frame_->isChecked() ? 1 : 0;
    for (int f = 1; f <= 6; ++f) graph_.FaceShown[static_cast<std::size_t>(f)] = face(f)->isChecked() ? 1 : 0;
    graph_.FrameColour = static_cast<std::int32_t>(colours_->GetSelectedColor());
    return true;
}

void RegisterGraphStylePages() {
    for (int kind : {kGraphKind, kPolarGraphKind, kCylinderGraphKind})
        RegisterKindPages(
            kind,
            [](platform::ui::PropertySheet& sheet, CSceneWindow& scene, CGlyphWnd& object, int& page) {
                // The page number goes up only when a page is added, so an object that is no
                // CGraph3DWnd leaves the numbering of later pages alone.
                if (auto* graph = dynamic_cast<CGraph3DWnd*>(&object)) sheet.AddPage(new CGraphStylePage(*graph, scene, ++page));
            },
            "Graph Object Properties");
}

}  // namespace trevik
