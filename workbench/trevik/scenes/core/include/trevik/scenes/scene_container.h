#pragma once
// The objects of a scene: an ordered list whose entries hold the object,
// its kind, name, window rectangle, state and explorer item (entry 0 stands
// for the container itself).  The scene editor is one; a container that is
// not an editor is a nested scene object, whose objects come from a
// scene-object file (".scn", an archive beginning with
// "<FILE=SCNFILE,INPUT=MODERN>").  The list order is the drawing order.
//
// States: 1 hidden, 2 normal; the editor adds 3 selected, 4 group member,
// 5 dominant group member and 7 rotation target.

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "trevik/scenes/glyph.h"
#include "trevik/scenes/object_kinds.h"

namespace trevik {

inline constexpr const char* kSceneFileSignature = "<FILE=SCNFILE,INPUT=MODERN>";

struct SceneObjectEntry {
    CRect rect;
    int state = 2;
    int kind = 0;
    HTREEITEM item = nullptr;
    std::string name;
    std::unique_ptr<CGlyphWnd> object;
};

class CSceneWnd : public CGlyphWnd {
public:
    CSceneWnd(CSceneCtrl* owner, CPlot3DObject* parent, CSceneWnd* container);
    ~CSceneWnd() override;

    int scene_file_mode = 0;  // 1 while written into a ".scn" file
    int file_read_mode = 0;   // 1 while read from one
    std::string SceneFilePath;
    std::array<int, kNameCounters> NameCounters{};

    // ---- the list (1-based) -----------------------------------------------
    int Count() const noexcept { return static_cast<int>(entries_.size()) - 1; }
    CGlyphWnd* Object(int i) const { return entries_.at(static_cast<std::size_t>(i)).object.get(); }
    SceneObjectEntry& Entry(int i) { return entries_.at(static_cast<std::size_t>(i)); }
    const SceneObjectEntry& Entry(int i) const { return entries_.at(static_cast<std::size_t>(i)); }
    int State(int i) const { return Entry(i).state; }
    void SetState(int i, int state) { Entry(i).state = state; }
    int Kind(int i) const { return Entry(i).kind; }
    // The place of the object, 0 when it is not in the list.
    int IndexOf(const CPlot3DObject* object) const;

    // Creates an object of the kind at place n + 1: its name the given one
    // or the next default name of its kind, an explorer item when this is
    // the editor, placed in the rectangle.  0 when the kind is not in this
    // build (the caller tells the user).
    int AddObject(int kind, CRect rect, const std::string& name, int hint);
    // A new object of the kind with the source's settings, outside the list;
    // with a tree item it takes the next default name of its kind (written
    // into `name`) and an item.
    std::unique_ptr<CGlyphWnd> DuplicateObject(const CGlyphWnd* source, int kind, std::string* name, HTREEITEM* item,
                                               bool with_tree_item);
    // Inserts an entry at place `at` (1..n+1).
    void InsertEntry(int at, SceneObjectEntry entry);
    // Object `index`, or every object (0), the last first.
    int RemoveObjects(int index);
    int HideObjects(int index);
    int ShowObjects(int index);
    // where 1 first, 2 last, 3 one later, 4 one earlier.
    void MoveObjectInList(int index, int where);
    int SetObjectRect(const CPlot3DObject* object, CRect rect);
    // 1 while the list holds at most 8 lights; otherwise 0, and with
    // show_message "Maximum allowed number of light sources exceeded.".
    int CheckLightCount(int show_message) const;
    // The graphs and other objects of scene s of a handed-over record; a
    // scene whose counts run past the arrays they are read from is
    // refused whole with a warning naming the array.
    void ImportObjects(const glemmar::CImportScene& record, int s);

    // ---- scene-object files -------------------------------------------------
    // Reads the file's objects and settings into this container; a file that
    // is missing, not a scene-object file or damaged is reported and leaves
    // the container as it was.  1 on success.
    int ReadSceneFile(const std::string& path);
    // Writes the container as one scene object (lights and walls are not
    // stored) through a temporary file; an empty text or the reason.
    std::string WriteSceneFile(const std::string& path);
    // Objects that a scene-object file would hold (neither lights nor walls).
    int StorableObjectCount() const;
    // The folders a nested scene's file is taken from: the user's scenes,
    // then the installation's.
    std::vector<std::string> SceneFolders() const;
    // A stored nested-scene path, found inside the scene folders; empty
    // when it is in none of them.
    std::string ResolveSceneFilePath(std::string path, const std::string& stored_app_dir) const;

    // ---- records -----------------------------------------------------------
    void StoreObjectList(platform::Archive& archive);
    void LoadObjectList(platform::Archive& archive);
    void Store(platform::Archive& archive) override;
    void Load(platform::Archive& archive) override;
    void CopyTo(CPlot3DObject* other) const override;
    void Import(const glemmar::CImportScene& record, int s, int i) override;
    int PlaceInRect(CRect rect, int hint) override;
    int DeleteGLLists() override;
    int Render(double t, const double* shadow_matrix, CSceneView* view) override;
    int RenderDefault(double t, const double* shadow_matrix, CSceneView* view) override;

protected:
    // Takes over the objects of another container (which is left empty).
    void AdoptObjectsFrom(CSceneWnd& other);
    bool IsEditorList() const { return IsSceneEditor(); }

private:
    int SetShown(int index, bool shown);
    void StoreGlyphNeutral(platform::Archive& archive);
    void StoreObjectForFile(CGlyphWnd& object, platform::Archive& archive);

    std::vector<SceneObjectEntry> entries_;
};

}  // namespace trevik
