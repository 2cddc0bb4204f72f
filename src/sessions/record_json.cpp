/*
 * Reads one line of JSON text through simdjson On-Demand and checks the parts that are passed
 * over. A LineParser loads the line, in place or from a padded copy, and gives an object whose
 * values are read once, front to back, by calls such as string_value, to_json and capture. Where
 * the parser refuses valid JSON, such as a lone surrogate escape or an integer beyond 64 bits, the
 * raw token is checked and converted by hand. Strings made that way live in a per-thread store
 * that begin empties, so their views must not outlive the line.
 */
#include "sessions/record_json.h"
#include "text/utf8.h"

#include <cmath>
#include <cstdlib>
#include <algorithm>
#include <cstring>
#include <deque>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace kavo::sessions::record_json {

namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

bool is_hex(char c) { return is_digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

// Needs four hex digits at `p`: any other character would fall into the last branch and give a
// wrong number. string_end has checked them before unescape_lossy gets here. Earlier digits move
// up four bits each round, so 00e9 gives 0xE9, which is 233.
unsigned hex4(const char* p) {
    unsigned v = 0;
    for (int i = 0; i < 4; ++i) {
        char c = p[i];
        v <<= 4;
        if (is_digit(c)) v |= static_cast<unsigned>(c - '0');
        else if (c >= 'a' && c <= 'f') v |= static_cast<unsigned>(c - 'a' + 10);
        else v |= static_cast<unsigned>(c - 'A' + 10);
    }
    return v;
}

// Cuts white space at the end only. The parser's raw tokens run up to the next token, so the
// number in `1 ,` arrives as `1` and a space.
std::string_view trim_token(std::string_view token) {
    while (!token.empty() && (token.back() == ' ' || token.back() == '\t' || token.back() == '\n' || token.back() == '\r'))
        token.remove_suffix(1);
    return token;
}

bool number_to_json(od::value& value, json& out) {
    // The token is taken before the number is read, because reading consumes the value and the
    // fallback below still needs its text.
    std::string_view token = trim_token(value.raw_json_token());
    od::number number;
    if (!value.get_number().get(number)) {
        if (number.is_uint64()) {
            out = number.get_uint64();
        } else if (number.is_int64()) {
            // simdjson calls a number unsigned only when it is too large for a signed 64-bit
            // integer, so a plain 5 arrives here as signed. Storing it as unsigned gives
            // non-negative integers one type in the tree; only negative ones stay signed.
            std::int64_t n = number.get_int64();
            if (n >= 0) out = static_cast<std::uint64_t>(n);
            else out = n;
        } else {
            out = number.get_double();
        }
        return true;
    }
    // Integers beyond 64 bits are still JSON: keep them as floating point,
    // as long as they stay finite.
    if (!valid_number_token(token)) return false;
    // strtod needs a terminating zero, which a view into the line lacks. 18446744073709551616, one
    // more than 64 bits hold, becomes about 1.8e19, while 1e400 overflows to infinity and is
    // refused.
    std::string copy(token);
    double d = std::strtod(copy.c_str(), nullptr);
    if (!std::isfinite(d)) return false;
    out = d;
    return true;
}

}  // namespace

bool valid_number_token(std::string_view t) {
    t = trim_token(t);
    std::size_t i = 0, n = t.size();
    if (i < n && t[i] == '-') ++i;
    if (i >= n) return false;
    // Nothing but a fraction or an exponent may follow a leading zero. For `01` the index stops at
    // 1 while the length is 2, so the comparison at the end refuses it; `0.5` goes on through the
    // fraction.
    if (t[i] == '0') {
        ++i;
    } else if (is_digit(t[i])) {
        while (i < n && is_digit(t[i])) ++i;
    } else {
        return false;
    }
    if (i < n && t[i] == '.') {
        ++i;
        if (i >= n || !is_digit(t[i])) return false;
        while (i < n && is_digit(t[i])) ++i;
    }
    if (i < n && (t[i] == 'e' || t[i] == 'E')) {
        ++i;
        if (i < n && (t[i] == '+' || t[i] == '-')) ++i;
        if (i >= n || !is_digit(t[i])) return false;
        while (i < n && is_digit(t[i])) ++i;
    }
    return i == n;
}

