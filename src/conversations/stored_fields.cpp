#include "conversations/stored_fields.h"

#include <array>
#include <optional>
#include <cstdint>
#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include "base/json_document.h"

namespace kavo::conversations::stored {

namespace {

namespace rj = sessions::record_json;

// A text, unescaped. Unlike the agents' records, a saved file holds no lone
// surrogate: the records' reader refuses one, and so does this.
bool text_of(od::value value, std::string_view& out) { return !value.get_string().get(out); }

bool read_text(od::value value, std::string& out) {
    std::string_view text;
    if (!text_of(value, text)) return false;
    out.assign(text);
    return true;
}

// A text, or null as absent.
bool read_optional_text(od::value value, std::optional<std::string>& out) {
    bool null = false;
    if (!rj::take_null(value, null)) return false;
    if (null) {
        out.reset();
        return true;
    }
    std::string_view text;
    if (!text_of(value, text)) return false;
    out.emplace(text);
    return true;
}

bool check_text(od::value value);

// Passes over `value`, telling whether every object inside it has its keys
// in ascending byte order, each once (the form the store writes an extra in).
bool walk_extra(od::value value, int depth, bool& sorted) {
    if (depth > rj::MAX_DEPTH) return false;
    od::json_type type;
    if (value.type().get(type)) return false;
    if (type == od::json_type::object) {
        od::object object;
        if (value.get_object().get(object)) return false;
        std::string_view previous;  // in the parser's buffer, kept for the document
        bool first = true;
        for (auto field : object) {
            std::string_view key;
            if (field.unescaped_key().get(key)) return false;
            if (!first && !(previous < key)) sorted = false;
            previous = key;
            first = false;
            od::value member;
            if (field.value().get(member)) return false;
            if (!walk_extra(member, depth + 1, sorted)) return false;
        }
        return true;
    }
    if (type == od::json_type::array) {
        od::array array;
        if (value.get_array().get(array)) return false;
        for (auto element : array) {
            od::value item;
            if (element.get(item)) return false;
            if (!walk_extra(item, depth + 1, sorted)) return false;
        }
        return true;
    }
    if (type == od::json_type::string) return check_text(value);
    return rj::skip(value);
}

// The bytes that may follow a backslash in a JSON string, "u" aside.
constexpr auto SIMPLE_ESCAPES = [] {
    std::array<bool, 256> out{};
    for (unsigned char c : std::string_view("\"\\/bfnrt")) out[c] = true;
    return out;
}();

int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// The code unit of a "\\uXXXX" escape at `p`, or -1.
int code_unit(const char* p, const char* end) {
    if (end - p < 6 || p[0] != '\\' || p[1] != 'u') return -1;
    int out = 0;
    for (int i = 2; i < 6; ++i) {
        const int digit = hex_value(p[i]);
        if (digit < 0) return -1;
        out = out * 16 + digit;
    }
    return out;
}

// Whether the escape at `p` (a backslash before `end`) is one JSON allows
// and names a character (a surrogate only in a pair, as the records' reader
// requires); `next`: the byte after it.
inline bool valid_escape(const char* p, const char* end, const char*& next) {
    if (end - p < 2) return false;
    const auto e = static_cast<unsigned char>(p[1]);
    if (SIMPLE_ESCAPES[e]) {
        next = p + 2;
        return true;
    }
    const int unit = code_unit(p, end);
    if (unit < 0 || (unit >= 0xDC00 && unit <= 0xDFFF)) return false;
    next = p + 6;
    if (unit < 0xD800 || unit > 0xDBFF) return true;
    const int low = code_unit(next, end);
    if (low < 0xDC00 || low > 0xDFFF) return false;
    next += 6;
    return true;
}

#if defined(__x86_64__)
// The escapes in [p, end), 64 bytes at a time; `p` is left where fewer than
// 64 bytes remain.
__attribute__((target("avx2"))) bool check_escapes_wide(const char*& p, const char* end, const char*& next) {
    const __m256i backslash = _mm256_set1_epi8('\\');
    for (; end - p >= 64; p += 64) {
        const auto low = static_cast<std::uint32_t>(
            _mm256_movemask_epi8(_mm256_cmpeq_epi8(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)), backslash)));
        const auto high = static_cast<std::uint32_t>(_mm256_movemask_epi8(
            _mm256_cmpeq_epi8(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 32)), backslash)));
        std::uint64_t mask = low | (static_cast<std::uint64_t>(high) << 32);
        while (mask) {
            const char* at = p + __builtin_ctzll(mask);
            mask &= mask - 1;
            if (at < next) continue;
            if (!valid_escape(at, end, next)) return false;
        }
    }
    return true;
}
#endif

