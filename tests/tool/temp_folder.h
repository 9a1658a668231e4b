// A temporary folder for the tool's tests.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <string>

namespace qm::tool::test {

// A fresh folder under the system's temporary folder, removed with its contents.
class Temp_Folder {
public:
    Temp_Folder() {
        std::string pattern = (std::filesystem::temp_directory_path() / "morvane_tool_XXXXXX").string();
        folder = mkdtemp(pattern.data());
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

}  // namespace qm::tool::test
