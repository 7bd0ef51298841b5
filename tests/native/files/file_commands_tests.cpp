/*
 * Checks the native file commands against a real temporary folder: size text, sorting, listing,
 * reading, writing, deleting and renaming. The fixture makes base_ and, inside it, home_, which
 * HOME names and which acts as the workspace root; files put directly in base_ therefore lie
 * outside the root. Tests mostly call the native functions directly, and go through the command
 * table where JSON arguments or replies matter. Errors are compared as whole strings, so a changed
 * wording breaks tests here. Cases that depend on denied permissions run in a child process
 * without root's privileges and are skipped when the tests don't run as root.
 */
#include "files/directory_listing.hpp"
#include "files/file_access.hpp"
#include "files/file_system.hpp"
#include "files/file_commands.hpp"
#include "files/unicode_text.hpp"

#include "files_test_support.hpp"
#include "support/command_call.hpp"

#include <sys/resource.h>
#include <sys/time.h>

using namespace files_test;

namespace {

// Goes through the table of file_commands(), so decoding of the arguments and encoding of the
// reply are tested along with the command itself.
cmd::Reply call(std::string_view name, const Json& args) { return testsupport::call(file_commands(), name, args); }

// Sets access and modification time to the same instant. With AT_SYMLINK_NOFOLLOW a link would get
// the time itself, not its target.
void set_mtime(const fs::path& p, time_t sec, long nsec) {
    const struct timespec times[2] = {{sec, nsec}, {sec, nsec}};
    // A failed ASSERT leaves just this helper; the calling test is marked as failed but runs on.
    ASSERT_EQ(::utimensat(AT_FDCWD, p.c_str(), times, AT_SYMLINK_NOFOLLOW), 0);
}

std::vector<std::string> names(const std::vector<NativeFileEntry>& entries) {
    std::vector<std::string> out;
    for (const auto& e : entries) out.push_back(e.name);
    return out;
}

}  // namespace

TEST(SizeText, UnitsAndRounding) {
    // The unit is chosen before rounding: 1048575 is still below 1 MB, and 1023.999 KB rounds to
    // "1024.0 KB". MB is the largest unit, so 5 GiB reads 5120.0 MB and 2^50 bytes read 2^30 MB.
    const std::pair<std::uint64_t, const char*> cases[] = {
        {0, "0 B"},
        {1, "1 B"},
        {1023, "1023 B"},
        {1024, "1.0 KB"},
        {1280, "1.2 KB"},  // 1.25: the tie goes to the even digit
        {1536, "1.5 KB"},
        {1792, "1.8 KB"},  // 1.75: tie to even upwards
        {1075, "1.0 KB"},  // 1.0498...
        {1076, "1.1 KB"},  // 1.0507...
        {1048575, "1024.0 KB"},
        {1048576, "1.0 MB"},
        {3 * 1048576 / 2, "1.5 MB"},
        {5ull << 30, "5120.0 MB"},
        {1ull << 50, "1073741824.0 MB"},
    };
    for (const auto& [n, text] : cases) EXPECT_EQ(size_text(n), text) << n;
}

TEST(SortEntries, FoldersFirstThenLowerCasedNames) {
    // Folders carry a dash where files carry a size. The time is 0 throughout, so it can't
    // influence the order.
    const auto folder = [](std::string n) { return NativeFileEntry{n, "folder", 0, "\u2014"}; };
    const auto file = [](std::string n) { return NativeFileEntry{n, "file", 0, "0 B"}; };
    struct Case {
        std::vector<NativeFileEntry> in;
        std::vector<std::string> out;
    } cases[] = {
        {{file("b.txt"), folder("A"), file("a.txt"), file("C.txt"), folder("Z")}, {"A", "Z", "a.txt", "b.txt", "C.txt"}},
        // Equal lower-case forms keep the order they came in.
        {{file("README"), file("readme"), file("ReadMe")}, {"README", "readme", "ReadMe"}},
        {{file("readme"), file("README")}, {"readme", "README"}},
        // Byte order of UTF-8, shorter prefix first, no locale collation.
        {{file("\u00e9t\u00e9"), file("zoo"), file("Eagle"), file("e")}, {"e", "Eagle", "zoo", "\u00e9t\u00e9"}},
        {{file("_b"), file("B"), file(".hidden"), file("10"), file("9")}, {".hidden", "10", "9", "_b", "B"}},
        // Full lower-casing: \u00c4 sorts with \u00e4, not before the ASCII letters.
        {{file("\u00e4rger"), file("\u00c4pfel"), file("zebra")}, {"zebra", "\u00c4pfel", "\u00e4rger"}},
    };
    // The loop variable is not const because sort_entries reorders the vector in place.
    for (auto& c : cases) {
        sort_entries(c.in);
        EXPECT_EQ(names(c.in), c.out);
    }
}