namespace {

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// The first quote or backslash in [p, end), or `end`; one pass over long
// strings.
const char* quote_or_slash(const char* p, const char* end) {
#if defined(__SSE2__)
    // Compares 16 bytes at a time and gets one bit for each, set where a quote or backslash
    // stands. The lowest set bit is the first match: a mask of 0b1000 means p + 3. A chunk is
    // loaded only while 16 bytes remain, so nothing past `end` is read; the plain loop below does
    // the rest.
    const __m128i quote = _mm_set1_epi8('"');
    const __m128i slash = _mm_set1_epi8('\\');
    while (end - p >= 16) {
        __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        int mask = _mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(chunk, quote), _mm_cmpeq_epi8(chunk, slash)));
        if (mask) return p + __builtin_ctz(static_cast<unsigned>(mask));
        p += 16;
    }
#endif
    while (p < end && *p != '"' && *p != '\\') ++p;
    return p;
}

// `p` is at an opening quote: gives what follows the closing one, or null
// when an escape is invalid or the string is not closed before `end`. A lone
// surrogate escape is valid JSON, so it is accepted.
const char* string_end(const char* p, const char* end) {
    const char* s = p + 1;
    while (true) {
        const char* c = quote_or_slash(s, end);
        if (c == end) return nullptr;
        if (*c == '"') return c + 1;
        // A backslash as the last byte has no escape letter after it, so the length is tested
        // before c[1] is read.
        if (end - c < 2) return nullptr;
        char e = c[1];
        if (e == 'u') {
            // The backslash, the u and four digits take six bytes. The length test comes first, so
            // the digits are looked at only when they lie before `end`.
            if (end - c < 6 || !is_hex(c[2]) || !is_hex(c[3]) || !is_hex(c[4]) || !is_hex(c[5])) return nullptr;
            s = c + 6;
        } else if (e == '"' || e == '\\' || e == '/' || e == 'b' || e == 'f' || e == 'n' || e == 'r' || e == 't') {
            s = c + 2;
        } else {
            return nullptr;
        }
    }
}

// A number, a literal or a string at `p`: gives what follows it, or null.
const char* scalar_end(const char* p, const char* end) {
    char c = *p;
    if (c == '"') return string_end(p, end);
    if (c == '-' || is_digit(c)) {
        // Gathers the characters a number can contain and then checks the run as a whole, so `1-2`
        // is taken as one run and refused instead of ending after the 1.
        const char* q = p;
        while (q < end && (is_digit(*q) || *q == '-' || *q == '+' || *q == '.' || *q == 'e' || *q == 'E')) ++q;
        return valid_number_token(std::string_view(p, static_cast<std::size_t>(q - p))) ? q : nullptr;
    }
    // Only the literal itself is compared. In `truex` this gives the position of the x, and
    // valid_json_text then refuses it because a comma, a closing bracket or the end must come
    // next.
    for (std::string_view literal : {std::string_view("true"), std::string_view("false"), std::string_view("null")})
        if (static_cast<std::size_t>(end - p) >= literal.size() && std::memcmp(p, literal.data(), literal.size()) == 0)
            return p + literal.size();
    return nullptr;
}

// The text of a string token already checked by `valid_string_token`, each
// lone surrogate escape written as U+FFFD.
std::string unescape_lossy(std::string_view token) {
    // The white space must go first: the loop's end is found by stepping back one byte, which has
    // to be the closing quote.
    token = trim_token(token);
    std::string out;
    // Unescaping never makes the text longer: a six-byte escape gives at most three bytes of
    // UTF-8, and a pair of twelve gives four. One reservation is therefore enough.
    out.reserve(token.size());
    const char* p = token.data() + 1;
    const char* end = token.data() + token.size() - 1;
    while (p < end) {
        if (*p != '\\') {
            out += *p++;
            continue;
        }
        char e = p[1];
        if (e != 'u') {
            switch (e) {
                case 'b': out += '\b'; break;
                case 'f': out += '\f'; break;
                case 'n': out += '\n'; break;
                case 'r': out += '\r'; break;
                case 't': out += '\t'; break;
                default: out += e; break;
            }
            p += 2;
            continue;
        }
        unsigned cp = hex4(p + 2);
        p += 6;
        // A high surrogate joins the escape right after it only if that one is a low surrogate.
        // D83D and DE00 give 0x10000 + 0xF400 + 0x200 = 0x1F600. Otherwise `p` stays before the
        // second escape, which the next round reads by itself.
        if (cp >= 0xD800 && cp <= 0xDBFF && end - p >= 6 && p[0] == '\\' && p[1] == 'u') {
            unsigned low = hex4(p + 2);
            if (low >= 0xDC00 && low <= 0xDFFF) {
                cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
                p += 6;
            }
        }
        // Catches a high surrogate without its partner as well as a low one that came first;
        // neither can be written as UTF-8.
        if (cp >= 0xD800 && cp <= 0xDFFF) cp = 0xFFFD;
        text::append_utf8(out, cp);
    }
    return out;
}

