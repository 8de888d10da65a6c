#pragma once
// The worker of a scene view's player: it steps the scene time frame by
// frame, asks the user-interface thread to draw each frame (and to capture
// it when it records) and hands captured frames to its frame sink, which
// encodes or writes them on the worker thread.  It never touches a widget
// or OpenGL itself.  Pause and stop are flags under one mutex with a
// condition variable; Stop() wakes the worker wherever it waits and joins
// it, so ending a run never waits on the user-interface thread.

#include <QImage>

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

namespace trevik {

class CPlot3DFrm;

// What a recording does with each captured frame; it lives on the worker.
class FrameSink {
public:
    virtual ~FrameSink() = default;
    // Before the first frame, with the view's size and the scene time
    // between frames; an empty text or why the recording cannot start.
    virtual std::string Open(int width, int height, double step) = 0;
    // Frame n, drawn at scene time t; an empty text or why it could not be
    // written.
    virtual std::string Write(const QImage& frame, long long n, double t) = 0;
    // After the last frame (also after a failure); an empty text or why the
    // file could not be finished.
    virtual std::string Close() = 0;
    // Megabytes (2^20 bytes) of the files written so far, for the progress
    // text.
    virtual double MegabytesWritten() const = 0;
};

class FrameWorker {
public:
    // Without a sink it only plays.
    FrameWorker(CPlot3DFrm& frame, std::unique_ptr<FrameSink> sink);
    ~FrameWorker();
    FrameWorker(const FrameWorker&) = delete;
    FrameWorker& operator=(const FrameWorker&) = delete;

    void Start();
    void Pause();
    void Resume();
    bool Paused() const;
    // Asks the worker to end after its frame.
    void RequestStop();
    // Ends the run now: wakes the worker, joins it; the sink is closed.
    void Stop();
    bool Running() const;
    bool Recording() const { return sink_ != nullptr; }

private:
    struct Frame {
        bool drawn = false;
        QImage image;
        double step = 0;
    };
    void Run();
    // Waits for the user-interface thread's answer; nothing when stopped.
    std::optional<Frame> DrawFrame(double t, long long n);

    // The frame joins the worker before it goes.
    CPlot3DFrm* frame_;
    std::unique_ptr<FrameSink> sink_;
    std::thread thread_;
    mutable std::mutex mutex_;
    std::condition_variable wake_;
    bool stop_ = false;
    bool paused_ = false;
    bool running_ = false;
    // The answer of the frame being drawn, by serial number.
    long long asked_ = -1, answered_ = -1;
    Frame answer_;
    std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};

}  // namespace trevik
