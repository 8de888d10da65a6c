#pragma once
// Reading the arrays of a page handed over by another workbench: a field
// the sender left out, or one that does not reach the element asked for,
// ends the import with a message instead of an unchecked access.

#include <stdexcept>
#include <string>

#include "glemmar/import_objects.h"

namespace trevik {

template <class A, class... I>
auto ImportValue(const glemmar::Field<A>& field, const char* name, I... index) {
    if (!field) throw std::runtime_error(std::string("the page record has no ") + name);
    try {
        return field->GetVal(index...);
    } catch (const std::out_of_range&) {
        throw std::runtime_error(std::string("the page record's ") + name + " do not reach the element asked for");
    }
}

// A field the sender may leave out: the fallback then.
template <class A, class V, class... I>
auto ImportValueOr(const glemmar::Field<A>& field, const char* name, V fallback, I... index) {
    return field ? ImportValue(field, name, index...) : static_cast<decltype(field->GetVal(index...))>(fallback);
}

}  // namespace trevik