// Texts unescaped here for the line being read; cleared when the next line
// begins.
std::deque<std::string>& lossy_texts() {
    // A deque leaves its elements where they are when another is added, so views given out earlier
    // for the same line stay good. In a vector, growth would move short strings along with their
    // characters.
    thread_local std::deque<std::string> texts;
    return texts;
}

std::string_view keep_lossy(std::string_view token) {
    auto& texts = lossy_texts();
    texts.push_back(unescape_lossy(token));
    return texts.back();
}

}  // namespace

bool string_value(od::value& value, std::string_view& out) {
    // Taken before get_string, which consumes the value even when it then fails on the text. The
    // fallback works from this token alone.
    std::string_view token = value.raw_json_token();
    if (!value.get_string().get(out)) return true;
    // The parser refuses lone surrogate escapes, which JSON allows.
    if (token.empty() || token.front() != '"' || !valid_string_token(token)) return false;
    out = keep_lossy(token);
    return true;
}

bool valid_string_token(std::string_view t) {
    t = trim_token(t);
    if (t.empty() || t.front() != '"') return false;
    // The closing quote must be the token's last byte: for `"a"b` string_end stops before the b,
    // which is not the end.
    return string_end(t.data(), t.data() + t.size()) == t.data() + t.size();
}

bool valid_json_text(std::string_view text) {
    const char* p = text.data();
    const char* end = p + text.size();
    // The open containers, innermost last; kept on the heap rather than the
    // stack, so any depth is checked.
    std::string open;
    auto skip_space = [&] {
        while (p < end && is_space(*p)) ++p;
    };
    // What may come next: a value, a member's name with its colon, or whatever follows a finished
    // value. For `{"a":[1]}` the steps are value, key, value, value, after, after, and `open`
    // grows to `{[` before it shrinks to nothing.
    enum class Want { value, key, after };
    Want want = Want::value;
    skip_space();
    while (true) {
        // The text may end only after a finished value with no container open, so empty text and
        // `[1` are both refused.
        if (p >= end) return want == Want::after && open.empty();
        switch (want) {
            case Want::value:
                if (*p == '{' || *p == '[') {
                    char opening = *p++;
                    skip_space();
                    char closing = opening == '{' ? '}' : ']';
                    // An empty container is closed right here, because the value and key states do
                    // not accept a closing bracket. That is also how `[1,]` and `{"a":1,}` are
                    // refused: after a comma a value or a name must follow.
                    if (p < end && *p == closing) {
                        ++p;
                        want = Want::after;
                    } else {
                        open += opening;
                        want = opening == '{' ? Want::key : Want::value;
                    }
                } else {
                    p = scalar_end(p, end);
                    if (!p) return false;
                    want = Want::after;
                }
                break;
            case Want::key:
                if (*p != '"' || !(p = string_end(p, end))) return false;
                skip_space();
                if (p >= end || *p != ':') return false;
                ++p;
                want = Want::value;
                break;
            case Want::after:
                // The outermost value is complete, so anything after it other than white space
                // makes the text more than one value.
                if (open.empty()) return false;
                if (*p == ',') {
                    ++p;
                    want = open.back() == '{' ? Want::key : Want::value;
                } else if ((*p == '}' && open.back() == '{') || (*p == ']' && open.back() == '[')) {
                    ++p;
                    open.pop_back();
                } else {
                    return false;
                }
                break;
        }
        skip_space();
    }
}