TEST(UnicodeText, FullLowerCasing) {
    // A capital sigma becomes the final form when it ends a word after another letter; at the
    // start of a word or alone it becomes the ordinary one. An invalid byte turns into U+FFFD and
    // the rest is still lower-cased. That literal is split because "\xffA" would be read as one
    // hex escape.
    const std::pair<const char*, const char*> cases[] = {
        {"ABC xyz", "abc xyz"},
        {"\u00c4\u00d6\u00dc", "\u00e4\u00f6\u00fc"},
        {"\u0130stanbul", "i\u0307stanbul"},  // one character becomes two
        {"\u039f\u0394\u039f\u03a3", "\u03bf\u03b4\u03bf\u03c2"},  // final sigma
        {"\u03a3\u0391", "\u03c3\u03b1"},
        {"\u03a3", "\u03c3"},
        {"\u039f\u03a3 A", "\u03bf\u03c2 a"},
        {"\xff" "A", "\ufffd" "a"},
    };
    for (const auto& [in, out] : cases) EXPECT_EQ(to_lower_full(in), out) << in;
}

using FileCommands = TempHomeTest;

TEST_F(FileCommands, ListsEntriesWithKindTimeAndSize) {
    const fs::path dir = home_ / "docs";
    fs::create_directories(dir / "Sub");
    write_file(dir / "b.txt", std::string(1536, 'x'));
    write_file(dir / ".hidden", "");
    write_file(dir / "old.txt", "abc");
    fs::create_directory_symlink(dir / "Sub", dir / "link-to-sub");
    // The byte 0xff makes this name invalid UTF-8. The entry must still be listed, with U+FFFD in
    // place of the byte.
    write_file(dir / "bad\xff" "name", "1");
    // Times are set after the files are written, since writing would change them again. The cases
    // cover cutting off and clamping: 123999999 ns counts as 123 ms without rounding up, a day
    // before the epoch becomes 0, and 1 s plus 5000000 ns gives 1005.
    set_mtime(dir / "b.txt", 1700000000, 123999999);
    set_mtime(dir / "old.txt", -86400, 0);
    set_mtime(dir / "Sub", 1, 5000000);

    const auto listed = native_list_directory(dir.string());
    ASSERT_TRUE(listed) << listed.error();
    const Json got = *listed;
    const Json expected = Json::parse(R"([
        {"name":"Sub","type":"folder","modifiedEpochMs":1005,"size":"\u2014"},
        {"name":".hidden","type":"file","modifiedEpochMs":"?","size":"0 B"},
        {"name":"b.txt","type":"file","modifiedEpochMs":1700000000123,"size":"1.5 KB"},
        {"name":"bad\ufffdname","type":"file","modifiedEpochMs":"?","size":"1 B"},
        {"name":"link-to-sub","type":"file","modifiedEpochMs":"?","size":"?"},
        {"name":"old.txt","type":"file","modifiedEpochMs":0,"size":"3 B"}
    ])");
    ASSERT_EQ(got.size(), expected.size()) << got.dump();
    for (std::size_t i = 0; i < got.size(); ++i) {
        for (const auto& [key, value] : expected[i].items()) {
            if (value == "?") continue;
            EXPECT_EQ(got[i][key], value) << i << " " << key;
        }
        // The first eight characters are exactly {"name":. An object with alphabetically sorted
        // keys would begin with modifiedEpochMs and fail here.
        EXPECT_EQ(got[i].dump().substr(0, 8), R"({"name":)");  // field order of the record
    }
    // A link is described by itself: its size is the length of its target text.
    EXPECT_EQ(got[4]["size"], std::to_string((dir / "Sub").string().size()) + " B");

    // Listing a link to a folder lists the folder.
    const auto through_link = native_list_directory((dir / "link-to-sub").string());
    ASSERT_TRUE(through_link);
    EXPECT_TRUE(through_link->empty());
}

