#pragma once
// What changed in a saved conversation, and the change log that keeps it
// beside the conversation's file ("<id>.changes"), so that a save writes what
// changed, not the whole conversation again. The log is JSON lines: first
// {"journal": id} naming the file it continues by the change log's id (the
// file names the same id under "journal"), then for each save a line of
// changed messages and a line with the head after the change. A log whose id
// is not its file's is left unread:
// the file was written again after it.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "conversations/conversation_text.h"

namespace kavo::conversations {

struct Changes {
    // The conversation's id, title, updated time and session after the change.
    Head head;
    // New or changed messages, in order; a new one goes after the others.
    std::vector<Message> messages;
    // Taken out.
    std::vector<std::string> removed;
    // The whole order of the messages, when it is not the one the rules
    // above give.
    std::optional<std::vector<std::string>> order;
};

std::string change_log_start(std::string_view change_log_id);
// The two lines a save appends.
std::string change_lines(const Changes& changes);

// What reading a change log applied.
struct LogReading {
    // The log names the file's change log id (else nothing was applied).
    bool continues = false;
    // The log's bytes through its last whole save (its first line included):
    // what follows is a write cut short or lines that do not read, never
    // applied, and nothing may be appended after it.
    std::size_t whole_bytes = 0;
    // Whole saves applied.
    std::size_t saves = 0;
    // What ended the reading before the log's end, for the log line ("a save
    // cut short", "a line of changes that does not read", ...); empty when
    // every byte was read.
    std::string stopped;
};

// Applies the saves of a log that continues a file naming `change_log_id`, each whole
// or not at all. Its lines are held to the rules of the file, and the head
// line to the file's conversation: the first save that breaks one ends the
// reading.
LogReading apply_change_log(std::string_view log, std::string_view change_log_id, ConversationText& conversation);

// The head after the log's last complete save, read from the log's last
// bytes; none when they hold no whole head line, or it names another
// conversation than `id`.
std::optional<Head> last_head(std::string_view tail, std::string_view id);

// Applies one change to a conversation held as text.
void apply_changes(ConversationText& conversation, std::vector<MessageText> messages, const std::vector<std::string>& removed,
                   const std::optional<std::vector<std::string>>& order);

// A change log id for a newly written file.
std::string new_change_log_id();

}  // namespace kavo::conversations
