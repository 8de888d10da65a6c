/*
 * Gives mode 0 for names beginning with "none", otherwise 2, even when empty.
 */
#include "bands/task_settings.h"

namespace bandmode {

int enr_mode(std::string_view enrname) { return enrname.substr(0, 4) == "none" ? 0 : 2; }

}  // namespace bandmode