TEST_F(FileCommands, ListingFailures) {
    write_file(home_ / "file.txt", "x");
    const std::string missing = (home_ / "missing").string();
    EXPECT_EQ(native_list_directory(missing).error(),
              "Failed to read metadata for " + missing + ": No such file or directory (os error 2)");
    EXPECT_EQ(native_list_directory((home_ / "file.txt").string()).error(),
              "Path is not a directory: " + (home_ / "file.txt").string());
    // The explicit length 2 is needed: built from a plain C string, the text would end at the NUL
    // and the test would ask for home_ itself.
    const std::string with_nul = home_.string() + std::string("\0x", 2);
    EXPECT_EQ(native_list_directory(with_nul).error(),
              "Failed to read metadata for " + with_nul + ": file name contained an unexpected NUL byte");

    const fs::path locked = home_ / "locked";
    fs::create_directory(locked);
    ::chmod(locked.c_str(), 0700);
    // The checks above need no privileges and have already run when the test is skipped here.
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to run the unprivileged half";
    // The folder belongs to root with mode 0700. The child can still read its metadata, because
    // the parents let others pass, so the failure comes from the later step of opening the list.
    const std::string got = run_unprivileged([&] { return native_list_directory(locked.string()).error(); });
    EXPECT_EQ(got, "Failed to list directory " + locked.string() + ": Permission denied (os error 13)");
}

TEST_F(FileCommands, ReadsTextStrictlyAndBytesAsTheyAre) {
    const fs::path good = base_ / "good.txt", bad = base_ / "bad.txt";  // outside the root: reads are not confined
    write_file(good, "h\u00e9llo\r\n");
    write_file(bad, std::string("ok\xff\xfe", 4));
    // The carriage return must survive, so no line ends are translated. value_or turns a failed
    // read into an ordinary mismatch.
    EXPECT_EQ(native_read_text_file(good.string()).value_or("!"), "h\u00e9llo\r\n");
    EXPECT_EQ(native_read_text_file(bad.string()).error(),
              "Failed to read file " + bad.string() + ": stream did not contain valid UTF-8");
    EXPECT_EQ(native_read_binary_file(bad.string()).value_or(std::vector<std::uint8_t>{}),
              (std::vector<std::uint8_t>{'o', 'k', 0xff, 0xfe}));
    const std::string missing = (base_ / "none").string();
    EXPECT_EQ(native_read_text_file(missing).error(),
              "Failed to read file " + missing + ": No such file or directory (os error 2)");
    // A folder gets the system's own error 21, not the "not a regular file" text that pipes and
    // devices get.
    EXPECT_EQ(native_read_binary_file(base_.string()).error(),
              "Failed to read binary file " + base_.string() + ": Is a directory (os error 21)");

    // Bytes travel as an array of numbers.
    const auto reply = call("native_read_binary_file", {{"path", bad.string()}});
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->dump(), "[111,107,255,254]");
}

