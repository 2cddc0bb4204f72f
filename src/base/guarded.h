#pragma once
// One value behind a mutex of its own: the value is reachable only through a
// held lock.
#include <mutex>
#include <utility>

namespace kavo {

template <class T>
class Locked {
public:
    Locked(std::mutex& mutex, T& value) : lock_(mutex), value_(&value) {}
    T& operator*() const { return *value_; }
    T* operator->() const { return value_; }

private:
    std::unique_lock<std::mutex> lock_;
    T* value_;
};

template <class T>
class Guarded {
public:
    Guarded() = default;
    explicit Guarded(T value) : value_(std::move(value)) {}
    Guarded(const Guarded&) = delete;
    Guarded& operator=(const Guarded&) = delete;

    Locked<T> lock() { return Locked<T>(mutex_, value_); }

private:
    std::mutex mutex_;
    T value_{};
};

}  // namespace kavo
