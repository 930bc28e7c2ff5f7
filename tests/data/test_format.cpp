#include "data/Format.h"

#include <gtest/gtest.h>

TEST(Format, MillimesRoundHalfAwayFromZeroOnTheDecimalValue)
{
    const struct {
        double dinars;
        qint64 millimes;
    } cases[] = {
        {1.0005, 1001}, {2.675, 2675}, {0.0004, 0}, {0.0005, 1}, {-1.0005, -1001}, {1234567.8915, 1234567892},
        {0.1 + 0.2, 300}, {999999999999.999, 999999999999999}, {12500.2505, 12500251}, {0, 0},
        // doubles a hair below the half once multiplied by 1000
        {4946.5525, 4946553}, {4946.5525 + 1000, 5946553}, {-6346.7705, -6346771}, {98765432.1235, 98765432124},
    };
    for (const auto& c : cases)
        EXPECT_EQ(fmt::toMillimes(c.dinars), c.millimes) << c.dinars;
    EXPECT_EQ(fmt::roundScaled(12.345, 2), 1235);  // rates x 100
    EXPECT_EQ(fmt::zeroPadded(fmt::toMillimes(1.0005), 15), QStringLiteral("000000000001001"));
    EXPECT_EQ(fmt::zeroPadded(-42, 5), QStringLiteral("-00042"));
}

TEST(Format, DisplayMasksUseFrenchSeparators)
{
    const struct {
        double v;
        const char* mask;
        const char* text;
    } cases[] = {
        {1234567.5, "# ##0.000", "1234 567,500"},
        {12345678.9, "## ##0.000", "12345 678,900"},
        {-1234567.5, "### ##0.000", "-1234 567,500"},
        {999.5, "# ##0.000", "999,500"},
        {1234567.5, "#,##0.000", "1 234 567,500"},
        {0, "# ##0.000", "0,000"},
        {0.5, "##0.000", "0,500"},
        {-1234.5678, "### ##0.000", "-1 234,568"},
        {1234.5, "#,##0.000", "1 234,500"},
        {12.5, "### ##0.00", "12,50"},
        {42, "####0", "42"},
        {1234, "# ##0", "1 234"},
        {1234.5, " ### ##0.000", " 1 234,500"},
        {7, "00", "07"},
        {2.675, "0.00", "2,68"},
        {5, "##", "5"},
        {0, "##", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(fmt::formatNumber(c.v, QString::fromUtf8(c.mask)), QString::fromUtf8(c.text)) << c.mask << " " << c.v;
}