TEST_F(FileCommands, TextFilesAreReadInPiecesThatEndOnWholeCharacters) {
    const fs::path file = base_ / "mixed.txt";
    // The text is 18 bytes long, with characters starting at 0, 1, 3, 4, 7, 8, 12 and then one per
    // byte. The two-byte character covers 1 to 2, the three-byte one 4 to 6 and the four-byte one
    // 8 to 11.
    const std::string text = "a\u00e9b\u20acc\U0001F600d\r\nend";  // 1-, 2-, 3- and 4-byte characters
    write_file(file, text);
    // Whatever the piece length, the pieces join to the file and each one is valid text.
    for (const std::uint64_t length : {1ull, 4ull, 5ull, 6ull, 7ull, 64ull}) {
        std::string joined;
        std::uint64_t offset = 0;
        // EXPECT failures don't stop the loop, so the guard ends it if next stops advancing.
        // Eighteen bytes can't need more than 18 pieces.
        for (int guard = 0; offset < text.size() && guard < 100; ++guard) {
            const auto part = native_read_text_file_part(file.string(), offset, length);
            ASSERT_TRUE(part) << part.error();
            EXPECT_EQ(part->size, text.size());
            EXPECT_GT(part->next, offset) << "length " << length;
            // next counts bytes of the file, so a caller can pass it straight back as the
            // following offset.
            EXPECT_EQ(part->next - offset, part->text.size());
            joined += part->text;
            offset = part->next;
        }
        EXPECT_EQ(joined, text) << "length " << length;
    }
    // At and past the end: nothing more, and no error.
    for (const std::uint64_t offset : {std::uint64_t{text.size()}, std::uint64_t{text.size() + 10}}) {
        const auto end = native_read_text_file_part(file.string(), offset, 16);
        ASSERT_TRUE(end) << end.error();
        EXPECT_EQ(end->text, "");
        EXPECT_EQ(end->size, text.size());
    }
    const auto reply = call("native_read_text_file_part",
                            Json{{"path", file.string()}, {"offset", Json::parse("0")}, {"length", Json::parse("4")}});
    ASSERT_TRUE(reply) << reply.error();
    // The piece is 1 + 2 + 1 = 4 bytes long, hence next is 4 although the text has three
    // characters.
    EXPECT_EQ(reply->dump(), "{\"text\":\"a\u00e9b\",\"next\":4,\"size\":" + std::to_string(text.size()) + "}");

    // Bad bytes, a character cut off by the end of the file, a piece starting
    // inside a character: refused as the whole read refuses them.
    const fs::path bad = base_ / "bad.txt", cut = base_ / "cut.txt";
    write_file(bad, std::string("okay\xff!", 6));
    // These are the first two bytes of a three-byte character. At the end of a piece such a rest
    // may wait for the next one, but at the end of the file nothing follows to complete it.
    write_file(cut, std::string("ok\xe2\x82", 4));
    const std::string invalid = ": stream did not contain valid UTF-8";
    EXPECT_EQ(native_read_text_file_part(bad.string(), 0, 64).error(), "Failed to read file " + bad.string() + invalid);
    EXPECT_EQ(native_read_text_file_part(cut.string(), 0, 64).error(), "Failed to read file " + cut.string() + invalid);
    // Offset 2 is the second byte of the character that starts at 1.
    EXPECT_EQ(native_read_text_file_part(file.string(), 2, 64).error(), "Failed to read file " + file.string() + invalid);
    EXPECT_EQ(native_read_text_file_part(base_.string(), 0, 64).error(),
              "Failed to read file " + base_.string() + ": Is a directory (os error 21)");

    // The file's size counts, not the piece's: a file over the limit is refused from its first piece.
    const fs::path big = base_ / "big";
    write_file(big, "");
    fs::resize_file(big, MAX_READ_BYTES + 1);
    EXPECT_EQ(native_read_text_file_part(big.string(), 0, 64).error(),
              "Failed to read file " + big.string() + ": it is larger than 128 MiB");
    // One piece never carries more than its bound, however much is asked.
    fs::resize_file(big, MAX_TEXT_PART_BYTES + 8);
    // The file holds nothing but zero bytes, each a whole one-byte character, so the piece ends
    // exactly at the bound and not a few bytes before it.
    const auto capped = native_read_text_file_part(big.string(), 0, MAX_READ_BYTES);
    ASSERT_TRUE(capped) << capped.error();
    EXPECT_EQ(capped->next, MAX_TEXT_PART_BYTES);
}

