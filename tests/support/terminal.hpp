// File: pseudo-terminals for tests of what the tool shows on a terminal.
//
// Progress and prompts behave differently on a terminal than on a pipe; these
// helpers give a test a pseudo-terminal to play the terminal's side, and run
// the binary with its standard error on one.
#pragma once

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "tests/support/process.hpp"

namespace velmora::testing {

/**
 * A new pseudo-terminal, both ends open until destruction. Output processing
 * is off on the terminal side, so what is written there arrives unchanged
 * ("\n" stays "\n").
 */
class PseudoTerminal {
 public:
  PseudoTerminal();
  ~PseudoTerminal();
  PseudoTerminal(const PseudoTerminal&) = delete;
  PseudoTerminal& operator=(const PseudoTerminal&) = delete;

  /** The side the test reads what was shown. */
  int master() const { return master_; }
  /** The side the code under test writes to; isatty() is true for it. */
  int terminal() const { return terminal_; }
  /** Closes the terminal side (a child holding its own copy keeps it open). */
  void close_terminal();

  /** Everything shown so far, waiting until nothing new arrives for `quiet_ms`. */
  std::string shown(int quiet_ms = 50) const;

 private:
  int master_ = -1;
  int terminal_ = -1;
};

/**
 * run_binary, but with standard error on a pseudo-terminal: `err` of the
 * result is everything the terminal showed, byte for byte.
 */
RunResult run_binary_on_terminal(const std::vector<std::string>& arguments,
                                 const std::filesystem::path& working_directory,
                                 const std::string& input = "",
                                 const std::map<std::string, std::string>& environment = {});

}  // namespace velmora::testing
