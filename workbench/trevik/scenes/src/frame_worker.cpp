/*
 * Plays or records a scene from a worker thread that leaves the drawing to the user-interface
 * thread. Run() asks DrawFrame() for one frame at a time; that queues a job on the other thread
 * and sleeps until the job delivers the picture and the next time step, or a stop comes. One mutex
 * guards the flags, serial numbers and answer, and one condition variable serves resume, stop and
 * answer alike. When the loop ends, an opened sink is closed before OnWorkerEnded() is queued with
 * the first failure text, which is empty after a plain stop.
 */
#include "frame_worker.h"

#include <QMetaObject>

#include "lorvex/conversions.h"
#include "play_bar.h"
#include "scene_frame.h"
#include "scene_view.h"

namespace trevik {

FrameWorker::FrameWorker(CPlot3DFrm& frame, std::unique_ptr<FrameSink> sink) : frame_(&frame), sink_(std::move(sink)) {}

FrameWorker::~FrameWorker() { Stop(); }

void FrameWorker::Start() {
    std::lock_guard lock(mutex_);
    if (running_) return;
    // Set before the thread exists, so a second Start() returns at the test above.
    running_ = true;
    stop_ = false;
    thread_ = std::thread([this] { Run(); });
}

void FrameWorker::Pause() {
    std::lock_guard lock(mutex_);
    paused_ = true;
}

void FrameWorker::Resume() {
    {
        std::lock_guard lock(mutex_);
        paused_ = false;
    }
    wake_.notify_all();
}

bool FrameWorker::Paused() const {
    std::lock_guard lock(mutex_);
    return paused_;
}

bool FrameWorker::Running() const {
    std::lock_guard lock(mutex_);
    return running_;
}

void FrameWorker::RequestStop() {
    {
        std::lock_guard lock(mutex_);
        stop_ = true;
    }
    wake_.notify_all();
}

void FrameWorker::Stop() {
    // The stop must come before the join, or a paused worker would sleep on and the join would
    // never return.
    RequestStop();
    if (thread_.joinable()) thread_.join();
}

std::optional<FrameWorker::Frame> FrameWorker::DrawFrame(double t, long long n) {
    long long serial = 0;
    {
        std::lock_guard lock(mutex_);
        // The number tells this request's answer from a late one to an earlier request.
        serial = ++asked_;
    }
    const bool capture = sink_ != nullptr;
    // The queued job may run after the worker object is gone, so it tests this pointer before it
    // uses any member.
    std::weak_ptr<int> alive = alive_;
    CPlot3DFrm* frame = frame_;
    // The user-interface thread draws the frame at t (and captures it) and
    // reads the time step for the next one.
    QMetaObject::invokeMethod(
        frame,
        [this, alive, frame, t, n, capture, serial] {
            if (alive.expired()) return;
            Frame answer;
            frame->SetFrameTime(t);
            CPlot3DView* view = frame->view();
            if (capture) {
                answer.image = view->Capture();
                answer.drawn = !answer.image.isNull();
            } else {
                view->RepaintNow();
                answer.drawn = true;
            }
            double step = 0;
            // Read again for each frame, so a step changed during play counts from the next frame
            // on.
            lorvex::CString_to_DblVal(frame->play_bar()->TimeStepText(), step);
            answer.step = step;
            frame->play_bar()->ShowFrameNumber(n + 1);
            {
                std::lock_guard lock(mutex_);
                // A newer request has been made since, so this answer is dropped.
                if (serial != asked_) return;
                answer_ = std::move(answer);
                answered_ = serial;
            }
            wake_.notify_all();
        },
        Qt::QueuedConnection);
    std::unique_lock lock(mutex_);
    wake_.wait(lock, [&] { return stop_ || answered_ == serial; });
    // Tests the answer, not stop_, so a frame that was finished just as the stop came is still
    // returned and written.
    if (answered_ != serial) return std::nullopt;
    return std::move(answer_);
}

void FrameWorker::Run() {
    std::string failure;
    double t = 0;
    long long n = 0;
    bool opened = sink_ == nullptr;
    for (;;) {
        {
            std::unique_lock lock(mutex_);
            // A pause takes hold here, between frames; the frame in progress is finished first.
            wake_.wait(lock, [&] { return stop_ || !paused_; });
            if (stop_) break;
        }
        std::optional<Frame> frame = DrawFrame(t, n);
        if (!frame) break;
        if (sink_ != nullptr) {
            if (!frame->drawn) {
                failure = "The frame " + std::to_string(n) + " could not be drawn.";
                break;
            }
            if (!opened) {
                // The sink is opened only now because the picture size is first known from a
                // captured frame. If Open fails, opened stays false and Close is not called.
                failure = sink_->Open(frame->image.width(), frame->image.height(), frame->step);
                if (!failure.empty()) break;
                opened = true;
            }
            failure = sink_->Write(frame->image, n, t);
            if (!failure.empty()) break;
            const double megabytes = sink_->MegabytesWritten();
            CPlot3DFrm* owner = frame_;
            QMetaObject::invokeMethod(owner, [owner, megabytes] { owner->play_bar()->ShowProgress(megabytes); },
                                      Qt::QueuedConnection);
        }
        // With a step of 0.25 the frames are drawn at 0, 0.25, 0.5 and so on.
        t += frame->step;
        ++n;
        frame_->frames_done_.store(n);
        std::lock_guard lock(mutex_);
        if (stop_) break;
    }
    if (sink_ != nullptr && opened) {
        const std::string closing = sink_->Close();
        // An earlier failure is the one reported; a closing error counts only when there was none.
        if (failure.empty()) failure = closing;
    }
    {
        std::lock_guard lock(mutex_);
        running_ = false;
    }
    std::weak_ptr<int> alive = alive_;
    CPlot3DFrm* owner = frame_;
    QMetaObject::invokeMethod(owner, [owner, alive, failure] {
        if (!alive.expired()) owner->OnWorkerEnded(failure);
    }, Qt::QueuedConnection);
}

}  // namespace trevik