TEST_F(FileCommands, OnlyRegularFilesAreReadAndOnlyUpToTheLimit) {
    const fs::path fifo = base_ / "fifo";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // Opening a pipe for both reading and writing returns at once on Linux, without waiting for
    // another end. It must stay open until the loop is done: with a writer present, a command that
    // tried to read the pipe would hang instead of seeing its end.
    const int writer_side = ::open(fifo.c_str(), O_RDWR);  // a writer that never writes
    ASSERT_GE(writer_side, 0);
    const fs::path link = base_ / "zero-link";
    // The check must look at what the link leads to, since reading through it would yield zeros
    // without end.
    fs::create_symlink("/dev/zero", link);
    for (const std::string& path : {fifo.string(), std::string("/dev/zero"), std::string("/dev/null"), link.string()}) {
        EXPECT_EQ(native_read_binary_file(path).error(), "Failed to read binary file " + path + ": it is not a regular file");
        EXPECT_EQ(native_read_text_file(path).error(), "Failed to read file " + path + ": it is not a regular file");
    }
    ::close(writer_side);

    // A sparse file: large without taking room.
    const fs::path big = base_ / "big";
    write_file(big, "");
    // The limit is inclusive: a file of exactly MAX_READ_BYTES is read whole, and one byte more is
    // refused.
    fs::resize_file(big, MAX_READ_BYTES);
    const auto whole = native_read_binary_file(big.string());
    ASSERT_TRUE(whole) << whole.error();
    EXPECT_EQ(whole->size(), MAX_READ_BYTES);
    fs::resize_file(big, MAX_READ_BYTES + 1);
    EXPECT_EQ(native_read_binary_file(big.string()).error(),
              "Failed to read binary file " + big.string() + ": it is larger than 128 MiB");
}

TEST_F(FileCommands, PathsWithANulByteAreRefused) {
    const std::string nul = std::string("a\0b", 3);
    const std::string h = home_.string();
    const std::string cause = ": file name contained an unexpected NUL byte";
    // The NUL sits in the last part of the path, so the parent "dir" is created before the write
    // fails. In the next case it sits in the parent, and creating that is what fails.
    EXPECT_EQ(native_write_file("dir/" + nul, "x").error(), "Failed to write " + h + "/dir/" + nul + cause);
    EXPECT_EQ(native_write_file(nul + "/x", "x").error(), "Failed to create parent dir " + h + "/" + nul + cause);
    EXPECT_EQ(native_make_dir(nul).error(), "Failed to create directory " + h + "/" + nul + cause);
    EXPECT_EQ(native_delete_path(nul).error(), "Failed to stat " + h + "/" + nul + cause);
    EXPECT_EQ(native_rename_path(nul, "b").error(), "Failed to rename " + h + "/" + nul + cause);
    EXPECT_EQ(native_read_text_file(h + "/" + nul).error(), "Failed to read file " + h + "/" + nul + cause);
    // The folder "dir" from the first case is the one thing left behind; the other calls change
    // nothing on disk.
    EXPECT_EQ(names_in(home_), std::vector<std::string>{"dir"});
}

