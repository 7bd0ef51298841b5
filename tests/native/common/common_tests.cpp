#include "common/command.hpp"
#include "common/numbers.hpp"
#include "common/os_error.hpp"
#include "common/process.hpp"
#include "common/utf8.hpp"
#include "support/command_call.hpp"

#include <clocale>
#include <gtest/gtest.h>

namespace {

struct Account {
    std::string host;
    std::uint16_t port = 0;
    std::optional<std::string> note;
};
cmd::Decoded decode_value(const Json& v, Account& out) {
    cmd::RecordReader r(v, "struct Account", 3);
    r.field("host", out.host).field("port", out.port).field("note", out.note);
    return r.result();
}
struct Echo {
    std::string path;
    std::optional<std::uint16_t> cols;
};
ORLINDE_RECORD(Echo, path, cols)

std::expected<Echo, std::string> echo(const std::string& path, const std::optional<std::uint16_t>& cols) {
    return Echo{path, cols};
}
std::expected<void, std::string> nothing(const std::string&) { return {}; }
std::expected<std::string, std::string> fails(const Account& a) { return std::unexpected("boom " + a.host); }
// What the decoders made of a list of records, a map and a free JSON value.
std::expected<std::string, std::string> shapes(const std::optional<std::vector<Account>>& list,
                                               const std::optional<std::map<std::string, std::string>>& map,
                                               const std::optional<Json>& any) {
    std::string out;
    for (const auto& a : list.value_or(std::vector<Account>{})) out += a.host + ":" + std::to_string(a.port) + " ";
    for (const auto& [k, v] : map.value_or(std::map<std::string, std::string>{})) out += k + "=" + v + " ";
    if (any) out += any->dump();
    return out;
}

cmd::Reply call(const cmd::Command& c, const char* args_json) {
    return testsupport::call_text(std::span(&c, 1), c.name, args_json);
}

}  // namespace

TEST(CommandBinding, DecodesArgumentsAndSerialisesRecords) {
    constexpr auto c = cmd::command<echo>("native_echo", "path", "cols");
    struct Case { const char* args; const char* reply; } cases[] = {
        {R"({"path":"a","cols":80})", R"({"path":"a","cols":80})"},
        {R"({"path":"a","cols":null})", R"({"path":"a","cols":null})"},
        {R"({"path":"a","extra":true})", R"({"path":"a","cols":null})"},
    };
    for (const auto& k : cases) {
        auto r = call(c, k.args);
        ASSERT_TRUE(r) << k.args << ": " << r.error();
        EXPECT_EQ(r->dump(), k.reply) << k.args;
    }
    auto r = call(cmd::command<nothing>("native_nothing", "path"), R"({"path":"x"})");
    ASSERT_TRUE(r);
    EXPECT_TRUE(r->is_null());
}

TEST(CommandBinding, FailureTexts) {
    constexpr auto e = cmd::command<echo>("native_echo", "path", "cols");
    constexpr auto f = cmd::command<fails>("native_fails", "account");
    struct Case { const cmd::Command* c; const char* args; const char* error; } cases[] = {
        {&e, R"({})", "invalid args `path` for command `native_echo`: command native_echo missing required key path"},
        {&e, R"({"path":5})", "invalid args `path` for command `native_echo`: invalid type: integer `5`, expected a string"},
        {&e, R"({"path":null})", "invalid args `path` for command `native_echo`: invalid type: null, expected a string"},
        {&e, R"({"path":"a","cols":70000})", "invalid args `cols` for command `native_echo`: invalid value: integer `70000`, expected u16"},
        {&e, R"({"path":"a","cols":-1})", "invalid args `cols` for command `native_echo`: invalid value: integer `-1`, expected u16"},
        {&e, R"({"path":"a","cols":1.5})", "invalid args `cols` for command `native_echo`: invalid type: floating point `1.5`, expected u16"},
        {&e, R"({"path":"a","cols":"80"})", "invalid args `cols` for command `native_echo`: invalid type: string \"80\", expected u16"},
        // The first failing argument ends the call.
        {&e, R"({"path":[],"cols":"x"})", "invalid args `path` for command `native_echo`: invalid type: sequence, expected a string"},
        {&f, R"({"account":{"port":1}})", "invalid args `account` for command `native_fails`: missing field `host`"},
        {&f, R"({"account":{"host":"h","port":true}})", "invalid args `account` for command `native_fails`: invalid type: boolean `true`, expected u16"},
        {&f, R"({"account":[]})", "invalid args `account` for command `native_fails`: invalid length 0, expected struct Account with 3 elements"},
        {&f, R"({"account":["h",1,null,4]})", "invalid args `account` for command `native_fails`: invalid length 4, expected fewer elements in array"},
        {&f, R"({"account":"h"})", "invalid args `account` for command `native_fails`: invalid type: string \"h\", expected struct Account"},
        {&f, R"({"account":{"host":"h","port":1}})", "boom h"},
    };
    for (const auto& k : cases) {
        auto r = call(*k.c, k.args);
        ASSERT_FALSE(r) << k.args;
        EXPECT_EQ(r.error(), k.error);
    }
}

