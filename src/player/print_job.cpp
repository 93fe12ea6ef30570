#include "player/print_job.h"

#include "player/print_fitting.h"

namespace zel {

std::optional<TPrintJob> MakePrintJob(const TPdfPicture& picture, TPaper paper, const std::string& printer) {
  if (picture.width <= 0 || picture.height <= 0) return std::nullopt;
  const TPageSize page = OrientedPage(paper, picture.width, picture.height);
  TPrintJob job;
  job.document = WriteSinglePicturePdf(page.width, page.height, picture, FitOnPage(picture.width, picture.height, page),
                                       kPrintTitle);
  job.command = {"lp"};
  if (!printer.empty()) job.command.insert(job.command.end(), {"-d", printer});
  // "--" ends the options, so nothing after could be taken for one; with no
  // file named, lp reads the document from its standard input.
  job.command.insert(job.command.end(), {"-t", kPrintTitle, "--"});
  return job;
}

}  // namespace zel