TEST_F(FileCommands, WritesCreateParentsAndKeepBytesExact) {
    ASSERT_TRUE(native_write_file("notes/new/today.txt", "line\r\nz\u00fcrich"));
    EXPECT_EQ(read_file(home_ / "notes/new/today.txt"), "line\r\nz\u00fcrich");
    // The fixture's umask of 022 gives these modes: 0777 becomes 0755 for folders and 0666 becomes
    // 0644 for files.
    EXPECT_EQ(mode_of(home_ / "notes/new"), 0755u);
    EXPECT_EQ(mode_of(home_ / "notes/new/today.txt"), 0644u);

    const auto reply = call("native_write_binary_file", Json::parse(R"({"path":"bin/data","bytes":[0,1,127,255]})"));
    ASSERT_TRUE(reply) << reply.error();
    EXPECT_TRUE(reply->is_null());
    EXPECT_EQ(read_file(home_ / "bin/data"), std::string("\0\x01\x7f\xff", 4));
    // One number outside 0 to 255 refuses the whole call while the arguments are decoded, so the
    // file is not touched.
    EXPECT_EQ(call("native_write_binary_file", Json::parse(R"({"path":"bin/data","bytes":[1,256]})")).error(),
              "invalid args `bytes` for command `native_write_binary_file`: invalid value: integer `256`, expected u8");

    // Replacing an existing file keeps its permission bits and leaves no temporary file.
    write_file(home_ / "bin/keep.sh", "old");
    ::chmod((home_ / "bin/keep.sh").c_str(), 0751);
    // An absolute path below the root is accepted like a relative one. Mode 0751 differs from the
    // 0644 of a new file, so lost permission bits would show.
    ASSERT_TRUE(native_write_file(home_.string() + "/bin/keep.sh", "new"));
    EXPECT_EQ(read_file(home_ / "bin/keep.sh"), "new");
    EXPECT_EQ(mode_of(home_ / "bin/keep.sh"), 0751u);
    EXPECT_EQ(names_in(home_ / "bin"), (std::vector<std::string>{"data", "keep.sh"}));
    // Empty text is a real write: it empties the existing file.
    ASSERT_TRUE(native_write_file("bin/data", ""));
    EXPECT_EQ(read_file(home_ / "bin/data"), "");
}

TEST_F(FileCommands, WriteFailures) {
    fs::create_directory(home_ / "dir");
    write_file(home_ / "plain", "x");
    const std::string h = home_.string();
    EXPECT_EQ(native_write_file("dir", "x").error(), "Failed to write " + h + "/dir: Is a directory (os error 21)");
    // The trailing slash asks for a folder, so the write is refused although nothing of that name
    // exists.
    EXPECT_EQ(native_write_file("new.txt/", "x").error(),
              "Failed to write " + h + "/new.txt/: Is a directory (os error 21)");
    // The parent is a plain file, so the call already fails while creating folders and "plain"
    // keeps its content.
    EXPECT_EQ(native_write_file("plain/x.txt", "x").error(),
              "Failed to create parent dir " + h + "/plain: File exists (os error 17)");
    EXPECT_EQ(read_file(home_ / "plain"), "x");
}

TEST_F(FileCommands, FailedWriteKeepsTheOldContent) {
    write_file(home_ / "big.bin", "old content");
    // Let the write run out of room half way: a file-size limit in a child.
    const std::string got = run_in_child([&] {
        ::signal(SIGXFSZ, SIG_IGN);
        // The write of 100000 bytes breaks off at 4096. With SIGXFSZ ignored the system reports
        // error 27 instead of killing the process. The limit stays in the child, and it doesn't
        // apply to the pipe that carries the result back.
        const struct rlimit limit = {4096, 4096};
        ::setrlimit(RLIMIT_FSIZE, &limit);
        auto r = native_write_file("big.bin", std::string(100000, 'n'));
        return r ? std::string("written") : r.error();
    }, false);
    EXPECT_EQ(got, "Failed to write " + home_.string() + "/big.bin: File too large (os error 27)");
    EXPECT_EQ(read_file(home_ / "big.bin"), "old content");
    // No half-written temporary file may remain beside the old one.
    EXPECT_EQ(names_in(home_), std::vector<std::string>{"big.bin"});
}

