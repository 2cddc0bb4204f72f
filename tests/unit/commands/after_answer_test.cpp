// Steps a body leaves for after its answer run once the reply has it, in
// order, also when the body fails.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "commands/dispatcher.h"
#include "support/recording_reply.h"

namespace kavo::commands {
namespace {

// Notes each answer and each step in one sequence.
class NotingReply : public ReplySlot {
public:
    // Keeps a reference, so the vector has to outlive every reply made with it.
    explicit NotingReply(std::vector<std::string>& seen) : seen_(seen) {}
    // The value is dropped, since what counts is where the answer falls among the steps.
    void resolve(std::string) override { seen_.push_back("answer"); }
    void reject(ordered_json) override { seen_.push_back("rejection"); }

private:
    std::vector<std::string>& seen_;
};

TEST(AfterAnswer, StepsRunAfterTheAnswerInTheirOrder) {
    struct Case {
        const char* name;
        std::vector<std::string> expected;
    };
    std::vector<std::string> seen;
    CommandTable table;
    // Makes a body for one outcome: 0 answers, 1 asks for an argument that is not there, 2 throws.
    // Both steps are left before anything can fail, so they are due in all three cases.
    auto body = [&seen](int outcome) {
        return [&seen, outcome](CommandCall& call) -> CommandAnswer {
            call.after_answer([&seen] { seen.push_back("first"); });
            call.after_answer([&seen] { seen.push_back("second"); });
            // The payload is an empty object, so this call does not return; it leaves the body
            // with an error that becomes the rejection.
            if (outcome == 1) call.text("missing");
            if (outcome == 2) throw std::runtime_error("boom");
            return ordered_json(nullptr);
        };
    };
    table.add("ok", CommandTable::Mode::sync, body(0));
    table.add("bad_args", CommandTable::Mode::sync, body(1));
    table.add("throws", CommandTable::Mode::sync, body(2));
    const Case cases[] = {
        {"ok", {"answer", "first", "second"}},
        {"bad_args", {"rejection", "first", "second"}},
        {"throws", {"rejection", "first", "second"}},
    };
    StateRegistry states;
    for (const Case& c : cases) {
        // The bodies and the replies hold references to this one vector, so it is emptied for each
        // case and not replaced.
        seen.clear();
        Invocation invocation;
        invocation.name = c.name;
        invocation.payload = ordered_json::object();
        invocation.reply = std::make_shared<Reply>(c.name, std::make_shared<NotingReply>(seen));
        ASSERT_TRUE(table.dispatch(invocation, nullptr, states));
        // The commands are sync, so the body, its answer and both steps are over when dispatch
        // returns, and nothing has to be waited for.
        EXPECT_EQ(seen, c.expected) << c.name;
    }
}

}  // namespace
}  // namespace kavo::commands
