/*
 * Hands print jobs and printer queries to a command runner and logs the outcome. The runner is a
 * parameter, RunCommand or whatever a test passes, so lp and lpstat never need to run in tests.
 */
#include "player/print_queue.h"

#include <sstream>

#include "core/log.h"

namespace zel {

namespace {

std::string Describe(const TCommandRun& run) {
  if (run.status == TCommandStatus::NotStarted) return "it could not be started";
  return "it ended with code " + std::to_string(run.exitCode);
}

}  // namespace

bool SendPrintJob(const TPrintJob& job, const TCommandRunner& run) {
  const TCommandRun result = run(job.command, job.document);
  if (result.status != TCommandStatus::Succeeded) {
    // A job that fails is only logged; the caller learns of it from the false return.
    Log().Write("Print: " + job.command.front() + " did not take the job: " + Describe(result));
    return false;
  }
  Log().Write("Print: the slide went to the printer");
  return true;
}

std::vector<std::string> ListPrinters(const TCommandRunner& run) {
  // The output is read as one printer per line; trailing spaces and carriage returns are cut and
  // blank lines dropped. A failed run gives an empty list.
  const TCommandRun result = run({"lpstat", "-e"}, {});
  std::vector<std::string> printers;
  if (result.status != TCommandStatus::Succeeded) {
    Log().Write("Print: the printers cannot be listed: lpstat " + Describe(result));
    return printers;
  }
  std::istringstream lines(result.output);
  for (std::string line; std::getline(lines, line);) {
    while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.pop_back();
    if (!line.empty()) printers.push_back(line);
  }
  return printers;
}

}  // namespace zel
