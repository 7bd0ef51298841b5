/*
 * Checks the parts of the desktop shell that work without a window: start-up settings and file
 * arguments, the tray icon, asset and local file serving, the window manifest and the command
 * dispatcher. Most tests are tables of inputs and expected results passed to one function. The
 * file tests build a directory of their own under the temporary directory and remove it
 * afterwards. The dispatcher tests define small commands that sleep, throw or wait on a shared
 * future, then use the order of the replies to show which commands hold up the caller or a pool
 * worker. The last test needs the list of pending paths to be empty.
 */
#include "shell/dispatcher.hpp"
#include "shell/kiosk.hpp"
#include "shell/launch_files.hpp"
#include "shell/tray.hpp"
#include "framework/asset_server.hpp"
#include "framework/local_files.hpp"
#include "framework/worker_pool.hpp"
#include "manifest/assets.hpp"
#include "manifest/config.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <future>
#include <map>
#include <thread>

namespace fs = std::filesystem;

// The value is trimmed and compared without regard to case, and only whole words count, so `1
// please` and `y` are off. U+200B is not white space in Unicode, so it stays in the value and
// spoils the match.
TEST(Kiosk, ValuesThatTurnItOn) {
    struct Case { const char* value; bool on; } cases[] = {
        {" YES ", true}, {"On", true}, {"TRUE", true}, {"1", true}, {"\ton\n", true},
        // The same Unicode white space as every other variable: no-break,
        // ideographic and line-separator blanks go too.
        {"\u00A0on\u3000", true}, {"\u2028yes\u0085", true}, {"\u200Bon", false},
        {"y", false}, {"enabled", false}, {"0", false}, {"false", false}, {"1 please", false}, {"", false},
        {"\u00A0", false},
    };
    for (const auto& c : cases) EXPECT_EQ(kiosk_value_on(c.value), c.on) << '"' << c.value << '"';
    unsetenv("OW_KIOSK");
    EXPECT_FALSE(kiosk_mode());
    setenv("OW_KIOSK", "\xFFon", 1);  // not Unicode
    EXPECT_FALSE(kiosk_mode());
    setenv("OW_KIOSK", " yes", 1);
    EXPECT_TRUE(kiosk_mode());
    // The environment belongs to the whole process, so the variable is removed again for the tests
    // that follow.
    unsetenv("OW_KIOSK");
}

TEST(LaunchFiles, KeepsExistingRegularFilesAsTyped) {
    // The process id keeps two test runs at the same time out of each other's directory.
    const fs::path dir = fs::temp_directory_path() / ("launch-" + std::to_string(getpid()));
    fs::create_directories(dir / "somedir");
    std::ofstream(dir / "a.txt") << "a";
    std::ofstream(dir / "b.txt") << "b";
    fs::create_symlink(dir / "a.txt", dir / "link");
    fs::create_symlink(dir / "somedir", dir / "dirlink");
    fs::create_symlink(dir / "gone", dir / "dangling");
    const fs::path old = fs::current_path();
    // The names below are relative, so they are found only while this is the current directory.
    // The old one is restored before the directory is deleted.
    fs::current_path(dir);
    // Links are followed: `link` leads to a file and stays, while `dirlink` and `dangling` go.
    // `/dev/null` exists but is not a regular file. A repeated name is kept twice, and a relative
    // name is not made absolute.
    const auto kept = collect_launch_file_paths({"prog", "a.txt", "missing.txt", "somedir", "b.txt", "link", "dirlink",
                                                 "dangling", "a.txt", "--automation", "/dev/null", "\xFF.txt",
                                                 (dir / "b.txt").string()});
    fs::current_path(old);
    EXPECT_EQ(kept, (std::vector<std::string>{"a.txt", "b.txt", "link", "a.txt", (dir / "b.txt").string()}));
    EXPECT_TRUE(collect_launch_file_paths({"prog"}).empty());
    fs::remove_all(dir);
}

// The block around the setup releases the mutex before the first take, so the command can lock the
// list itself. Each take removes the front entry; an empty list is a successful reply holding no
// path, not an error.
TEST(LaunchFiles, TakenFirstInFirstOutOnce) {
    {
        auto& list = pending_open_paths_list();
        std::lock_guard lock(list.mutex);
        list.paths = {"x", "y"};
    }
    EXPECT_EQ(native_take_pending_open_path().value(), "x");
    EXPECT_EQ(native_take_pending_open_path().value(), "y");
    EXPECT_EQ(native_take_pending_open_path().value(), std::nullopt);
}