TEST_F(FileCommands, WriteNeedsAFileThatCouldBeWritten) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to run the unprivileged half";
    // A folder that others may write, holding a file that they may not.
    const fs::path shared = home_ / "shared";
    fs::create_directory(shared);
    ::chmod(shared.c_str(), 0777);
    write_file(shared / "ro.txt", "root's");
    ::chmod((shared / "ro.txt").c_str(), 0644);
    ::setenv("HOME", shared.c_str(), 1);
    // Mode 0777 on the folder would let this user put another file in place of ro.txt. The command
    // must therefore respect the permissions of the file itself, not just those of the folder. The
    // child inherits the HOME set above, so the relative name resolves inside shared.
    const std::string got = run_unprivileged([&] { return native_write_file("ro.txt", "mine").error(); });
    EXPECT_EQ(got, "Failed to write " + shared.string() + "/ro.txt: Permission denied (os error 13)");
    EXPECT_EQ(read_file(shared / "ro.txt"), "root's");
}

TEST_F(FileCommands, MakeDir) {
    ASSERT_TRUE(native_make_dir("a/b/c"));
    EXPECT_TRUE(fs::is_directory(home_ / "a/b/c"));
    EXPECT_TRUE(native_make_dir("a/b"));  // existing folder: fine
    // An empty path means the root itself, which exists already.
    EXPECT_TRUE(native_make_dir(""));
    write_file(home_ / "a/file", "x");
    EXPECT_EQ(native_make_dir("a/file").error(),
              "Failed to create directory " + home_.string() + "/a/file: File exists (os error 17)");
}

TEST_F(FileCommands, DeleteRemovesTreesWithoutFollowingLinks) {
    // This folder lies beside the root, and the tree to be deleted holds a link to it and one to a
    // file in it. Deleting must remove the links themselves and leave what they point to.
    const fs::path outside = base_ / "outside";
    fs::create_directories(outside / "inner");
    write_file(outside / "inner/keep.txt", "keep");
    fs::create_directories(home_ / "tree/sub/deeper");
    write_file(home_ / "tree/sub/deeper/f.txt", "x");
    fs::create_directory_symlink(outside, home_ / "tree/sub/to-outside");
    fs::create_symlink(outside / "inner/keep.txt", home_ / "tree/file-link");

    ASSERT_TRUE(native_delete_path("tree"));
    EXPECT_FALSE(exists_no_follow(home_ / "tree"));
    EXPECT_EQ(read_file(outside / "inner/keep.txt"), "keep");

    write_file(home_ / "single.txt", "x");
    ASSERT_TRUE(native_delete_path(home_.string() + "/single.txt"));
    EXPECT_FALSE(exists_no_follow(home_ / "single.txt"));

    const std::string missing = home_.string() + "/missing";
    EXPECT_EQ(native_delete_path("missing").error(),
              "Failed to stat " + missing + ": No such file or directory (os error 2)");
}

TEST_F(FileCommands, DeleteRefusesTheRootItself) {
    write_file(home_ / "precious.txt", "x");
    const std::string h = home_.string();
    // These are different spellings of the same folder, relative and absolute, so comparing the
    // raw argument with the root's path would not catch them all.
    for (const std::string& arg : std::vector<std::string>{"", ".", "./", h, h + "/", h + "/.", h + "//"}) {
        EXPECT_EQ(native_delete_path(arg).error(), "Cannot delete the workspace root") << arg;
    }
    EXPECT_TRUE(fs::exists(home_ / "precious.txt"));
}

TEST_F(FileCommands, DeleteFailureReportsTheKind) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to run the unprivileged half";
    fs::create_directories(home_ / "ro/sub");
    write_file(home_ / "ro/sub/f", "x");
    write_file(home_ / "ro/g", "x");
    ::chmod(home_.c_str(), 0777);
    const std::string h = home_.string();
    // Removing an entry needs write permission on the folder that holds it. "ro" belongs to root
    // with mode 0755, so both calls fail, and the text tells a directory from a file.
    const std::string got = run_unprivileged([&] {
        return native_delete_path("ro/sub").error() + "\n" + native_delete_path("ro/g").error();
    });
    EXPECT_EQ(got, "Failed to delete directory " + h + "/ro/sub: Permission denied (os error 13)\n"
                   "Failed to delete file " + h + "/ro/g: Permission denied (os error 13)");
}

