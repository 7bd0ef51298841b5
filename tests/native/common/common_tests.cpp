#include "common/command.hpp"
#include "common/json_reader.hpp"
#include "common/numbers.hpp"
#include "common/os_error.hpp"
#include "common/process.hpp"
#include "common/serial_lanes.hpp"
#include "common/utf8.hpp"
#include "support/command_call.hpp"

#include <clocale>
#include <fcntl.h>
#include <unistd.h>
#include <gtest/gtest.h>

#include <condition_variable>
#include <future>
#include <mutex>
#include <thread>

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

struct Seen {
    std::vector<std::uint8_t> bytes;
    std::vector<std::uint32_t> uids;
    Json any;
} seen;
std::expected<void, std::string> take_kinds(const std::vector<std::uint8_t>& b, const std::vector<std::uint32_t>& u,
                                            const Json& any) {
    seen = {b, u, any};
    return {};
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
        // Members after the record, so that the argument object grows past it.
        {&f, R"({"account":{"host":"a","host":"b","port":1},"x":1,"y":2,"z":3})", twice + "`host`"},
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

TEST(CommandBinding, StringRepliesAreWrittenAsTheGeneralWriterWritesThem) {
    // Every ASCII byte, escapes at the ends and side by side, non-ASCII of
    // each length, and text that is not UTF-8 (which the general writer mends).
    std::string every_ascii;
    for (int c = 0; c < 0x80; ++c) every_ascii += static_cast<char>(c);
    const std::string cases[] = {
        "", "plain", every_ascii, "\"", "\\", "\n\n", "a\x01" "b\x1f" "c\x7f", "é✓😀</script>",
        std::string("nul\0inside", 10), "a\xFF" "b", "cut \xE2\x9C", "\xED\xA0\x80 surrogate", "\xC0\xAF overlong",
    };
    for (const auto& text : cases) {
        EXPECT_EQ(cmd::string_json_text(text), cmd::json_text(Json(text))) << Json(lossy_utf8(text)).dump();
        std::string out = "kept";
        EXPECT_EQ(append_json_string(out, text), is_valid_utf8(text));
        if (!is_valid_utf8(text)) {
            EXPECT_EQ(out, "kept");
        }
    }
    std::vector<std::uint8_t> all(256);
    for (int b = 0; b < 256; ++b) all[b] = static_cast<std::uint8_t>(b);
    EXPECT_EQ(cmd::bytes_json_text(all), Json(std::vector<int>(all.begin(), all.end())).dump());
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

namespace {
std::string nested(std::size_t depth, char open, char close, std::string_view inner = "") {
    return std::string(depth, open) + std::string(inner) + std::string(depth, close);
}
}  // namespace

TEST(JsonReader, RefusesNestingPastTheBoundBeforeBuildingAnything) {
    const std::size_t max = json_reader::MAX_DEPTH;
    struct Case { std::string text; bool ok; } cases[] = {
        {nested(max, '[', ']'), true},
        {nested(max + 1, '[', ']'), false},
        {nested(120000, '[', ']'), false},  // far past any stack
        {std::string(100000, '[') , false},  // and never closed
        {[&] { std::string s; for (std::size_t i = 0; i < max + 1; ++i) s += "{\"a\":"; return s + "1" + std::string(max + 1, '}'); }(), false},
        {"[" + nested(max - 1, '{', '}', "") + "]", false},  // "{{" is no JSON at all
        {R"(["[[[[", "{{{{"])", true},  // brackets inside strings do not count
    };
    for (const auto& k : cases) {
        auto r = json_reader::read(k.text);
        EXPECT_EQ(r.has_value(), k.ok) << k.text.substr(0, 40);
        if (!k.ok && k.text.find("{{") == std::string::npos) {
            EXPECT_EQ(r.error().text, "nested deeper than 256 levels");
        }
    }
    // The deepest accepted value can be written and copied.
    auto deep = json_reader::read(nested(max, '[', ']'));
    ASSERT_TRUE(deep);
    const Json copy = *deep;
    EXPECT_EQ(copy.dump().size(), 2 * max);
}

TEST(JsonReader, ReadsWhatTheLibraryReadsAndRefusesWhatItRefuses) {
    for (const char* text : {"null", "true", "-5", "18446744073709551615", "1.5e3", R"("a\u00e9\n")",
                             R"({"b":1,"a":[1,{"c":null}],"e":{}})", "[]", "{}", " [ 1 , 2 ] "}) {
        auto r = json_reader::read(text);
        ASSERT_TRUE(r) << text << ": " << r.error().text;
        EXPECT_EQ(r->dump(), Json::parse(text).dump()) << text;
    }
    for (const char* text : {"", "[1,]", "{\"a\"}", "[1] x", "\"\xff\"", "nul", "[1"}) {
        auto r = json_reader::read(text);
        ASSERT_FALSE(r) << text;
        EXPECT_FALSE(r.error().too_deep);
        EXPECT_NE(r.error().text.find("syntax error"), std::string::npos) << r.error().text;
    }
}

TEST(JsonReader, RepeatedKeysKeepTheFirstPlaceAndTheLastValue) {
    // Small objects are searched, large ones indexed: both behave alike.
    for (int extra : {0, 40}) {
        std::string text = R"({"a":1,"b":2)";
        for (int i = 0; i < extra; ++i) text += ",\"k" + std::to_string(i) + "\":" + std::to_string(i);
        text += extra ? R"(,"a":3,"k5":"x"})" : R"(,"a":3})";
        auto r = json_reader::read(text);
        ASSERT_TRUE(r) << r.error().text;
        EXPECT_EQ(r->size(), 2u + extra);
        EXPECT_EQ(r->begin().key(), "a");
        EXPECT_EQ((*r)["a"], 3);
        if (extra) {
            EXPECT_EQ((*r)["k5"], "x");
        }
    }
}

TEST(JsonReader, ByteArraysAreKeptCompactlyOnlyWhenAsked) {
    const std::string text = R"({"bytes":[0,255,7],"big":[1,256],"mixed":[1,"a"],"neg":[-1],"empty":[],"deep":[[1,2],[3]]})";
    auto plain = json_reader::read(text);
    ASSERT_TRUE(plain);
    EXPECT_EQ(plain->dump(), Json::parse(text).dump());

    auto compact = json_reader::read(text, {.compact_byte_arrays = true});
    ASSERT_TRUE(compact);
    EXPECT_TRUE((*compact)["bytes"].is_binary());
    EXPECT_EQ(static_cast<const std::vector<std::uint8_t>&>((*compact)["bytes"].get_binary()),
              (std::vector<std::uint8_t>{0, 255, 7}));
    EXPECT_EQ((*compact)["big"].dump(), "[1,256]");
    EXPECT_EQ((*compact)["mixed"].dump(), R"([1,"a"])");
    EXPECT_EQ((*compact)["neg"].dump(), "[-1]");
    EXPECT_EQ((*compact)["empty"].dump(), "[]");
    EXPECT_TRUE((*compact)["deep"][0].is_binary());
    EXPECT_EQ(json_reader::expand_bytes(*compact).dump(), Json::parse(text).dump());
}

TEST(CommandBinding, CompactByteArraysDecodeLikeTheArraysTheyStandFor) {
    // Only a bytes argument takes the compact form; every other kind sees numbers.
    constexpr auto c = cmd::command<take_kinds>("native_take", "bytes", "uids", "any");
    auto args = json_reader::read(R"({"bytes":[1,2,3],"uids":[4,5],"any":{"m":[6,7]}})", {.compact_byte_arrays = true});
    ASSERT_TRUE(args);
    ASSERT_TRUE(cmd::run(c, cmd::Call{c.name, &*args, nullptr}));
    EXPECT_EQ(seen.bytes, (std::vector<std::uint8_t>{1, 2, 3}));
    EXPECT_EQ(seen.uids, (std::vector<std::uint32_t>{4, 5}));
    EXPECT_EQ(seen.any.dump(), R"({"m":[6,7]})");

    // A record in its array form, or a list of them, read from byte values:
    // the same answer as from the plain array.
    constexpr auto a = cmd::command<fails>("native_fails", "account");
    constexpr auto l = cmd::command<shapes>("native_shapes", "list", "map", "any");
    for (const char* text : {R"({"account":[1,2]})", R"({"account":[1]})", R"({"account":[1,2,3]})",
                             R"({"list":[[1,2]]})", R"({"list":[1,2]})", R"({"map":[1]})"}) {
        const cmd::Command& command = text[2] == 'a' ? a : l;
        auto compact = json_reader::read(text, {.compact_byte_arrays = true});
        const Json plain = Json::parse(text);
        ASSERT_TRUE(compact);
        EXPECT_EQ(cmd::run(command, cmd::Call{command.name, &*compact, nullptr}),
                  cmd::run(command, cmd::Call{command.name, &plain, nullptr}))
            << text;
    }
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

TEST(Process, PassesDescriptorsUnderTheNumbersAsked) {
    // Close-on-exec descriptors, one of them already at its number in the child.
    int low[2], high[2];
    ASSERT_EQ(::pipe2(low, O_CLOEXEC), 0);
    ASSERT_EQ(::pipe2(high, O_CLOEXEC), 0);
    const int at_nine = ::fcntl(high[1], F_DUPFD_CLOEXEC, 9);
    ASSERT_EQ(at_nine, 9);
    ::close(high[1]);
    auto r = run_process({"sh", "-c", "printf a >&7; printf b >&9"},
                         {.pass_fds = {{low[1], 7}, {at_nine, 9}}});
    ::close(low[1]);
    ::close(at_nine);
    ASSERT_TRUE(r);
    char got[2] = {};
    EXPECT_EQ(::read(low[0], got, 1), 1);
    EXPECT_EQ(::read(high[0], got + 1, 1), 1);
    EXPECT_EQ(std::string(got, 2), "ab");
    ::close(low[0]);
    ::close(high[0]);
}

TEST(SerialLanes, OneKeyInOrderOtherKeysAlongside) {
    // Its threads may outlive the test by a moment, as they outlive the
    // program's own lanes.
    SerialLanes& lanes = *new SerialLanes();
    std::mutex m;
    std::condition_variable changed;
    std::vector<std::string> order;
    auto note = [&](std::string what) {
        std::lock_guard lock(m);
        order.push_back(std::move(what));
        changed.notify_all();
    };
    std::promise<void> release;
    std::shared_future<void> held = release.get_future().share();
    // "a" is held by its first job; its later jobs wait behind it while "b"
    // runs through.
    ASSERT_TRUE(lanes.post("a", [&, held] { held.wait(); note("a1"); }));
    for (const char* job : {"a2", "a3"}) ASSERT_TRUE(lanes.post("a", [&, job] { note(job); }));
    for (const char* job : {"b1", "b2"}) ASSERT_TRUE(lanes.post("b", [&, job] { note(job); }));
    std::unique_lock lock(m);
    ASSERT_TRUE(changed.wait_for(lock, std::chrono::seconds(20), [&] { return order.size() == 2; }));
    EXPECT_EQ(order, (std::vector<std::string>{"b1", "b2"}));
    lock.unlock();
    release.set_value();
    lock.lock();
    ASSERT_TRUE(changed.wait_for(lock, std::chrono::seconds(20), [&] { return order.size() == 5; }));
    EXPECT_EQ(order, (std::vector<std::string>{"b1", "b2", "a1", "a2", "a3"}));
    lock.unlock();
    // A lane whose queue ran dry lets its thread go; a new job starts another.
    for (int i = 0; i < 200 && lanes.busy() > 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(lanes.busy(), 0u);
    std::promise<void> again;
    ASSERT_TRUE(lanes.post("a", [&] { again.set_value(); }));
    EXPECT_EQ(again.get_future().wait_for(std::chrono::seconds(20)), std::future_status::ready);
}
