#pragma once
// A saved conversation held as text: its head and each message's JSON text in
// the form the store writes, so that a large conversation is read, changed
// and written again without building a tree of it. The readers keep the
// rules of the records (records.h); a file that breaks them is answered with
// the same error text as the records' reader gives.
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/expected.h"
#include "conversations/records.h"

namespace kavo::conversations {

struct MessageText {
    std::string id;
    // Compact, keys in the records' order: its own text, or (`in_file`,
    // when set) a part of the file text its conversation keeps.
    std::string json;
    std::string_view in_file;

    std::string_view text() const { return in_file.data() ? in_file : std::string_view(json); }
    // Takes the other's text; the id stays.
    void take_text(MessageText&& other) {
        json = std::move(other.json);
        in_file = other.in_file;
    }
};

struct ConversationText {
    Head head;
    // The id of the change log that continues this file (change_log.h),
    // written under the file's key "journal"; empty when it names none.
    std::string change_log_id;
    std::vector<MessageText> messages;
    // The file text that messages read in place are parts of.
    std::shared_ptr<const std::string> file;
};

// What the listing reads of a file: the head, and the change log it names.
struct HeadText {
    Head head;
    std::string change_log_id;
};

// The bytes past a text that let the reader parse it where it is.
inline constexpr std::size_t READ_PADDING = 64;

// A conversation file's text, or the records' reader's error text (with its
// line and column). `readable`: the bytes that may be read from the text's
// start; with READ_PADDING past the text, it is read where it is, not copied.
Expected<ConversationText, std::string> read_conversation_text(std::string_view text, std::size_t readable = 0);
// The same, keeping `file`: messages it holds in the store's form are parts of
// it, not copies (a long conversation's copies cost a page fault every
// 4 KiB of fresh memory).
Expected<ConversationText, std::string> read_conversation_file(std::shared_ptr<const std::string> file, std::size_t readable);
// Only the head: the messages are skipped, not kept.
Expected<HeadText, std::string> read_head_text(std::string_view text);

// A decoded conversation (a command's argument) as text.
ConversationText conversation_text(const Conversation& conversation);
std::string message_json(const Message& message);

// The file's text, with "journal" (the change log's id) after the session
// when it names one; the load answer leaves it out.
std::string write_conversation_text(const ConversationText& conversation, bool with_change_log);
// The load answer (the text without "journal") in three pieces, joined only
// where it is sent: the longest run of messages that stand one after another
// in the file as they are answered is `in_file`, a part of `file`, not
// copied (a long conversation's copy cost more than reading it). Without
// such a run, all of it is `before`.
struct ConversationPieces {
    std::string before;
    std::shared_ptr<const std::string> file;
    std::string_view in_file;
    std::string after;

    std::string joined() const;
};
ConversationPieces write_conversation_pieces(const ConversationText& conversation);
// {"id","title","updated"[,"session"]} as one line of a change log.
std::string head_json(const Head& head);

// How deeply a value nests (a scalar: 0).
int json_depth(const json& value);

}  // namespace kavo::conversations
