#pragma once
// A small IMAP4rev1 client over a TLS stream. It sends exactly the commands
// the mail commands ask for, one at a time: each is one CRLF-terminated line
// with a fresh tag, and the client reads until that tag's completion. A
// tagged NO or BAD is a failure ("No Response: <text>", "Bad Response:
// <text>"); a connection that the server closed is "Connection Lost".
#include "mail/imap_protocol.hpp"
#include "mail/tls_stream.hpp"

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace mail {

// The most one command may gather from the server: a server that streams
// responses without end would otherwise take all memory. The byte bound lets
// the largest literal through with room for the lines around it.
struct ImapLimits {
    std::size_t responses = 1'000'000;
    std::uint64_t bytes = (1024ull + 64) * 1024 * 1024;
};

class ImapClient {
public:
    // Connects with TLS from the first byte and reads the greeting (whose
    // content is not checked).
    static std::expected<ImapClient, std::string> connect(const std::string& host, std::uint16_t port,
                                                          const StreamOptions& options = {},
                                                          const ImapLimits& limits = {});

    // On failure the connection is closed.
    std::expected<void, std::string> login(std::string_view username, std::string_view password);

    // SELECT (never EXAMINE); answers the message count (EXISTS).
    std::expected<std::uint32_t, std::string> select(std::string_view mailbox);

    // FETCH / UID FETCH with the data items as given. An empty set sends
    // nothing and yields no responses.
    std::expected<std::vector<ImapFetch>, std::string> fetch(std::string_view set, std::string_view items);
    std::expected<std::vector<ImapFetch>, std::string> uid_fetch(std::string_view set, std::string_view items);

    // UID STORE <set> <action> (<flags>), action "+FLAGS" or "-FLAGS"; the
    // FETCH responses it causes are dropped.
    std::expected<void, std::string> uid_store(std::string_view set, std::string_view action,
                                               std::span<const std::string> flags);
    std::expected<void, std::string> uid_move(std::string_view set, std::string_view mailbox);
    std::expected<void, std::string> uid_copy(std::string_view set, std::string_view mailbox);
    std::expected<void, std::string> uid_expunge(std::string_view set);
    std::expected<void, std::string> expunge();

    // APPEND <mailbox> (<flags>) {n}, then the message after the server's
    // continuation request. Flags are sent as given (the caller checks them).
    std::expected<void, std::string> append(std::string_view mailbox, std::span<const std::string> flags,
                                            std::string_view content);

    std::expected<std::vector<ImapListEntry>, std::string> list(std::string_view reference, std::string_view pattern);
    std::expected<void, std::string> create(std::string_view mailbox);
    std::expected<void, std::string> delete_mailbox(std::string_view mailbox);
    std::expected<void, std::string> rename(std::string_view from, std::string_view to);

    std::expected<void, std::string> noop();
    std::expected<void, std::string> logout();

    // Whether the server names the capability (upper case, e.g. "UIDPLUS"),
    // asking with CAPABILITY when the login did not report them.
    std::expected<bool, std::string> has_capability(std::string_view name);

    // Closes the TLS stream and the socket without any IMAP command.
    void close();

    // How many changing commands (APPEND, COPY, MOVE, STORE, EXPUNGE,
    // CREATE, DELETE, RENAME) the server has acknowledged since the last
    // reset: a caller must not repeat work the server already carried out.
    unsigned changes_acknowledged() const { return changes_acknowledged_; }
    void reset_changes_acknowledged() { changes_acknowledged_ = 0; }

    // Whether a command was cut off for sending more than the limits allow;
    // the session is then unusable, and trying again would only repeat it.
    bool over_limit() const { return over_limit_; }

    ImapClient(ImapClient&&) noexcept = default;
    ImapClient& operator=(ImapClient&&) noexcept = default;

private:
    ImapClient(TlsStream stream, const ImapLimits& limits) : stream_(std::move(stream)), limits_(limits) {}

    enum class Change { No, Yes };

    // Reads one whole response: its lines and the literals they announce.
    std::expected<std::string, std::string> read_response();
    std::expected<void, std::string> send_line(std::string_view line);
    // Sends a command and reads up to its tagged completion; answers the
    // untagged responses that came before it.
    std::expected<std::vector<std::string>, std::string> run(std::string_view command, Change change = Change::No);
    // Reads responses up to the completion of `tag`.
    std::expected<std::vector<std::string>, std::string> finish(const std::string& tag, Change change);
    std::string next_tag();
    std::string stream_failure(std::string cause);
    std::unexpected<std::string> out_of_step(std::string why);
    void note_capabilities(std::string_view response);
    // What the server sent for the command under way; both start again with
    // each command.
    void start_command() { received_bytes_ = 0, received_responses_ = 0; }
    std::expected<void, std::string> charge_bytes(std::uint64_t n);
    std::expected<void, std::string> charge_response();

    TlsStream stream_;
    std::uint32_t next_tag_ = 1;
    std::optional<std::vector<std::string>> capabilities_;
    unsigned changes_acknowledged_ = 0;
    bool broken_ = false;
    ImapLimits limits_;
    std::uint64_t received_bytes_ = 0;
    std::size_t received_responses_ = 0;
    bool over_limit_ = false;
};

}  // namespace mail
