#pragma once
// The asynchronous runtime: two thread pools, with timers on their executors.
// Work that waits on the network (service calls, translation streams, update
// downloads) runs on a pool of its own, so that however many of those stall,
// the session commands and the other local work never wait behind them.
#include <functional>

#include <asio/thread_pool.hpp>

namespace kavo::runtime {

// Local work: the session commands, reading files, the window's tasks.
asio::thread_pool& pool();
void spawn(std::function<void()> task);

// Work that waits on the network.
inline constexpr unsigned NETWORK_THREADS = 32;
asio::thread_pool& network_pool();
void spawn_network(std::function<void()> task);

// Streams the service may hold open for minutes, or never start (the
// translations): they take at most STREAM_THREADS of the network pool's
// threads at once, so that the account's calls always find one however many
// stall.
inline constexpr unsigned STREAM_THREADS = 24;
void spawn_stream(std::function<void()> task);

}  // namespace kavo::runtime
