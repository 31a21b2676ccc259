/*
 * Checks the command line's number parsers and its option parser on literal arguments, without
 * starting the tool or reading a file. The number tests pair accepted texts with refused ones and
 * watch what happens to the output variable. The option tests hand Parse a list of arguments and a
 * table of option names, where true marks an option that takes several values, and read the result
 * back by name. A failed parse is judged by its false result and its exact error text.
 */
#include "CliNumbers.h"
#include "CliOptions.h"

#include <gtest/gtest.h>

namespace {

TEST(CliNumbers, Int32)
{
    const std::pair<const char*, int32_t> good[] = {
        {"0", 0},
        {"-0", 0},
        {"+7", 7},
        {"-5", -5},
        {"0048", 48},
        {"2147483647", 2147483647},
        {"-2147483648", -2147483647 - 1},
    };
    for (const auto& [text, want] : good) {
        int32_t value = 99;
        EXPECT_TRUE(ParseInt32(text, value)) << text;
        EXPECT_EQ(value, want) << text;
    }
    // 2147483648 is one past the largest int32_t and -2147483649 one below the smallest; both must
    // be refused, not wrapped. The 99 must survive a refusal, so a caller may rely on a preset
    // value.
    for (const char* text : {"", "-", "+", "--5", "1 ", " 1", "1.5", "0x10", "5a", "2147483648",
                             "-2147483649", "99999999999999999999999", "\xEF\xBC\x91"}) {
        int32_t value = 99;
        EXPECT_FALSE(ParseInt32(text, value)) << text;
        EXPECT_EQ(value, 99) << text;
    }
}

TEST(CliNumbers, Lists)
{
    std::vector<int32_t> v;
    EXPECT_TRUE(ParseInt32List("-10,-4", 2, v));
    EXPECT_EQ(v, (std::vector<int32_t>{-10, -4}));
    // A count of 0 sets no fixed length: six numbers pass here and one below. v still holds two
    // numbers from the call before, so a size of 6 and not 8 shows that the list is replaced.
    EXPECT_TRUE(ParseInt32List("1,2,3,4,5,6", 0, v));
    EXPECT_EQ(v.size(), 6u);
    EXPECT_TRUE(ParseInt32List("7", 0, v));
    for (const char* text : {"1,2,3", "1", "1,,2", ",1", "1,", "", "1;2", "1, 2"})
        EXPECT_FALSE(ParseInt32List(text, 2, v)) << text;
}

TEST(CliOptions, ValuesMayStartWithAMinusSign)
{
    CCliOptions options;
    std::string error;
    ASSERT_TRUE(options.Parse({"--offset", "-10,-4", "--path", "-3,4", "5,6", "-1,-1", "--brush", "-"},
                              {{"offset", false}, {"path", true}, {"brush", false}}, error))
        << error;
    EXPECT_EQ(options.Value("offset"), "-10,-4");
    EXPECT_EQ(options.Values("path"), (std::vector<std::string>{"-3,4", "5,6", "-1,-1"}));
    EXPECT_EQ(options.Value("brush"), "-");
    // The answer follows the order of the names asked for: below, edit and out are both absent and
    // edit comes first. The name comes back with its dashes.
    EXPECT_EQ(options.FirstMissing({"offset", "path"}), "");
    EXPECT_EQ(options.FirstMissing({"offset", "edit", "out"}), "--edit");
}

TEST(CliOptions, AttachedValuesAndTheEndOfOptions)
{
    CCliOptions options;
    std::string error;
    // --name=value, also with an empty value or an '=' inside; a list option
    // goes on taking values after an attached first one.
    ASSERT_TRUE(options.Parse({"--at=1,2", "--path=3,4", "5,6", "--edit=", "--out", "a=b.png"},
                              {{"at", false}, {"path", true}, {"edit", false}, {"out", false}}, error))
        << error;
    EXPECT_EQ(options.Value("at"), "1,2");
    EXPECT_EQ(options.Values("path"), (std::vector<std::string>{"3,4", "5,6"}));
    EXPECT_EQ(options.Value("edit"), "");
    EXPECT_EQ(options.Value("out"), "a=b.png");
    // After "--" values may start with "--"; they belong to the option before it.
    ASSERT_TRUE(
        options.Parse({"--path", "1,1", "--", "--odd", "--at"}, {{"at", false}, {"path", true}}, error))
        << error;
    EXPECT_EQ(options.Values("path"), (std::vector<std::string>{"1,1", "--odd", "--at"}));
    EXPECT_FALSE(options.Has("at"));
    ASSERT_TRUE(options.Parse({"--at", "--", "--x.png"}, {{"at", false}}, error)) << error;
    EXPECT_EQ(options.Value("at"), "--x.png");
    // --at already had a value from the parse before, so this passes only if Parse forgets earlier
    // results. The closing -- may have nothing after it once the option has its value.
    ASSERT_TRUE(options.Parse({"--at", "1,1", "--"}, {{"at", false}}, error)) << error;
    EXPECT_EQ(options.Value("at"), "1,1");
}

TEST(CliOptions, Problems)
{
    const struct {
        std::vector<std::string> args;
        const char* message;
    } cases[] = {
        {{"--nope", "1"}, "unknown option --nope"},
        {{"--", "1"}, "unexpected argument '1'"},
        {{"--at", "1,2", "--", "3,4"}, "unexpected argument '3,4'"},
        {{"--at=1,2", "--at", "3,4"}, "option --at is given twice"},
        {{"--nope=1"}, "unknown option --nope"},
        {{"--at", "--"}, "option --at needs a value"},
        {{"--at", "1,2", "--at", "3,4"}, "option --at is given twice"},
        {{"--at"}, "option --at needs a value"},
        {{"--at", "--path", "1,2"}, "option --at needs a value"},
        {{"--path"}, "option --path needs a value"},
        {{"stray"}, "unexpected argument 'stray'"},
        {{"--at", "1,2", "3,4"}, "unexpected argument '3,4'"},
    };
    for (const auto& c : cases) {
        CCliOptions options;
        std::string error;
        EXPECT_FALSE(options.Parse(c.args, {{"at", false}, {"path", true}}, error));
        EXPECT_EQ(error, c.message);
    }
}

} // namespace
