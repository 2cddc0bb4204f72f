#pragma once
// Shared state handed to command bodies by type, registered once at start-up.
#include <memory>
#include <mutex>
#include <typeindex>
#include <unordered_map>

namespace kavo {

class StateRegistry {
public:
    // A second registration of the same type keeps the first.
    template <class T>
    bool manage(std::shared_ptr<T> value) {
        std::lock_guard lock(mutex_);
        return entries_.emplace(std::type_index(typeid(T)), std::static_pointer_cast<void>(std::move(value))).second;
    }

    template <class T>
    std::shared_ptr<T> get() const {
        std::lock_guard lock(mutex_);
        auto it = entries_.find(std::type_index(typeid(T)));
        if (it == entries_.end()) return nullptr;
        return std::static_pointer_cast<T>(it->second);
    }

private:
    mutable std::mutex mutex_;
    std::unordered_map<std::type_index, std::shared_ptr<void>> entries_;
};

}  // namespace kavo
