#pragma once
// A fresh application for every test: empty settings (but for what the test
// writes), no pauses, scripted answers, a scratch folder, and access to the
// test plug-ins' records.

#include <QCoreApplication>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "frame/main_frame.h"
#include "frame/sorvane_app.h"
#include "platform/dynamic_library.h"
#include "platform/prompt.h"
#include "platform/ui/profile_settings.h"
#include "test_workbench_state.h"

class FrameTest : public ::testing::Test {
protected:
    void SetUp() override {
        {
            platform::ui::ProfileSettings settings;
            std::error_code error;
            std::filesystem::remove(settings.FileName(), error);
        }
        work_ = std::filesystem::temp_directory_path() /
                ("sorvane-frame-work-" + std::to_string(::getpid()) + "-" +
                 ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(work_);
        std::filesystem::create_directories(work_);
        std::filesystem::current_path(work_);
        scoped_ = std::make_unique<platform::ScopedPrompt>(prompt_);
        for (const char* name : {"TestWorkbench", "TestBenchB", "TestBenchC"}) *Record(name) = TestWorkbenchRecord{};
    }

    void TearDown() override {
        if (app_) {
            // Whatever is still mounted goes without questions.
            if (app_->MainFrame() != nullptr) {
                app_->MainFrame()->SetProjectModified(false);
                app_->MainFrame()->RemoveSorvaneProject();
            }
            app_.reset();
        }
        scoped_.reset();
        std::error_code error;
        std::filesystem::current_path(std::filesystem::temp_directory_path(), error);
        std::filesystem::remove_all(work_, error);
    }

    // Writes the default configuration: the libraries a new project mounts
    // and a loaded project may use.
    static void Install(const std::string& name, const std::vector<std::string>& libraries) {
        platform::ui::ProfileSettings settings;
        settings.WriteProfileString("Default Configuration", "szConfiguration", name);
        settings.WriteProfileInt("Default Configuration", "nSorvaneDll", static_cast<int>(libraries.size()));
        for (std::size_t i = 0; i < libraries.size(); ++i)
            settings.WriteProfileString("Default Configuration", "szSorvaneDll" + std::to_string(i + 1),
                                        libraries[i]);
    }

    // Starts the application (new project from the default configuration
    // unless a file is given).
    CMainFrame& Start(const QStringList& arguments = {}) {
        app_ = std::make_unique<CSorvaneApp>();
        app_->SetPauseScale(0);
        app_->InitInstance(arguments);
        return *app_->MainFrame();
    }

    // The record of a test plug-in module.
    static TestWorkbenchRecord* Record(const std::string& module) {
        static std::map<std::string, std::shared_ptr<platform::DynamicLibrary>> libraries;
        auto& library = libraries[module];
        if (!library) {
            library = std::make_shared<platform::DynamicLibrary>();
            const auto file = platform::module_directory() / (module + ".so");
            if (!library->load(file)) ADD_FAILURE() << library->error_text();
        }
        auto* state = library->function<TestWorkbenchStateFn>("TestWorkbenchState");
        return state != nullptr ? state() : nullptr;
    }

    std::vector<std::string> Texts() const { return prompt_.texts(); }
    std::string Path(const std::string& name) const { return (work_ / name).string(); }

    platform::ScriptedPrompt prompt_;
    std::unique_ptr<platform::ScopedPrompt> scoped_;
    std::unique_ptr<CSorvaneApp> app_;
    std::filesystem::path work_;
};
