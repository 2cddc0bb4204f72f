// Fuzz entry for a saved conversation with its change log: the bytes before
// the first NUL are the file, those after it the log. Whatever they hold:
// the file read as a copy and in place is the same; what is read, with the
// log's whole saves applied, is written and read back as the same
// conversation; the load answer is JSON; and the log cut back to its whole
// saves applies the same.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>

#include "base/json_document.h"
#include "conversations/change_log.h"
#include "conversations/conversation_text.h"

namespace {

using namespace kavo::conversations;

void check(bool holds) {
    if (!holds) std::abort();
}

std::string head_of(const ConversationText& c) { return head_json(c.head) + "|" + c.change_log_id; }

void check_same(const ConversationText& a, const ConversationText& b) {
    check(head_of(a) == head_of(b));
    check(a.messages.size() == b.messages.size());
    for (std::size_t i = 0; i < a.messages.size(); ++i) {
        check(a.messages[i].id == b.messages[i].id);
        check(a.messages[i].text() == b.messages[i].text());
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const auto cut = input.find('\0');
    const std::string_view file = input.substr(0, cut);
    const std::string_view log = cut == std::string_view::npos ? std::string_view() : input.substr(cut + 1);

    auto read = read_conversation_text(file);
    // Read in place, as a load reads the file: the same, its messages parts
    // of the text kept with it.
    std::string padded(file);
    padded.append(READ_PADDING, '\0');
    padded.resize(file.size());
    const std::size_t readable = padded.capacity();
    auto in_place = read_conversation_file(std::make_shared<const std::string>(std::move(padded)), readable);
    check(read.has_value() == in_place.has_value());
    if (!read) return 0;
    check_same(*read, *in_place);
    // The listing reads whatever loads.
    auto head = read_head_text(file);
    check(head.has_value());
    check(head_json(head->head) == head_json(read->head) && head->change_log_id == read->change_log_id);

    // The log is applied to the file whether or not it names one.
    ConversationText conversation = std::move(*in_place);
    if (conversation.change_log_id.empty()) conversation.change_log_id = "t";
    const ConversationText before = conversation;
    const LogReading reading = apply_change_log(log, conversation.change_log_id, conversation);
    check(reading.whole_bytes <= log.size());
    check(reading.saves == 0 || reading.continues);

    // Its whole saves alone apply the same.
    ConversationText again = before;
    const LogReading whole = apply_change_log(log.substr(0, reading.whole_bytes), again.change_log_id, again);
    check(whole.saves == reading.saves && whole.whole_bytes == reading.whole_bytes && whole.stopped.empty());
    check_same(again, conversation);

    // Written, it reads back the same.
    auto back = read_conversation_text(write_conversation_text(conversation, true));
    check(back.has_value());
    check_same(*back, conversation);

    // The load answer is JSON, and reads back too.
    const std::string answer = write_conversation_text(conversation, false);
    check(kavo::parse_json_document(answer).has_value());
    // As it is sent, in pieces that view the file: the same text, changed by
    // the log or not.
    check(write_conversation_pieces(conversation).joined() == answer);
    check(write_conversation_pieces(before).joined() == write_conversation_text(before, false));
    auto answered = read_conversation_text(answer);
    check(answered.has_value());
    answered->change_log_id = conversation.change_log_id;
    check_same(*answered, conversation);
    return 0;
}
