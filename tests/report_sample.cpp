// Writes the report of the tests' made-up archive, for scripts/report-screenshot.sh:
//
//   velmora-report-sample OUT_DIR [STATS_JSON] [--empty | --one-player]
//
// OUT_DIR gets report.html and matches.csv; STATS_JSON (raw or cleaned) gives
// Kestrel#4820175 a lifetime snapshot. The archive is the browser test's (four players);
// --one-player gives 300 matches of Kestrel#4820175 alone, the size of the
// demo's archive; --empty none at all.
#include <cstring>
#include <iostream>
#include <string>

#include "tests/support/made_up_matches.hpp"
#include "tool/report/report_files.hpp"
#include "tool/store/files.hpp"

int main(int argc, char** argv) {
  if (argc < 2) {
    std::cerr << "usage: velmora-report-sample OUT_DIR [STATS_JSON] [--empty | --one-player]\n";
    return 2;
  }
  try {
    bool empty = false;
    bool one_player = false;
    std::optional<boost::json::value> stats;
    for (int i = 2; i < argc; ++i) {
      if (std::strcmp(argv[i], "--empty") == 0) {
        empty = true;
      } else if (std::strcmp(argv[i], "--one-player") == 0) {
        one_player = true;
      } else {
        stats = velmora::tool::read_json_file(argv[i]);
      }
    }
    using velmora::testing::kLastStart;
    std::vector<velmora::tool::ArchivedMatch> matches;
    if (one_player) {
      matches = velmora::testing::made_up_matches("Kestrel#4820175", 300, kLastStart, 1);
    } else if (!empty) {
      matches = velmora::testing::report_test_archive(kLastStart);
    }
    velmora::tool::SnapshotsByPlayer snapshots;
    if (stats) snapshots["Kestrel#4820175"] = {velmora::testing::snapshot_of(*stats, kLastStart)};
    const velmora::tool::ReportSummary summary =
        velmora::tool::write_report_files(matches, snapshots, argv[1], kLastStart + 3600);
    std::cout << velmora::tool::report_line(summary) << '\n';
    return 0;
  } catch (const std::exception& error) {
    std::cerr << "velmora-report-sample: error: " << error.what() << '\n';
    return 1;
  }
}
