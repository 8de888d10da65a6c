#pragma once
// The form of a special-function module: Zorbels and any other module that
// exports the same two table functions and entries of the same shape.  The
// frame loads such a module by name and resolves everything below by name.
//
//  int  GetZorbelInfo()
//       The number of functions in the module's table.
//  void GetZorbelData(std::string* titles, std::string* nargs,
//                     std::string* execs, std::string* comments)
//       Row k (k = 1..GetZorbelInfo()) of the table goes to ELEMENT k-1 of
//       each array: the arrays are 0-based, and the caller provides at least
//       GetZorbelInfo() elements in each.  nargs holds the argument count as
//       decimal text; execs the execute string "<library>(<entry>)", e.g.
//       "Zorbels.dll(HeadSphBes)" (the logical name "X.dll" is the module
//       X.so in lib/sorvane/).
//  int  <entry>(const double* args, int count, double* result, std::string* error)
//       args[0..count-1] in the order of the function's comment.  Returns
//       count with *result set on success, 0 with *error set on failure (a
//       wrong count or an argument the routine refuses).
//
// The strings are std::string (UTF-8); module and caller are built with the
// same compiler and standard library.

#include <string>

namespace zorbel {

using GetZorbelInfoFn = int();
using GetZorbelDataFn = void(std::string* titles, std::string* nargs, std::string* execs, std::string* comments);
using ZorbelEntryFn = int(const double* args, int count, double* result, std::string* error);

inline constexpr const char* info_symbol = "GetZorbelInfo";
inline constexpr const char* data_symbol = "GetZorbelData";

}  // namespace zorbel
