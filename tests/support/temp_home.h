// A temporary home folder for tests that touch the log or crash reports.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

namespace qm::test {

// Points HOME at a fresh temporary folder for the lifetime of the object, so tests
// that reach the log path or write crash reports never touch the real home folder.
class Temp_Home {
public:
    explicit Temp_Home(bool with_quenmar_folder = false) {
        if (const char* old = std::getenv("HOME")) previous = old;
        std::string pattern = (std::filesystem::temp_directory_path() / "morvane_home_XXXXXX").string();
        folder = mkdtemp(pattern.data());
        setenv("HOME", folder.c_str(), 1);
        if (with_quenmar_folder) std::filesystem::create_directories(quenmar());
    }
    ~Temp_Home() {
        if (previous) setenv("HOME", previous->c_str(), 1);
        else unsetenv("HOME");
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    }
    Temp_Home(const Temp_Home&) = delete;
    Temp_Home& operator=(const Temp_Home&) = delete;

    const std::string& path() const { return folder; }
    std::filesystem::path quenmar() const { return std::filesystem::path(folder) / "quenmar"; }
    // The log file the plug-in appends to when it exists.
    std::filesystem::path log_file() const { return quenmar() / "morvane_ae.log"; }

private:
    std::string folder;
    std::optional<std::string> previous;
};

}  // namespace qm::test
