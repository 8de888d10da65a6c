// The player records what the view shows: a video clip that opens with the
// expected frames, size and pace, a bitmap per frame, both ended cleanly by
// Stop or by closing the view; a failed write stops the recording and says
// so.  Prints and exported pictures are drawn at their own size.
#include <QDialogButtonBox>
#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QPrintDialog>
#include <QPrinter>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>

#include <filesystem>
#include <fstream>

#include "lorvex/bitmap.h"
#include "play_bar.h"
#include "scene_fixture.h"
#include "scene_print.h"
#include "trevik/objects/quadric.h"
#include "video_writer.h"

namespace trevik::test {
namespace {

namespace fs = std::filesystem;

// ffprobe's answer for the video stream: frames, width, height, rate.
std::map<std::string, std::string> Probe(const std::string& file) {
    QProcess probe;
    probe.start(QStringLiteral(FFPROBE), {"-v", "error", "-count_frames", "-select_streams", "v:0", "-show_entries",
                                          "stream=nb_read_frames,width,height,r_frame_rate,codec_name,duration", "-of",
                                          "default=noprint_wrappers=1", QString::fromStdString(file)});
    probe.waitForFinished(20000);
    std::map<std::string, std::string> values;
    for (const QString& line : QString::fromUtf8(probe.readAllStandardOutput()).split('\n')) {
        const int at = line.indexOf('=');
        if (at > 0) values[line.left(at).toStdString()] = line.mid(at + 1).trimmed().toStdString();
    }
    values["exit"] = std::to_string(probe.exitCode());
    return values;
}

class Recording : public SceneTest {
protected:
    void SetUp() override {
        SceneTest::SetUp();
        scene().SetCurrentView(&view());
        ASSERT_EQ(scene().AddObject(kQuadricKind, {100, 100, 200, 200}, "Ball", 0), 1);
        // The ball travels with the time.
        scene().Object(1)->ShiftX.SetExpression("0.5*t");
        scene().SetCurrentView(nullptr);
        view_frame_->play_bar()->time_step()->setText(QStringLiteral("0.1"));
    }
    // Clicks Record and answers the record dialog and the file dialog.
    void ClickRecord(bool video, const std::string& path) {
        QTimer::singleShot(0, [video, path] {
            auto* dialog = qobject_cast<CRecordSceneDlg*>(QApplication::activeModalWidget());
            ASSERT_NE(dialog, nullptr);
            (video ? dialog->video_button() : dialog->bitmaps_button())->click();
            QTimer::singleShot(0, [path] {
                auto* files = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
                ASSERT_NE(files, nullptr);
                files->selectFile(QString::fromStdString(path));
                static_cast<QDialog*>(files)->accept();
            });
            dialog->accept();
        });
        QTest::mouseClick(view_frame_->play_bar()->record_button(), Qt::LeftButton);
    }
    bool WaitFrames(long long n) {
        return QTest::qWaitFor([&] { return view_frame_->FramesDone() >= n; }, 20000);
    }
    bool WaitIdle() {
        return QTest::qWaitFor([&] { return !view_frame_->HasWorker(); }, 20000);
    }
};

TEST_F(Recording, AClipOfThreeSecondsOpensWithItsFramesSizeAndPace) {
    ClickRecord(true, (work_ / "clip").string());  // no extension: ".avi" is added
    ASSERT_TRUE(view_frame_->HasWorker());
    EXPECT_FALSE(view_frame_->play_bar()->record_button()->isEnabled());
    EXPECT_TRUE(view_frame_->play_bar()->stop_button()->isEnabled());
    // Frames 0.1 s of scene time apart: the clip plays them 0.1 s apart.
    ASSERT_TRUE(QTest::qWaitFor([&] { return view_frame_->FramesDone() >= 3; }, 20000));
    QTest::mouseClick(view_frame_->play_bar()->pause_button(), Qt::LeftButton);
    const long long paused = view_frame_->FramesDone();
    QTest::qWait(300);
    EXPECT_LE(view_frame_->FramesDone(), paused + 1);  // the frame in hand ends, no more
    EXPECT_TRUE(view_frame_->play_bar()->play_button()->isEnabled());
    QTest::mouseClick(view_frame_->play_bar()->record_button(), Qt::LeftButton);  // resumes, no dialog
    ASSERT_TRUE(WaitFrames(5));
    QTest::mouseClick(view_frame_->play_bar()->stop_button(), Qt::LeftButton);
    ASSERT_TRUE(WaitIdle());
    EXPECT_EQ(view_frame_->play_bar()->frame_number()->text(), "0");
    EXPECT_EQ(view_frame_->FrameTime(), 0.0);
    const std::string file = (work_ / "clip.avi").string();
    ASSERT_TRUE(fs::exists(file));
    const long long frames = view_frame_->FramesDone();
    const auto probe = Probe(file);
    EXPECT_EQ(probe.at("exit"), "0");
    EXPECT_EQ(probe.at("codec_name"), "mjpeg");
    EXPECT_EQ(probe.at("nb_read_frames"), std::to_string(frames));
    EXPECT_GE(frames, 5);
    EXPECT_EQ(probe.at("width"), std::to_string(view().width() & ~1));
    EXPECT_EQ(probe.at("height"), std::to_string(view().height() & ~1));
    EXPECT_EQ(probe.at("r_frame_rate"), "10/1");
    EXPECT_NEAR(std::stod(probe.at("duration")), 0.1 * frames, 1e-6);

    // Recording again to the same name asks about that very file.
    prompt_.push_answer(PromptAnswer::no);
    ClickRecord(true, (work_ / "clip").string());
    EXPECT_EQ(Asked().back(), file + " already exists.\nDo you want to replace it?");
    EXPECT_FALSE(view_frame_->HasWorker());
}

TEST_F(Recording, AClipsClockIsTheScenesTimeAndItsProgressTheFilesBytes) {
    // Twelve frames a quarter of a second of scene time apart: a clip of
    // three seconds at four frames a second, whose size the progress
    // reports, byte for byte once it is closed.
    const std::string file = (work_ / "quarter.avi").string();
    QImage picture(64, 48, QImage::Format_RGB32);
    VideoClipWriter clip(file, "mjpeg");
    ASSERT_EQ(clip.Open(64, 48, 0.25), "");
    double shown = 0;
    for (int n = 0; n < 12; ++n) {
        picture.fill(QColor(20 * n, 100, 200));
        ASSERT_EQ(clip.Write(picture, n, 0.25 * n), "");
        EXPECT_GE(clip.MegabytesWritten(), shown);
        shown = clip.MegabytesWritten();
    }
    ASSERT_EQ(clip.Close(), "");
    EXPECT_EQ(clip.MegabytesWritten() * 1024 * 1024, static_cast<double>(fs::file_size(file)));
    EXPECT_LT(fs::file_size(file), 12u * 64 * 48 * 3);  // compressed, not the frames' bitmaps
    const auto probe = Probe(file);
    EXPECT_EQ(probe.at("r_frame_rate"), "4/1");
    EXPECT_EQ(probe.at("nb_read_frames"), "12");
    EXPECT_NEAR(std::stod(probe.at("duration")), 3.0, 1e-6);
}

TEST_F(Recording, ABitmapPerFrameAndClosingTheViewEndsAClipCleanly) {
    ClickRecord(false, (work_ / "series.bmp").string());
    ASSERT_TRUE(WaitFrames(3));
    QTest::mouseClick(view_frame_->play_bar()->stop_button(), Qt::LeftButton);
    ASSERT_TRUE(WaitIdle());
    const long long frames = view_frame_->FramesDone();
    for (long long n = 0; n < frames; ++n) {
        const std::string name = (work_ / ("series" + std::to_string(n) + ".bmp")).string();
        std::vector<std::uint8_t> pixels;
        std::unique_ptr<lorvex::BITMAPINFO> info;
        ASSERT_EQ(lorvex::BitmapLoad(name, pixels, info), 1) << name;
        const int w = info->bmiHeader.biWidth, h = info->bmiHeader.biHeight;
        EXPECT_EQ(w, view().width());
        EXPECT_EQ(h, view().height());
        EXPECT_EQ(info->bmiHeader.biSizeImage, static_cast<std::uint32_t>(((3 * w + 3) & ~3) * h));
        EXPECT_EQ(info->bmiHeader.biXPelsPerMeter, 2834);
    }
    EXPECT_FALSE(fs::exists(work_ / ("series" + std::to_string(frames) + ".bmp")));

    // A clip whose view closes while it records is finished and plays.
    const std::string clip = (work_ / "closed.avi").string();
    view_frame_->StartRecordVideo(clip, "mjpeg");
    ASSERT_TRUE(WaitFrames(2));
    prompt_.push_answer(PromptAnswer::yes);
    view_frame_->close();
    EXPECT_EQ(Asked().back(), "Close this view?");
    EXPECT_EQ(window_->ViewCount(), 0);
    const auto probe = Probe(clip);
    EXPECT_EQ(probe.at("exit"), "0");
    EXPECT_GE(std::stoi(probe.at("nb_read_frames")), 2);
    EXPECT_FALSE(frame_->GLBusy().IsTaken());
}

TEST_F(Recording, AFrameThatCannotBeWrittenStopsTheRecordingAndSaysSo) {
    prompt_.push_answer(PromptAnswer::ok);
    view_frame_->StartRecordBitmaps((work_ / "missing-folder" / "x.bmp").string());
    ASSERT_TRUE(WaitIdle());
    ASSERT_FALSE(Asked().empty());
    EXPECT_EQ(Asked().back().rfind("Errors encouned during recrding the clip\nThe bitmap ", 0), 0u) << Asked().back();
    EXPECT_TRUE(view_frame_->play_bar()->play_button()->isEnabled());
    // Stop twice on a slow run asks before ending it at once.
    view_frame_->StartPlay();
    QTest::mouseClick(view_frame_->play_bar()->pause_button(), Qt::LeftButton);
    view_frame_->Pause();
    prompt_.push_answer(PromptAnswer::yes);
    view_frame_->Stop();
    if (view_frame_->HasWorker()) {
        view_frame_->Stop();  // still there: "Terminate rendering now?"
        EXPECT_EQ(Asked().back(), "Terminate rendering now?");
    }
    ASSERT_TRUE(WaitIdle());
    EXPECT_FALSE(frame_->GLBusy().IsTaken());
}

TEST_F(Recording, ClosingTheProjectWhileRecordingFinishesTheClip) {
    const std::string clip = (work_ / "project.avi").string();
    view_frame_->StartRecordVideo(clip, "mjpeg");
    ASSERT_TRUE(WaitFrames(2));
    frame_->SetModified(0);
    RemoveSorvaneWnd();  // the workbench goes with its scenes and views
    const auto probe = Probe(clip);
    EXPECT_EQ(probe.at("exit"), "0");
    EXPECT_GE(std::stoi(probe.at("nb_read_frames")), 2);
    frame_ = Mount();  // for the fixture's end
}

class ScenePrint : public Recording {};

TEST_F(ScenePrint, PrintsToPdfAndExportsTheViewAsABitmap) {
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    const std::string pdf = (work_ / "scene.pdf").string();
    printer.setOutputFileName(QString::fromStdString(pdf));
    printer.setResolution(150);
    EXPECT_EQ(PrintView(view(), printer), "");
    ASSERT_TRUE(fs::exists(pdf));
    EXPECT_GT(fs::file_size(pdf), 5000u);
    std::ifstream in(pdf, std::ios::binary);
    char head[5] = {};
    in.read(head, 4);
    EXPECT_EQ(std::string(head), "%PDF");
    // The view keeps its own size for the screen.
    EXPECT_EQ(view().ClientWidth(), view().width());

    const std::string bmp = (work_ / "export.bmp").string();
    EXPECT_EQ(WriteBitmap(view(), bmp), "");
    std::vector<std::uint8_t> pixels;
    std::unique_ptr<lorvex::BITMAPINFO> info;
    ASSERT_EQ(lorvex::BitmapLoad(bmp, pixels, info), 1);
    const int w = info->bmiHeader.biWidth, h = info->bmiHeader.biHeight;
    EXPECT_EQ(w, view().width());
    EXPECT_EQ(pixels.size(), static_cast<std::size_t>(((3 * w + 3) & ~3) * h));
    // While another drawing holds OpenGL nothing is written or printed.
    {
        GLBusyHold other(frame_->GLBusy());
        EXPECT_NE(WriteBitmap(view(), (work_ / "busy.bmp").string()), "");
        EXPECT_NE(PrintView(view(), printer), "");
    }
    EXPECT_FALSE(fs::exists(work_ / "busy.bmp"));

    // "&Print..." from the view's menu: the print dialog, printed to a PDF file.
    const std::string chosen_pdf = (work_ / "chosen.pdf").string();
    QTimer::singleShot(0, [chosen_pdf] {
        auto* dialog = qobject_cast<QPrintDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        dialog->printer()->setOutputFormat(QPrinter::PdfFormat);
        dialog->printer()->setOutputFileName(QString::fromStdString(chosen_pdf));
        dialog->done(QDialog::Accepted);
    });
    PrintViewWithDialog(view());
    ASSERT_TRUE(fs::exists(chosen_pdf));
    EXPECT_GT(fs::file_size(chosen_pdf), 5000u);

    // "Export" to a name without extension writes name.bmp, and asks about
    // that file before replacing it.
    const fs::path shot = work_ / "shot.bmp";
    std::ofstream(shot) << "old";
    const auto export_as = [&](const std::string& typed) {
        QTimer::singleShot(0, [typed] {
            auto* files = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
            ASSERT_NE(files, nullptr);
            files->selectFile(QString::fromStdString(typed));
            static_cast<QDialog*>(files)->accept();
        });
        ExportView(view());
    };
    prompt_.push_answer(PromptAnswer::no);
    export_as((work_ / "shot").string());
    EXPECT_EQ(Asked().back(), shot.string() + " already exists.\nDo you want to replace it?");
    EXPECT_EQ(fs::file_size(shot), 3u);
    prompt_.push_answer(PromptAnswer::yes);
    export_as((work_ / "shot").string());
    ASSERT_EQ(lorvex::BitmapLoad(shot.string(), pixels, info), 1);
    EXPECT_EQ(info->bmiHeader.biWidth, view().width());
}

}  // namespace
}  // namespace trevik::test
