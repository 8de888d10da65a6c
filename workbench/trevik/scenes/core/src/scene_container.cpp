/*
 * Keeps plot objects in an ordered list and edits, draws, imports, copies and archives it. Slot 0
 * of entries_ stands for the container itself, so objects count from 1 and index 0 means "all
 * objects" or "not found". AddObject makes new objects for the user, an archive or a handed-over
 * record alike. A scene can itself be an object in another scene; its record then holds a file
 * path, and ReadSceneFile brings in the contents. Store and Load choose the record's shape from
 * the same kind of mode flags and must stay in step.
 */
#include "trevik/scenes/scene_container.h"

#include <algorithm>
#include <filesystem>
#include <set>

#include "glemmar/import_objects.h"
#include "lorvex/notations.h"
#include "lorvex/paths.h"
#include "platform/archive.h"
#include "platform/atomic_file.h"
#include "platform/prompt.h"
#include "trevik/scenes/scene_ctrl.h"

namespace trevik {

namespace fs = std::filesystem;

namespace {

// Bytes every entry of an object list takes before its object record.
constexpr std::uint64_t kEntryHeaderBytes = 16 + 4 + 4 + 1;
// Nested scenes read one another's files; deeper than this is a loop.
constexpr int kMaxSceneNesting = 16;
// Counts the ReadSceneFile calls open at once on this thread. A nested scene calls ReadSceneFile
// on another container, so a member could not hold the depth.
thread_local int g_scene_nesting = 0;

void Tell(const std::string& text, platform::PromptSeverity severity = platform::PromptSeverity::error) {
    platform::ask(text, platform::PromptKind::ok, severity);
}

// An absent array reads as empty text, which is why CheckImportedScene may pass over null arrays.
// The indices are not tested here, so that check has to come first.
std::string Text(const fenwic::CCharArr* array, int k, int i, int s) {
    return array != nullptr ? array->GetVal(k, i, s) : std::string();
}
std::string Text(const fenwic::CCharArr* array, int i, int s) { return array != nullptr ? array->GetVal(i, s) : std::string(); }

// Why scene s of a handed-over record cannot be taken, or nothing: every
// count it carries (objects, graphs) must be covered by the arrays the
// objects and graphs read with it.
std::string CheckImportedScene(const glemmar::CImportScene& r, int s) {
    using glemmar::Covers;
    const std::string where = " of scene " + std::to_string(s);
    struct Field {
        const char* name;
        const fenwic::CCharArr* array;
        int values;  // 0: one value, indexed (i, s)
    };
    // Tests just the highest indices the count leads to and reports the first array that falls
    // short. With a count of 3 in scene 2, ObjectNames must cover {3, 2}, ObjectPositions {3, 3,
    // 2} and ObjectColors {4, 3, 2}.
    const auto check = [&](const char* count_name, const fenwic::CIntArr* counts,
                           std::initializer_list<Field> fields) -> std::string {
        // Without a count array ImportObjects takes the number as 0, so there is nothing to test.
        if (counts == nullptr) return {};
        if (!Covers(*counts, {s})) return "The scene record holds no " + std::string(count_name) + where + ".";
        const int count = counts->GetVal(s);
        if (count < 0) return "The scene record's " + std::string(count_name) + where + " is " + std::to_string(count) + ".";
        for (const Field& f : fields) {
            if (f.array == nullptr || count == 0) continue;
            if (f.values == 0 ? !Covers(*f.array, {count, s}) : !Covers(*f.array, {f.values, count, s}))
                return "The scene record's " + std::string(count_name) + where + " is " + std::to_string(count) +
                       ", more than its " + f.name + " hold.";
        }
        return {};
    };
    std::string problem = check(
        "ObjectCounts", r.ObjectCounts.get(),
        {{"ObjectNames", r.ObjectNames.get(), 0},           {"ObjectKinds", r.ObjectKinds.get(), 0},
         {"ObjectShadow", r.ObjectShadow.get(), 0},         {"ObjectTextureSwitch", r.ObjectTextureSwitch.get(), 0},
         {"ObjectTextureFile", r.ObjectTextureFile.get(), 0}, {"ObjectTextureMapping", r.ObjectTextureMapping.get(), 0},
         {"ObjectScales", r.ObjectScales.get(), 3},         {"ObjectTimeScales", r.ObjectTimeScales.get(), 3},
         {"ObjectPositions", r.ObjectPositions.get(), 3},   {"ObjectTimeShifts", r.ObjectTimeShifts.get(), 3},
         {"ObjectRotations", r.ObjectRotations.get(), 3},   {"ObjectTimeRotations", r.ObjectTimeRotations.get(), 3},
         {"ObjectColors", r.ObjectColors.get(), 4},         {"ObjectTimeColors", r.ObjectTimeColors.get(), 4},
         {"ObjectShadowColors", r.ObjectShadowColors.get(), 4}, {"ObjectSceneFiles", r.ObjectSceneFiles.get(), 1}});
    if (!problem.empty()) return problem;
    problem = check("GraphCounts", r.GraphCounts.get(),
                    {{"GraphNames", r.GraphNames.get(), 0},         {"GraphKinds", r.GraphKinds.get(), 0},
                     {"GraphSizes", r.GraphSizes.get(), 3},         {"GraphTimeFactors", r.GraphTimeFactors.get(), 3},
                     {"GraphPositions", r.GraphPositions.get(), 3}, {"GraphTimeShifts", r.GraphTimeShifts.get(), 3},
                     {"GraphAngles", r.GraphAngles.get(), 3},       {"GraphTimeAngles", r.GraphTimeAngles.get(), 3}});
    if (!problem.empty()) return problem;
    // GraphCounts can be read at s here because check has already found that it covers s. Two
    // graphs in scene 1 need LayerCounts3D to cover {2, 1}.
    if (r.GraphCounts && r.LayerCounts3D && r.GraphCounts->GetVal(s) > 0 &&
        !Covers(*r.LayerCounts3D, {r.GraphCounts->GetVal(s), s}))
        return "The scene record's GraphCounts" + where + " is " + std::to_string(r.GraphCounts->GetVal(s)) +
               ", more than its LayerCounts3D hold.";
    return {};
}

}  // namespace

CSceneWnd::CSceneWnd(CSceneCtrl* owner, CPlot3DObject* parent, CSceneWnd* container)
    : CGlyphWnd(owner, parent, container) {
    // A placeholder without an object. It makes list positions start at 1 and has to survive every
    // change, so the destructor, RemoveObjects and AdoptObjectsFrom all leave it in place.
    SceneObjectEntry self;
    self.name = "Error";
    entries_.push_back(std::move(self));
}

CSceneWnd::~CSceneWnd() {
    // The objects go before the container's own settings.
    while (entries_.size() > 1) entries_.pop_back();
}

// Compares addresses, not names. The result must be tested for being above 0 before it is used as
// a position, since 0 is the container's own slot.
int CSceneWnd::IndexOf(const CPlot3DObject* object) const {
    for (int i = 1; i <= Count(); ++i)
        if (Object(i) == object) return i;
    return 0;
}

// Appends one object and returns 1, so the caller finds it at Count(). On 0 the kind is unknown or
// could not be created, and the list is unchanged.
int CSceneWnd::AddObject(int kind, CRect rect, const std::string& name, int hint) {
    const ObjectKindInfo* info = FindObjectKind(kind);
    if (info == nullptr) return 0;
    std::unique_ptr<CGlyphWnd> object = CreateSceneObject(kind, owner(), this);
    if (object == nullptr) return 0;
    SceneObjectEntry entry;
    entry.rect = rect;
    entry.kind = kind;
    entry.name = name;
    // An empty name draws on the kind's counter: the third unnamed object of a kind is titled with
    // 3. A name that comes from an archive or a record leaves the counter alone.
    if (entry.name.empty()) lorvex::GetRegionTitle(entry.name, ++NameCounters[static_cast<std::size_t>(kind)], info->default_name);
    object->Name = entry.name;
    // Still valid after the moves below, which hand over ownership and leave the object at its
    // address.
    CGlyphWnd* made = object.get();
    entry.object = std::move(object);
    entries_.push_back(std::move(entry));
    if (IsEditorList() && owner() != nullptr)
        if (SceneServices* host = services()) {
            const HTREEITEM branch = info->scene_branch ? owner()->SceneItem : owner()->ObjectsItem;
            const HTREEITEM item = host->InsertTreeItem(branch, made->Name, info->icon);
            entries_.back().item = item;
            made->TreeItem = item;
        }
    // Placing comes last, when the entry is already listed, so an object that looks itself up in
    // its container meanwhile is found. For a nested scene this step also reads the default scene
    // file.
    made->PlaceInRect(rect, hint);
    return 1;
}

// Makes a copy that the caller owns and that is in no list yet. With with_tree_item it gets a
// fresh default name and a tree item; without, the name counter does not move and the tree stays
// as it is, which suits clipboard and undo copies.
std::unique_ptr<CGlyphWnd> CSceneWnd::DuplicateObject(const CGlyphWnd* source, int kind, std::string* name, HTREEITEM* item,
                                                      bool with_tree_item) {
    const ObjectKindInfo* info = FindObjectKind(kind);
    if (source == nullptr || info == nullptr) return nullptr;
    std::unique_ptr<CGlyphWnd> object = CreateSceneObject(kind, owner(), this);
    if (object == nullptr) return nullptr;
    object->TreeItem = nullptr;
    std::string fresh;
    if (with_tree_item) {
        lorvex::GetRegionTitle(fresh, ++NameCounters[static_cast<std::size_t>(kind)], info->default_name);
        if (SceneServices* host = services(); host != nullptr && owner() != nullptr) {
            const HTREEITEM branch = info->scene_branch ? owner()->SceneItem : owner()->ObjectsItem;
            object->TreeItem = host->InsertTreeItem(branch, fresh, info->icon);
        }
    }
    auto* original = const_cast<CGlyphWnd*>(source);
    // Placing goes before CopyTo because it can fill in defaults, such as the default contents of
    // a nested scene, which the source's settings then replace.
    object->PlaceInRect(original->GetTrackerRect(0), 0);
    source->CopyTo(object.get());
    if (with_tree_item) {
        // Set after CopyTo, so that nothing copied from the source can overwrite the fresh name.
        object->Name = fresh;
        if (name != nullptr) *name = fresh;
    }
    if (item != nullptr) *item = object->TreeItem;
    return object;
}

void CSceneWnd::InsertEntry(int at, SceneObjectEntry entry) {
    // Positions outside the list are pulled to its nearest end, and nothing lands before slot 0:
    // with 3 objects, 0 becomes 1 and 9 becomes 4.
    at = std::clamp(at, 1, Count() + 1);
    if (entry.object != nullptr) {
        entry.object->set_container(this);
        entry.object->set_parent(this);
    }
    entries_.insert(entries_.begin() + at, std::move(entry));
}

int CSceneWnd::RemoveObjects(int index) {
    if (index < 0 || index > Count()) return 0;
    const int first = index == 0 ? 1 : index, last = index == 0 ? Count() : index;
    int result = 1;
    // All the objects concerned release their GL lists before the first of them is destroyed. With
    // index 0 and an empty list both loops do nothing and the result is 1.
    for (int i = first; i <= last; ++i) result = Object(i)->DeleteGLLists();
    // Goes backwards because erasing an entry shifts the later ones down; the positions still to
    // be visited keep their meaning.
    for (int i = last; i >= first; --i) {
        SceneObjectEntry& entry = Entry(i);
        if (entry.item != nullptr)
            if (SceneServices* host = services()) host->DeleteTreeItem(entry.item);
        entries_.erase(entries_.begin() + i);
    }
    return result;
}

// State 2 is shown and 1 is hidden, so showing an object also replaces a selected state by 2. The
// result of each call is handed to the next, and the last one is returned.
int CSceneWnd::SetShown(int index, bool shown) {
    if (index < 0 || index > Count()) return 0;
    const int first = index == 0 ? 1 : index, last = index == 0 ? Count() : index;
    int result = 1;
    for (int i = last; i >= first; --i) {
        result = shown ? Object(i)->MarkShown(result, 0) : Object(i)->MarkHidden(result, 0);
        SetState(i, shown ? 2 : 1);
    }
    return result;
}

int CSceneWnd::HideObjects(int index) { return SetShown(index, false); }
int CSceneWnd::ShowObjects(int index) { return SetShown(index, true); }

// The values of where mean: 1 to the front, 2 to the end, 3 one place later, 4 one place earlier.
// A step past either end leaves the list as it is.
void CSceneWnd::MoveObjectInList(int index, int where) {
    if (index < 1 || index > Count()) return;
    int target = index;
    switch (where) {
        case 1: target = 1; break;
        case 2: target = Count(); break;
        case 3: target = index + 1; break;
        case 4: target = index - 1; break;
        default: break;
    }
    if (target > Count() || target < 1) target = index;
    if (target == index) return;
    // The target is the position after the removal, so it needs no correction. With A B C D,
    // moving B from 2 to 3 leaves A C D after the erase, and inserting at 3 gives A C B D.
    SceneObjectEntry entry = std::move(Entry(index));
    entries_.erase(entries_.begin() + index);
    entries_.insert(entries_.begin() + target, std::move(entry));
}

// Updates the recorded rectangle without moving the object. An object that is not listed is passed
// over, and the result is 1 all the same.
int CSceneWnd::SetObjectRect(const CPlot3DObject* object, CRect rect) {
    if (const int i = IndexOf(object); i > 0) Entry(i).rect = rect;
    return 1;
}

int CSceneWnd::CheckLightCount(int show_message) const {
    int lights = 0;
    for (int i = 1; i <= Count(); ++i)
        if (Kind(i) == kLightKind) ++lights;
    if (lights <= 8) return 1;
    if (show_message != 0) Tell("Maximum allowed number of light sources exceeded.");
    return 0;
}

void CSceneWnd::ImportObjects(const glemmar::CImportScene& record, int s) {
    // Checked before the first object is touched, so a record whose arrays are too short for its
    // counts changes nothing in the list.
    if (const std::string problem = CheckImportedScene(record, s); !problem.empty()) {
        Tell(problem, platform::PromptSeverity::warning);
        return;
    }
    // A set shows equal messages once, however many objects share the reason, and they wait until
    // the import is through.
    std::set<std::string> refused;
    const auto take = [&](int kind, const std::string& keyword, const std::string& name, CRect rect, int i) {
        if (kind == 0) {
            refused.insert("The handed-over scene holds an object of the unknown kind \"" + keyword + "\" (" + name +
                           "); it is left out.");
            return;
        }
        // An object of the same kind and name is updated in place, so importing a record twice
        // does not double its objects. Objects the record does not name stay as they are.
        int found = 0;
        for (int k = 1; k <= Count() && found == 0; ++k)
            if (Kind(k) == kind && Entry(k).name == name) found = k;
        if (found == 0) {
            if (AddObject(kind, rect, name, 0) == 0) {
                refused.insert(ObjectKindNotAvailable(kind));
                return;
            }
            found = Count();
        }
        Object(found)->Import(record, s, i);
    };
    // Graphs and objects are counted separately, and i restarts at 1 for each group, because the
    // record keeps separate arrays for the two.
    const int graphs = record.GraphCounts ? record.GraphCounts->GetVal(s) : 0;
    for (int i = 1; i <= graphs; ++i) {
        const std::string keyword = Text(record.GraphKinds.get(), i, s);
        take(ObjectKindFromKeyword(keyword, true), keyword, Text(record.GraphNames.get(), i, s), {0, 0, 10, 10}, i);
    }
    const int objects = record.ObjectCounts ? record.ObjectCounts->GetVal(s) : 0;
    for (int i = 1; i <= objects; ++i) {
        const std::string keyword = Text(record.ObjectKinds.get(), i, s);
        take(ObjectKindFromKeyword(keyword, false), keyword, Text(record.ObjectNames.get(), i, s), {90, 90, 120, 120}, i);
    }
    for (const std::string& text : refused) Tell(text, platform::PromptSeverity::warning);
}

// ---- scene-object files ----------------------------------------------------

std::vector<std::string> CSceneWnd::SceneFolders() const {
    std::vector<std::string> folders;
    if (SceneServices* host = services()) {
        // The user's folder comes first, so in a search by name a user's scene hides an equally
        // named one of the application. The subfolder is appended directly, which relies on
        // CheckPathSyntax leaving a separator at the end.
        for (std::string base : {host->UserDataDir(), host->AppDir()}) {
            if (base.empty()) continue;
            lorvex::CheckPathSyntax(base);
            folders.push_back(base + "Scene Data/Scenes/");
        }
    }
    return folders;
}

// Returns the path itself if it lies below a scene folder, otherwise a file of the same name found
// in one of them, otherwise an empty string. Without services there are no scene folders and the
// answer is empty.
std::string CSceneWnd::ResolveSceneFilePath(std::string path, const std::string& stored_app_dir) const {
    if (path.empty()) return {};
    if (SceneServices* host = services()) lorvex::CheckInstallationDir(path, host->AppDir(), stored_app_dir);
    std::error_code error;
    const fs::path wanted = fs::weakly_canonical(path, error);
    const std::vector<std::string> folders = SceneFolders();
    for (const std::string& folder : folders) {
        const fs::path base = fs::weakly_canonical(folder, error);
        // Compares whole path components, so a folder "Scenes2" does not count as lying in
        // "Scenes". Whether the file exists is not tested on this route; ReadSceneFile reports
        // that.
        const auto [end, _] = std::mismatch(base.begin(), base.end(), wanted.begin(), wanted.end());
        if (end == base.end() && wanted != base) return wanted.string();
    }
    // Outside them only its name is looked for, inside them.
    const std::string name = fs::path(path).filename().string();
    for (const std::string& folder : folders)
        if (!name.empty() && fs::is_regular_file(folder + name, error)) return folder + name;
    return {};
}

int CSceneWnd::ReadSceneFile(const std::string& path) {
    std::error_code error;
    if (path.empty() || !fs::is_regular_file(path, error)) {
        Tell("File not found.");
        return 0;
    }
    // Sixteen reads can be open at once and the seventeenth is refused. A scene file that names
    // itself would otherwise recurse until the stack ran out.
    if (g_scene_nesting >= kMaxSceneNesting) {
        Tell("The scene object file " + path + " nests scene objects deeper than " + std::to_string(kMaxSceneNesting) +
             " levels; it is not read.");
        return 0;
    }
    // A local object lowers the depth on every way out, early returns and exceptions included.
    struct Nesting {
        Nesting() { ++g_scene_nesting; }
        ~Nesting() { --g_scene_nesting; }
    } nesting;
    SceneServices* host = services();
    // Read whole into a container of its own, so that a damaged file
    // changes nothing here.
    CSceneWnd read(owner(), parent(), container());
    // Makes Load take the glyph and object list straight from this archive, where it would
    // otherwise expect the path of a further scene file.
    read.file_read_mode = 1;
    try {
        platform::Archive archive(path, platform::Archive::Mode::load);
        if (archive.read_string() != kSceneFileSignature) {
            Tell("Scene Object File is not recognized.");
            return 0;
        }
        if (host != nullptr) host->BeginStatusMessage("Loading scene object...");
        read.Load(archive);
    } catch (const platform::ArchiveError& failure) {
        if (host != nullptr) host->EndStatusMessage("");
        Tell("Scene Object File is not recognized.\n" + path + ": " + failure.what());
        return 0;
    }
    read.file_read_mode = 0;
    // The base version is named because CSceneWnd::CopyTo would rebuild the objects one by one and
    // put read's own SceneFilePath over this one. Here just the glyph settings are copied, and the
    // objects are then moved.
    read.CGlyphWnd::CopyTo(this);
    AdoptObjectsFrom(read);
    if (host != nullptr) host->EndStatusMessage("");
    return 1;
}

// Builds the archive in memory first, so a failure while storing leaves the old file alone. Such a
// failure is thrown on after the mode and status message are reset, while a failed write comes
// back as text; an empty text means success.
std::string CSceneWnd::WriteSceneFile(const std::string& path) {
    platform::Archive archive = platform::Archive::storing();
    archive << kSceneFileSignature;
    SceneServices* host = services();
    if (host != nullptr) host->BeginStatusMessage("Storing scene as object...");
    scene_file_mode = 1;
    try {
        // Named explicitly so that a scene editor does not write its views and settings, which
        // ReadSceneFile does not expect.
        CSceneWnd::Store(archive);
    } catch (...) {
        scene_file_mode = 0;
        if (host != nullptr) host->EndStatusMessage("");
        throw;
    }
    scene_file_mode = 0;
    std::string failure;
    try {
        platform::replace_file_atomically(path, std::span<const std::uint8_t>(archive.bytes()));
    } catch (const std::exception& e) {
        failure = e.what();
    }
    if (host != nullptr) host->EndStatusMessage("");
    return failure;
}

// Has to leave out the same kinds as StoreObjectList. If the two differed, a reader would take
// name counters for objects or objects for counters.
int CSceneWnd::StorableObjectCount() const {
    int count = 0;
    for (int i = 1; i <= Count(); ++i)
        if (Kind(i) != kLightKind && Kind(i) != kWallKind) ++count;
    return count;
}

void CSceneWnd::AdoptObjectsFrom(CSceneWnd& other) {
    RemoveObjects(0);
    for (int i = 1; i <= other.Count(); ++i) {
        SceneObjectEntry entry = std::move(other.Entry(i));
        // The objects still point to the other container, which in ReadSceneFile is a local
        // variable about to be destroyed.
        entry.object->set_container(this);
        entry.object->set_parent(this);
        entries_.push_back(std::move(entry));
    }
    // The moved entries no longer hold objects. Cutting back to slot 0 leaves the other container
    // a valid empty list.
    other.entries_.resize(1);
    NameCounters = other.NameCounters;
}

// ---- records ---------------------------------------------------------------

void CSceneWnd::StoreGlyphNeutral(platform::Archive& archive) {
    const std::int32_t bound = BoundTo;
    const std::string file = TimeFileName;
    // A scene file describes contents and not a place, so scales go out as 1, rotations and shifts
    // as 0. CGlyphWnd::Store reads the members themselves, so they are changed for the time of the
    // call and put back on both ways out.
    CTimeFun* neutral[9] = {&ScaleX, &ScaleY, &ScaleZ, &RotateX, &RotateY, &RotateZ, &ShiftX, &ShiftY, &ShiftZ};
    std::string texts[9];
    for (int k = 0; k < 9; ++k) {
        texts[k] = neutral[k]->Text();
        neutral[k]->SetValue(k < 3 ? 1.0 : 0.0);
    }
    BoundTo = 1;
    TimeFileName.clear();
    const auto restore = [&] {
        BoundTo = bound;
        TimeFileName = file;
        for (int k = 0; k < 9; ++k) neutral[k]->SetExpression(texts[k]);
    };
    try {
        CGlyphWnd::Store(archive);
    } catch (...) {
        restore();
        throw;
    }
    restore();
}

void CSceneWnd::StoreObjectForFile(CGlyphWnd& object, platform::Archive& archive) {
    const std::int32_t bound = object.BoundTo, shadow = object.ShadowColorMode, fog = object.FogColorMode;
    CTimeFun* halved[6] = {&object.SizeX, &object.SizeY, &object.SizeZ, &object.OffsetX, &object.OffsetY, &object.OffsetZ};
    std::string texts[6];
    for (int k = 0; k < 6; ++k) {
        // Kept as text, so that restore brings back a full expression. The file gets a plain
        // constant, half of the value at 0: a size of 3 is stored as 1.5, and an offset without a
        // value as 0.
        texts[k] = halved[k]->Text();
        halved[k]->SetValue(halved[k]->ValueOr(0, k < 3 ? 1.0 : 0.0) / 2);
    }
    object.BoundTo = 1;
    object.ShadowColorMode = -1;
    object.FogColorMode = -1;
    const auto restore = [&] {
        object.BoundTo = bound;
        object.ShadowColorMode = shadow;
        object.FogColorMode = fog;
        for (int k = 0; k < 6; ++k) halved[k]->SetExpression(texts[k]);
    };
    try {
        object.Store(archive);
    } catch (...) {
        restore();
        throw;
    }
    restore();
}

void CSceneWnd::StoreObjectList(platform::Archive& archive) {
    const bool file = scene_file_mode != 0;
    archive << static_cast<std::int32_t>(file ? StorableObjectCount() : Count());
    for (int i = 1; i <= Count(); ++i) {
        SceneObjectEntry& entry = Entry(i);
        if (file && (entry.kind == kLightKind || entry.kind == kWallKind)) continue;
        archive << static_cast<std::int32_t>(entry.rect.left) << static_cast<std::int32_t>(entry.rect.top)
                << static_cast<std::int32_t>(entry.rect.right) << static_cast<std::int32_t>(entry.rect.bottom)
                << static_cast<std::int32_t>(entry.state) << static_cast<std::int32_t>(entry.kind) << entry.name;
        if (file) StoreObjectForFile(*entry.object, archive);
        else entry.object->Store(archive);
    }
    // The highest counter index goes first and tells the reader how many values follow; an index
    // of 19 announces 20 of them.
    archive << static_cast<std::int32_t>(kNameCounters - 1);
    for (int counter : NameCounters) archive << static_cast<std::int32_t>(counter);
}

void CSceneWnd::LoadObjectList(platform::Archive& archive) {
    // The old objects go before anything is read, and an exception further down leaves a partly
    // filled list. That is why ReadSceneFile loads into a separate container.
    RemoveObjects(0);
    const std::int32_t count = archive.read_int32();
    // Refuses an impossible count before any object is made. An entry header takes 25 bytes, so
    // 100 entries need at least 2500 bytes to follow; the 64-bit product cannot overflow for a
    // 32-bit count.
    if (count < 0 || static_cast<std::uint64_t>(count) * kEntryHeaderBytes > archive.remaining())
        throw platform::ArchiveError("object list: the count " + std::to_string(count) +
                                     " does not fit the data that follow");
    for (std::int32_t i = 1; i <= count; ++i) {
        CRect rect;
        rect.left = archive.read_int32();
        rect.top = archive.read_int32();
        rect.right = archive.read_int32();
        rect.bottom = archive.read_int32();
        const std::int32_t state = archive.read_int32();
        const std::int32_t kind = archive.read_int32();
        const std::string name = archive.read_string();
        const std::string what = "object " + std::to_string(i) + " (\"" + name + "\")";
        if (state < 1 || state > 7) throw platform::ArchiveError(what + ": the state " + std::to_string(state) + " is none");
        if (!platform::RectInStoredRange(rect))
            throw platform::ArchiveError(what + ": the rectangle {" + std::to_string(rect.left) + ", " +
                                         std::to_string(rect.top) + ", " + std::to_string(rect.right) + ", " +
                                         std::to_string(rect.bottom) + "} is out of range");
        if (FindObjectKind(kind) == nullptr)
            throw platform::ArchiveError(what + ": " + ObjectKindNotAvailable(kind));
        if (AddObject(kind, rect, name, 0) == 0) throw platform::ArchiveError(what + ": " + ObjectKindNotAvailable(kind));
        SceneObjectEntry& entry = Entry(Count());
        // Written again after AddObject, so the archive's values stand whatever placing the object
        // did to its entry.
        entry.rect = rect;
        entry.state = state;
        entry.name = name;
        entry.object->Load(archive);
        // The state in the entry is not enough; HideObjects also tells the object itself through
        // MarkHidden.
        if (state == 1) HideObjects(Count());
    }
    const std::int32_t last = archive.read_int32();
    if (last < 0 || last >= kNameCounters)
        throw platform::ArchiveError("object list: the last name counter " + std::to_string(last) + " is out of range");
    // Read last, over any counting done while the objects were added. An archive with fewer
    // counters leaves the remaining ones as they were.
    for (std::int32_t k = 0; k <= last; ++k) NameCounters[static_cast<std::size_t>(k)] = archive.read_int32();
}

void CSceneWnd::Store(platform::Archive& archive) {
    if (scene_file_mode != 0) {
        StoreGlyphNeutral(archive);
        StoreObjectList(archive);
    } else if (IsEditorList()) {
        CGlyphWnd::Store(archive);
        StoreObjectList(archive);
    } else {
        // A nested scene stores a reference and its own glyph settings. Its objects are not in the
        // archive and come from the scene file again when Load runs.
        SceneServices* host = services();
        archive << (host != nullptr ? host->AppDir() : std::string()) << SceneFilePath;
        CGlyphWnd::Store(archive);
    }
}

void CSceneWnd::Load(platform::Archive& archive) {
    // An editor record and a scene file both hold a glyph followed by an object list, so one
    // branch reads the two.
    if (IsEditorList() || file_read_mode != 0) {
        CGlyphWnd::Load(archive);
        LoadObjectList(archive);
        return;
    }
    const std::string stored_app_dir = archive.read_string();
    std::string path = archive.read_string();
    SceneFilePath = path;
    if (!path.empty()) {
        const std::string found = ResolveSceneFilePath(path, stored_app_dir);
        if (found.empty()) {
            Tell("The scene object file " + path + " is not in the scene folders; the scene object stays empty.",
                 platform::PromptSeverity::warning);
        } else {
            SceneFilePath = found;
            ReadSceneFile(found);
        }
    }
    // Comes after ReadSceneFile, which puts the file's neutral glyph settings in place; loaded in
    // the other order, this object's own position and scale would be lost.
    CGlyphWnd::Load(archive);
}

void CSceneWnd::CopyTo(CPlot3DObject* other) const {
    CGlyphWnd::CopyTo(other);
    auto* scene = dynamic_cast<CSceneWnd*>(other);
    // Copying a scene to itself has to stop here, because RemoveObjects below would empty the very
    // list being copied.
    if (scene == nullptr || scene == this) return;
    scene->SceneFilePath = SceneFilePath;
    scene->RemoveObjects(0);
    for (int i = 1; i <= Count(); ++i) {
        const SceneObjectEntry& entry = Entry(i);
        if (scene->AddObject(entry.kind, entry.rect, entry.name, 0) == 0) continue;
        entry.object->CopyTo(scene->Object(scene->Count()));
    }
}

void CSceneWnd::Import(const glemmar::CImportScene& record, int s, int i) {
    SceneFilePath = Text(record.ObjectSceneFiles.get(), 1, i, s);
    ReadSceneFile(SceneFilePath);
    // Follows the file for the same reason as in Load: the record's settings must win over those
    // the scene file brings.
    CGlyphWnd::Import(record, s, i);
}

int CSceneWnd::PlaceInRect(CRect rect, int hint) {
    // A nested scene starts with the contents of the default scene file, which Load, Import or
    // CopyTo can replace later. If the file cannot be read, the user is told and placing goes on.
    if (!IsSceneEditor()) {
        std::string folder = services() != nullptr ? services()->AppDir() : std::string();
        lorvex::CheckPathSyntax(folder);
        folder += "Scene Data/Scenes";
        lorvex::CheckPathSyntax(folder);
        SceneFilePath = folder + "Scene.scn";
        if (ReadSceneFile(SceneFilePath) == 0) Tell("Scene object creation failed.");
    }
    return CGlyphWnd::PlaceInRect(rect, hint);
}

int CSceneWnd::DeleteGLLists() {
    // Nested scenes empty themselves in turn, since RemoveObjects calls DeleteGLLists on each
    // object it removes.
    RemoveObjects(0);
    return CGlyphWnd::DeleteGLLists();
}

int CSceneWnd::Render(double t, const double* shadow_matrix, CSceneView* view) {
    // Without a matrix this is the normal pass; with one, the shadow is drawn with the unlit
    // appearance.
    if (shadow_matrix == nullptr) {
        ApplyPosition(t, 1);
        BeginAppearance(t, 1);
    } else {
        // Leaves before any Begin or Apply call, so no matching End call is owed.
        if (ShadowEnabled == 0) return 1;
        ApplyPositionWithMatrix(t, 1, shadow_matrix);
        BeginUnlitAppearance(t, 1);
    }
    for (int i = 1; i <= Count(); ++i) {
        if (State(i) == 1 || Kind(i) == kLightKind || Kind(i) == kWallKind) continue;
        Object(i)->RenderDefault(t, shadow_matrix, view);
    }
    // Closes in reverse order, appearance before position. The test has to mirror the one at the
    // top, so that each appearance is ended by its own counterpart.
    if (shadow_matrix == nullptr) EndAppearance(1);
    else EndUnlitAppearance(1);
    EndPosition(1);
    return 1;
}

int CSceneWnd::RenderDefault(double t, const double* shadow_matrix, CSceneView* view) {
    return Render(t, shadow_matrix, view);
}

}  // namespace trevik
