#pragma once
// A value or an error: how failures travel through the core.
#include <type_traits>
#include <utility>
#include <variant>

namespace kavo {

template <class E>
struct Unexpected {
    E error;
};

template <class E>
Unexpected<std::decay_t<E>> unexpected(E&& e) {
    return {std::forward<E>(e)};
}

template <class E>
struct is_unexpected : std::false_type {};
template <class E>
struct is_unexpected<Unexpected<E>> : std::true_type {};

// A result that is dropped unread hides a failure, so the compiler warns.
template <class T, class E>
class [[nodiscard]] Expected {
public:
    Expected(T value) : v_(std::in_place_index<0>, std::move(value)) {}
    // A value that makes a T, as std::expected takes it: lets a T with its
    // own converting constructors (a command's answer) be returned directly.
    template <class U, class = std::enable_if_t<!std::is_same_v<std::decay_t<U>, T> &&
                                                !std::is_same_v<std::decay_t<U>, Expected> &&
                                                !is_unexpected<std::decay_t<U>>::value &&
                                                std::is_constructible_v<T, U&&>>>
    Expected(U&& value) : v_(std::in_place_index<0>, T(std::forward<U>(value))) {}
    template <class F>
    Expected(Unexpected<F> u) : v_(std::in_place_index<1>, E(std::move(u.error))) {}

    bool has_value() const { return v_.index() == 0; }
    explicit operator bool() const { return has_value(); }
    T& value() & { return std::get<0>(v_); }
    const T& value() const& { return std::get<0>(v_); }
    T&& value() && { return std::get<0>(std::move(v_)); }
    T& operator*() & { return value(); }
    const T& operator*() const& { return value(); }
    T* operator->() { return &value(); }
    const T* operator->() const { return &value(); }
    E& error() & { return std::get<1>(v_); }
    const E& error() const& { return std::get<1>(v_); }
    E&& error() && { return std::get<1>(std::move(v_)); }

private:
    std::variant<T, E> v_;
};

// For operations that answer nothing on success.
struct Unit {};

}  // namespace kavo
