// File: backing large buffers with transparent huge pages.
//
// Filling a fresh buffer of hundreds of megabytes costs one page fault per
// 4 KiB page, and on virtual machines a fault is expensive: touching 100 MB
// can take longer than parsing it. Where the kernel offers transparent huge
// pages on request, a buffer marked before it is first written faults once
// per 2 MiB instead.
#pragma once

#include <boost/json/memory_resource.hpp>
#include <boost/json/monotonic_resource.hpp>
#include <cstddef>

namespace velmora::internal {

/**
 * Hints that the whole 2 MiB pages inside [data, data + size) should be huge
 * pages. Only a hint: buffers below a few megabytes are left alone, and
 * failures (no huge pages, memory not from mmap) are ignored.
 */
void advise_huge_pages(const void* data, std::size_t size) noexcept;

/**
 * A process-wide memory resource that takes blocks from operator new and
 * marks the large ones with advise_huge_pages. Meant as the upstream of a
 * boost::json::monotonic_resource that holds a large document: its blocks
 * grow geometrically, so nearly all of the document lies in huge pages.
 */
boost::json::memory_resource* huge_page_upstream() noexcept;

/**
 * An arena for one large document that is dropped whole: a
 * boost::json::monotonic_resource over huge_page_upstream().
 * Example: auto memory = huge_page_arena(); parse_json(text, &memory);
 */
inline boost::json::monotonic_resource huge_page_arena() {
  return boost::json::monotonic_resource(std::size_t{1} << 20, huge_page_upstream());
}

}  // namespace velmora::internal
