#pragma once
// The receive step: finds the sensor's answer in the bytes that arrived after a request. Pure
// functions over byte buffers, no port, so that every case can be tested from memory.
//
// Many RS-485 adapters return every byte sent (the line's echo), so what arrives may begin with the
// request itself. Noise may come ahead of the answer, and an adapter whose transceiver turns round
// too slowly may lose the answer's start byte. The search skips the echo, drops bytes ahead of the
// start byte, and takes an answer whose start byte is missing when everything else checks.
#include <cstddef>
#include <cstdint>
#include <span>

#include "link/Frame.h"

namespace naru {

/// What the program has learned of the line's echo on the open port.
enum class LineEcho : std::uint8_t {
  Unknown,  ///< nothing yet (a port just opened)
  Echoes,   ///< the last answer came behind the echo of its request
  Quiet,    ///< the last answer came without an echo
};

/// The search's verdict on the bytes received so far.
struct AnswerSearch {
  enum class Result : std::uint8_t {
    NeedMore,     ///< no answer yet; more bytes may complete one
    Found,        ///< a checked answer (see `begin` and `startRestored`)
    NoAnswer,     ///< the line is quiet and nothing that arrived is an answer
    BadChecksum,  ///< the line is quiet; the first complete frame had a wrong checksum
    WrongFmt,     ///< the line is quiet; the first complete frame had a right checksum but another fmt
  };
  Result result = Result::NeedMore;
  /// Where the answer starts among the received bytes. With `startRestored`, the start byte was
  /// lost and the answer's bytes from its address on start here.
  std::size_t begin = 0;
  bool startRestored = false;
  /// The received bytes begin with the whole request: the line's echo.
  bool echoed = false;
  /// Bytes are arriving: the interval limit between bytes applies. False before the first byte
  /// and in the pause between a whole echo and the answer (the sensor may take its time).
  bool answerBegun = false;
  /// At least this many more bytes are needed before the verdict can change (1 or more). While
  /// the bytes could still be the echo, 1: the next byte may part from the request.
  std::size_t need = 1;
};

/// Looks for the answer to `request` (a whole request frame) with `n` payload bytes and code
/// `fmt` in `received`. `echo` is what the port has shown so far: an answer that could also be
/// the echo of its request is taken only where the line is known not to echo. `lineQuiet` says
/// that no more bytes will come (the read's limits ran out); only then is a shorter reading of
/// ambiguous bytes taken, and a failure named.
[[nodiscard]] AnswerSearch FindAnswer(std::span<const std::uint8_t> received, std::span<const std::uint8_t> request,
                                      std::uint16_t n, std::uint8_t fmt, LineEcho echo, bool lineQuiet) noexcept;

/// The verdict on the bytes received after a bootloader message `sent`.
struct AcknowledgementSearch {
  bool found = false;
  std::uint8_t reply = 0;  ///< the acknowledgement or refusal, when found
  bool echoed = false;
  bool answerBegun = false;  ///< as in AnswerSearch
  std::size_t need = 1;
};

/// Looks for the bootloader's reply behind the echo of `sent`: the first byte after it, whatever
/// it is. A reply that is `ack` or `nack` and also the message's first byte is taken for the reply
/// only on a line known not to echo. `lineQuiet` as for FindAnswer.
[[nodiscard]] AcknowledgementSearch FindAcknowledgement(std::span<const std::uint8_t> received,
                                                        std::span<const std::uint8_t> sent, std::uint8_t ack,
                                                        std::uint8_t nack, LineEcho echo, bool lineQuiet) noexcept;

/// What an answer found this way tells of the line: Echoes or Quiet; Unknown when it cannot tell.
[[nodiscard]] LineEcho EchoLearned(bool echoed, std::span<const std::uint8_t> received,
                                   std::span<const std::uint8_t> request) noexcept;

}  // namespace naru
