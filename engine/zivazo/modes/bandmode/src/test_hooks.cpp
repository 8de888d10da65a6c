/*
 * Hands out one process-wide set of hooks, built on first use.
 */
#include "bandmode/test_hooks.h"

namespace bandmode {

TestHooks& test_hooks() {
    static TestHooks hooks;
    return hooks;
}

}  // namespace bandmode