// A text, checked but not unescaped: a message in the written form is kept
// as its text stands. The parser has found where the string ends and checked
// its bytes; what is left to check is each escape. Replies are long and hold
// many escapes: the backslashes are found many bytes at a time.
bool check_text(od::value value) {
    std::string_view token = value.raw_json_token();
    if (token.empty() || token.front() != '"') return false;
    // Taken as read, so that the parser checks what follows it.
    simdjson::ondemand::raw_json_string taken;
    if (value.get_raw_json_string().get(taken)) return false;
    const char* p = token.data() + 1;
    const char* end = token.data() + token.size();
    const char* next = p;  // the first byte not inside an escape checked
#if defined(__x86_64__)
    static const bool wide = __builtin_cpu_supports("avx2");
    if (wide && !check_escapes_wide(p, end, next)) return false;
    const __m128i backslash = _mm_set1_epi8('\\');
    for (; end - p >= 16; p += 16) {
        unsigned mask = static_cast<unsigned>(
            _mm_movemask_epi8(_mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)), backslash)));
        while (mask) {
            const char* at = p + __builtin_ctz(mask);
            mask &= mask - 1;
            if (at < next) continue;
            if (!valid_escape(at, end, next)) return false;
        }
    }
#endif
    for (; p < end; ++p)
        if (*p == '\\' && p >= next && !valid_escape(p, end, next)) return false;
    return true;
}

// A text, or null as absent.
bool check_optional_text(od::value value, bool& given) {
    bool null = false;
    if (!rj::take_null(value, null)) return false;
    given = !null;
    return null || check_text(value);
}

// What a message holds; only its id is read out, the rest checked.
struct MessageRead {
    std::string_view id;
    bool translation = false;                           // given
    bool language = true, source = true, extra = true;  // not null
    bool extra_sorted = true;
};

constexpr rj::Field<MessageRead> MESSAGE_FIELDS[] = {
    {"id", [](od::value v, MessageRead& m) { return text_of(v, m.id); }, true},
    {"role",
     [](od::value v, MessageRead&) {
         std::string_view text;
         return text_of(v, text) && (text == "me" || text == "ai");
     },
     true},
    {"original", [](od::value v, MessageRead&) { return check_text(v); }, true},
    {"translation",
     [](od::value v, MessageRead& m) {
         m.translation = true;
         return check_text(v);
     }},
    {"language", [](od::value v, MessageRead& m) { return check_optional_text(v, m.language); }},
    {"date", [](od::value v, MessageRead&) { return check_text(v); }, true},
    {"source", [](od::value v, MessageRead& m) { return check_optional_text(v, m.source); }},
    {"extra",
     [](od::value v, MessageRead& m) {
         bool null = false;
         if (!rj::take_null(v, null)) return false;
         m.extra = !null;
         return null || walk_extra(v, 0, m.extra_sorted);
     }},
};

std::string_view trimmed(std::string_view text) {
    while (!text.empty() && (text.back() == ' ' || text.back() == '\n' || text.back() == '\r' || text.back() == '\t'))
        text.remove_suffix(1);
    return text;
}

