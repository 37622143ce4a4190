// File: running a pending operation to completion on an event loop of its own.
//
// The blocking form of every network operation is its pending form run this
// way: a fresh io_context per call, so blocking calls share nothing but the
// session state and never overlap.
#pragma once

#include <boost/asio/awaitable.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/io_context.hpp>
#include <exception>
#include <optional>
#include <utility>

namespace velmora::internal {

/** Runs `operation` on a new io_context; returns its result or rethrows its failure. */
template <class T>
T run_blocking(boost::asio::awaitable<T> operation) {
  boost::asio::io_context context;
  std::exception_ptr failure;
  std::optional<T> result;
  boost::asio::co_spawn(context, std::move(operation), [&](std::exception_ptr error, T value) {
    failure = error;
    if (!error) result.emplace(std::move(value));
  });
  context.run();
  if (failure) std::rethrow_exception(failure);
  return std::move(*result);
}

/** Runs `operation` on a new io_context; rethrows its failure. */
inline void run_blocking(boost::asio::awaitable<void> operation) {
  boost::asio::io_context context;
  std::exception_ptr failure;
  boost::asio::co_spawn(context, std::move(operation),
                        [&](std::exception_ptr error) { failure = error; });
  context.run();
  if (failure) std::rethrow_exception(failure);
}

}  // namespace velmora::internal
