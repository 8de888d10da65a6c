#pragma once
// What polygon and line-strip objects keep of their files besides the
// path: a hash of the file's bytes at the time the project was saved, so
// that a project read again says when its shape file has changed since;
// and where edits of a shape are written: the installation's shared shapes
// are read-only, so an edit of one goes to a copy of the same relative name
// in the user's data folder.

#include <cstdint>
#include <string>

namespace trevik {

// FNV-1a of the file's bytes; 0 for a file that cannot be read.
std::uint32_t ShapeFileHash(const std::string& path);

// The text to show when a file's hash as read now (`current`) differs from
// the stored one (a stored 0 says nothing), else empty.
std::string ChangedShapeNotice(const std::string& path, std::uint32_t stored, std::uint32_t current);

// The file an edit of `path` is written to: the path itself, or for a file
// under the installation's folder the same relative path under the user's
// data folder.
std::string ShapeEditTarget(const std::string& path, const std::string& app_dir, const std::string& user_dir);

}  // namespace trevik
