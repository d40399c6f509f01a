// Stopping a normalize part-way. The sample data is read, scaled and written
// in pieces, and before each piece the call's stop token is looked at: a stop
// asked for ends the call there, with NormStopped, and its copy goes.
#pragma once

#include <cstddef>
#include <functional>
#include <stop_token>

#include "Normalizer/norm_error.h"

namespace tovrnorm {

// The size of a piece: small enough that a stop ends the call within moments
// even on a slow disk.
inline constexpr size_t kStopPiece = size_t{16} << 20;

// What a stopped call raises.
class NormStopped : public NormError {
 public:
  NormStopped() : NormError(18, "Normalizing stopped", "tovrNormalizer.NormControl") {}
};

// Called before each piece: raises NormStopped when `stop` has been asked to
// stop.
void BeforePiece(const std::stop_token& stop);

// For the tests: `hook` is called with the call's token before each piece,
// on the thread that normalizes, before the token is looked at. An empty
// hook ends it.
void setBeforeEachPiece(std::function<void(const std::stop_token&)> hook);

}  // namespace tovrnorm
