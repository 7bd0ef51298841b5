/*
 * Declares the per-mailbox operations as free functions that take the account and the mailbox name
 * first, so the caller holds no mailbox object between calls. Each one reports failure as a string
 * in std::expected; those that change a mailbox return no value on success. Messages are named by
 * UID text, while newest_messages_set works on sequence numbers: with 100 messages and a limit of
 * 10 it gives "91:100".
 */
#pragma once
// The messages of one mailbox: the newest headers, a whole message, one
// attachment's bytes, flags, expunge, append and move.
#include "mail/imap_session_pool.hpp"
#include "mail/mime_extract.hpp"

#include <cstdint>
#include <expected>
#include <string>
#include <vector>

namespace mail {

std::expected<std::vector<NativeMessageHeader>, std::string> native_imap_list_messages(
    const ImapAccountArgs& account, const std::string& mailbox, const std::uint32_t& limit);
std::expected<NativeMessageFull, std::string> native_imap_fetch_message(const ImapAccountArgs& account,
                                                                        const std::string& mailbox,
                                                                        const std::string& uid);
// The bytes come back as a plain vector, so an attachment holding NULs or non-text data keeps its
// exact length.
std::expected<std::vector<std::uint8_t>, std::string> native_imap_fetch_attachment(const ImapAccountArgs& account,
                                                                                   const std::string& mailbox,
                                                                                   const std::string& uid,
                                                                                   const std::string& partId);
std::expected<void, std::string> native_imap_store_flags(const ImapAccountArgs& account, const std::string& mailbox,
                                                         const std::vector<std::string>& uids,
                                                         const std::vector<std::string>& add,
                                                         const std::vector<std::string>& remove);
// Takes no UID list, so a caller cannot narrow the expunge to chosen messages through this
// signature.
std::expected<void, std::string> native_imap_expunge(const ImapAccountArgs& account, const std::string& mailbox);
std::expected<void, std::string> native_imap_append(const ImapAccountArgs& account, const std::string& mailbox,
                                                    const std::string& content,
                                                    const std::vector<std::string>& flags);
// mailbox is the source and dest the target; both are plain strings, so swapping them still
// compiles.
std::expected<void, std::string> native_imap_move(const ImapAccountArgs& account, const std::string& mailbox,
                                                  const std::vector<std::string>& uids, const std::string& dest);

// The sequence set of the newest `limit` messages of a mailbox holding
// `exists` (> 0) of them: "start:exists"; a limit of 0 counts as 1.
std::string newest_messages_set(std::uint32_t exists, std::uint32_t limit);

}  // namespace mail
