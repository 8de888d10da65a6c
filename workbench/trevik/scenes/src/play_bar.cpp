/*
 * Runs the player bar of a scene frame and the dialog that asks how to record. The bar does no
 * rendering: its buttons call the frame to start, resume, pause or stop, and the frame's worker
 * decides between starting and resuming. Recording first asks for the format, then for a file, and
 * starts only when both are settled. The frame number, time step and recording path can be stored
 * as a record and loaded again.
 */
#include "play_bar.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QStyle>
#include <QVBoxLayout>

#include <utility>


#include "field_help.h"
#include "lorvex/conversions.h"
#include "lorvex/paths.h"
#include "platform/prompt.h"
#include "platform/ui/context_help.h"
#include "save_file.h"
#include "scene_frame.h"
#include "scene_window.h"
#include "trevik_frame.h"
#include "video_writer.h"

namespace trevik {

namespace {
QPushButton* Button(QWidget* parent, const char* name, QStyle::StandardPixmap icon, const char* tip, const char* status) {
    auto* button = new QPushButton(parent);
    button->setObjectName(QString::fromUtf8(name));
    button->setIcon(parent->style()->standardIcon(icon));
    button->setToolTip(QString::fromUtf8(tip));
    button->setStatusTip(QString::fromUtf8(status));
    // The buttons show only an icon, so the tip also serves as the name for screen readers.
    button->setAccessibleName(QString::fromUtf8(tip));
    return button;
}
}  // namespace

CPlayBar::CPlayBar(CPlot3DFrm& frame) : QWidget(&frame), frame_(frame) {
    setObjectName(QStringLiteral("PlayerBar"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(2, 2, 2, 2);
    play_ = Button(this, "Play", QStyle::SP_MediaPlay, "Play", "Render Scene");
    record_ = Button(this, "Record", QStyle::SP_DialogSaveButton, "Record", "Record rendering");
    pause_ = Button(this, "Pause", QStyle::SP_MediaPause, "Pause", "Pause rendering");
    stop_ = Button(this, "Stop", QStyle::SP_MediaStop, "Stop", "Stop rendering");
    for (QPushButton* b : {play_, record_, pause_, stop_}) row->addWidget(b);
    file_ = new QLabel(this);
    file_->setObjectName(QStringLiteral("File"));
    file_->setMinimumWidth(40);
    row->addWidget(file_, 1);
    row->addWidget(new QLabel(QStringLiteral("Frame #:"), this));
    number_ = new QLineEdit(QStringLiteral("0"), this);
    number_->setObjectName(QStringLiteral("FrameNumber"));
    number_->setMaximumWidth(60);
    row->addWidget(number_);
    spin_ = new QSpinBox(this);
    spin_->setRange(0, 10000);
    spin_->setButtonSymbols(QAbstractSpinBox::UpDownArrows);
    // Narrow enough to leave little more than the arrows, as the number appears in the line edit
    // beside it.
    spin_->setMaximumWidth(20);
    row->addWidget(spin_);
    row->addWidget(new QLabel(QStringLiteral("Time step:"), this));
    step_ = new QLineEdit(QStringLiteral("0.03"), this);
    step_->setObjectName(QStringLiteral("TimeStep"));
    step_->setToolTip(QStringLiteral("Time Step: t = t + dt"));
    step_->setStatusTip(QStringLiteral("Set time step to be used in time-dependent expressions"));
    step_->setMaximumWidth(60);
    row->addWidget(step_);
    // The frame number is a display: the spin writes into it, nothing reads it.
    connect(spin_, &QSpinBox::valueChanged, this, [this](int value) { number_->setText(QString::number(value)); });
    connect(play_, &QPushButton::clicked, this, [this] { OnPlay(); });
    connect(pause_, &QPushButton::clicked, this, [this] { frame_.Pause(); });
    connect(stop_, &QPushButton::clicked, this, [this] { frame_.Stop(); });
    connect(record_, &QPushButton::clicked, this, [this] { OnRecord(); });
    // textEdited is emitted for typing only, so the setText in LoadRecord does not mark the scene
    // as modified.
    connect(step_, &QLineEdit::textEdited, this, [this] { frame_.scene_window().SetModified(); });
    // The bar starts idle, with Play and Record enabled.
    EnableButtons(true);
    platform::ui::SetControlId(this, 8037);
    for (const auto& [field, id] : {std::pair<QWidget*, int>{play_, 7525}, std::pair<QWidget*, int>{record_, 7528},
                                    std::pair<QWidget*, int>{pause_, 7526}, std::pair<QWidget*, int>{stop_, 7527},
                                    std::pair<QWidget*, int>{number_, 7530}, std::pair<QWidget*, int>{spin_, 7534},
                                    std::pair<QWidget*, int>{step_, 7532}})
        platform::ui::SetControlId(field, id);
}

// The two pairs are exact opposites. Play and Record can thus be enabled while a worker still
// exists, and their handlers then resume it.
void CPlayBar::EnableButtons(bool idle) {
    play_->setEnabled(idle);
    record_->setEnabled(idle);
    pause_->setEnabled(!idle);
    stop_->setEnabled(!idle);
}

// Hands the text over as typed, with no check that it is a number.
std::string CPlayBar::TimeStepText() const { return step_->text().toStdString(); }

void CPlayBar::ShowFrameNumber(long long n) { number_->setText(QString::number(n)); }

void CPlayBar::ShowProgress(double megabytes) {
    std::string text;
    lorvex::DblVal_to_CString(text, megabytes);
    file_->setText(QString::fromStdString("Mb recorded: " + text));
}

void CPlayBar::ClearProgress() { file_->clear(); }

// Without a worker a new run starts. With one, Play continues the run that exists.
void CPlayBar::OnPlay() {
    if (!frame_.HasWorker()) frame_.StartPlay();
    else frame_.Resume();
}

// An existing worker is resumed without any question. Otherwise the dialog and the file choice
// come first, and cancelling either one starts nothing.
void CPlayBar::OnRecord() {
    if (frame_.HasWorker()) {
        frame_.Resume();
        return;
    }
    // The dialog lives on the stack until the method ends, so its choices can still be read after
    // exec returns.
    CRecordSceneDlg dialog(this);
    if (dialog.exec() != QDialog::Accepted) return;
    if (dialog.bitmaps()) {
        if (ChooseRecordFile("bmp")) frame_.StartRecordBitmaps(recording_path_);
    } else if (ChooseRecordFile("avi")) {
        frame_.StartRecordVideo(recording_path_, dialog.encoder());
    }
}

// Asks for the file to record to, with "avi" meaning video and any other extension bitmaps. It
// returns true only when a path was chosen and may be written, and recording_path_ changes only
// then.
bool CPlayBar::ChooseRecordFile(const std::string& extension) {
    const bool video = extension == "avi";
    const QString filter = QString::fromStdString((video ? "Video Clip Files (*." : "Bitmap Files (*.") + extension +
                                                  ")");
    // The last path is proposed again, and a title made from the scene's name when there is none.
    std::string start = recording_path_;
    if (start.empty()) start = ProposedTitle(frame_.scene_window().name());
    const std::string path = ChooseSaveFile(window(), video ? QStringLiteral("Record Video Clip") : QStringLiteral("Record Bitmaps"),
                                            start, filter, extension);
    if (path.empty()) return false;
    // The file that will be written is the one asked about.
    std::string written = path;
    if (!video) {
        std::string folder, name, title, ext;
        lorvex::GetPathAndName(path, folder, name);
        lorvex::GetTitleAndExtension(name, title, ext);
        // For bitmaps a 0 is put behind the title, so choosing "run.bmp" asks about "run0.bmp" in
        // the same folder.
        written = folder + title + "0." + ext;
    }
    if (!MayReplaceFile(written)) return false;
    // The path is kept as chosen, without the 0. It is part of the stored record, so the scene
    // counts as modified.
    recording_path_ = path;
    frame_.scene_window().SetModified();
    return true;
}

// The texts are stored as they stand in the fields, so even an unfinished number comes back
// unchanged through LoadRecord.
PlayBarRecord CPlayBar::StoreRecord() const {
    return {number_->text().toStdString(), step_->text().toStdString(), recording_path_};
}

void CPlayBar::LoadRecord(const PlayBarRecord& record) {
    number_->setText(QString::fromStdString(record.frame_number));
    step_->setText(QString::fromStdString(record.time_step));
    recording_path_ = record.recording_path;
    // A loaded record always leaves the bar in the idle state.
    EnableButtons(true);
}

// ---- the record dialog -------------------------------------------------------

CRecordSceneDlg::CRecordSceneDlg(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("RecordSceneDlg"));
    setWindowTitle(QStringLiteral("Record Video Options"));
    auto* column = new QVBoxLayout(this);
    column->addWidget(new QLabel(QStringLiteral("Would you like to record a videoclip directly or save collection of bitmap files?"), this));
    video_ = new QRadioButton(QStringLiteral("Record viodeclip directly in Windows AVI format."), this);
    bitmaps_ = new QRadioButton(QStringLiteral("Save every frame into Windows bitmap file "), this);
    video_->setChecked(true);
    column->addWidget(video_);
    auto* row = new QHBoxLayout;
    row->addSpacing(20);
    row->addWidget(new QLabel(QStringLiteral("Compressor:"), this));
    compressor_ = new QComboBox(this);
    compressor_->setObjectName(QStringLiteral("Compressor"));
    // The list shows the description and carries the encoder's name as item data, which encoder()
    // reads back.
    for (const VideoEncoder& encoder : AviEncoders())
        compressor_->addItem(QString::fromStdString(encoder.description), QString::fromStdString(encoder.name));
    // findData returns -1 when mjpeg is not listed, and std::max turns that into 0, the first
    // entry.
    compressor_->setCurrentIndex(std::max(0, compressor_->findData(QStringLiteral("mjpeg"))));
    row->addWidget(compressor_, 1);
    column->addLayout(row);
    column->addWidget(bitmaps_);
    // The compressor applies to video only, so it is greyed out while bitmaps are chosen. It needs
    // no initial call, as video is checked and a new widget is enabled.
    connect(video_, &QRadioButton::toggled, compressor_, &QWidget::setEnabled);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    column->addWidget(buttons);
    // The compressor and the buttons lead to the dialog's entry.
    TakeFieldHelp(this, 9024);
    platform::ui::SetControlId(video_, 9022);
    platform::ui::SetControlId(bitmaps_, 9025);
}

bool CRecordSceneDlg::video() const { return video_->isChecked(); }

// With an empty list there is no current item, its data is an empty string and "mjpeg" is returned
// instead.
std::string CRecordSceneDlg::encoder() const {
    const QString name = compressor_->currentData().toString();
    return name.isEmpty() ? std::string("mjpeg") : name.toStdString();
}

}  // namespace trevik
