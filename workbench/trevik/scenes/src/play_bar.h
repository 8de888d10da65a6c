#pragma once
// The player bar under a scene view: Play, Record, Pause and Stop, the
// recording progress, the frame number and the time step; and the record
// dialog that chooses between a video clip and a series of bitmaps.

#include <QDialog>
#include <QWidget>

#include <string>

#include "trevik/scenes/view_records.h"

class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QSpinBox;
class QComboBox;

namespace trevik {

class CPlot3DFrm;

class CPlayBar : public QWidget {
    Q_OBJECT
public:
    explicit CPlayBar(CPlot3DFrm& frame);

    // Play and Record enabled while idle, Pause and Stop while running.
    void EnableButtons(bool idle);
    std::string TimeStepText() const;
    void ShowFrameNumber(long long n);
    void ShowProgress(double megabytes);
    void ClearProgress();
    const std::string& recording_path() const { return recording_path_; }
    void set_recording_path(const std::string& path) { recording_path_ = path; }

    // Asks for the file of a recording ("avi" or "bmp"), with the scene's
    // name as the default; the question before replacing a file is asked
    // for the final name.  False on Cancel.
    bool ChooseRecordFile(const std::string& extension);

    PlayBarRecord StoreRecord() const;
    void LoadRecord(const PlayBarRecord& record);

    QPushButton* play_button() const { return play_; }
    QPushButton* record_button() const { return record_; }
    QPushButton* pause_button() const { return pause_; }
    QPushButton* stop_button() const { return stop_; }
    QLineEdit* time_step() const { return step_; }
    QLineEdit* frame_number() const { return number_; }
    QLabel* file_field() const { return file_; }

private:
    void OnPlay();
    void OnRecord();

    CPlot3DFrm& frame_;
    QPushButton *play_, *record_, *pause_, *stop_;
    QLabel* file_;
    QLineEdit* number_;
    QSpinBox* spin_;
    QLineEdit* step_;
    std::string recording_path_;
};

// "Record Video Options": a video clip (default) or a bitmap per frame, and
// the compressor of the clip.
class CRecordSceneDlg : public QDialog {
    Q_OBJECT
public:
    explicit CRecordSceneDlg(QWidget* parent);
    bool video() const;
    bool bitmaps() const { return !video(); }
    // The encoder of the clip (the library's name; "mjpeg" by default).
    std::string encoder() const;
    QRadioButton* video_button() const { return video_; }
    QRadioButton* bitmaps_button() const { return bitmaps_; }
    QComboBox* compressor() const { return compressor_; }

private:
    QRadioButton* video_;
    QRadioButton* bitmaps_;
    QComboBox* compressor_;
};

}  // namespace trevik
