// The job-start dialog: what is about to run, where its output goes, and
// "Run Now", "Prepare Input Only" or "Cancel Job".
#pragma once

#include <QString>

#include "wbshared/help_dialog.h"

namespace nalbora {

struct JobDescription {
    QString case_name, inpinfo, runmode;
    QString output;  // "Log output in ..." or "Do not log output information"
    QString work_dir, database_dir, atomic_dir;
};

class CComputeDlg : public wbshared::CHelpDialog {
    Q_OBJECT
public:
    // Results of exec(): 1 run now, 2 prepare input only, 3 cancel job (also
    // Escape and the close box).
    CComputeDlg(const JobDescription& job, QWidget* parent);
    void reject() override { done(3); }
};

}  // namespace nalbora
