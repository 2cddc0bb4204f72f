// Records read by a table of fields: presence rules, repeats, types, the
// array form and the first failure in table order.
#include <gtest/gtest.h>

#include "base/json_fields.h"

namespace kavo {
namespace {

enum class Tone { low, high };

// The initial values are what a field absent from the input keeps, since read starts from a fresh
// Record{}.
struct Record {
    std::string name = "start";
    std::optional<std::string> note;
    std::string kept = "kept";
    Tone tone = Tone::low;
    std::vector<std::string> tags;
};

// Text outside the pairs fails with a message that lists the names in the order given here, as in
// "expected `low` or `high`".
JsonRead<Tone> read_tone(const JsonNode& node) {
    static constexpr std::pair<std::string_view, Tone> tones[] = {{"low", Tone::low}, {"high", Tone::high}};
    return read_variant(node, tones);
}

// The order of the table matters: it gives the position of each field in the array form. A field
// without a presence rule, here name, must be there; note may also be null; the others may be
// absent but not null.
JsonRead<Record> read(std::string_view text, RecordForm form = RecordForm::object) {
    static const JsonFields<Record> fields = {
        text_field("name", &Record::name),
        text_field("note", &Record::note, FieldPresence::absent_or_null),
        text_field("kept", &Record::kept, FieldPresence::may_be_absent),
        value_field("tone", &Record::tone, &read_tone, FieldPresence::may_be_absent),
        list_field("tags", &Record::tags, &read_string, FieldPresence::may_be_absent),
    };
    auto node = parse_json_document(text);
    // A parse failure goes out as the same kind of error as a failed field, so the tests can read
    // both through text().
    if (!node) return unexpected(std::move(node.error()));
    return read_fields(*node, "struct Record", fields, Record{}, form);
}

TEST(JsonFields, ReadsByTheTable) {
    // The keys stand in another order than the table's, and a key the table does not know is
    // ignored, even when it is repeated.
    auto full = read(R"({"tags":["a","b"],"name":"n","note":"x","kept":"k","tone":"high","other":1,"other":2})");
    ASSERT_TRUE(full) << full.error().text();
    EXPECT_EQ(full->name, "n");
    EXPECT_EQ(full->note, "x");
    EXPECT_EQ(full->kept, "k");
    EXPECT_EQ(full->tone, Tone::high);
    EXPECT_EQ(full->tags, (std::vector<std::string>{"a", "b"}));

    auto least = read(R"({"name":"n","note":null})");
    ASSERT_TRUE(least);
    EXPECT_EQ(least->note, std::nullopt);
    EXPECT_EQ(least->kept, "kept");

    // Elements are taken by position: "n", null and "k" go to name, note and kept. The array may
    // stop there because tone and tags may be absent.
    auto array = read(R"(["n", null, "k"])", RecordForm::object_or_sequence);
    ASSERT_TRUE(array) << array.error().text();
    EXPECT_EQ(array->kept, "k");
}

TEST(JsonFields, FailuresInTableOrder) {
    // The column is where the reader stood when the failure was found. A missing name shows only
    // at the closing brace, the 12th character of {"note":"x"}, while a wrong type shows at the
    // end of the value itself, such as column 9 for the 1 in {"name":1.
    const std::pair<const char*, const char*> cases[] = {
        {R"({"note":"x"})", "missing field `name` at line 1 column 12"},
        {R"({"name":"a","name":"b"})", "duplicate field `name` at line 1 column 23"},
        {R"({"name":1,"note":2})", "invalid type: integer `1`, expected a string at line 1 column 9"},
        {R"({"name":"a","kept":null})", "invalid type: null, expected a string at line 1 column 23"},
        {R"({"name":"a","tone":"mid"})", "unknown variant `mid`, expected `low` or `high` at line 1 column 24"},
        {R"({"name":"a","tags":{}})", "invalid type: map, expected a sequence at line 1 column 21"},
        {R"({"name":"a","tags":["x",2]})", "invalid type: integer `2`, expected a string at line 1 column 25"},
        {R"(["n"])", "invalid type: sequence, expected struct Record at line 1 column 5"},
        {"\"n\"", "invalid type: string \"n\", expected struct Record at line 1 column 3"},
        {"{\"name\":\"\xff\"}", "invalid unicode code point at line 1 column 10"},
    };
    for (const auto& [text, error] : cases) {
        auto record = read(text);
        ASSERT_FALSE(record) << text;
        EXPECT_EQ(record.error().text(), error) << text;
    }
    // The table has five fields, so a sixth element is refused though the five before it are good.
    // The empty array fails for want of the required name, and is also reported by its length.
    auto too_long = read(R"(["n",null,"k","low",[],1])", RecordForm::object_or_sequence);
    ASSERT_FALSE(too_long);
    EXPECT_EQ(too_long.error().message, "invalid length 6, expected struct Record with 5 elements");
    auto too_short = read(R"([])", RecordForm::object_or_sequence);
    ASSERT_FALSE(too_short);
    EXPECT_EQ(too_short.error().message, "invalid length 0, expected struct Record with 5 elements");
}

}  // namespace
}  // namespace kavo