bool read_session(od::value value, std::optional<sessions::Session>& out) {
    static constexpr rj::Field<sessions::Session> fields[] = {
        {"agent",
         [](od::value v, sessions::Session& s) {
             std::string_view text;
             if (!text_of(v, text)) return false;
             if (text == sessions::agent_id(sessions::Agent::claude_code)) s.agent = sessions::Agent::claude_code;
             else if (text == sessions::agent_id(sessions::Agent::codex)) s.agent = sessions::Agent::codex;
             else return false;
             return true;
         },
         true},
        {"id", [](od::value v, sessions::Session& s) { return read_text(v, s.id); }, true},
        {"title", [](od::value v, sessions::Session& s) { return read_text(v, s.title); }, true},
        {"project", [](od::value v, sessions::Session& s) { return read_optional_text(v, s.project); }},
    };
    bool null = false;
    if (!rj::take_null(value, null)) return false;
    if (null) {
        out.reset();
        return true;
    }
    od::object object;
    if (value.get_object().get(object)) return false;
    sessions::Session session;
    if (!rj::read_fields(object, fields, session)) return false;
    out = std::move(session);
    return true;
}

struct ConversationRead {
    ConversationText& text;
    bool head_only;
    std::string_view kept;
    bool messages_seen = false;  // required of a whole conversation
};

bool read_conversation_messages(od::value value, ConversationRead& c) {
    if (c.head_only) return rj::skip(value);
    c.messages_seen = true;
    return read_messages(value, c.text.messages, c.kept);
}

// Whether `part` lies within `text` (the parser may have read a copy of it).
bool within(std::string_view part, std::string_view text) {
    return !text.empty() && part.data() >= text.data() && part.data() + part.size() <= text.data() + text.size();
}

constexpr rj::Field<ConversationRead> CONVERSATION_FIELDS[] = {
    {"id", [](od::value v, ConversationRead& c) { return read_text(v, c.text.head.id); }, true},
    {"title", [](od::value v, ConversationRead& c) { return read_text(v, c.text.head.title); }, true},
    {"updated", [](od::value v, ConversationRead& c) { return read_text(v, c.text.head.updated); }, true},
    {"messages", [](od::value v, ConversationRead& c) { return read_conversation_messages(v, c); }},
    {"session", [](od::value v, ConversationRead& c) { return read_session(v, c.text.head.session); }},
    // The change log that continues the file.
    {"journal", [](od::value v, ConversationRead& c) { return read_text(v, c.text.change_log_id); }},
};

}  // namespace

bool read_message(od::value value, MessageText& out, std::string_view kept) {
    od::object object;
    if (value.get_object().get(object)) return false;
    MessageRead m;
    bool in_order = false;
    // A copy reads the fields; `object` keeps its start, so that its text can
    // be taken after them.
    if (!rj::read_fields(od::object(object), MESSAGE_FIELDS, m, &in_order)) return false;
    std::string_view raw;
    if (object.raw_json().get(raw)) return false;
    raw = trimmed(raw);
    out.id.assign(m.id);
    if (in_order && m.translation && m.language && m.source && m.extra && m.extra_sorted) {
        if (within(raw, kept)) out.in_file = raw;
        else out.json.assign(raw);
        return true;
    }
    // Rare: written again from its values, which the table has checked.
    auto node = parse_json_document(raw);
    if (!node) return false;
    auto message = read_stored_message(*node);
    if (!message) return false;
    out.json = message_json(*message);
    return true;
}

bool read_conversation(od::object object, ConversationText& out, bool head_only, std::string_view kept) {
    ConversationRead read{out, head_only, kept};
    if (!rj::read_fields(object, CONVERSATION_FIELDS, read)) return false;
    return head_only || read.messages_seen;
}

bool read_messages(od::value value, std::vector<MessageText>& out, std::string_view kept) {
    od::array array;
    if (value.get_array().get(array)) return false;
    for (auto element : array) {
        od::value item;
        if (element.get(item)) return false;
        MessageText message;
        if (!read_message(item, message, kept)) return false;
        out.push_back(std::move(message));
    }
    return true;
}

bool read_ids(od::value value, std::vector<std::string>& out) {
    od::array array;
    if (value.get_array().get(array)) return false;
    for (auto element : array) {
        od::value item;
        if (element.get(item)) return false;
        std::string_view id;
        if (!text_of(item, id)) return false;
        out.emplace_back(id);
    }
    return true;
}

}  // namespace kavo::conversations::stored
