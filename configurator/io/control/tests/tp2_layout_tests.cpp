/*
 * Checks where the layout pictures are kept, how they are named and how an imported one replaces
 * the picture of a panel. XDG_DATA_HOME points to a temporary folder meanwhile, so it must be set
 * before the first path is asked for and put back at the end.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sys/stat.h>
#include <unistd.h>

#include "configurator/io/control/tp2_layout_pictures.h"
#include "configurator/model/dali_device.h"

namespace fs = std::filesystem;

TEST(Tp2Layout, PicturesLiveInTheUsersPrivateDataFolder)
{
    // The process id keeps test runs at the same time out of each other's folder.
    const fs::path home = fs::temp_directory_path() / ("tp2_layout_" + std::to_string(getpid()));
    fs::remove_all(home);
    const char* saved = std::getenv("XDG_DATA_HOME");
    // Copied, because setenv may invalidate the text getenv returned.
    const std::string saved_value = saved ? saved : "";
    setenv("XDG_DATA_HOME", home.c_str(), 1);

    CDALIDevice panel;
    EXPECT_EQ(get_tp2_layout_picture_path(panel).filename(), "layout_pic.png");
    panel.ident_low = 4711;
    panel.ident_read = true;
    const fs::path target = get_tp2_layout_picture_path(panel);
    EXPECT_EQ(target.filename(), "layout_4711.png");
    ASSERT_EQ(target.parent_path(), get_tp2_layout_folder());
    // The picture folder lies three levels below the data home.
    EXPECT_EQ(target.parent_path().parent_path().parent_path().parent_path(), home);
    struct stat st{};
    ASSERT_EQ(stat(target.parent_path().c_str(), &st), 0);
    // Only the owner may list, enter or change the folder.
    EXPECT_EQ(st.st_mode & 0777, 0700u);

    // Nothing imported: the move says so.
    EXPECT_FALSE(move_imported_tp2_layout(panel));
    // Each unnamed stream closes at the end of its statement, so both files are complete before
    // the move.
    std::ofstream(get_tp2_imported_layout_path()) << "new";
    std::ofstream(target) << "old";
    ASSERT_TRUE(move_imported_tp2_layout(panel));
    std::ifstream in(target);
    std::string content;
    in >> content;
    EXPECT_EQ(content, "new");
    EXPECT_FALSE(fs::exists(get_tp2_imported_layout_path()));

    // The naming rule by number: all bits set is no number; a number with
    // bit 31 set is written unsigned.
    EXPECT_TRUE(tp2_ensure_layouts_folder());
    const struct {
        int32_t number;
        bool imported;
        const char* name;
    } names[] = {{4711, false, "layout_4711.png"},
                 {-1, false, "layout_pic.png"},
                 {5, true, "layout_imported.png"},
                 {static_cast<int32_t>(0x80000001u), false, "layout_2147483649.png"}};
    for (const auto& n : names) {
        const fs::path p = tp2_layout_picture_path(n.number, n.imported);
        EXPECT_EQ(p.filename(), n.name) << n.number;
        EXPECT_EQ(p.parent_path(), get_tp2_layout_folder());
    }

    // A variable that was not set is removed again, as an empty one would not be the same state.
    if (saved)
        setenv("XDG_DATA_HOME", saved_value.c_str(), 1);
    else
        unsetenv("XDG_DATA_HOME");
    fs::remove_all(home);
}
