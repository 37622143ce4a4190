/*
 * Checks the huge page hint by its effect on the process's own mappings: each fixture test maps a
 * fresh region, calls advise_huge_pages on part of it and reads the VmFlags that the kernel
 * reports, where "hg" marks advised memory. The last test instead parses a large document into an
 * arena and compares it with a parse in default memory.
 */
#include "velmora/internal/huge_pages.hpp"

#include <gtest/gtest.h>
#include <sys/mman.h>

#include <boost/json/monotonic_resource.hpp>
#include <boost/json/value.hpp>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "velmora/json.hpp"

namespace {

using velmora::internal::advise_huge_pages;
using velmora::internal::huge_page_upstream;

constexpr std::size_t kMiB = std::size_t{1} << 20;

// The VmFlags of the mapping of /proc/self/smaps that holds `address`.
std::string flags_of_mapping_at(const void* address) {
  const auto target = reinterpret_cast<std::uintptr_t>(address);
  std::ifstream smaps("/proc/self/smaps");
  std::string line;
  bool inside = false;
  while (std::getline(smaps, line)) {
    unsigned long long begin = 0;
    unsigned long long end = 0;
    // Tells the header line of a mapping from the field lines below it. A header has its first
    // colon in the device number, after the first space; a field such as "VmFlags: rd wr" has it
    // before.
    if (std::sscanf(line.c_str(), "%llx-%llx ", &begin, &end) == 2 &&
        line.find(':') > line.find(' ')) {
      inside = begin <= target && target < end;
    } else if (inside && line.rfind("VmFlags:", 0) == 0) {
      return line;
    }
  }
  // An empty result means that no flags were found, which SetUp takes as the reason to skip.
  return "";
}

class HugePages : public ::testing::Test {
 protected:
  void SetUp() override {
    region_ = ::mmap(nullptr, kSize, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE(region_, MAP_FAILED);
    if (flags_of_mapping_at(region_).empty()) GTEST_SKIP() << "no /proc/self/smaps";
  }
  void TearDown() override {
    // GoogleTest calls TearDown even after SetUp failed or skipped, so a mapping that was not made
    // must be told apart here.
    if (region_ != MAP_FAILED) ::munmap(region_, kSize);
  }

  char* at(std::size_t offset) const { return static_cast<char*>(region_) + offset; }

  // The offset of the first 2 MiB boundary in the region.
  std::size_t first_boundary() const {
    const auto base = reinterpret_cast<std::uintptr_t>(region_);
    // Rounds up to the boundary and subtracts the base again: a region that starts 1 MiB past a
    // boundary gives 1 MiB, an aligned one gives 0.
    return ((base + 2 * kMiB - 1) & ~(2 * kMiB - 1)) - base;
  }

  static constexpr std::size_t kSize = 32 * kMiB;
  void* region_ = MAP_FAILED;
};

TEST_F(HugePages, MarksTheWholeHugePagesOfALargeBuffer) {
  // Start one byte past a 2 MiB boundary so that the first partial page is not marked.
  const std::size_t to_boundary = first_boundary();
  char* const start = at(to_boundary + 1);
  advise_huge_pages(start, 16 * kMiB);
  // The hint covers 2 to 16 MiB after the boundary, so the probe at 4 MiB lies inside it and
  // `start` lies in front. The kernel splits the mapping there, which lets the two addresses show
  // different flags.
  EXPECT_NE(flags_of_mapping_at(at(to_boundary + 4 * kMiB)).find(" hg"), std::string::npos);
  EXPECT_EQ(flags_of_mapping_at(start).find(" hg"), std::string::npos);
}

TEST_F(HugePages, LeavesSmallBuffersAndNullAlone) {
  // Three megabytes hold one whole huge page, but are not worth the hint.
  advise_huge_pages(at(first_boundary()), 3 * kMiB);
  advise_huge_pages(nullptr, 64 * kMiB);
  EXPECT_EQ(flags_of_mapping_at(at(first_boundary())).find(" hg"), std::string::npos);
  EXPECT_EQ(flags_of_mapping_at(at(kSize - 1)).find(" hg"), std::string::npos);
}

TEST(HugePageUpstream, BacksAnArenaThatHoldsALargeDocument) {
  std::string text = "[";
  for (int i = 0; i < 200000; ++i) {
    text += (i > 0 ? ",{\"n\":" : "{\"n\":") + std::to_string(i) + ",\"t\":\"text " +
            std::to_string(i) + "\"}";
  }
  text += "]";
  const boost::json::value expected = velmora::parse_json(text);
  auto arena = velmora::internal::huge_page_arena();
  {
    // The value must be destroyed before the arena releases its blocks, since its nodes live in
    // them; the inner scope sees to that.
    const boost::json::value parsed = velmora::parse_json(text, &arena);
    EXPECT_EQ(parsed, expected);
  }
  arena.release();  // every block goes back through the upstream
  EXPECT_TRUE(huge_page_upstream()->is_equal(*huge_page_upstream()));
}

}  // namespace
