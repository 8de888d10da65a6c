/*
 * Lays out the job description as captioned labels above three buttons, each of which ends the
 * dialog with its own result code. Nothing is edited or started here: the strings are shown as
 * they came in, and acting on the code is left to the caller.
 */
#include "compute_dlg.h"

#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "platform/ui/context_help.h"

namespace nalbora {

namespace {

// The id goes on the label that holds the value, not on its caption or group box.
QLabel* shown(const QString& text, int id, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    platform::ui::SetControlId(label, id);
    return label;
}

// Adding the content to the layout moves it under the box, so the parent it was made with is only
// temporary.
QGroupBox* group(const QString& title, QWidget* content, QWidget* parent) {
    auto* box = new QGroupBox(title, parent);
    auto* layout = new QVBoxLayout(box);
    layout->addWidget(content);
    return box;
}

}  // namespace

CComputeDlg::CComputeDlg(const JobDescription& job, QWidget* parent) : CHelpDialog(parent) {
    setWindowTitle(tr("Starting Zivazo 7"));
    setObjectName(QStringLiteral("CComputeDlg"));
    auto* layout = new QVBoxLayout(this);
    auto* description = new QWidget(this);
    auto* form = new QFormLayout(description);
    form->addRow(tr("PROJECT?"), shown(job.case_name, 6185, description));
    form->addRow(tr("INPINFO?"), shown(job.inpinfo, 6186, description));
    form->addRow(tr("RUNMODE?"), shown(job.runmode, 6187, description));
    layout->addWidget(group(tr("Job Description"), description, this));
    layout->addWidget(group(tr("Output"), shown(job.output, 6189, this), this));
    layout->addWidget(group(tr("Work Folder"), shown(job.work_dir, 6190, this), this));
    layout->addWidget(group(tr("Database Folder"), shown(job.database_dir, 6191, this), this));
    layout->addWidget(group(tr("Atomic Data Folder"), shown(job.atomic_dir, 6192, this), this));
    auto* buttons = new QHBoxLayout;
    auto* run = new QPushButton(tr("Run Now"), this);
    auto* prepare = new QPushButton(tr("Prepare Input Only"), this);
    auto* cancel = new QPushButton(tr("Cancel Job"), this);
    run->setObjectName(QStringLiteral("RunNow"));
    prepare->setObjectName(QStringLiteral("PrepareInputOnly"));
    cancel->setObjectName(QStringLiteral("CancelJob"));
    platform::ui::SetControlId(run, 3);
    platform::ui::SetControlId(prepare, 6193);
    platform::ui::SetControlId(cancel, 6194);
    // Enter presses this button and so gives result 1.
    run->setDefault(true);
    buttons->addWidget(run);
    buttons->addWidget(prepare);
    buttons->addWidget(cancel);
    layout->addLayout(buttons);
    // The codes are plain numbers: 2 and 3 are non-zero as well, so a caller has to compare the
    // value, as a mere truth test would take Cancel Job for a run.
    connect(run, &QPushButton::clicked, this, [this] { done(1); });
    connect(prepare, &QPushButton::clicked, this, [this] { done(2); });
    connect(cancel, &QPushButton::clicked, this, [this] { done(3); });
}

}  // namespace nalbora
