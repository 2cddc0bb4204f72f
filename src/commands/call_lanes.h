#pragma once
// Takes the page's calls in the order they came and runs each where it holds
// no other. A call that is quick to read runs at once, where it was taken; a
// large one (an argument of many megabytes to read, its body after it) is
// handed to another thread, and only the later calls of its own order wait
// for it: every other call passes it. Calls of one order thus keep the order
// the page made them in, whatever their size.
//
// Every function runs on the one thread that takes the calls; `to_taker`
// brings the end of a large call back to it.
#include <deque>
#include <functional>
#include <string>
#include <unordered_map>

namespace kavo::commands {

class CallLanes {
public:
    using Post = std::function<void(std::function<void()>)>;
    CallLanes(Post to_taker, Post to_large);
    CallLanes(const CallLanes&) = delete;
    CallLanes& operator=(const CallLanes&) = delete;

    // Takes one call of `order`; `large` when it is to run elsewhere.
    void take(const std::string& order, bool large, std::function<void()> run);
    // Whether a call of `order` would wait now; for tests.
    bool waiting(const std::string& order) const { return held_.count(order) != 0; }

private:
    struct Call {
        bool large = false;
        std::function<void()> run;
    };
    // Runs `call` now or hands it over; true when the order is held by it.
    bool start(const std::string& order, Call call);
    void release(const std::string& order);

    Post to_taker_;
    Post to_large_;
    // The orders a large call holds, with the calls waiting behind it.
    std::unordered_map<std::string, std::deque<Call>> held_;
};

}  // namespace kavo::commands
