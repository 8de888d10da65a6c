#pragma once
// Independent copies of scene objects: the workbench's scene clipboard,
// which every scene shares, and each scene's undo store of its last
// deletion.  Entry i keeps the copy, the source's rectangle, kind, place in
// its list, state and name.

#include <memory>
#include <string>
#include <vector>

#include "trevik/scenes/glyph.h"

namespace trevik {

struct BufferedObject {
    std::unique_ptr<CGlyphWnd> object;
    CRect rect;
    int kind = 0;
    int index = 0;
    int state = 2;
    std::string name;
};

class SceneObjectBuffer {
public:
    SceneObjectBuffer() = default;
    ~SceneObjectBuffer();
    SceneObjectBuffer(const SceneObjectBuffer&) = delete;
    SceneObjectBuffer& operator=(const SceneObjectBuffer&) = delete;

    int Count() const noexcept { return static_cast<int>(entries_.size()); }
    const BufferedObject& Entry(int i) const { return entries_.at(static_cast<std::size_t>(i - 1)); }
    void Append(BufferedObject entry) { entries_.push_back(std::move(entry)); }
    // Destroys the copies, the last first.
    void Clear();
    // The copies that belong to a scene that goes keep their settings but
    // no longer refer to it.
    void Detach(const CSceneCtrl* scene);

private:
    std::vector<BufferedObject> entries_;
};

}  // namespace trevik
