#include "velmora/internal/huge_pages.hpp"

#include <sys/mman.h>

#include <cstdint>

namespace velmora::internal {
namespace {

constexpr std::uintptr_t kHugePage = std::uintptr_t{2} << 20;
constexpr std::size_t kWorthIt = std::size_t{4} << 20;

}  // namespace

void advise_huge_pages(const void* data, std::size_t size) noexcept {
#ifdef MADV_HUGEPAGE
  if (data == nullptr || size < kWorthIt) return;
  const auto begin = reinterpret_cast<std::uintptr_t>(data);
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