// A record refuses a field given twice. The argument object itself, maps and
// free JSON values keep the last one, as parsing does.
TEST(CommandBinding, FieldsGivenTwice) {
    constexpr auto f = cmd::command<fails>("native_fails", "account");
    constexpr auto s = cmd::command<shapes>("native_shapes", "list", "map", "any");
    const std::string twice = "invalid args `account` for command `native_fails`: duplicate field ";
    struct Case { const cmd::Command* c; const char* args; std::string reply; } cases[] = {
        {&f, R"({"account":{"host":"a","host":"b","port":1}})", twice + "`host`"},
        {&f, R"({"account":{"host":"a","port":1,"ho\u0073t":"b"}})", twice + "`host`"},
        {&f, R"({"account":{"host":"a","port":1,"note":null,"note":"x"}})", twice + "`note`"},
        // Keys the record does not know may come twice; they are ignored.
        {&f, R"({"account":{"host":"a","port":1,"x":1,"x":2}})", "boom a"},
        // The argument object keeps its last member, whatever the earlier one held.
        {&f, R"({"account":{"host":"a","host":"b","port":1},"account":{"host":"c","port":1}})", "boom c"},
        {&f, R"({"account":{"host":"c","port":1},"account":{"host":"a","host":"b","port":1}})", twice + "`host`"},
        // Records inside a list, however deep the duplicate.
        {&s, R"({"list":[{"host":"a","port":1},{"host":"b","port":1,"port":2}]})",
         "invalid args `list` for command `native_shapes`: duplicate field `port`"},
        {&s, R"({"list":[{"host":"a","host":"b","port":1}],"list":[{"host":"c","port":3}]})", "c:3 "},
        {&s, R"({"map":{"A":"1","A":"2"},"any":{"k":[1],"k":{"k":2,"k":3}}})", R"(A=2 {"k":{"k":3}})"},
    };
    for (const auto& k : cases) {
        auto r = call(*k.c, k.args);
        EXPECT_EQ(r ? r->get<std::string>() : r.error(), k.reply) << k.args;
    }
}

TEST(CommandBinding, BytesPayloadNamesTheFirstKey) {
    constexpr auto c = cmd::command<echo>("native_echo", "path", "cols");
    auto r = testsupport::call_with_bytes(std::span(&c, 1), c.name);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), "invalid args `path` for command `native_echo`: command native_echo expected a value for key "
                         "path but the IPC call used a bytes payload");
}

TEST(CommandBinding, TextRepliesMatchTheJsonValue) {
    constexpr auto e = cmd::command<echo>("native_echo", "path", "cols");
    const Json args = Json::parse(R"({"path":"a\u00e9","cols":3})");
    EXPECT_EQ(cmd::run_text(e, cmd::Call{e.name, &args, nullptr}).value(), cmd::run(e, cmd::Call{e.name, &args, nullptr})->dump());
    const std::vector<std::uint8_t> bytes{0, 9, 10, 99, 100, 255};
    EXPECT_EQ(cmd::bytes_json_text(bytes), "[0,9,10,99,100,255]");
    EXPECT_EQ(cmd::bytes_json_text({}), "[]");
    EXPECT_EQ(cmd::json_text(Json("a\xFF" "b")), "\"a\xEF\xBF\xBD" "b\"");
}

TEST(CommandBinding, CompoundKinds) {
    std::vector<std::uint8_t> bytes;
    EXPECT_TRUE(cmd::decode_value(Json::parse("[0,255,7]"), bytes));
    EXPECT_EQ(bytes, (std::vector<std::uint8_t>{0, 255, 7}));
    EXPECT_EQ(cmd::decode_value(Json::parse("[256]"), bytes).error(), "invalid value: integer `256`, expected u8");
    std::vector<std::pair<std::string, std::vector<std::string>>> filters;
    EXPECT_TRUE(cmd::decode_value(Json::parse(R"([["Text",["txt","md"]]])"), filters));
    ASSERT_EQ(filters.size(), 1u);
    EXPECT_EQ(filters[0].second[1], "md");
    std::map<std::string, std::string> headers;
    EXPECT_EQ(cmd::decode_value(Json::parse(R"({"a":1})"), headers).error(),
              "invalid type: integer `1`, expected a string");
}

