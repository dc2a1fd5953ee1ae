#include "tests/support/app_fixture.h"

#include <QFileInfo>

using namespace tunelot;
using namespace tunelot::testing;

using StartupTest = AppTest;

TEST_F(StartupTest, ConstructsWithDataFolderUnderDesktop)
{
    make_app();
    EXPECT_EQ(window->windowTitle(), "Tunelot");
    EXPECT_TRUE(QFileInfo(QDir(home()).filePath("Desktop/TAVIX_Music_Bingo")).isDir());
    EXPECT_EQ(app->current_game_mode, "SINGLE BINGO");
}