TEST(Tray, IconPixels) {
    const auto image = tray_icon_image();
    ASSERT_EQ(image.pixels.size(), 4096u);
    auto at = [&](int col, int row) {
        // Rows lie one after another, 32 pixels of four bytes each: column 22 of row 14 starts at
        // byte (14 * 32 + 22) * 4 = 1880. The whole image is 32 * 32 * 4 = 4096 bytes.
        const auto* p = &image.pixels[(row * 32 + col) * 4];
        return std::array<int, 4>{p[0], p[1], p[2], p[3]};
    };
    const std::array<int, 4> blue{62, 130, 247, 255}, white{255, 255, 255, 255}, clear{0, 0, 0, 0};
    EXPECT_EQ(at(3, 3), blue);
    EXPECT_EQ(at(28, 28), blue);
    EXPECT_EQ(at(6, 6), clear);
    EXPECT_EQ(at(2, 2), clear);
    EXPECT_EQ(at(8, 8), white);
    EXPECT_EQ(at(18, 20), white);
    EXPECT_EQ(at(11, 14), clear);
    EXPECT_EQ(at(20, 10), clear);
    // This pixel and the one above it lie on either side of an edge, so a shape shifted by one row
    // fails here.
    EXPECT_EQ(at(22, 14), white);
    EXPECT_EQ(at(22, 13), clear);
}

TEST(Assets, ServingRules) {
    // Contents with zero bytes are given with their length, because a plain literal would end at
    // the first zero. The transparent comparison lets the lookup search by string_view without
    // building a string.
    std::map<std::string, std::string, std::less<>> files{
        {"/index.html", "<!doctype html>"},
        {"/favicon.svg", "<svg/>"},
        {"/assets/main-abc.js", "export {}"},
        {"/assets/font.ttf", std::string("\x00\x01\x00\x00rest", 8)},
        {"/assets/pic.png", "\x89PNG\r\n\x1a\nxx"},
        {"/docs.html", "<p>docs</p>"},
        {"/guide/index.html", "<p>guide</p>"},
        {"/a b.txt", "spaced"},
        {"/data.xyz", "?"},
        {"/mod.wasm", std::string("\0asm", 4)},
        {"/call-sw.js", "self.addEventListener('push', () => {})"},
    };
    const fw::AssetLookup lookup = [&](std::string_view key) -> std::optional<std::string> {
        auto it = files.find(key);
        return it == files.end() ? std::nullopt : std::optional(it->second);
    };
    // Query and fragment are cut off and percent escapes decoded before the lookup, so
    // `%66avicon.svg` finds favicon.svg. A path without an extension may match a page, as `/docs`
    // does docs.html and `/guide/` its index.html; otherwise it gets the main page, which lets the
    // page handle its own routes. A missing name with an extension is a 404, so a lost script is
    // not answered with HTML. A null type or body means that it is not compared.
    struct Case { const char* path; int status; const char* type; const char* body; } cases[] = {
        {"/", 200, "text/html", "<!doctype html>"},
        {"", 200, "text/html", "<!doctype html>"},
        {"/one/two/three", 200, "text/html", "<!doctype html>"},
        {"/assets/main-abc.js?v=2#x", 200, "text/javascript", "export {}"},
        {"/assets/font.ttf", 200, "application/font-sfnt", nullptr},
        {"/assets/pic.png", 200, "image/png", nullptr},
        {"/favicon.svg", 200, "image/svg+xml", "<svg/>"},
        {"/%66avicon.svg", 200, "image/svg+xml", "<svg/>"},
        {"/a%20b.txt", 200, "text/plain", "spaced"},
        {"/docs", 200, "text/html", "<p>docs</p>"},
        {"/guide/", 200, "text/html", "<p>guide</p>"},
        {"/data.xyz", 200, "application/octet-stream", "?"},
        {"/mod.wasm", 200, "application/wasm", nullptr},
        {"/assets/missing.js", 404, nullptr, nullptr},
        {"/missing.png", 404, nullptr, nullptr},
        {"/call-sw.js", 200, "text/javascript", nullptr},
    };
    for (const auto& c : cases) {
        const auto served = fw::serve_asset(c.path, lookup);
        // Unhashed names are asked for again each time; hashed bundles may be kept.
        if (c.status == 200) EXPECT_EQ(served.cache_control, std::string_view(c.path).starts_with("/assets/") ? "" : "no-cache") << c.path;
        EXPECT_EQ(served.status, c.status) << c.path;
        if (c.type) {
            EXPECT_EQ(served.content_type, c.type) << c.path;
        }
        if (c.body) {
            EXPECT_EQ(served.body, c.body) << c.path;
        }
    }
}

