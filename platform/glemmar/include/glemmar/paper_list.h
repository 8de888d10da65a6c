#pragma once
// The list of paper sizes offered for printing.

namespace glemmar {

class CPaperList {
public:
    CPaperList() = default;
    virtual ~CPaperList();
};

}  // namespace glemmar
