/*
 * Defines the defaulted destructor of CPaperList outside the class body.
 */
#include "glemmar/paper_list.h"

namespace glemmar {

CPaperList::~CPaperList() = default;

}  // namespace glemmar
