// Test program of the windows: a real wxApp on the X display (Xvfb under test.sh). Listing
// the tests needs no display.
#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/init.h>

#include "support/GuiTestApp.h"

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    if (::testing::GTEST_FLAG(list_tests))
        return RUN_ALL_TESTS();
    return RunGuiTests(argc, argv);
}
