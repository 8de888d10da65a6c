#pragma once
// The window of one view of a scene: the scene bar above the view, the
// player bar below it, the scene time the view draws at, and the worker
// that plays the scene or records its frames.

#include <QImage>
#include <QMdiSubWindow>

#include <atomic>
#include <memory>
#include <string>

#include "platform/ui/command_router.h"
#include "trevik/project_block.h"
#include "trevik/scenes/view_records.h"

namespace trevik {

class CSceneWindow;
class CPlot3DView;
class CSceneBar;
class CPlayBar;
class FrameWorker;

// The main window offers the frame its commands while it is the active
// child: edit, print and page set-up act on the frame's view.
class CPlot3DFrm : public QMdiSubWindow, public platform::ui::CommandTarget {
    Q_OBJECT
public:
    CPlot3DFrm(CSceneWindow& scene, const std::string& title);
    ~CPlot3DFrm() override;

    CSceneWindow& scene_window() { return scene_; }
    CPlot3DView* view() const { return view_; }
    CSceneBar* scene_bar() const { return scene_bar_; }
    CPlayBar* play_bar() const { return play_bar_; }

    double FrameTime() const { return time_.load(); }
    void SetFrameTime(double t) { time_.store(t); }

    // ---- the player --------------------------------------------------------
    bool HasWorker() const;
    void StartPlay();
    // Records into `path` (the recording path of the player bar).
    void StartRecordVideo(const std::string& path, const std::string& encoder);
    void StartRecordBitmaps(const std::string& path);
    int Pause();
    int Resume();
    // The first Stop ends the run after its frame; a second one, while the
    // worker still runs, asks "Terminate rendering now?" and ends it at once.
    int Stop();
    // Ends a run without a question (closing the view or the project).
    void EndWorker();
    // Frames drawn by the current or last run.
    long long FramesDone() const { return frames_done_.load(); }

    // ---- records -----------------------------------------------------------
    SceneFrameRecord StoreRecord() const;
    void LoadRecord(const SceneFrameRecord& record);

    // Closing asks "Close this view?" while set.
    bool ask_before_closing = true;

protected:
    void closeEvent(QCloseEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    friend class FrameWorker;
    void RememberNormal();
    // The end of a run, on the user-interface thread.
    void OnWorkerEnded(const std::string& failure);
    void StartWorker(std::unique_ptr<FrameWorker> worker);

    CSceneWindow& scene_;
    CPlot3DView* view_ = nullptr;
    CSceneBar* scene_bar_ = nullptr;
    CPlayBar* play_bar_ = nullptr;
    std::atomic<double> time_{0.0};
    std::unique_ptr<FrameWorker> worker_;
    bool stop_requested_ = false;
    std::atomic<long long> frames_done_{0};
    WindowPlacement placement_;
};

}  // namespace trevik