TEST(Utf8, LossyReplacesEachMaximalInvalidSubsequence) {
    struct Case { std::string in, out; bool valid; } cases[] = {
        {"plain", "plain", true},
        {"gr\xC3\xBC\xC3\x9F", "gr\xC3\xBC\xC3\x9F", true},
        {"a\xFF" "b", "a\xEF\xBF\xBD" "b", false},
        {"\xE2\x82", "\xEF\xBF\xBD", false},                           // truncated 3-byte sequence: one
        {"\xF0\x9F\x98" "x", "\xEF\xBF\xBD" "x", false},               // truncated 4-byte sequence: one
        {"\xC0\xAF", "\xEF\xBF\xBD\xEF\xBF\xBD", false},               // overlong: each byte
        {"\xED\xA0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD", false},  // surrogate: each byte
        {"\xF4\x90\x80\x80", std::string(4 * 3, ' '), false},          // beyond U+10FFFF
        {"\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80", true},
    };
    cases[7].out.clear();
    for (int i = 0; i < 4; ++i) cases[7].out += "\xEF\xBF\xBD";
    for (const auto& k : cases) {
        EXPECT_EQ(lossy_utf8(k.in), k.out);
        EXPECT_EQ(is_valid_utf8(k.in), k.valid);
        EXPECT_TRUE(is_valid_utf8(lossy_utf8(k.in)));
    }
}

TEST(Utf8, CompletePrefixStopsBeforeACutSequence) {
    EXPECT_EQ(utf8_complete_prefix("ab"), 2u);
    EXPECT_EQ(utf8_complete_prefix("a\xE2\x82"), 1u);
    EXPECT_EQ(utf8_complete_prefix("a\xE2\x82\xAC"), 4u);
    EXPECT_EQ(utf8_complete_prefix("a\xF0"), 1u);
    EXPECT_EQ(utf8_complete_prefix("a\xFF"), 2u);  // invalid, not cut: nothing to wait for
}

TEST(Utf8, TrimsUnicodeWhiteSpaceOnly) {
    struct Case { std::string in, out; } cases[] = {
        {"  a b\t\n", "a b"},
        {"\xC2\xA0\xE3\x80\x80x\xE2\x80\xA9", "x"},  // no-break, ideographic, paragraph separator
        {"\xE2\x80\x8B" "x", "\xE2\x80\x8B" "x"},       // zero-width space is not white space
        {"\xFF x", "\xFF x"},                            // invalid bytes stop the trim
        {" \r\n ", ""},
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(trim_white_space(c.in), c.out);
    EXPECT_EQ(leading_white_space("\xE1\x9A\x80x"), 3u);
    EXPECT_EQ(trailing_white_space("x\xC2\x85"), 2u);
}

TEST(OsError, DescriptionWithNumber) {
    EXPECT_EQ(os_error(2), "No such file or directory (os error 2)");
    EXPECT_EQ(os_error(13), "Permission denied (os error 13)");
}

TEST(Numbers, IgnoreTheLocale) {
    std::setlocale(LC_ALL, "de_DE.UTF-8");
    EXPECT_EQ(parse_f64("59.94"), 59.94);
    EXPECT_EQ(format_f64(59.94), "59.94");
    EXPECT_EQ(format_f64(60.0), "60");
    EXPECT_EQ(parse_i64("-12"), -12);
    EXPECT_FALSE(parse_u64("-1"));
    EXPECT_FALSE(parse_u64("12x"));
    EXPECT_FALSE(parse_u64(""));
    EXPECT_FALSE(parse_u64("18446744073709551616"));
    std::setlocale(LC_ALL, "C");
}

TEST(Process, RunsByArgumentListAndReportsStatus) {
    auto ok = run_process({"sh", "-c", "printf out; printf err >&2; exit 0"});
    ASSERT_TRUE(ok);
    EXPECT_TRUE(ok->success());
    EXPECT_EQ(ok->out, "out");
    EXPECT_EQ(ok->err, "err");
    EXPECT_EQ(ok->status_text(), "exit status: 0");

    auto three = run_process({"sh", "-c", "exit 3"});
    EXPECT_EQ(three->status_text(), "exit status: 3");
    auto killed = run_process({"sh", "-c", "kill -9 $$"});
    EXPECT_EQ(killed->status_text(), "signal: 9 (SIGKILL)");

    // No shell in between: metacharacters reach the program untouched.
    auto echo = run_process({"printf", "%s", "$(id); `x` | y"});
    EXPECT_EQ(echo->out, "$(id); `x` | y");

    auto cat = run_process({"cat"}, {.input = std::string(300000, 'x')});
    EXPECT_EQ(cat->out.size(), 300000u);

    auto missing = run_process({"no-such-program-here"});
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error(), "No such file or directory (os error 2)");

    auto slow = run_process({"sleep", "5"}, {.timeout = std::chrono::milliseconds(100)});
    ASSERT_TRUE(slow);
    EXPECT_TRUE(slow->timed_out);
    EXPECT_FALSE(slow->success());
}
