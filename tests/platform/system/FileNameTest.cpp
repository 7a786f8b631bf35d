/*
 * Pins down two file name helpers: where an extension begins, its dot included, and how two texts
 * compare once case is set aside.
 */
#include <gtest/gtest.h>

#include "platform/system/FileName.h"

using platform::AnsiCompareText;
using platform::ExtractFileExt;

TEST(ExtractFileExt, TakesTheTextFromTheLastDotOfTheFileName) {
    const struct {
        const char* name;
        const char* ext;
    } cases[] = {
        {"/pictures/cat.bmp", ".bmp"},
        {"/pictures/cat.tar.JPG", ".JPG"},
        {"cat.", "."},
        {".bmp", ".bmp"},
        {"/pictures/cat", ""},
        {"/pictures/a.b/picture", ""},  // the dot lies in a folder name
        {"C:\\a.b\\picture", ""},       // a backslash ends the name too
        {"c:picture", ""},
        {"/写真/猫.bmp", ".bmp"},
        {"/写真.d/猫", ""},
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(ExtractFileExt(c.name), c.ext) << c.name;
}

TEST(AnsiCompareText, IgnoresCaseAndOrdersLikeAComparison) {
    EXPECT_EQ(AnsiCompareText(".JPG", ".jpg"), 0);
    EXPECT_EQ(AnsiCompareText(".Bmp", ".bmp"), 0);
    EXPECT_NE(AnsiCompareText(".jpeg", ".jpg"), 0);
    EXPECT_NE(AnsiCompareText(".bmpx", ".bmp"), 0);
    EXPECT_NE(AnsiCompareText("", ".bmp"), 0);
    // By byte value 'a' (0x61) comes after 'B' (0x42), so the result is negative only if case is
    // folded before ordering.
    EXPECT_LT(AnsiCompareText("a", "B"), 0);
    EXPECT_GT(AnsiCompareText("b", "A"), 0);
    // The first two letters match once folded, so the shorter text comes first.
    EXPECT_LT(AnsiCompareText("ab", "ABC"), 0);
}