TEST(Assets, EmbeddedTableDecodes) {
    const auto index = manifest::asset_index();
    ASSERT_FALSE(index.empty());
    // The index must be in ascending order of its keys.
    EXPECT_TRUE(std::is_sorted(index.begin(), index.end(), [](auto& a, auto& b) { return a.key < b.key; }));
    const auto page = manifest::asset_get("/index.html");
    ASSERT_TRUE(page);
    EXPECT_NE(page->find("<title>Orlinde Razadozaz</title>"), std::string::npos);
    EXPECT_FALSE(manifest::asset_get("/nope"));
    // A SHA-256 digest has 32 bytes, whose base64 form ends in exactly one `=`. The single quotes
    // are part of a hash source in a content security policy.
    for (const auto& hash : manifest::script_hashes()) EXPECT_TRUE(hash.starts_with("'sha256-") && hash.ends_with("='"));
    EXPECT_FALSE(manifest::brotli_decode("not brotli"));
    auto compressed = manifest::asset_compressed("/index.html");
    // A stream cut in half must be reported as a failure, not returned as a shortened page.
    EXPECT_FALSE(manifest::brotli_decode(compressed->substr(0, compressed->size() / 2)));
}

TEST(Manifest, MainWindowAndGrant) {
    const auto w = manifest::main_window_config();
    EXPECT_EQ(w.label, "main");
    EXPECT_EQ(w.title, "Orlinde Razadozaz");
    EXPECT_EQ(std::pair(w.width, w.height), std::pair(1440, 900));
    EXPECT_EQ(std::pair(w.min_width, w.min_height), std::pair(1024, 640));
    const auto ctx = manifest::generate_context();
    ASSERT_TRUE(ctx) << ctx.error();
    EXPECT_EQ(ctx->default_icon.pixels.size(), 4096u);
    ASSERT_EQ(ctx->grants.size(), 1u);
    // The grant is tied to the window by its label, so it must equal the label checked above.
    EXPECT_EQ(ctx->grants[0].window, "main");
}

// A path is judged by where it ends up after decoding, resolving `..` and following links. The
// link `escape` lies inside the scope but points outside, so it is refused, while `/sub/../sub/`
// stays inside and is accepted in its plain form.
TEST(LocalFiles, ConfinedToTheScope) {
    const fs::path home = fs::temp_directory_path() / ("scope-" + std::to_string(getpid()));
    fs::create_directories(home / "sub");
    std::ofstream(home / "sub" / "a b.png") << "x";
    fs::create_symlink("/etc/hostname", home / "escape");
    const std::string h = home.string();
    EXPECT_EQ(fw::resolve_local_file(h + "/sub/a%20b.png", h), h + "/sub/a b.png");
    EXPECT_EQ(fw::resolve_local_file("%2F" + h.substr(1) + "%2Fsub%2Fa%20b.png", h), h + "/sub/a b.png");
    EXPECT_EQ(fw::resolve_local_file("sub%2Fa%20b.png", h), std::nullopt);  // not absolute
    EXPECT_EQ(fw::resolve_local_file(h + "/sub/../sub/a%20b.png", h), h + "/sub/a b.png");
    EXPECT_EQ(fw::resolve_local_file(h + "/../", h), std::nullopt);
    EXPECT_EQ(fw::resolve_local_file(h + "/escape", h), std::nullopt);
    // This path begins with the same characters as the scope but is a sibling directory, so
    // comparing the text alone is not enough.
    EXPECT_EQ(fw::resolve_local_file(h + "-other/x", h), std::nullopt);
    EXPECT_EQ(fw::resolve_local_file("/etc/hostname", h), std::nullopt);
    fs::remove_all(home);
}

