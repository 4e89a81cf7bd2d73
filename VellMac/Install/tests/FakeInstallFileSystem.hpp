#pragma once

// Files in memory for the installation's decisions: what is where, which volumes are
// read-only, and one failure the test can plant per operation.

#include "VellMac/Install/InstallFileSystem.hpp"

#include <map>
#include <set>
#include <system_error>

namespace vell::install::testing {

class FakeInstallFileSystem final : public InstallFileSystem {
public:
    struct Entry {
        FileKind kind = FileKind::regular;
        std::string contents;
        bool executable = true;
    };

    std::optional<FileKind> kind(const std::filesystem::path& path) const override {
        auto it = entries.find(path);
        return it == entries.end() ? std::nullopt : std::optional(it->second.kind);
    }
    bool isExecutable(const std::filesystem::path& path) const override {
        auto it = entries.find(path);
        return it != entries.end() && it->second.executable;
    }
    bool isOnReadOnlyVolume(const std::filesystem::path& path) const override {
        for (const auto& mount : readOnlyMounts) {
            if (path.string().rfind(mount.string(), 0) == 0) {
                return true;
            }
        }
        return false;
    }
    std::filesystem::path makeTemporaryFolder(const std::filesystem::path& parent,
                                              std::string_view pattern) override {
        fail(failMakeTemporary, parent);
        std::string name(pattern);
        name.replace(name.size() - 6, 6, "abc" + std::to_string(temporaryCount++) + "xy");
        const auto folder = parent / name;
        entries[folder] = {FileKind::directory, {}, true};
        return folder;
    }
    void copyFile(const std::filesystem::path& from, const std::filesystem::path& to) override {
        fail(failCopy, to);
        auto it = entries.find(from);
        if (it == entries.end()) {
            fail(std::errc::no_such_file_or_directory, from);
        }
        entries[to] = {FileKind::regular, corruptCopy ? "garbled" : it->second.contents, true};
    }
    bool sameContents(const std::filesystem::path& a,
                      const std::filesystem::path& b) const override {
        auto x = entries.find(a), y = entries.find(b);
        return x != entries.end() && y != entries.end() && x->second.contents == y->second.contents;
    }
    void moveExclusively(const std::filesystem::path& from,
                         const std::filesystem::path& to) override {
        fail(failMove, to);
        if (entries.count(to)) {
            fail(std::errc::file_exists, to);
        }
        entries[to] = entries.at(from);
        entries.erase(from);
    }
    void removeAll(const std::filesystem::path& path) noexcept override {
        removed.insert(path);
        for (auto it = entries.begin(); it != entries.end();) {
            const auto text = it->first.string();
            it = text.rfind(path.string(), 0) == 0 ? entries.erase(it) : std::next(it);
        }
    }
    std::optional<std::string> readText(const std::filesystem::path& path) const override {
        auto it = entries.find(path);
        return it == entries.end() ? std::nullopt : std::optional(it->second.contents);
    }
    void writeText(const std::filesystem::path& path, std::string_view text) override {
        fail(failWrite, path);
        entries[path] = {FileKind::regular, std::string(text), false};
    }

    // Paths holding something whose name starts with the temporary folder pattern.
    bool holdsTemporaryFolder() const {
        for (const auto& [path, entry] : entries) {
            if (path.string().find(".vell-install.") != std::string::npos) {
                return true;
            }
        }
        return false;
    }

    std::map<std::filesystem::path, Entry> entries;
    std::set<std::filesystem::path> readOnlyMounts;
    std::set<std::filesystem::path> removed;
    std::optional<std::errc> failMakeTemporary, failCopy, failMove, failWrite;
    bool corruptCopy = false;
    int temporaryCount = 0;

private:
    static void fail(std::optional<std::errc> code, const std::filesystem::path& path) {
        if (code) {
            throw std::filesystem::filesystem_error("planted", path, std::make_error_code(*code));
        }
    }
};

} // namespace vell::install::testing
