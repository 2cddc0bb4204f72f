/*
 * Writes the conversation model as JSON by appending to one string, in a fixed member order and
 * mostly leaving out optional members that are unset. Free texts pass through write_json_string,
 * which escapes them and mends invalid UTF-8; enum texts are plain ASCII and are written directly
 * between quotes. The serialize functions wrap these writers, and the ordered_json ones parse the
 * written text back, so both forms agree. An update can also be written as the two halves around
 * its entries, for entries serialized on their own.
 */
#include "sessions/model_json.h"

#include "base/huge_pages.h"
#include "text/utf8.h"

#include <fmt/format.h>
#include <simdjson.h>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif


namespace kavo::sessions {

namespace {

// Bytes that can be copied as they are: printable ASCII except '"' and '\'.
constexpr bool plain(unsigned char c) { return c >= 0x20 && c < 0x80 && c != '"' && c != '\\'; }

// Formats straight onto the end of the text, without a string in between.
void write_uint(std::string& out, std::uint64_t value) { fmt::format_to(std::back_inserter(out), "{}", value); }

void write_bool(std::string& out, bool value) { out += value ? "true" : "false"; }

void write_text_list(std::string& out, const std::vector<std::string>& items) {
    out += '[';
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (i) out += ',';
        write_json_string(out, items[i]);
    }
    out += ']';
}

void write_picture(std::string& out, const Picture& p) {
    out += "{\"at\":";
    write_uint(out, p.at);
    out += ",\"block\":";
    write_uint(out, p.block);
    if (p.file) {
        out += ",\"file\":";
        write_uint(out, *p.file);
    }
    out += '}';
}

// The member "to" names the variant and the others depend on it. A TaskMark with done 1 and 2 and
// start 3 gives {"to":"mark","done":[1,2],"start":3}.
void write_task_change(std::string& out, const TaskChange& change) {
    out += "{\"to\":";
    if (auto list = std::get_if<TaskList>(&change)) {
        out += "\"list\",\"states\":[";
        for (std::size_t i = 0; i < list->states.size(); ++i) {
            if (i) out += ',';
            out += '"';
            out += task_state_text(list->states[i]);
            out += '"';
        }
        out += ']';
    } else if (std::holds_alternative<TaskAdvance>(change)) {
        out += "\"advance\"";
    } else if (auto mark = std::get_if<TaskMark>(&change)) {
        out += "\"mark\",\"done\":[";
        for (std::size_t i = 0; i < mark->done.size(); ++i) {
            if (i) out += ',';
            write_uint(out, mark->done[i]);
        }
        out += ']';
        if (mark->start) {
            out += ",\"start\":";
            write_uint(out, *mark->start);
        }
    } else {
        // Only TaskFinish is left here; a new alternative in TaskChange needs a branch of its own,
        // or it would be written as a finish.
        out += "\"finish\"";
    }
    out += '}';
}

// Writes the inside of an entry's "extra" object. write_entry has already written the brace and
// the "kind" name, so each overload begins with the kind's value, goes on with its members and
// leaves the closing brace to write_entry. std::visit does not compile when an alternative of
// Extra has no overload that takes it.
struct ExtraWriter {
    std::string& out;

