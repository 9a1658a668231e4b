// The staged file: its target appears only on commit, whole, with the right
// permissions, and nothing stays behind otherwise.

#include "tool/files/staged_file.h"

#include "tests/support/temp_folder.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>

namespace qm::tool {
namespace {

using qm::test::Temp_Folder;

TEST(StagedFile, TargetAppearsOnlyOnCommitAndNothingStaysBehindOtherwise) {
    Temp_Folder folder;
    const std::string target = folder.file("frame.png");
    {
        Staged_File staged(target);
        EXPECT_EQ(std::filesystem::path(staged.temporary_path()).parent_path(), folder.path());
        std::ofstream(staged.temporary_path()) << "half";
        EXPECT_FALSE(std::filesystem::exists(target));
    }
    EXPECT_EQ(folder.entry_count(), 0u);

    mode_t mask = umask(022);
    {
        Staged_File staged(target);
        std::ofstream(staged.temporary_path()) << "whole";
        Staged_File::commit_all({&staged}, [] {});
    }
    umask(mask);
    EXPECT_EQ(folder.entry_count(), 1u);
    EXPECT_EQ(std::filesystem::status(target).permissions() & std::filesystem::perms::all,
              std::filesystem::perms(0644));

    // A name as long as the folder allows leaves no room for the temporary name's
    // additions; the target is still written.
    const std::string longest = folder.file(std::string(251, 'n') + ".png");
    {
        Staged_File staged(longest);
        EXPECT_EQ(std::filesystem::path(staged.temporary_path()).parent_path(), folder.path());
        std::ofstream(staged.temporary_path()) << "whole";
        Staged_File::commit_all({&staged}, [] {});
    }
    EXPECT_TRUE(std::filesystem::exists(longest));
    EXPECT_EQ(folder.entry_count(), 2u);
}

// A read-only target's permissions come with the rename: until then the temporary
// stays writable to a writer that opens it by name.
TEST(StagedFile, AReadOnlyTargetsPermissionsComeAsItGoesIntoPlace) {
    Temp_Folder folder;
    const std::string target = folder.file("locked.tif");
    std::ofstream(target) << "old";
    std::filesystem::permissions(target, std::filesystem::perms(0444));
    Staged_File staged(target);
    struct stat temporary {};
    ASSERT_EQ(stat(staged.temporary_path().c_str(), &temporary), 0);
    EXPECT_NE(temporary.st_mode & S_IWUSR, 0u);
    std::ofstream(staged.temporary_path()) << "new";
    Staged_File::commit_all({&staged}, [] {});
    EXPECT_EQ(std::filesystem::status(target).permissions() & std::filesystem::perms::all,
              std::filesystem::perms(0444));
}

// One file put in place at once, under its own name or another beside it; a check
// that raises keeps it staged, and then nothing stays behind.
TEST(StagedFile, CommitNowPutsOneFileInPlaceUnderItsNameOrAnother) {
    Temp_Folder folder;
    {
        Staged_File frame(folder.file("frame_1.png")), partial(folder.file("clip.mp4")), late(folder.file("late.png"));
        for (Staged_File* file : {&frame, &partial, &late}) std::ofstream(file->temporary_path()) << "whole";
        frame.commit_now([] {});
        partial.retarget(folder.file("clip.partial.mp4"));
        partial.commit_now([] {});
        EXPECT_THROW(late.commit_now([] { throw std::runtime_error("interrupted"); }), std::runtime_error);
    }
    EXPECT_TRUE(std::filesystem::exists(folder.file("frame_1.png")));
    EXPECT_TRUE(std::filesystem::exists(folder.file("clip.partial.mp4")));
    EXPECT_EQ(folder.entry_count(), 2u);
}

}  // namespace
}  // namespace qm::tool
