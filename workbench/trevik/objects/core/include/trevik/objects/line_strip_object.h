#pragma once
// Line-strip objects: open polylines in space read from a line-strip file,
// drawn from two display lists (with colours and texture coordinates, and
// bare for shadows) in a line width that follows the scene time.

#include <cstdint>
#include <string>

#include "trevik/objects/line_strip_file.h"
#include "trevik/scenes/glyph.h"
#include "trevik/scenes/texture.h"

namespace trevik {

class CLineStripWnd : public CGlyphWnd, public CTextureObject {
public:
    CLineStripWnd(CSceneCtrl* owner, CPlot3DObject* parent, CSceneWnd* container);
    ~CLineStripWnd() override;

    void ReadFile(const std::string& path);
    const LineStripData& Data() const noexcept { return data_; }
    // The style page's edited data set and path.
    void SetData(LineStripData data, const std::string& path);

    void Draw(double t, CSceneView* view) override;
    void DrawUnlit(double t, CSceneView* view) override;
    int MarkHidden(int result, int) override;
    int MarkShown(int result, int) override;
    void UpdateObject(CSceneView* only, int page, int flag) override;
    int PlaceInRect(CRect rect, int hint) override;
    int DeleteGLLists() override;
    void CopyTo(CPlot3DObject* other) const override;
    void Store(platform::Archive& archive) override;
    void Import(const glemmar::CImportScene& record, int s, int i) override;
    void Load(platform::Archive& archive) override;
    void UpdateHook(double, int page, int flag) override { UpdateObject(nullptr, page, flag); }
    void MarkHook(int page, int flag) override { SetPageModified(page, flag); }

    std::int32_t ColoursIncomplete = 1;
    std::string LineFile;
    std::int32_t SmoothLines = 0;
    CTimeFun LineWidth{"1.0"};

private:
    void Compile(unsigned list, bool plain);
    void EnsureLists();
    LineStripData data_;
    std::uint32_t file_hash_ = 0;
    unsigned full_list_ = 0, shadow_list_ = 0;
    bool lists_current_ = false;
};

}  // namespace trevik