    void operator()(const StepExtra& e) const {
        out += "\"step\",\"action\":\"";
        out += step_action_text(e.action);
        out += '"';
        if (e.detail) {
            out += ",\"detail\":";
            write_json_string(out, *e.detail);
        }
        out += ",\"described\":";
        write_bool(out, e.described);
        if (e.outcome) {
            out += ",\"outcome\":\"";
            out += step_outcome_text(*e.outcome);
            out += '"';
        }
        // Written whenever it is set, whatever the outcome; keeping the two in step is up to
        // whoever fills the entry. The code is signed, so write_uint does not fit.
        if (e.exit_code) {
            out += ",\"exitCode\":";
            out += std::to_string(*e.exit_code);
        }
    }
    void operator()(const PictureExtra& e) const {
        out += "\"picture\",\"picture\":";
        write_picture(out, e.picture);
    }
    void operator()(const ThoughtExtra&) const { out += "\"thought\""; }
    void operator()(const QuestionExtra& e) const {
        out += "\"question\",\"call\":";
        write_json_string(out, e.call);
        out += ",\"ask\":";
        write_json_string(out, e.ask);
        out += ",\"options\":";
        write_text_list(out, e.options);
        out += ",\"multiple\":";
        write_bool(out, e.multiple);
        if (!e.replies.empty()) {
            out += ",\"replies\":";
            write_text_list(out, e.replies);
        }
    }
    void operator()(const PlanExtra& e) const {
        out += "\"plan\"";
        if (e.call) {
            out += ",\"call\":";
            write_json_string(out, *e.call);
        }
    }
    void operator()(const TasksExtra& e) const {
        out += "\"tasks\",\"change\":";
        write_task_change(out, e.change);
    }
    void operator()(const AnswerExtra& e) const {
        out += "\"answer\",\"call\":";
        write_json_string(out, e.call);
        // An answer with nothing chosen still gets an empty array, unlike the replies of a
        // question, which are left out.
        out += ",\"chosen\":[";
        for (std::size_t i = 0; i < e.chosen.size(); ++i) {
            if (i) out += ',';
            out += "{\"ask\":";
            write_json_string(out, e.chosen[i].ask);
            out += ",\"picked\":";
            write_text_list(out, e.chosen[i].picked);
            out += '}';
        }
        out += "],\"dismissed\":";
        write_bool(out, e.dismissed);
    }
};

// "working" and "running" are always written; "since", "asking" and "app" only when set, so a
// reader must take a missing member as none.
void write_standing(std::string& out, const Standing& s) {
    out += "{\"working\":";
    write_bool(out, s.working);
    if (s.since) {
        out += ",\"since\":";
        write_json_string(out, *s.since);
    }
    out += ",\"running\":";
    write_uint(out, s.running);
    if (s.asking) {
        out += ",\"asking\":{\"key\":";
        write_json_string(out, s.asking->key);
        out += ",\"kind\":\"";
        out += asking_kind_text(s.asking->kind);
        out += "\",\"subject\":";
        write_json_string(out, s.asking->subject);
        out += '}';
    }
    if (s.app) {
        out += ",\"app\":\"";
        out += app_kind_text(*s.app);
        out += '"';
    }
    out += '}';
}

// Where the next byte that JSON needs escaped lies from `from` on (a control,
// '"' or '\\'), or the text's size. Sixteen bytes a step: a session's answer
// is megabytes of text with few of them.
std::size_t next_escaped(std::string_view text, std::size_t from) {
    const std::size_t n = text.size();
    std::size_t i = from;
#if defined(__SSE2__)
    const __m128i quote = _mm_set1_epi8('"');
    const __m128i slash = _mm_set1_epi8('\\');
    // SSE2 orders bytes only as signed values, which would take the bytes of non-ASCII characters,
    // from 0x80 up, for controls. The unsigned maximum below avoids that.
    const __m128i last_control = _mm_set1_epi8(0x1F);
    // Steps only while sixteen whole bytes are left, so the load never reads past the text. Of 37
    // bytes, two steps cover 32 and the plain loop below takes the last five.
    for (; i + 16 <= n; i += 16) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text.data() + i));
        // Unsigned bytes <= 0x1F: those whose maximum with 0x1F is 0x1F.
        const __m128i control = _mm_cmpeq_epi8(_mm_max_epu8(bytes, last_control), last_control);
        const __m128i marks = _mm_or_si128(_mm_cmpeq_epi8(bytes, quote), _mm_cmpeq_epi8(bytes, slash));
        const __m128i hit = _mm_or_si128(control, marks);
        // Bit k of the mask stands for byte k, so the lowest set bit is the first hit: a mask of
        // binary 101000 gives i + 3.
        if (const int mask = _mm_movemask_epi8(hit)) return i + static_cast<std::size_t>(__builtin_ctz(mask));
    }
