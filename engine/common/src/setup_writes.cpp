/*
 * Holds file writes back while a setup is open, so that they run together at commit or are dropped
 * together. open_setup starts with an empty list, write_after_setup queues a write or, with no
 * setup open, runs it at once, and commit_setup_writes or drop_setup_writes closes the setup. One
 * process-wide state behind a mutex serves all threads.
 */
#include "engine/setup_writes.h"

#include <algorithm>
#include <filesystem>
#include <mutex>
#include <utility>

namespace engine {

namespace {

struct KeptWrite {
    std::string key;   // the absolute, normalised path: one file under any spelling
    std::string path;  // as the writer named it
    std::function<void()> write;
    std::optional<std::string> text;
};

struct SetupWrites {
    std::mutex lock;
    bool open = false;
    std::vector<KeptWrite> kept;
};

SetupWrites& state() {
    static SetupWrites s;
    return s;
}

// The comparison is by text alone: "./a/../b" and "b" give one key, but a symbolic link is not
// followed. A relative path depends on the working directory at the time of the call.
std::string file_key(const std::string& path) {
    std::error_code ec;
    const auto absolute = std::filesystem::absolute(path, ec);
    return ec ? path : absolute.lexically_normal().string();
}

std::vector<KeptWrite>::iterator find_kept(SetupWrites& s, const std::string& path) {
    const std::string key = file_key(path);
    return std::find_if(s.kept.begin(), s.kept.end(), [&key](const KeptWrite& k) { return k.key == key; });
}

}  // namespace

void write_after_setup(const std::string& path, std::function<void()> write, std::optional<std::string> text) {
    auto& s = state();
    {
        std::lock_guard guard(s.lock);
        if (s.open) {
            auto it = find_kept(s, path);
            if (it != s.kept.end()) {
                // A later write to the same file replaces the earlier one but keeps its place in
                // the order and the path as first spelled.
                it->write = std::move(write);
                it->text = std::move(text);
            } else {
                s.kept.push_back({file_key(path), path, std::move(write), std::move(text)});
            }
            return;
        }
    }
    write();
}

void commit_setup_writes() {
    auto& s = state();
    std::vector<KeptWrite> kept;
    {
        // The list is taken out and the setup closed under the lock, but the writes run after it
        // is released. A write that itself calls write_after_setup then runs directly instead of
        // locking the mutex twice.
        std::lock_guard guard(s.lock);
        s.open = false;
        kept.swap(s.kept);
    }
    for (const auto& k : kept) k.write();
}

std::vector<std::string> drop_setup_writes() {
    auto& s = state();
    std::lock_guard guard(s.lock);
    std::vector<std::string> names;
    for (const auto& k : s.kept) names.push_back(k.path);
    s.kept.clear();
    s.open = false;
    return names;
}

// Empty both when no write is kept for the path and when one is kept without its text.
std::optional<std::string> kept_setup_text(const std::string& path) {
    auto& s = state();
    std::lock_guard guard(s.lock);
    if (s.kept.empty()) return std::nullopt;
    auto it = find_kept(s, path);
    if (it == s.kept.end()) return std::nullopt;
    return it->text;
}

void forget_setup_write(const std::string& path) {
    auto& s = state();
    std::lock_guard guard(s.lock);
    if (s.kept.empty()) return;
    auto it = find_kept(s, path);
    if (it != s.kept.end()) s.kept.erase(it);
}

void open_setup() {
    auto& s = state();
    std::lock_guard guard(s.lock);
    s.kept.clear();
    s.open = true;
}

}  // namespace engine
