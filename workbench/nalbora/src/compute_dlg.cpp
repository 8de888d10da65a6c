#include "compute_dlg.h"

#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace nalbora {

namespace {

QGroupBox* group(const QString& title, QWidget* content, QWidget* parent) {
    auto* box = new QGroupBox(title, parent);
    auto* layout = new QVBoxLayout(box);
    layout->addWidget(content);
    return box;
}

}  // namespace

CComputeDlg::CComputeDlg(const JobDescription& job, QWidget* parent) : QDialog(parent) {
    setWindowTitle(tr("Starting Zivazo 7"));
    setObjectName(QStringLiteral("CComputeDlg"));
    auto* layout = new QVBoxLayout(this);
    auto* description = new QWidget(this);
    auto* form = new QFormLayout(description);
    form->addRow(tr("PROJECT?"), new QLabel(job.case_name, description));
    form->addRow(tr("INPINFO?"), new QLabel(job.inpinfo, description));
    form->addRow(tr("RUNMODE?"), new QLabel(job.runmode, description));
    layout->addWidget(group(tr("Job Description"), description, this));
    layout->addWidget(group(tr("Output"), new QLabel(job.output, this), this));
    layout->addWidget(group(tr("Work Folder"), new QLabel(job.work_dir, this), this));
    layout->addWidget(group(tr("Database Folder"), new QLabel(job.database_dir, this), this));
    layout->addWidget(group(tr("Atomic Data Folder"), new QLabel(job.atomic_dir, this), this));
    auto* buttons = new QHBoxLayout;
    auto* run = new QPushButton(tr("Run Now"), this);
    auto* prepare = new QPushButton(tr("Prepare Input Only"), this);
    auto* cancel = new QPushButton(tr("Cancel Job"), this);
    run->setObjectName(QStringLiteral("RunNow"));
    prepare->setObjectName(QStringLiteral("PrepareInputOnly"));
    cancel->setObjectName(QStringLiteral("CancelJob"));
    run->setDefault(true);
    buttons->addWidget(run);
    buttons->addWidget(prepare);
    buttons->addWidget(cancel);
    layout->addLayout(buttons);
    connect(run, &QPushButton::clicked, this, [this] { done(1); });
    connect(prepare, &QPushButton::clicked, this, [this] { done(2); });
    connect(cancel, &QPushButton::clicked, this, [this] { done(3); });
}

}  // namespace nalbora
