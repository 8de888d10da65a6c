/*
 * Turns grabbed frames into files, either as one AVI clip or as numbered bitmaps. For a clip, Open
 * builds the whole FFmpeg chain, Write converts a picture and places it in time, Encode moves the
 * finished packets into the file, and Close drains the encoder before the trailer is written. The
 * chain lives in a State object that exists only between a successful Open and Close. Failures
 * come back as text, and an empty string means success.
 */
#include "video_writer.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/imgutils.h>
#include <libavutil/opt.h>
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <cmath>
#include <filesystem>

#include "lorvex/bitmap.h"
#include "lorvex/paths.h"

namespace trevik {

namespace {
std::string AvError(int code) {
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, text, sizeof text);
    return text;
}
}  // namespace

std::vector<VideoEncoder> AviEncoders() {
    std::vector<VideoEncoder> encoders;
    const AVOutputFormat* avi = av_guess_format("avi", nullptr, nullptr);
    void* opaque = nullptr;
    while (const AVCodec* codec = av_codec_iterate(&opaque)) {
        if (!av_codec_is_encoder(codec) || codec->type != AVMEDIA_TYPE_VIDEO) continue;
        if (codec->capabilities & (AV_CODEC_CAP_EXPERIMENTAL | AV_CODEC_CAP_HARDWARE)) continue;
        // The query answers 1 for a codec the container can hold; 0 and negative codes both drop
        // the encoder.
        if (avi != nullptr && avformat_query_codec(avi, codec->id, FF_COMPLIANCE_NORMAL) != 1) continue;
        // Open picks its pixel format from this list, so an encoder without one is left out.
        if (codec->pix_fmts == nullptr) continue;
        encoders.push_back({codec->name, std::string(codec->name) + " - " + (codec->long_name ? codec->long_name : "")});
    }
    return encoders;
}

struct VideoClipWriter::State {
    AVFormatContext* format = nullptr;
    AVCodecContext* codec = nullptr;
    AVStream* stream = nullptr;
    AVFrame* frame = nullptr;
    AVPacket* packet = nullptr;
    SwsContext* scale = nullptr;
    bool header = false;
    int width = 0, height = 0;
    double step = 2.0 / 3.0;  // scene time per tick of the clip
    long long last_pts = -1;
    // Also cleans up after an Open that stopped halfway, as the free functions accept members that
    // are still null. The file is closed before the format context, which does not close it by
    // itself.
    ~State() {
        sws_freeContext(scale);
        av_packet_free(&packet);
        av_frame_free(&frame);
        avcodec_free_context(&codec);
        if (format != nullptr) {
            if (format->pb != nullptr) avio_closep(&format->pb);
            avformat_free_context(format);
        }
    }
};

VideoClipWriter::VideoClipWriter(std::string path, std::string encoder) : path_(std::move(path)), encoder_(std::move(encoder)) {}

// Finishes a clip that was never closed; a failure text is lost here, so callers who need it call
// Close themselves.
VideoClipWriter::~VideoClipWriter() { Close(); }