#endif
    for (; i < n; ++i) {
        // Where char is signed, a byte from 0x80 up would be negative and pass for a control
        // without the cast.
        const auto c = static_cast<unsigned char>(text[i]);
        if (c < 0x20 || c == '"' || c == '\\') return i;
    }
    return n;
}

void write_escape(std::string& out, unsigned char c) {
    static constexpr char hex[] = "0123456789abcdef";
    switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        case '\b': out += "\\b"; break;
        case '\f': out += "\\f"; break;
        default:
            out += "\\u00";
            out += hex[c >> 4];
            out += hex[c & 0xF];
    }
}

}  // namespace

// Appends the text as a quoted JSON string. The whole text is checked for valid UTF-8 first: when
// it passes, only escapes have to be looked for and the runs between them are copied in one piece.
// Otherwise the slower loop below decodes each non-ASCII character, so that one bad sequence is
// replaced and the rest of the text is kept. An empty text gives just the two quotes.
void write_json_string(std::string& out, std::string_view text) {
    out += '"';
    const std::size_t n = text.size();
    std::size_t i = 0;
    if (simdjson::validate_utf8(text.data(), n)) {
        // Valid UTF-8 goes as it is but for the escapes.
        while (i < n) {
            const std::size_t run = next_escaped(text, i);
            out.append(text.data() + i, run - i);
            // The run reached the end without a byte to escape, so there is no text[run] to read.
            if (run == n) break;
            write_escape(out, static_cast<unsigned char>(text[run]));
            i = run + 1;
        }
        out += '"';
        return;
    }
    while (i < n) {
        // Only printable ASCII is copied as a run here; a byte from 0x80 up has to go through the
        // decoder.
        std::size_t run = i;
        while (run < n && plain(static_cast<unsigned char>(text[run]))) ++run;
        out.append(text.data() + i, run - i);
        i = run;
        if (i == n) break;
        unsigned char c = static_cast<unsigned char>(text[i]);
        if (c >= 0x80) {
            std::size_t start = i;
            // Moves i past what it decoded, which is why the bytes from start to i are the
            // character and why the loop goes on without a step of its own. An invalid sequence is
            // written as U+FFFD, three bytes in UTF-8.
            char32_t scalar = text::next_code_point(text, i);
            if (scalar == text::INVALID_CODE_POINT)
                out += "\xEF\xBF\xBD";
            else
                out.append(text.data() + start, i - start);
            continue;
        }
        // The byte is already held in c, so i can move on before it is escaped.
        ++i;
        write_escape(out, c);
    }
    out += '"';
}

void write_session(std::string& out, const Session& s) {
    out += "{\"agent\":\"";
    out += agent_id(s.agent);
    out += "\",\"id\":";
    write_json_string(out, s.id);
    out += ",\"title\":";
    write_json_string(out, s.title);
    // The title is written even when empty, but a session without a project has no such member.
    if (s.project) {
        out += ",\"project\":";
        write_json_string(out, *s.project);
    }
    out += '}';
}

void write_entry(std::string& out, const Entry& e) {
    out += "{\"key\":";
    write_json_string(out, e.key);
    out += ",\"role\":\"";
    out += role_text(e.role);
    out += "\",\"text\":";
    write_json_string(out, e.text);
    out += ",\"translate\":";
    write_bool(out, e.translate);
    if (!e.pictures.empty()) {
        out += ",\"pictures\":[";
        for (std::size_t i = 0; i < e.pictures.size(); ++i) {
            if (i) out += ',';
            write_picture(out, e.pictures[i]);
        }
        out += ']';
    }
    if (e.extra) {
        // The name is left without its value here; ExtraWriter writes that first.
        out += ",\"extra\":{\"kind\":";
        std::visit(ExtraWriter{out}, *e.extra);
        out += '}';
    }
    out += '}';
}

