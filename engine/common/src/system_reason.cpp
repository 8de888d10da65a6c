/*
 * Words the end of an error message from an errno value, zero standing for a file that ended
 * early.
 */
#include "engine/system_reason.h"

#include <cstring>

namespace engine {

std::string system_reason(int code) {
    return code != 0 ? ": " + std::string(std::strerror(code)) + "." : ": the file ended first.";
}

}  // namespace engine
