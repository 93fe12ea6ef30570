// Talking to the print system through its commands: a job goes to lp, the
// printers come from lpstat. A print system that is missing or refuses
// leaves a log line and nothing else: the show goes on.
#pragma once

#include <string>
#include <vector>

#include "player/print_command.h"
#include "player/print_job.h"

namespace zel {

// Whether lp took the job.
bool SendPrintJob(const TPrintJob& job, const TCommandRunner& run);

// The queues' names (lpstat -e), one a line; none when lpstat is missing
// or fails.
std::vector<std::string> ListPrinters(const TCommandRunner& run);

}  // namespace zel