TEST(LocalFiles, Ranges) {
    // Both ends are inclusive and an end past the file is cut back: 900-5000 of 1000 bytes becomes
    // 900 to 999. A leading minus counts from the end, so -100 also starts at 900, and a count
    // larger than the file takes all of it. A start at or past the end, reversed ends, several
    // ranges, another unit or an empty file give no range.
    struct Case { const char* header; std::uint64_t size; std::optional<std::pair<int, int>> range; } cases[] = {
        {"bytes=0-99", 1000, std::pair(0, 99)}, {"bytes=500-", 1000, std::pair(500, 999)},
        {"bytes=-100", 1000, std::pair(900, 999)}, {"bytes=900-5000", 1000, std::pair(900, 999)},
        {"bytes=-5000", 1000, std::pair(0, 999)}, {"bytes=1000-", 1000, std::nullopt},
        {"bytes=5-1", 1000, std::nullopt}, {"bytes=0-1,5-6", 1000, std::nullopt}, {"items=0-1", 1000, std::nullopt},
        {"bytes=x-", 1000, std::nullopt}, {"bytes=0-", 0, std::nullopt},
    };
    for (const auto& c : cases) {
        auto r = fw::parse_range(c.header, c.size);
        // This has to stop the test on a mismatch, since the expected range is read below whenever
        // a range was returned.
        ASSERT_EQ(r.has_value(), c.range.has_value()) << c.header;
        if (r) {
            EXPECT_EQ(std::pair(static_cast<int>(r->first), static_cast<int>(r->last)), *c.range) << c.header;
        }
    }
}

namespace {
std::expected<std::string, std::string> slow(const std::string& v) {
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    return "slow " + v;
}
std::expected<std::string, std::string> fast(const std::string& v) { return "fast " + v; }
std::expected<std::string, std::string> throws(const std::string&) { throw std::runtime_error("kaboom"); }
// Long waits and deferred answers are held until the test lets them go, so
// what answers first never depends on how busy the machine is.
std::shared_future<void> held;
// The test must set `held` before it dispatches this command, because waiting on a future without
// shared state is undefined.
std::expected<std::string, std::string> waits(const std::string& v) {
    held.wait();
    return "waits " + v;
}
void later(cmd::Done<std::string> done, const std::string& v) {
    // The thread outlives this call, so it takes the callback by move and its own copy of the
    // string; a reference to `v` could be dead by the time the answer is sent.
    std::thread([done = std::move(done), v] {
        held.wait();
        done("later " + v);
    }).detach();
}
constexpr cmd::Command TEST_COMMANDS[] = {
    cmd::async_command<slow>("test_slow", "v"),
    cmd::command<fast>("test_fast", "v"),
    cmd::command<throws>("test_throws", "v"),
    cmd::own_thread_command<waits>("test_waits", "v"),
    cmd::deferred_command<later>("test_later", "v"),
};
}  // namespace

// The slow command is dispatched first but must answer last, because it sleeps for 300 ms on the
// pool while the other two reply. An exception becomes an error reply that names the command.
// Command names are case sensitive, and an unknown one makes dispatch return false.
TEST(Dispatcher, AsyncCommandsDoNotHoldTheCaller) {
    const CommandDispatcher table{TEST_COMMANDS};
    fw::WorkerPool pool(2);
    const auto spawn = [&](std::function<void()> work) { pool.post(std::move(work)); };
    std::mutex m;
    std::vector<std::string> order;
    std::promise<void> slow_done;
    // Replies may arrive on different threads, so the list is locked. A successful reply is JSON
    // text and is parsed back to a plain string.
    auto record = [&](fw::Reply r) {
        std::lock_guard lock(m);
        order.push_back(r ? Json::parse(*r).get<std::string>() : "error: " + r.error());
    };
    // The promise is fulfilled after the reply is recorded, so the list is complete once the wait
    // below returns.
    ASSERT_TRUE(table.dispatch(nullptr, "test_slow", Json{{"v", "1"}}, {}, [&](fw::Reply r) { record(std::move(r)); slow_done.set_value(); }, spawn));
    ASSERT_TRUE(table.dispatch(nullptr, "test_fast", Json{{"v", "2"}}, {}, record, spawn));
    ASSERT_TRUE(table.dispatch(nullptr, "test_throws", Json{{"v", "3"}}, {}, record, spawn));
    EXPECT_FALSE(table.dispatch(nullptr, "test_Fast", Json::object(), {}, record, spawn));
    slow_done.get_future().wait();
    EXPECT_EQ(order, (std::vector<std::string>{"fast 2", "error: test_throws failed: kaboom", "slow 1"}));
}

