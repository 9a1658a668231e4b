// The checks of an output's place and format, made before anything renders.

#include "tool/files/output_checks.h"

#include "tool/cli/tool_error.h"
#include "tool/files/staged_file.h"

#include <OpenImageIO/imageio.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

namespace qm::tool {

namespace {

namespace fs = std::filesystem;

// Read-only to this user: no write permission for them. Root may write anything,
// so for a file of root's own the owner's write bit decides.
bool is_read_only(const struct stat& existing, const std::string& path) {
    if (geteuid() == existing.st_uid) return (existing.st_mode & S_IWUSR) == 0;
    return access(path.c_str(), W_OK) != 0;
}

std::string oiio_error() {
    std::string error = OIIO::geterror();
    return error.empty() ? "unknown error" : error;
}

// What every output needs of the place it goes, whatever its format.
void check_place(const std::string& path, bool force) {
    std::error_code error;
    // A symbolic link is written through: its target is the file that changes.
    const std::string target = Staged_File::target_of(path);
    struct stat existing {};
    if (stat(target.c_str(), &existing) == 0 && !S_ISREG(existing.st_mode))
        throw Bad_Input("output " + in_quotes(path) +
                        ": exists and is not a regular file; allowed: a new or a regular file");
    if (stat(target.c_str(), &existing) == 0 && !force && is_read_only(existing, target))
        throw Bad_Input("output " + in_quotes(path) + ": the file is read-only; allowed: --force to replace it");
    fs::path folder = fs::path(target).parent_path();
    if (folder.empty()) folder = ".";
    if (!fs::is_directory(folder, error))
        throw Bad_Input("output " + in_quotes(path) + ": folder " + in_quotes(folder.string()) + " does not exist");
    if (access(folder.c_str(), W_OK | X_OK) != 0)
        throw Bad_Input("output " + in_quotes(path) + ": folder " + in_quotes(folder.string()) + " is not writable");
    const long name_max = pathconf(folder.c_str(), _PC_NAME_MAX);
    const size_t name_length = fs::path(target).filename().string().size();
    if (name_max > 0 && name_length > static_cast<size_t>(name_max))
        throw Bad_Input("output " + in_quotes(path) + ": the file name has " + std::to_string(name_length) +
                        " bytes; allowed: at most " + std::to_string(name_max) + " in folder " +
                        in_quotes(folder.string()));
}

}  // namespace

void check_clip_output_path(const std::string& path, bool force) {
    std::error_code error;
    if (fs::is_directory(path, error)) throw Bad_Input("output " + in_quotes(path) + ": is a folder");
    check_place(path, force);
}

void check_output_path(const std::string& path, bool force) {
    std::error_code error;
    if (fs::is_directory(path, error)) throw Bad_Input("output " + in_quotes(path) + ": is a folder");
    auto output = OIIO::ImageOutput::create(path);
    if (!output)
        throw Bad_Input("output " + in_quotes(path) +
                        ": no image format for this file name extension: " + oiio_error());
    // OIIO's "term" writer draws on the terminal and "null" discards: neither makes a file.
    const std::string format = output->format_name();
    if (format == "term" || format == "null")
        throw Bad_Input("output " + in_quotes(path) + ": the extension names OpenImageIO's \"" + format +
                        "\" writer, which writes no file; allowed: an image file format such as .png, .tif, .exr");
    check_place(path, force);
}

}  // namespace qm::tool
