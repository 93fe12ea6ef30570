// What printing a picture hands to the print system: the one-page document
// and the lp command that queues it, the document on lp's standard input.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "imaging/pdf_writer.h"
#include "player/print_paper.h"

namespace zel {

// The job's name in the queue and the document's title.
inline constexpr char kPrintTitle[] = "Slideshow";

struct TPrintJob {
  std::vector<uint8_t> document;
  // The program and its arguments, for starting without a shell.
  std::vector<std::string> command;
};

// The picture fitted on the paper, turned as its shape asks; to the printer
// when one was chosen, else to the system's default. Nothing for a picture
// without pixels.
std::optional<TPrintJob> MakePrintJob(const TPdfPicture& picture, TPaper paper, const std::string& printer);

}  // namespace zel
