#pragma once
// Numbers in polygon and line-strip files: the short form the files have
// always had (six decimals, trailing zeros dropped down to one decimal)
// whenever it reads back as the same double, else all seventeen digits,
// so that writing a shape and reading it again loses nothing.

#include <string>

namespace trevik {

std::string ShapeNumberText(double value);

}  // namespace trevik
