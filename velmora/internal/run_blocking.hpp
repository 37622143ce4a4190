// File: running a pending operation to completion, blocking the caller.
//
// The blocking form of every network operation is its pending form run this
// way: on the io_context of its facade (velmora/internal/client.hpp), so the
// connections that facade keeps serve one call after another; or, where no
// facade is at hand, on a fresh io_context of its own.
#pragma once

#include <boost/asio/awaitable.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/io_context.hpp>
#include <exception>
#include <optional>
#include <utility>

namespace velmora::internal {

/**
 * Runs `operation` on `context` until it is done; returns its result or
 * rethrows its failure. The context must not be running already.
 */
template <class T>
T run_blocking(boost::asio::io_context& context, boost::asio::awaitable<T> operation) {
  std::exception_ptr failure;
  std::optional<T> result;
  boost::asio::co_spawn(context, std::move(operation), [&](std::exception_ptr error, T value) {
    failure = error;
    if (!error) result.emplace(std::move(value));
  });
  context.restart();
  context.run();
  if (failure) std::rethrow_exception(failure);
  return std::move(*result);
}

/** Runs `operation` on `context` until it is done; rethrows its failure. */
inline void run_blocking(boost::asio::io_context& context, boost::asio::awaitable<void> operation) {
  std::exception_ptr failure;
  boost::asio::co_spawn(context, std::move(operation),
                        [&](std::exception_ptr error) { failure = error; });
  context.restart();
  context.run();
  if (failure) std::rethrow_exception(failure);
}

/** Runs `operation` on a new io_context; returns its result or rethrows its failure. */
template <class T>
T run_blocking(boost::asio::awaitable<T> operation) {
  boost::asio::io_context context;
  return run_blocking(context, std::move(operation));
}

/** Runs `operation` on a new io_context; rethrows its failure. */
inline void run_blocking(boost::asio::awaitable<void> operation) {
  boost::asio::io_context context;
  run_blocking(context, std::move(operation));
}

}  // namespace velmora::internal