std::string VideoClipWriter::Open(int width, int height, double step) {
    // Built in a local and moved into state_ only at the end, so each early return releases what
    // was made so far.
    auto state = std::make_unique<State>();
    // NaN, infinity and steps up to 1e-6 keep the default of 2/3.
    if (std::isfinite(step) && step > 1e-6) state->step = step;
    const AVCodec* codec = avcodec_find_encoder_by_name(encoder_.c_str());
    if (codec == nullptr) return "The compressor " + encoder_ + " is not available.";
    if (avformat_alloc_output_context2(&state->format, nullptr, "avi", path_.c_str()) < 0 || state->format == nullptr)
        return "No AVI file can be made.";
    state->stream = avformat_new_stream(state->format, nullptr);
    state->codec = avcodec_alloc_context3(codec);
    if (state->stream == nullptr || state->codec == nullptr) return "Out of memory.";
    // Encoders of 4:2:0 pictures need even sides.
    state->width = std::max(2, width & ~1);
    state->height = std::max(2, height & ~1);
    AVCodecContext* c = state->codec;
    c->width = state->width;
    c->height = state->height;
    // The clip's tick is the scene's time step: 0.1 gives 10 frames a
    // second, 0.03 gives 100/3.
    c->time_base = av_d2q(state->step, 100000);
    c->framerate = av_inv_q(c->time_base);
    // Makes each picture a key frame, so none depends on its neighbours.
    c->gop_size = 1;
    // The encoder's first format is the fallback; the loop replaces it with the first 4:2:0 format
    // listed, if there is one.
    c->pix_fmt = codec->pix_fmts[0];
    for (const AVPixelFormat* f = codec->pix_fmts; *f != AV_PIX_FMT_NONE; ++f)
        if (*f == AV_PIX_FMT_YUVJ420P || *f == AV_PIX_FMT_YUV420P) {
            c->pix_fmt = *f;
            break;
        }
    c->color_range = c->pix_fmt == AV_PIX_FMT_YUVJ420P ? AVCOL_RANGE_JPEG : AVCOL_RANGE_UNSPECIFIED;
    // Asks for constant quality instead of a bit rate: quantiser 3, expressed in the library's
    // lambda units.
    c->flags |= AV_CODEC_FLAG_QSCALE;
    c->global_quality = FF_QP2LAMBDA * 3;
    // Has to be set before the encoder is opened, because that is when it decides where its
    // headers go.
    if (state->format->oformat->flags & AVFMT_GLOBALHEADER) c->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    int code = avcodec_open2(c, codec, nullptr);
    if (code < 0) return "The compressor " + encoder_ + " cannot be opened: " + AvError(code);
    // Copied after opening, so that header data the encoder produced reaches the stream.
    avcodec_parameters_from_context(state->stream->codecpar, c);
    // Only a wish: writing the header may choose another time base, which is why Encode rescales
    // each packet.
    state->stream->time_base = c->time_base;
    state->stream->avg_frame_rate = c->framerate;
    state->stream->r_frame_rate = c->framerate;
    if ((code = avio_open(&state->format->pb, path_.c_str(), AVIO_FLAG_WRITE)) < 0)
        return "The file " + path_ + " cannot be written: " + AvError(code);
    if ((code = avformat_write_header(state->format, nullptr)) < 0) return "The clip cannot be started: " + AvError(code);
    state->header = true;
    state->frame = av_frame_alloc();
    state->packet = av_packet_alloc();
    if (state->frame == nullptr || state->packet == nullptr) return "Out of memory.";
    state->frame->format = c->pix_fmt;
    state->frame->width = c->width;
    state->frame->height = c->height;
    if ((code = av_frame_get_buffer(state->frame, 0)) < 0) return "Out of memory: " + AvError(code);
    state_ = std::move(state);
    return {};
}

std::string VideoClipWriter::Encode(bool flush) {
    State& s = *state_;
    // A null frame tells the encoder that no more input follows and makes it hand out what it
    // still holds.
    int code = avcodec_send_frame(s.codec, flush ? nullptr : s.frame);
    if (code < 0) return "The frame cannot be compressed: " + AvError(code);
    for (;;) {
        code = avcodec_receive_packet(s.codec, s.packet);
        // One frame may yield no packet or several. EAGAIN means the encoder wants more input, EOF
        // that it is drained; both end the loop normally.
        if (code == AVERROR(EAGAIN) || code == AVERROR_EOF) return {};
        if (code < 0) return "The frame cannot be compressed: " + AvError(code);
        av_packet_rescale_ts(s.packet, s.codec->time_base, s.stream->time_base);
        s.packet->stream_index = s.stream->index;
        code = av_interleaved_write_frame(s.format, s.packet);
        av_packet_unref(s.packet);
        if (code < 0) return "The frame cannot be written: " + AvError(code);
    }
}

std::string VideoClipWriter::Write(const QImage& image, long long, double t) {
    if (!state_) return "The clip is not open.";
    State& s = *state_;
    // RGB32 pixels lie in memory as blue, green, red and a filler byte on little-endian machines,
    // which matches the BGRA given to the scaler.
    const QImage frame = image.convertToFormat(QImage::Format_RGB32);
    // A view resized while it records is scaled to the clip's size.
    s.scale = sws_getCachedContext(s.scale, frame.width(), frame.height(), AV_PIX_FMT_BGRA, s.width, s.height, s.codec->pix_fmt,
                                   SWS_BICUBIC, nullptr, nullptr, nullptr);
    if (s.scale == nullptr) return "The frame cannot be converted.";
    // The encoder may still hold a reference to the last picture's buffer; this gives the frame a
    // buffer of its own before it is overwritten.
    int code = av_frame_make_writable(s.frame);
    if (code < 0) return "Out of memory: " + AvError(code);
    const uint8_t* source[1] = {frame.constBits()};
    const int stride[1] = {static_cast<int>(frame.bytesPerLine())};
    sws_scale(s.scale, source, stride, 0, frame.height(), s.frame->data, s.frame->linesize);
    // At the frame's scene time, after the frame before.
    const long long at = std::isfinite(t) ? std::llround(t / s.step) : s.last_pts + 1;
    // Time stamps must rise strictly. With a step of 0.1, frames at t = 0, 0.1, 0.12 and 0.5 round
    // to ticks 0, 1, 1 and 5 and are stored at 0, 1, 2 and 5.
    s.frame->pts = std::max(at, s.last_pts + 1);
    s.last_pts = s.frame->pts;
    std::string failure = Encode(false);
    CountBytes();
    return failure;
}

