// A composite member's file: opened through the owner, identified and
// given a decoder that delivers the global output format.
#include <exception>

#include "audio/composite_converter.h"
#include "audio/decoder_factory.h"
#include "audio/media_info_extractor.h"
#include "audio/wave_out.h"
#include "core/log.h"

namespace zel {

TCompositeItem2::~TCompositeItem2() { CloseMember(); }

bool TCompositeItem2::OpenMember(const TCompositeStreamOwner& owner, std::string& failure) {
  CloseMember();
  fCloser = owner.Closer;
  failure.clear();
  try {
    TMediaInfo info;
    fStream = StreamWrapper().Open(FileName, owner.Opener);
    if (!fStream) {
      failure = "not opened";
    } else if (!TMediaInfoExtractor().Identify(*fStream, FileName, info)) {
      failure = "not identified";
    } else {
      if (info.Kind == TMediaKind::Mpeg && info.MpegInRiff) {
        // The MPEG data of a WAV file reads as a plain MPEG stream.
        StreamWrapper().Close(std::move(fStream), fCloser);
        fStream = StreamWrapper().OpenShifted(FileName, info.DataOffset, owner.Opener);
        info.DataOffset = 0;
      }
      if (fStream) Decoder = CreateDecoder(fStream.get(), FileName, info);
      if (!Decoder || !Decoder->Open(info)) {
        failure = "no decoder";
      } else {
        Decoder->SetTargetFormat(GlobalOutputFormat());
        Opened = true;
        return true;
      }
    }
  } catch (const std::exception& e) {
    failure = e.what();
  }
  CloseMember();
  return false;
}

void TCompositeItem2::CloseMember() {
  Opened = false;
  StartInChunk = -1;
  Decoder.reset();
  if (!fStream) return;
  try {
    StreamWrapper().Close(std::move(fStream), fCloser);
  } catch (const std::exception& e) {
    Log().Write("Composite member not closed: " + QuoteShowText(TStringView(FileName)) + ": " + e.what());
  }
  fStream.reset();
}

}  // namespace zel
