#pragma once
// Scenes join the workbench shell: the handler of the scene kind makes
// scene windows, reads and writes their items of the project block, takes
// the scenes handed over by other workbenches and answers the explorer
// events of their branches; it owns the scene clipboard that all scenes of
// the workbench share and installs the project's variables into the time
// functions.

namespace trevik {

void RegisterScenes();

}  // namespace trevik