void VideoClipWriter::CountBytes() {
    // What the file holds so far: the bytes on disk, or while the library
    // still buffers some, the place it writes at (the trailer seeks back
    // into the header, so that place alone is not the size at the end).
    if (state_ && state_->format != nullptr && state_->format->pb != nullptr) {
        AVIOContext* io = state_->format->pb;
        // Pushes buffered bytes out first, so that the size read next includes them.
        avio_flush(io);
        megabytes_ = static_cast<double>(std::max<std::int64_t>(avio_size(io), avio_tell(io))) / 1024 / 1024;
    }
}

std::string VideoClipWriter::Close() {
    // A second call, such as the destructor's after an explicit Close, does nothing.
    if (!state_) return {};
    std::string failure = Encode(true);
    if (state_->header) {
        const int code = av_write_trailer(state_->format);
        // The first failure is the one reported; the trailer is attempted even when draining
        // failed.
        if (code < 0 && failure.empty()) failure = "The clip cannot be finished: " + AvError(code);
    }
    // Has to run before the reset, which closes the file; the total stays readable afterwards.
    CountBytes();
    state_.reset();
    return failure;
}

// ---- bitmaps -----------------------------------------------------------------

std::vector<std::uint8_t> BitmapRows(const QImage& image, int& width, int& height) {
    const QImage frame = image.convertToFormat(QImage::Format_RGB888);
    width = frame.width();
    height = frame.height();
    // Rows are padded to a multiple of four bytes: a width of 5 gives 15 bytes of pixels and a
    // stride of 16. The padding stays zero from the vector's fill.
    const std::size_t stride = static_cast<std::size_t>((3 * width + 3) & ~3);
    std::vector<std::uint8_t> rows(stride * static_cast<std::size_t>(height), 0);
    for (int y = 0; y < height; ++y) {
        // A grabbed frame runs from the top, a bitmap from the bottom.
        const uchar* in = frame.constScanLine(height - 1 - y);
        std::uint8_t* out = rows.data() + stride * static_cast<std::size_t>(y);
        for (int x = 0; x < width; ++x) {
            // Swaps red and blue, since bitmaps store blue first.
            out[3 * x] = in[3 * x + 2];
            out[3 * x + 1] = in[3 * x + 1];
            out[3 * x + 2] = in[3 * x];
        }
    }
    return rows;
}

std::string WriteFrameBitmap(const std::string& path, const QImage& frame) {
    int width = 0, height = 0;
    const std::vector<std::uint8_t> rows = BitmapRows(frame, width, height);
    lorvex::BITMAPINFO info;
    info.bmiHeader.biWidth = width;
    // A positive height marks the rows as bottom-up, the order BitmapRows delivers.
    info.bmiHeader.biHeight = height;
    info.bmiHeader.biBitCount = 24;
    info.bmiHeader.biSizeImage = static_cast<std::uint32_t>(rows.size());
    // 72 dots per inch over 0.0254 m is 2834.6 per metre, cut to a whole number.
    info.bmiHeader.biXPelsPerMeter = info.bmiHeader.biYPelsPerMeter = 2834;
    // An image without pixels gives no rows and is reported as a failure, with no file written.
    if (rows.empty() || lorvex::BitmapStore(path, rows, &info) == 0) return "The bitmap " + path + " could not be written.";
    return {};
}

BitmapSeriesWriter::BitmapSeriesWriter(std::string path) {
    std::string name;
    lorvex::GetPathAndName(path, folder_, name);
    lorvex::GetTitleAndExtension(name, title_, extension_);
}

// Adds the dot but no folder separator, so folder_ must bring its own. Numbers are not padded: 9
// is followed by 10.
std::string BitmapSeriesWriter::FileName(long long n) const { return folder_ + title_ + std::to_string(n) + "." + extension_; }

std::string BitmapSeriesWriter::Write(const QImage& frame, long long n, double) {
    const std::string name = FileName(n);
    const std::string failure = WriteFrameBitmap(name, frame);
    std::error_code error;
    const auto bytes = std::filesystem::file_size(name, error);
    // On an error file_size returns the largest possible number, so the total grows only when both
    // the write and the size query succeeded.
    if (failure.empty() && !error) megabytes_ += static_cast<double>(bytes) / 1024 / 1024;
    return failure;
}

}  // namespace trevik