bool capture(od::value value, std::string_view& raw) {
    od::json_type type;
    if (value.type().get(type)) return false;
    std::string_view text;
    // Containers are passed over by the parser's own iterative skip, which
    // does not check what it passes; the text it spans is checked here.
    if (type == od::json_type::object) {
        od::object object;
        if (value.get_object().get(object) || object.raw_json().get(text)) return false;
    } else if (type == od::json_type::array) {
        od::array array;
        if (value.get_array().get(array) || array.raw_json().get(text)) return false;
    } else {
        text = value.raw_json_token();
        // A scalar left unread is passed over without a look at what follows
        // it (a ":" would be taken as a separator): it must end there.
        if (!text.data()) return false;
        // The token reaches up to the next token, so this is that one's first byte. In `[1 2]` it
        // is the 2, and the value is refused. The read stays inside the line or the readable bytes
        // after it.
        const char after = text.data()[text.size()];
        if (after != ',' && after != '}' && after != ']') return false;
    }
    if (!text.data() || !valid_json_text(text)) return false;
    raw = trim_token(text);
    return true;
}

bool skip(od::value value) {
    std::string_view raw;
    return capture(value, raw);
}

bool field_key(simdjson::simdjson_result<od::field>& result, std::string_view& key) {
    if (result.error()) return false;
    // The parser's raw name starts just after its opening quote; one byte back gives the quote
    // itself, which the string check below needs.
    od::field& field = result.value_unsafe();
    // Reading the name consumes it: keep where it starts.
    const char* start = field.key().raw() - 1;
    if (!field.unescaped_key().get(key)) return true;
    // The parser refuses a lone surrogate escape, which JSON allows.
    const char* value_start = field.value().raw_json_token().data();
    if (!value_start || value_start <= start) return false;
    std::string_view token(start, static_cast<std::size_t>(value_start - start));
    // The text from the name's quote up to its value holds the name, the colon and maybe white
    // space. For `"x" : 1` this trims to `"x" :`, and dropping the colon leaves a token whose last
    // space valid_string_token ignores.
    token = trim_token(token);
    if (token.empty() || token.back() != ':') return false;
    token.remove_suffix(1);
    if (!valid_string_token(token)) return false;
    key = keep_lossy(token);
    return true;
}

// Recurses once for each level of nesting, so `depth` bounds the stack: a value at depth 128 is
// converted, one at 129 is refused. On failure `out` may hold a half-built tree, which the caller
// must drop.
bool to_json(od::value value, json& out, int depth) {
    if (depth > MAX_DEPTH) return false;
    od::json_type type;
    if (value.type().get(type)) return false;
    switch (type) {
        case od::json_type::object: {
            od::object object;
            if (value.get_object().get(object)) return false;
            out = json::object();
            for (auto field : object) {
                std::string_view key;
                if (!field_key(field, key)) return false;
                std::string name(key);
                od::value member;
                if (field.value().get(member)) return false;
                json converted;
                if (!to_json(member, converted, depth + 1)) return false;
                out[std::move(name)] = std::move(converted);
            }
            return true;
        }
        case od::json_type::array: {
            od::array array;
            if (value.get_array().get(array)) return false;
            out = json::array();
            for (auto element : array) {
                od::value item;
                if (element.get(item)) return false;
                json converted;
                if (!to_json(item, converted, depth + 1)) return false;
                out.push_back(std::move(converted));
            }
            return true;
        }
        case od::json_type::string: {
            std::string_view text;
            if (!string_value(value, text)) return false;
            out = std::string(text);
            return true;
        }
        case od::json_type::number: return number_to_json(value, out);
        case od::json_type::boolean: {
            bool b;
            if (value.get_bool().get(b)) return false;
            out = b;
            return true;
        }
        case od::json_type::null: {
            // The type is told from the first letter alone, so a misspelt word starting with n
            // also gets here. Only is_null looks at the whole literal.
            bool is_null = false;
            if (value.is_null().get(is_null) || !is_null) return false;
            out = nullptr;
            return true;
        }
    }
    return false;
}

bool take_null(od::value& value, bool& is_null) {
    is_null = false;
    od::json_type type;
    if (value.type().get(type)) return false;
    // True means that nothing failed, not that a null was found. The value is still unread here,
    // so the caller can go on to read it as the type it wants.
    if (type != od::json_type::null) return true;
    bool checked = false;
    if (value.is_null().get(checked) || !checked) return false;
    is_null = true;
    return true;
}

