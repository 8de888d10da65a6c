/*
 * Holds buffered scene objects, releasing their OpenGL lists before destroying them and cutting
 * their links to a given scene on request.
 */
#include "trevik/scenes/object_buffer.h"

namespace trevik {

SceneObjectBuffer::~SceneObjectBuffer() { Clear(); }

void SceneObjectBuffer::Clear() {
    while (!entries_.empty()) {
        if (entries_.back().object) entries_.back().object->DeleteGLLists();
        entries_.pop_back();
    }
}

void SceneObjectBuffer::Detach(const CSceneCtrl* scene) {
    for (BufferedObject& entry : entries_)
        if (entry.object && entry.object->owner() == scene) {
            // The object stays in the buffer, but no longer points to its former scene, container
            // or parent.
            entry.object->set_owner(nullptr);
            entry.object->set_container(nullptr);
            entry.object->set_parent(nullptr);
        }
}

}  // namespace trevik
