/*
 * Serves memory blocks from operator new and asks the kernel to back the large ones with huge
 * pages before the caller writes to them. One static resource serves the whole process, and the
 * hint does nothing where MADV_HUGEPAGE is not defined.
 */
#include "velmora/internal/huge_pages.hpp"

#include <sys/mman.h>

#include <cstdint>
#include <new>

namespace velmora::internal {
namespace {

constexpr std::uintptr_t kHugePage = std::uintptr_t{2} << 20;
constexpr std::size_t kWorthIt = std::size_t{4} << 20;

class HugePageUpstream final : public boost::json::memory_resource {
  void* do_allocate(std::size_t bytes, std::size_t alignment) override {
    void* block = ::operator new(bytes, std::align_val_t(alignment));
    advise_huge_pages(block, bytes);
    return block;
  }
  // Unsized: boost::json::monotonic_resource does not always hand back the
  // size it asked for.
  void do_deallocate(void* block, std::size_t, std::size_t alignment) override {
    ::operator delete(block, std::align_val_t(alignment));
  }
  bool do_is_equal(const boost::json::memory_resource& other) const noexcept override {
    return this == &other;
  }
};

}  // namespace

boost::json::memory_resource* huge_page_upstream() noexcept {
  static HugePageUpstream upstream;
  return &upstream;
}

void advise_huge_pages(const void* data, std::size_t size) noexcept {
#ifdef MADV_HUGEPAGE
  if (data == nullptr || size < kWorthIt) return;
  const auto begin = reinterpret_cast<std::uintptr_t>(data);
  // Rounds the start up and the end down, so memory outside the buffer is not marked. A 5 MiB
  // buffer that starts 1 MiB past a boundary covers 1 to 6 MiB, of which 2 to 6 MiB gets the hint.
  const std::uintptr_t first = (begin + kHugePage - 1) & ~(kHugePage - 1);
  const std::uintptr_t last = (begin + size) & ~(kHugePage - 1);
  if (first >= last) return;
  ::madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE);
#else
  (void)data;
  (void)size;
#endif
}

}  // namespace velmora::internal