bool optional_string(od::value value, std::optional<std::string_view>& out) {
    bool is_null;
    if (!take_null(value, is_null)) return false;
    if (is_null) {
        out.reset();
        return true;
    }
    std::string_view text;
    if (!string_value(value, text)) return false;
    out = text;
    return true;
}

bool optional_bool(od::value value, bool& out) {
    bool is_null;
    if (!take_null(value, is_null)) return false;
    if (is_null) {
        out = false;
        return true;
    }
    return !value.get_bool().get(out);
}

// A caller that promises PARSE_SLACK readable bytes is read in place, so that promise must cover
// the padding the parser needs.
static_assert(PARSE_SLACK >= simdjson::SIMDJSON_PADDING);

bool LineParser::load(std::string_view text, std::size_t slack) {
    const char* bytes = text.data();
    std::size_t readable = text.size() + slack;
    // Copying a line of megabytes into fresh memory costs more than parsing
    // it; a line with room after it needs no copy.
    if (slack < PARSE_SLACK || text.empty()) {
        // Here the parser reads from the member buffer, so the caller's text may go away
        // afterwards. In the other case the document refers to the caller's bytes, which must stay
        // in place until reading is done.
        readable = text.size() + simdjson::SIMDJSON_PADDING;
        buffer_.clear();
        if (!buffer_.append(text, simdjson::SIMDJSON_PADDING)) return false;
        bytes = buffer_.view().data();
    }
    // Allocates only for a parser without this depth, such as a fresh one, or for a longer line
    // than before. Capacity never shrinks here: a first line of 1,000 bytes gets 4,096, one of
    // 10,000 raises it to 10,000, and later short lines reuse that.
    if (parser_.max_depth() != static_cast<std::size_t>(MAX_DEPTH) + 8 || parser_.capacity() < text.size()) {
        std::size_t capacity = std::max(text.size(), parser_.capacity());
        if (parser_.allocate(std::max<std::size_t>(capacity, 4096), static_cast<std::size_t>(MAX_DEPTH) + 8)) return false;
    }
    return !parser_.iterate(bytes, text.size(), readable).get(document_);
}

bool LineParser::begin(std::string_view line, od::object& out, std::size_t slack) {
    // The store is shared by both of the thread's parsers, so a begin on either one ends the views
    // that string_value and field_key made by hand. begin_value leaves the store alone, so it can
    // run while the first line's views are in use.
    lossy_texts().clear();
    if (!load(line, slack)) return false;
    return !document_.get_object().get(out);
}

bool LineParser::begin_value(std::string_view text, od::value& out) {
    // Wrapped in an array so that a scalar can be read as a value too.
    std::string wrapped;
    wrapped.reserve(text.size() + 2);
    wrapped += '[';
    wrapped += text;
    wrapped += ']';
    // A slack of zero forces the padded copy, which is needed because `wrapped` is gone when this
    // returns while `out` is still to be read.
    if (!load(wrapped, 0)) return false;
    if (document_.get_array().get(array_)) return false;
    auto first = array_.begin();
    if (first.error()) return false;
    od::array_iterator it = first.value_unsafe();
    // Empty text becomes `[]`, which has no first element, so it fails here. Only that first
    // element is looked at, so `text` must be a single value, such as capture gives.
    if (it == array_.end().value_unsafe()) return false;
    return !(*it).get(out);
}

// The parser reports a location while text is left and an error once the document is used up, so
// the error is the good case. Members not yet read count as text left: read the object to its end
// first.
bool LineParser::at_end() { return document_.current_location().error() != simdjson::SUCCESS; }

void LineParser::release_if_large() {
    constexpr std::size_t kept = 4 << 20;
    if (buffer_.capacity() <= kept && parser_.capacity() <= kept) return;
    // The document and array refer into the parser, so they are reset before it is replaced.
    // Values and views taken from this parser end here; the next load allocates anew.
    document_ = od::document();
    array_ = od::array();
    parser_ = od::parser();
    buffer_.release();
}

LineParser& LineParser::for_this_thread() {
    // One parser for each thread, reused from line to line to save its allocations. Starting
    // another line on it ends what was read from the one before.
    thread_local LineParser parser;
    return parser;
}

LineParser& LineParser::spare_for_this_thread() {
    thread_local LineParser parser;
    return parser;
}

}  // namespace kavo::sessions::record_json
