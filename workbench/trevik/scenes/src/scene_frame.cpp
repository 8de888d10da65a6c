/*
 * Joins the scene bar, the view and the player bar in one child window, sends commands to that
 * view, and holds at most one worker that plays or records. Each start passes through StartWorker,
 * and OnWorkerEnded clears up after a run, whether it ended by itself or through EndWorker. The
 * window also remembers its last normal rectangle, so that a minimised or maximised view is stored
 * with the place it returns to.
 */
#include "scene_frame.h"

#include <QCloseEvent>
#include <QVBoxLayout>

#include <algorithm>

#include "frame/command_ids.h"
#include "field_help.h"
#include "frame_worker.h"
#include "play_bar.h"
#include "platform/prompt.h"
#include "scene_bar.h"
#include "scene_print.h"
#include "scene_view.h"
#include "scene_window.h"
#include "video_writer.h"

namespace trevik {

CPlot3DFrm::CPlot3DFrm(CSceneWindow& scene, const std::string& title) : QMdiSubWindow(nullptr), scene_(scene) {
    setObjectName(QStringLiteral("SceneFrame"));
    // The view and its bars take F1 before the main window (whose F1 opens
    // the guide's contents); the bars have entries of their own.
    TakeFieldHelp(this, 7317);
    // Qt must not delete the frame on closing; closeEvent hands it to the scene's CloseView.
    setAttribute(Qt::WA_DeleteOnClose, false);
    auto* inner = new QWidget(this);
    auto* column = new QVBoxLayout(inner);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    scene_bar_ = new CSceneBar(*this);
    view_ = new CPlot3DView(scene, *this);
    play_bar_ = new CPlayBar(*this);
    column->addWidget(scene_bar_);
    column->addWidget(view_, 1);
    column->addWidget(play_bar_);
    setWidget(inner);
    setWindowTitle(QString::fromStdString(title));
    resize(520, 480);
    for (int id : {ID_SCENE_UNDO, ID_SCENE_CUT, ID_SCENE_COPY, ID_SCENE_PASTE}) {
        // `id` is captured by copy because the loop variable is gone when the command runs.
        OnCommand(id, [this, id] { scene_.OnViewCommand(view_, id); });
        OnUpdateCommand(id, [this, id](platform::ui::CommandUI& ui) { ui.Enable(scene_.ViewCommandEnabled(id)); });
    }
    // The workbench's plot tool bar picks the tools, its alignment bar
    // arranges the selection of this view.
    const int tool_ids[] = {38007, 38008, 38075, 38163, 38009, 38010, 38011, 38012, 38013, 38014, 38151};
    for (int tool = kArrowTool; tool <= kWallTool; ++tool) {
        const int id = tool_ids[tool - kArrowTool];
        OnCommand(id, [this, tool] { scene_.scene().CurrentTool = tool; });
        OnUpdateCommand(id, [this, tool](platform::ui::CommandUI& ui) {
            ui.Enable();
            ui.SetCheck(scene_.scene().CurrentTool == tool ? 1 : 0);
        });
    }
    for (int id : {ID_SCENE_ALIGN_LEFT, ID_SCENE_ALIGN_RIGHT, ID_SCENE_ALIGN_TOP, ID_SCENE_ALIGN_BOTTOM, ID_SCENE_SAME_WIDTH,
                   ID_SCENE_SAME_HEIGHT, ID_SCENE_SAME_SIZE, ID_SCENE_CENTER_HORIZONTALLY, ID_SCENE_CENTER_VERTICALLY}) {
        OnCommand(id, [this, id] { scene_.OnViewCommand(view_, id); });
        OnUpdateCommand(id, [this, id](platform::ui::CommandUI& ui) { ui.Enable(scene_.ViewCommandEnabled(id)); });
    }
    OnCommand(ID_FILE_PRINT, [this] { PrintViewWithDialog(*view_); });
    OnCommand(ID_FILE_PRINT_SETUP, [this] { PageSetup(*view_); });
    OnUpdateCommand(ID_FILE_PRINT_PREVIEW, [](platform::ui::CommandUI& ui) { ui.Enable(false); });
}

// Must happen here, while the player bar still exists: OnWorkerEnded updates it, and Qt deletes
// the child widgets later, in the base destructor.
CPlot3DFrm::~CPlot3DFrm() { EndWorker(); }

bool CPlot3DFrm::HasWorker() const { return worker_ != nullptr; }

void CPlot3DFrm::StartWorker(std::unique_ptr<FrameWorker> worker) {
    if (worker_ != nullptr) return;
    worker_ = std::move(worker);
    // The state of the last run is cleared before Start, since the new worker may count frames as
    // soon as it runs.
    stop_requested_ = false;
    frames_done_.store(0);
    play_bar_->EnableButtons(false);
    worker_->Start();
}

// Playing is a run without a writer; the two recording methods pass one.
void CPlot3DFrm::StartPlay() { StartWorker(std::make_unique<FrameWorker>(*this, nullptr)); }

void CPlot3DFrm::StartRecordVideo(const std::string& path, const std::string& encoder) {
    StartWorker(std::make_unique<FrameWorker>(*this, std::make_unique<VideoClipWriter>(path, encoder)));
}

void CPlot3DFrm::StartRecordBitmaps(const std::string& path) {
    StartWorker(std::make_unique<FrameWorker>(*this, std::make_unique<BitmapSeriesWriter>(path)));
}

int CPlot3DFrm::Pause() {
    if (worker_ == nullptr) return 0;
    worker_->Pause();
    // Play becomes available again although worker_ stays set. A paused run goes on through
    // Resume, as StartWorker ignores a start while a worker exists.
    play_bar_->EnableButtons(true);
    return 1;
}

int CPlot3DFrm::Resume() {
    if (worker_ == nullptr) return 0;
    worker_->Resume();
    play_bar_->EnableButtons(false);
    return 1;
}

int CPlot3DFrm::Stop() {
    if (worker_ == nullptr) return 1;
    if (!stop_requested_) {
        stop_requested_ = true;
        worker_->RequestStop();
        // A paused worker is woken to end.
        worker_->Resume();
        return 1;
    }
    // If the run ends while the question is open, EndWorker finds no worker and returns.
    if (platform::ask("Terminate rendering now?", platform::PromptKind::yes_no, platform::PromptSeverity::question) ==
        platform::PromptAnswer::no)
        return 1;
    EndWorker();
    return 1;
}

void CPlot3DFrm::EndWorker() {
    if (worker_ == nullptr) return;
    // The worker is woken wherever it waits and joined; a recording closes
    // its file on the way.
    worker_->Stop();
    OnWorkerEnded({});
}

void CPlot3DFrm::OnWorkerEnded(const std::string& failure) {
    // EndWorker and the worker's own end both lead here; whichever comes second finds no worker
    // and does nothing.
    if (worker_ == nullptr) return;
    // Read before reset() destroys the worker, as the progress is cleared only after a recording.
    const bool recording = worker_->Recording();
    // After EndWorker this is the second Stop on the same worker, so FrameWorker::Stop has to bear
    // repeated calls.
    worker_->Stop();
    worker_.reset();
    stop_requested_ = false;
    play_bar_->EnableButtons(true);
    play_bar_->ShowFrameNumber(0);
    if (recording) play_bar_->ClearProgress();
    SetFrameTime(0.0);
    // Reported last, when the worker is gone and the frame can start a new run.
    if (!failure.empty())
        platform::ask("Errors encouned during recrding the clip\n" + failure, platform::PromptKind::ok,
                      platform::PromptSeverity::warning);
}

SceneFrameRecord CPlot3DFrm::StoreRecord() const {
    SceneFrameRecord record;
    record.bar = scene_bar_->StoreRecord();
    record.player = play_bar_->StoreRecord();
    record.placement = placement_;
    if (!isMinimized() && !isMaximized() && isVisible()) {
        const QRect r = geometry();
        record.placement.left = r.x();
        record.placement.top = r.y();
        // The right edge is x plus width, one more than QRect::right(): x 10 and width 520 give
        // 530, from which LoadRecord gets 520 back.
        record.placement.right = r.x() + r.width();
        record.placement.bottom = r.y() + r.height();
    }
    // A hidden window keeps the show value it was loaded with.
    record.placement.show = isMinimized() ? 2 : isMaximized() ? 3 : isVisible() ? 1 : record.placement.show;
    return record;
}

void CPlot3DFrm::LoadRecord(const SceneFrameRecord& record) {
    scene_bar_->LoadRecord(record.bar);
    play_bar_->LoadRecord(record.player);
    const WindowPlacement& p = record.placement;
    // An empty or inverted rectangle still gives a usable size: left 50 and right 10 make a width
    // of 1.
    const int width = std::clamp(p.right - p.left, 1, 8192), height = std::clamp(p.bottom - p.top, 1, 8192);
    showNormal();
    setGeometry(p.left, p.top, width, height);
    // Set after setGeometry, whose move and resize events run RememberNormal and would overwrite
    // it. The stored rectangle is thus kept even where the size was clamped.
    placement_ = p;
    if (p.show == 2 || p.show == 6 || p.show == 7) showMinimized();
    else if (p.show == 3) showMaximized();
}

void CPlot3DFrm::RememberNormal() {
    // Skipping these states keeps the last normal rectangle, which StoreRecord falls back on.
    if (isMinimized() || isMaximized() || !isVisible()) return;
    const QRect r = geometry();
    placement_.left = r.x();
    placement_.top = r.y();
    placement_.right = r.x() + r.width();
    placement_.bottom = r.y() + r.height();
}

void CPlot3DFrm::moveEvent(QMoveEvent* event) {
    QMdiSubWindow::moveEvent(event);
    RememberNormal();
}

void CPlot3DFrm::resizeEvent(QResizeEvent* event) {
    QMdiSubWindow::resizeEvent(event);
    RememberNormal();
}

void CPlot3DFrm::closeEvent(QCloseEvent* event) {
    // Ignored on every path, so that Qt does not close the window itself. After a yes the worker
    // is ended before CloseView, so none is still running when the scene takes over the frame.
    event->ignore();
    if (ask_before_closing &&
        platform::ask("Close this view?", platform::PromptKind::yes_no, platform::PromptSeverity::question) ==
            platform::PromptAnswer::no)
        return;
    EndWorker();
    scene_.CloseView(this);
}

}  // namespace trevik