namespace {

// An estimate for reserve, not a bound: a sixteenth of the text for escapes and 96 bytes an entry
// for names and punctuation. A key of 20 bytes and a text of 1,600 count 20 + 1,600 + 100 + 96 =
// 1,816. Pictures and extras are not counted by size, and a text that needs more simply grows.
std::size_t entries_room(const std::vector<Entry>& entries) {
    std::size_t room = 16;
    for (const Entry& entry : entries) room += entry.key.size() + entry.text.size() + entry.text.size() / 16 + 96;
    return room;
}

void write_entries(std::string& out, const std::vector<Entry>& entries) {
    out += '[';
    for (std::size_t i = 0; i < entries.size(); ++i) {
        if (i) out += ',';
        write_entry(out, entries[i]);
    }
    out += ']';
}

// The update around its entries, which `entries` writes.
template <class Entries>
void write_update_around(std::string& out, const SessionUpdate& u, Entries&& entries) {
    out += "{\"session\":";
    write_session(out, u.session);
    out += ",\"conversationId\":";
    write_json_string(out, u.conversation_id);
    out += ",\"reason\":\"";
    out += follow_reason_text(u.reason);
    out += "\",\"whole\":";
    write_bool(out, u.whole);
    out += ",\"active\":";
    write_uint(out, u.active);
    out += ",\"entries\":";
    // The callback gets the string being built, so it can append the array or just note how long
    // the text is at this point.
    entries(out);
    out += ",\"standing\":";
    write_standing(out, u.standing);
    out += '}';
}

}  // namespace

void write_session_update(std::string& out, const SessionUpdate& u) {
    write_update_around(out, u, [&](std::string& text) { write_entries(text, u.entries); });
}

std::string serialize_session_update(const SessionUpdate& update) {
    // Room for the whole answer at once: growing a text of megabytes step by
    // step copies it over and over into fresh memory.
    std::string out;
    // The 1,024 bytes are for the session, the standing and the other members around the entries.
    out.reserve(1024 + entries_room(update.entries));
    write_session_update(out, update);
    return out;
}

// Gives the update's JSON without its entries, as a first half ending in "entries": and a second
// beginning with the comma before "standing". The caller must put a JSON array between them, such
// as the one serialize_entries writes; the entries in the update itself are ignored.
UpdateAround session_update_around(const SessionUpdate& update) {
    std::string out;
    std::size_t entries_at = 0;
    // Writes nothing, and notes the offset at which the array would begin.
    write_update_around(out, update, [&](std::string& text) { entries_at = text.size(); });
    return UpdateAround{out.substr(0, entries_at), out.substr(entries_at)};
}

std::string serialize_entries(const std::vector<Entry>& entries) {
    std::string out;
    out.reserve(entries_room(entries));
    // Only over what will surely be written: a huge page past the text's end
    // would hold up to 2 MiB of room never used.
    std::size_t written = 0;
    for (const Entry& entry : entries) written += entry.key.size() + entry.text.size();
    // Comes after the reserve, as a later growth would move the text to other memory.
    prefer_huge_pages(out.data(), written);
    write_entries(out, entries);
    return out;
}

std::string serialize_session(const Session& session) {
    std::string out;
    write_session(out, session);
    return out;
}

std::string serialize_picture(const Picture& picture) {
    std::string out;
    write_picture(out, picture);
    return out;
}

std::string serialize_entry(const Entry& entry) {
    std::string out;
    write_entry(out, entry);
    return out;
}

std::string serialize_standing(const Standing& standing) {
    std::string out;
    write_standing(out, standing);
    return out;
}

ordered_json session_update_json(const SessionUpdate& update) {
    // The text must be valid JSON for the parse to succeed, which rests on write_json_string
    // having mended any invalid UTF-8. This costs a full write and a full parse.
    return ordered_json::parse(serialize_session_update(update));
}

ordered_json session_json(const Session& session) { return ordered_json::parse(serialize_session(session)); }

}  // namespace kavo::sessions
