// Frames per second of a scene of 10^5 triangles (--triangles N: a sphere
// of about that many), a polygon object drawn from its buffer objects, lit
// by two lights, rendered at 800 x 600 into an off-screen frame buffer, as
// a recording or a print renders it; and the same with the picture read
// back each frame, as the recorder captures it.  Beside the rate, the CPU
// time per frame of the drawing thread: a software rasteriser runs its
// vertex stage and triangle set-up there, on one core, and this figure
// moves less than the rate on a loaded machine.  Run under a display
// (xvfb-run build/bench/scene_fps).
#include <GL/gl.h>

#include <QApplication>
#include <QOpenGLFramebufferObject>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>

#include "glemmar/containers.h"
#include "platform/dynamic_library.h"
#include "platform/prompt.h"
#include "scene_frame.h"
#include "scene_kind.h"
#include "scene_view.h"
#include "scene_window.h"
#include "size_option.h"
#include "trevik/objects/polygon_object.h"
#include "trevik/scenes/light.h"
#include "trevik_frame.h"

namespace {

double seconds_since(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

double thread_cpu_seconds() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + 1e-9 * static_cast<double>(now.tv_nsec);
}

struct Rate {
    double frames_per_second = 0;
    double cpu_ms_per_frame = 0;  // of the drawing thread
};

// A sphere of radius 0.5 tessellated into 2 n^2 triangles.
int WriteSphere(const std::filesystem::path& file, int n) {
    std::ofstream out(file);
    const int faces = 2 * n * n;
    out << faces << ",3\n";
    const double pi = 3.141592653589793;
    const auto point = [&](int i, int j) {
        const double theta = pi * i / n, phi = 2 * pi * j / n;
        const double x = 0.5 * std::sin(theta) * std::cos(phi), y = 0.5 * std::cos(theta), z = 0.5 * std::sin(theta) * std::sin(phi);
        out << x << "," << y << "," << z << ", " << 2 * x << "," << 2 * y << "," << 2 * z << "\n";
    };
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j) {
            out << "3\n";
            point(i, j);
            point(i + 1, j);
            point(i + 1, j + 1);
            out << "3\n";
            point(i, j);
            point(i + 1, j + 1);
            point(i, j + 1);
        }
    return faces;
}

}  // namespace

int main(int argc, char** argv) {
    platform::set_installation_root(SORVANE_STAGE_DIR);
    QApplication application(argc, argv);
    platform::StderrPrompt prompt;
    platform::ScopedPrompt scoped(prompt);
    trevik::RegisterScenes();
    glemmar::CContainer host;
    host.install_dir = std::string(SORVANE_STAGE_DIR) + "/share/sorvane/";
    trevik::CTrevikFrame workbench(host, nullptr);
    trevik::SceneObjectBuffer clipboard;
    trevik::CSceneWindow window(workbench, "Scene 01", nullptr, &clipboard);
    trevik::CPlot3DFrm* frame = window.NewSceneView("");
    frame->resize(820, 700);
    frame->show();
    QCoreApplication::processEvents();
    trevik::CPlot3DView* view = frame->view();
    if (view->context() == nullptr) {
        std::printf("scene_fps: no OpenGL context (run under a display)\n");
        return 1;
    }
    trevik::CSceneCtrl& scene = window.scene();
    scene.SetCurrentView(view);
    const std::filesystem::path file = std::filesystem::temp_directory_path() / "scene_fps_sphere.pol";
    const long wanted = bench::SizeOption(QCoreApplication::arguments(), "triangles", 100000);
    const int triangles = WriteSphere(file, std::max(2, static_cast<int>(std::lround(std::sqrt(wanted / 2.0)))));
    scene.AddObject(trevik::kPolygonKind, {200, 150, 600, 450}, "Sphere", 0);
    auto* sphere = dynamic_cast<trevik::CPolygonWnd*>(scene.Object(1));
    const auto read = std::chrono::steady_clock::now();
    sphere->ReadFile(file.string());
    const double read_seconds = seconds_since(read);
    std::filesystem::remove(file);
    sphere->ColorMode = 1;
    sphere->ColorR.SetValue(0.8);
    sphere->ColorG.SetValue(0.6);
    sphere->ColorB.SetValue(0.3);
    sphere->RotateY.SetExpression("20*t");
    for (const auto& at : {std::array<double, 3>{0.8, 0.6, 2.0}, std::array<double, 3>{-0.7, -0.2, 1.5}}) {
        scene.AddObject(trevik::kLightKind, {10, 10, 30, 30}, "", 0);
        auto* light = dynamic_cast<trevik::CLightWnd*>(scene.Object(scene.Count()));
        light->OffsetX.SetValue(at[0]);
        light->OffsetY.SetValue(at[1]);
        light->OffsetZ.SetValue(at[2]);
    }
    scene.SetCurrentView(nullptr);
    scene.ShowLightBulbs = 0;

    const int width = 800, height = 600;
    view->makeCurrent();
    QOpenGLFramebufferObjectFormat format;
    format.setAttachment(QOpenGLFramebufferObject::CombinedDepthStencil);
    QOpenGLFramebufferObject target(width, height, format);
    target.bind();
    const auto run = [&](int frames, bool read_back) {
        std::vector<unsigned char> pixels(static_cast<std::size_t>(width) * height * 4);
        // The first frames build the display lists and warm the rasteriser.
        for (int n = 0; n < 10; ++n) view->RenderScene(width, height);
        glFinish();
        const auto start = std::chrono::steady_clock::now();
        const double cpu = thread_cpu_seconds();
        for (int n = 0; n < frames; ++n) {
            frame->SetFrameTime(0.05 * n);
            view->RenderScene(width, height);
            if (read_back) glReadPixels(0, 0, width, height, GL_BGRA, GL_UNSIGNED_BYTE, pixels.data());
            glFinish();
        }
        const double wall = seconds_since(start);
        return Rate{frames / wall, 1e3 * (thread_cpu_seconds() - cpu) / frames};
    };
    const Rate drawn = run(120, false);
    const Rate captured = run(120, true);
    target.release();
    view->doneCurrent();
    std::printf("scene_fps: polygon file of %d triangles read in %.2f s\n", triangles, read_seconds);
    std::printf("scene_fps: %d triangles, 2 lights, 800x600: %.1f frames/s drawn, %.1f frames/s drawn and read back\n",
                triangles, drawn.frames_per_second, captured.frames_per_second);
    std::printf("scene_fps: drawing thread's CPU time per frame: %.1f ms drawn, %.1f ms drawn and read back\n",
                drawn.cpu_ms_per_frame, captured.cpu_ms_per_frame);
    return 0;
}
