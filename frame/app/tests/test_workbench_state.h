#pragma once
// What the test plug-in module records of its calls, and how a test steers
// it.  The module exports TestWorkbenchState() returning its one instance.

#include <functional>
#include <string>
#include <vector>

class QWidget;

struct TestWorkbenchRecord {
    int initialize = 0;
    int remove = 0;
    int load = 0;
    int store = 0;
    int is_modified = 0;
    int menus = 0;
    int tree = 0;
    int reset_tmp_dir = 0;
    int change_variables = 0;
    int commands = 0;
    int relayed = 0;
    int query_close = 0;

    // Steering.
    int modified_answer = 0;          // what IsSorvaneWndModified returns
    int tree_answer = 0;              // what ProcessTreeMessages returns
    int close_answer = 1;             // what QueryCloseSorvaneWnd returns
    std::string block = "block";      // what StoreSorvaneWnd writes (one string); "!throw" fails
    std::function<void(const char*)> on_remove;  // told the module's name

    // Observations.
    std::string install_dir;
    std::string tmp_dir;
    std::string last_variable;
    std::vector<std::string> loaded_blocks;
    std::vector<int> tree_codes;
    std::vector<int> command_ids;
    std::vector<int> relayed_messages;
    void* plugin_node = nullptr;
    QWidget* window = nullptr;
};

using TestWorkbenchStateFn = TestWorkbenchRecord*();