TEST_F(FileCommands, RenameWithinTheFolder) {
    fs::create_directory(home_ / "docs");
    write_file(home_ / "docs/draft.txt", "d");
    // Blanks and tabs around the new name are trimmed. The new name is a bare name, and the entry
    // stays in its folder.
    ASSERT_TRUE(native_rename_path("docs/draft.txt", "  report.txt \t"));
    EXPECT_EQ(read_file(home_ / "docs/report.txt"), "d");
    EXPECT_FALSE(exists_no_follow(home_ / "docs/draft.txt"));
    ASSERT_TRUE(native_rename_path("docs", "papers"));
    EXPECT_TRUE(fs::is_directory(home_ / "papers"));
    // The target exists here, but it is the source itself, so the rule against replacing an
    // existing target must not apply.
    ASSERT_TRUE(native_rename_path("papers/report.txt", "report.txt"));  // its own name: nothing to do
    EXPECT_EQ(read_file(home_ / "papers/report.txt"), "d");
}

// Trimming also covers the wide space U+3000, so a name of just that counts as empty. Two dots are
// refused anywhere in a name, as in "a..b", and so are both kinds of slash.
TEST_F(FileCommands, RenameFailures) {
    const std::string h = home_.string();
    // The name is checked before the source is looked at (this one does not exist).
    for (const std::string bad : {"x/y", "a\\b", "..", "a..b", "   ", "", "\u3000"})
        EXPECT_EQ(native_rename_path("missing.txt", bad).error(), "Rename target must be a non-empty bare name") << bad;
    EXPECT_EQ(native_rename_path("missing.txt", "x.txt").error(),
              "Failed to rename " + h + "/missing.txt: No such file or directory (os error 2)");
    // The root's target would lie beside it.
    EXPECT_EQ(native_rename_path("", "other").error(), "Local-mode writes are confined to the workspace root: " + h);
    ::setenv("HOME", "/", 1);
    EXPECT_EQ(native_rename_path("", "other").error(), "Cannot rename the workspace root");
    ::setenv("HOME", h.c_str(), 1);

    // An existing target is never replaced.
    write_file(home_ / "a.txt", "a");
    write_file(home_ / "b.txt", "b");
    EXPECT_EQ(native_rename_path("a.txt", "b.txt").error(),
              "Failed to rename " + h + "/a.txt: the target " + h + "/b.txt already exists");
    // An empty folder counts as an existing target just like a file does.
    fs::create_directory(home_ / "empty");
    EXPECT_EQ(native_rename_path("a.txt", "empty").error(),
              "Failed to rename " + h + "/a.txt: the target " + h + "/empty already exists");
    EXPECT_EQ(read_file(home_ / "a.txt"), "a");
    EXPECT_EQ(read_file(home_ / "b.txt"), "b");
}

TEST_F(FileCommands, ArgumentsDecodeThroughTheTable) {
    EXPECT_EQ(call("native_rename_path", {{"path", 5}}).error(),
              "invalid args `path` for command `native_rename_path`: invalid type: integer `5`, expected a string");
    EXPECT_EQ(call("native_read_text_file", Json::object()).error(),
              "invalid args `path` for command `native_read_text_file`: command native_read_text_file missing "
              "required key path");
    // An unknown key is ignored and does not fail the call.
    ASSERT_TRUE(call("native_make_dir", {{"path", "made"}, {"unknown", true}}));
    EXPECT_TRUE(fs::is_directory(home_ / "made"));
    auto root = call("native_get_workspace_root", Json::object());
    ASSERT_TRUE(root);
    EXPECT_EQ(*root, Json(home_.string()));
    std::vector<std::string_view> names;
    for (const auto& c : file_commands()) names.push_back(c.name);
    // The count is fixed on purpose of this check: adding or removing a command in the table means
    // changing it here.
    EXPECT_EQ(names.size(), 16u);
}
