#pragma once
// Recording sinks of the player: a video clip in an AVI file written
// through the FFmpeg libraries (container, index, files past 2 GB and the
// codecs are theirs), and a series of 24-bit bitmap files.  A clip runs on
// the scene's time: its frame rate is one over the time step of the first
// frame, and each frame is shown at the scene time it was drawn at (a later
// longer step holds a frame, a shorter one never lets two frames share a
// place).  A step that is no time (0, negative) gives the player's old
// pace of 2/3 s per frame.

#include <memory>
#include <string>
#include <vector>

#include "frame_worker.h"

namespace trevik {

struct VideoEncoder {
    std::string name;         // the library's name ("mjpeg")
    std::string description;  // what the list shows
};
// The video encoders the library offers that an AVI file can hold.
std::vector<VideoEncoder> AviEncoders();

class VideoClipWriter : public FrameSink {
public:
    VideoClipWriter(std::string path, std::string encoder);
    ~VideoClipWriter() override;
    std::string Open(int width, int height, double step) override;
    std::string Write(const QImage& frame, long long n, double t) override;
    std::string Close() override;
    double MegabytesWritten() const override { return megabytes_; }

private:
    struct State;
    std::string Encode(bool flush);
    void CountBytes();
    std::string path_, encoder_;
    std::unique_ptr<State> state_;
    double megabytes_ = 0;
};

// One bitmap per frame: "clip.bmp" gives clip0.bmp, clip1.bmp, ...; each
// frame takes the size of the view when it was drawn.
class BitmapSeriesWriter : public FrameSink {
public:
    explicit BitmapSeriesWriter(std::string path);
    std::string Open(int, int, double) override { return {}; }
    std::string Write(const QImage& frame, long long n, double t) override;
    std::string Close() override { return {}; }
    double MegabytesWritten() const override { return megabytes_; }
    // The name of frame n.
    std::string FileName(long long n) const;

private:
    std::string folder_, title_, extension_;
    double megabytes_ = 0;
};

// A frame as a bottom-up 24-bit bitmap (rows of (3 w + 3) & ~3 bytes).
std::vector<std::uint8_t> BitmapRows(const QImage& frame, int& width, int& height);
// Writes a frame as a 24-bit bitmap file (72 dots per inch); an empty text
// or why it could not be written.
std::string WriteFrameBitmap(const std::string& path, const QImage& frame);

}  // namespace trevik
