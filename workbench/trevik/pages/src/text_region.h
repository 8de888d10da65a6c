#pragma once
// A text region: lines of formatted text laid out from an anchor (the left
// end of the first baseline) and turned by one angle about it.  After every
// layout its rectangle is the box of the turned text, so the editor selects,
// moves and resizes the text by its own extent; resizing scales the
// characters with the box.

#include <array>

#include "region.h"
#include "trevik/pages/text_record.h"

namespace trevik {

// One run of equal format as the layout placed it (page units).
struct LaidRun {
    QPoint top_left;  // turned about the anchor
    QFont font;
    QColor colour;
    QString text;
};

class CTextWnd : public CRegionWnd {
public:
    CTextWnd(CPlot2DView* owner, CPageCtrl* editor);

    TextRecord text;

    int InitNew(int mode) override;
    int Draw(int mode) override;
    int SetHiddenIcon() override;
    int SetShownIcon() override;
    int EditProperties() override;
    void CopyTo(CRegionWnd& target) const override;
    void Store(platform::Archive& archive) const override { text.Store(archive); }
    void Load(platform::Archive& archive, const std::string& what) override { text.Load(archive, what); }
    void ImportData(const ImportedGraph& graph, int label, const ImportedSource& source) override;

    // Lays the lines out from the anchor: their extents, the box and the
    // corners, and (when asked) the runs to paint.
    void LayoutText(std::vector<LaidRun>* runs);

    // The editor between the region and the user's hands: runs the text
    // editor on copies of the lines and the angle; tests replace it.
    using TextEditorRunner = std::function<bool(TextLines& lines, int& angle)>;
    static void SetEditorRunner(TextEditorRunner runner);
};

void RegisterTextRegion();

}  // namespace trevik