TEST(Dispatcher, LongWaitsAndDeferredAnswersHoldNoWorker) {
    const CommandDispatcher table{TEST_COMMANDS};
    // A single worker makes the check strict: if one held command occupied it, `test_slow` could
    // not run.
    fw::WorkerPool pool(1);
    const auto spawn = [&](std::function<void()> work) { pool.post(std::move(work)); };
    std::mutex m;
    std::condition_variable changed;
    std::vector<std::string> order;
    auto record = [&](fw::Reply r) {
        std::lock_guard lock(m);
        order.push_back(r ? Json::parse(*r).get<std::string>() : "error: " + r.error());
        changed.notify_all();
    };
    std::promise<void> release;
    held = release.get_future().share();
    // Opens the gate when called, or at the latest when the test is left, for example through a
    // failed ASSERT. The flag is needed because setting a promise twice throws.
    struct Release {
        std::promise<void>& p;
        bool done = false;
        void operator()() { if (!done) { done = true; p.set_value(); } }
        ~Release() { (*this)(); }
    } let_go{release};
    for (const char* v : {"a", "b", "c"}) {
        ASSERT_TRUE(table.dispatch(nullptr, "test_waits", Json{{"v", v}}, {}, record, spawn));
        ASSERT_TRUE(table.dispatch(nullptr, "test_later", Json{{"v", v}}, {}, record, spawn));
    }
    // The one worker is free for the pool's own command at once.
    ASSERT_TRUE(table.dispatch(nullptr, "test_slow", Json{{"v", "1"}}, {}, record, spawn));
    // The required key is missing, so the error comes straight away without waiting for the gate.
    ASSERT_TRUE(table.dispatch(nullptr, "test_later", Json::object(), {}, record, spawn));
    std::unique_lock lock(m);
    // While all six are held, the pool's command still runs on the one worker.
    ASSERT_TRUE(changed.wait_for(lock, std::chrono::seconds(20), [&] { return order.size() == 2; }));
    // The argument error precedes the slow reply, which takes at least 300 ms.
    EXPECT_EQ(order[0], "error: invalid args `v` for command `test_later`: command test_later missing required key v");
    EXPECT_EQ(order[1], "slow 1");
    // The released commands need this mutex to record their answers, so it is given up first and
    // taken again for the next wait.
    lock.unlock();
    let_go();
    lock.lock();
    ASSERT_TRUE(changed.wait_for(lock, std::chrono::seconds(20), [&] { return order.size() == 8; }));
    // The six released threads finish in no fixed order. Sorting leaves the first two entries,
    // already checked, in place.
    std::sort(order.begin() + 2, order.end());
    EXPECT_EQ(std::vector<std::string>(order.begin() + 2, order.end()),
              (std::vector<std::string>{"later a", "later b", "later c", "waits a", "waits b", "waits c"}));
}

TEST(Dispatcher, ProductTableServesTheShellCommands) {
    std::optional<fw::Reply> reply;
    // Work handed to this spawn runs inside the call, so the reply is set by the time dispatch
    // returns.
    const auto spawn = [](std::function<void()> work) { work(); };
    ASSERT_TRUE(product_commands().dispatch(nullptr, "native_take_pending_open_path", Json{{"extra", 1}}, {},
                                            [&](fw::Reply r) { reply = std::move(r); }, spawn));
    ASSERT_TRUE(reply && *reply);
    // The reply is JSON text, so an absent path appears as `null`. The unknown argument `extra` is
    // ignored.
    EXPECT_EQ(**reply, "null");
    // The trailing blank makes this a different name, since names are not trimmed.
    EXPECT_FALSE(product_commands().dispatch(nullptr, "native_take_pending_open_path ", Json::object(), {},
                                             [](fw::Reply) {}, spawn));
}
