// Writes the installation's default scene object, "Scene Data/Scenes/
// Scene.scn": a sphere, as a new scene object shows until the user picks
// another file.  Run at build time with the staged "Scene Data" folder.
#include <cstdio>
#include <string>

#include "platform/prompt.h"
#include "trevik/objects/polygon_object.h"
#include "trevik/scenes/plain_services.h"
#include "trevik/scenes/scene_ctrl.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_scene_data <Scene Data folder>\n");
        return 2;
    }
    platform::StderrPrompt prompt;
    platform::ScopedPrompt scoped(prompt);
    trevik::RegisterSceneObjectKinds();
    const std::string folder = std::string(argv[1]) + "/";
    trevik::PlainSceneServices host(folder + "../");
    trevik::CSceneCtrl scene(&host);
    scene.SceneName = "Scene";
    if (scene.AddObject(trevik::kQuadricKind, {0, 0, 10, 10}, "Sphere", 0) == 0) return 1;
    const std::string failure = scene.WriteSceneFile(folder + "Scenes/Scene.scn");
    if (!failure.empty()) {
        std::fprintf(stderr, "make_scene_data: %s\n", failure.c_str());
        return 1;
    }
    return 0;
}
