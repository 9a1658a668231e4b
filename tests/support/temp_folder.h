// Temporary folders for tests: a plain one, and one that stands in as the home folder.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>

namespace qm::test {

// A fresh folder under the system's temporary folder (TMPDIR), removed with its
// contents.
class Temp_Folder {
public:
    Temp_Folder() {
        std::string pattern = (std::filesystem::temp_directory_path() / "morvane_test_XXXXXX").string();
        if (!mkdtemp(pattern.data())) throw std::runtime_error("cannot make a folder like " + pattern);
        folder = pattern;
    }
    ~Temp_Folder() {
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    }
    Temp_Folder(const Temp_Folder&) = delete;
    Temp_Folder& operator=(const Temp_Folder&) = delete;

    const std::filesystem::path& path() const { return folder; }
    std::string file(const std::string& name) const { return (folder / name).string(); }
    // The names in the folder, hidden ones included.
    std::size_t entry_count() const {
        std::size_t count = 0;
        for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(folder)) ++count;
        return count;
    }

private:
    std::filesystem::path folder;
};

// Points HOME at a fresh temporary folder for the lifetime of the object, so tests
// that reach the log path or write crash reports never touch the real home folder.
class Temp_Home {
public:
    explicit Temp_Home(bool with_quenmar_folder = false) {
        if (const char* old = std::getenv("HOME")) previous = old;
        setenv("HOME", path().c_str(), 1);
        if (with_quenmar_folder) std::filesystem::create_directories(quenmar());
    }
    ~Temp_Home() {
        if (previous) setenv("HOME", previous->c_str(), 1);
        else unsetenv("HOME");
    }
    Temp_Home(const Temp_Home&) = delete;
    Temp_Home& operator=(const Temp_Home&) = delete;

    const std::string& path() const { return home; }
    std::filesystem::path quenmar() const { return folder.path() / "quenmar"; }
    // The log file the plug-in appends to when it exists.
    std::filesystem::path log_file() const { return quenmar() / "morvane_ae.log"; }

private:
    Temp_Folder folder;
    std::string home = folder.path().string();
    std::optional<std::string> previous;
};

}  // namespace qm::test
