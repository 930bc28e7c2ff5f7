#include "data/SqlText.h"
#include "data/Text.h"

#include <gtest/gtest.h>

TEST(SqlText, NamedParametersBecomePositionalOutsideQuotesAndComments)
{
    QStringList names;
    const QString sql = sqltext::positional(
        QStringLiteral("select ':x', \":y\" from T -- :z\nwhere a=:code and  b = :exercice /* :w */ and c=:numero"),
        &names);
    EXPECT_EQ(sql, QStringLiteral("select ':x', \":y\" from T -- :z\nwhere a=? and  b = ? /* :w */ and c=?"));
    EXPECT_EQ(names, (QStringList{QStringLiteral("code"), QStringLiteral("exercice"), QStringLiteral("numero")}));
}

TEST(SqlText, ScriptSplitsOnTerminatorAndHonoursSetTerm)
{
    const QString script = QStringLiteral(
        "-- a comment only\n"
        "insert into T values ('a;b');\n"
        "-- procedures follow\nSET TERM ^ ;\n"
        "create procedure P as begin delete from T; end^\n"
        "SET TERM ; ^\n"
        "insert into T values ('it''s');\n");
    const QStringList parts = sqltext::splitScript(script);
    ASSERT_EQ(parts.size(), 3);
    EXPECT_TRUE(parts[0].endsWith(QStringLiteral("('a;b')")));
    EXPECT_EQ(parts[1], QStringLiteral("create procedure P as begin delete from T; end"));
    EXPECT_EQ(parts[2], QStringLiteral("insert into T values ('it''s')"));
}

TEST(Text, Win1252CoversLatinAndItsExtrasButNotArabic)
{
    EXPECT_EQ(data::firstNonWin1252(QStringLiteral("éèàçœŒ€’ Ÿ ÿ")), 0u);
    EXPECT_EQ(data::firstNonWin1252(QStringLiteral("Ali بن")), char32_t(0x0628));
    EXPECT_EQ(data::firstNonWin1252(QStringLiteral("ok \U0001F600")), char32_t(0x1F600));
}
