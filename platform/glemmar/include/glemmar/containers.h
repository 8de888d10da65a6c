#pragma once
// The host-information record the frame hands to every plug-in, and the
// interfaces of its parts: the font list, the project's variables and the
// project's special functions.  Texts are UTF-8.

#include <QString>

#include <string>
#include <vector>

#include "glemmar/tree_handles.h"

class QPaintDevice;
class QStatusBar;

namespace glemmar {

class CExplorerTree;

// The fonts offered to the plug-ins.
class CFontContainer {
public:
    CFontContainer() = default;
    virtual ~CFontContainer() = default;

    // Builds the font list (every installed font family, sorted) for the
    // device; a null device uses the screen.
    void Create(const QPaintDevice* device);
    bool IsCreated() const noexcept { return created_; }
    const std::vector<QString>& FontNames() const noexcept { return names_; }

private:
    std::vector<QString> names_;
    bool created_ = false;
};

// The project's variables; the variables window implements it.
class CVarContainer {
public:
    virtual ~CVarContainer() = default;
    // Stores the number of variables.
    virtual void GetVariablesInfo(int* count) = 0;
    // Fills entries 0 .. count-1 of each array (sized at least by the count
    // of GetVariablesInfo) in list order; returns 1.
    virtual int GetVariablesData(std::string* names, std::string* values, std::string* froms,
                                 std::string* tos, std::string* comments) = 0;
};

// The project's special functions; the special-functions window implements it.
class CFunContainer {
public:
    virtual ~CFunContainer() = default;
    virtual void GetZorbelsInfo(int* count) = 0;
    // Fills entries 0 .. count-1 of each array in list order; returns 1.
    virtual int GetZorbelsData(std::string* titles, std::string* argument_counts,
                               std::string* execute_texts, std::string* comments) = 0;
    // Evaluates function index (0-based, the order of GetZorbelsData) at
    // count arguments; 1 with *result set on success, 0 with the reason in
    // error (possibly empty) on failure.
    virtual int EvaluateSpecialFunction(int index, const double* arguments, int count,
                                        double* result, std::string& error) = 0;
};

// The host-information record, in its field order.  Constructed empty and
// filled by the frame; plug-ins copy what they need while they mount.
struct CContainer {
    CFontContainer* font_container = nullptr;
    CVarContainer* var_container = nullptr;
    CFunContainer* fun_container = nullptr;
    int os_kind = 1;                      // 1: the only platform family here
    CExplorerTree* explorer_tree = nullptr;
    QStatusBar* status_bar = nullptr;
    HTREEITEM plugin_node = nullptr;      // the plug-in's explorer node, null for none
    std::string install_dir;              // installation folder, ends with '/'
    std::string tmp_dir;                  // temporary (working) folder
};

}  // namespace glemmar
