#pragma once
#include <stdexcept>

namespace platform {

// A file that cannot be read, written or replaced; the message names it.
class FileError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

}  // namespace platform
