#include "link/AnswerSearch.h"

#include <algorithm>

namespace naru {
namespace {

bool StartsWith(std::span<const std::uint8_t> bytes, std::span<const std::uint8_t> prefix) {
  return bytes.size() >= prefix.size() && std::equal(prefix.begin(), prefix.end(), bytes.begin());
}

/// True while every byte received so far could still be the start of the echo of `request`.
bool EchoStillPossible(std::span<const std::uint8_t> received, std::span<const std::uint8_t> request) {
  return received.size() < request.size() && StartsWith(request, received);
}

/// A search for a frame from `from` on: the first complete frame that checks, else the first
/// complete one's failure and what is still needed.
struct FrameScan {
  bool found = false;
  std::size_t begin = 0;
  bool startRestored = false;
  FrameCheck firstFailure = FrameCheck::Ok;  // Ok: no complete frame failed
  std::size_t need = 0;                      // 0: nothing pending
};

FrameScan ScanFrom(std::span<const std::uint8_t> received, std::size_t from, std::uint16_t n, std::uint8_t fmt) {
  const std::size_t length = std::size_t{n} + kFrameOverhead;
  const std::size_t size = received.size();
  FrameScan scan;
  // A frame right at the start is checked whatever its first byte (the start byte and the address
  // are not examined); further on, only from a start byte: what comes ahead of it is noise.
  for (std::size_t p = from; p < size; ++p) {
    if (p != from && received[p] != FRAME_START) continue;
    if (p + length > size) {
      scan.need = p + length - size;  // a later start byte cannot end sooner
      break;
    }
    const FrameCheck check = CheckResponse(received.data() + p, n, fmt);
    if (check == FrameCheck::Ok) {
      scan.found = true;
      scan.begin = p;
      return scan;
    }
    if (scan.firstFailure == FrameCheck::Ok) scan.firstFailure = check;
  }
  // An answer that lost its start byte begins right after the echo with its address. The start
  // byte is known, so the checksum and the fmt code still vouch for the rest.
  if (from < size && received[from] != FRAME_START) {
    if (from + length - 1 <= size) {
      if (CheckResponseWithoutStart(received.data() + from, n, fmt) == FrameCheck::Ok) {
        scan.found = true;
        scan.begin = from;
        scan.startRestored = true;
        return scan;
      }
    } else {
      const std::size_t need = from + length - 1 - size;
      scan.need = scan.need == 0 ? need : std::min(scan.need, need);
    }
  } else if (from >= size) {
    scan.need = length - 1;  // the shortest answer that can still come
  }
  return scan;
}

AnswerSearch Found(const FrameScan& scan, bool echoed) {
  AnswerSearch result;
  result.result = AnswerSearch::Result::Found;
  result.begin = scan.begin;
  result.startRestored = scan.startRestored;
  result.echoed = echoed;
  result.answerBegun = true;
  result.need = 0;
  return result;
}

AnswerSearch::Result Failure(const FrameScan& scan) {
  switch (scan.firstFailure) {
    case FrameCheck::BadChecksum: return AnswerSearch::Result::BadChecksum;
    case FrameCheck::WrongFmt: return AnswerSearch::Result::WrongFmt;
    case FrameCheck::Ok: break;
  }
  return AnswerSearch::Result::NoAnswer;
}

}  // namespace

AnswerSearch FindAnswer(std::span<const std::uint8_t> received, std::span<const std::uint8_t> request, std::uint16_t n,
                        std::uint8_t fmt, LineEcho echo, bool lineQuiet) noexcept {
  const std::size_t length = std::size_t{n} + kFrameOverhead;
  AnswerSearch result;
  if (!lineQuiet && EchoStillPossible(received, request)) {
    // Echo and answer begin alike (start byte, address, fmt): wait until the echo is whole or
    // the bytes part from the request, unless they are already an answer on a line that does not echo.
    if (echo == LineEcho::Quiet && received.size() >= length) {
      const FrameScan direct = ScanFrom(received, 0, n, fmt);
      if (direct.found) return Found(direct, false);
    }
    result.need = 1;                         // any byte may part from the request
    result.answerBegun = !received.empty();  // an echo comes whole: the interval bounds it too
    return result;
  }
  const bool echoed = StartsWith(received, request) && !request.empty();
  if (!echoed) {
    // No echo: the answer, possibly behind noise, from the first byte on.
    const FrameScan direct = ScanFrom(received, 0, n, fmt);
    if (direct.found) return Found(direct, false);
    result.answerBegun = !received.empty();
    if (lineQuiet) result.result = Failure(direct);
    result.need = std::max<std::size_t>(1, direct.need == 0 ? length : direct.need);
    return result;
  }
  const FrameScan behind = ScanFrom(received, request.size(), n, fmt);
  if (behind.found) return Found(behind, true);
  // The bytes could also be an answer that happens to begin like its request. It is taken at once
  // on a line known not to echo; on a line not yet known only once the line has gone quiet and
  // when it is not the request itself (an echo with no answer behind it must never pass for one);
  // on an echoing line never.
  const bool identical = length == request.size();
  if (echo == LineEcho::Quiet || (echo == LineEcho::Unknown && lineQuiet && !identical)) {
    const FrameScan direct = ScanFrom(received, 0, n, fmt);
    if (direct.found) return Found(direct, false);
  }
  result.echoed = true;
  result.answerBegun = received.size() > request.size();
  if (lineQuiet) result.result = Failure(behind);
  result.need = std::max<std::size_t>(1, behind.need == 0 ? length : behind.need);
  return result;
}

AcknowledgementSearch FindAcknowledgement(std::span<const std::uint8_t> received, std::span<const std::uint8_t> sent,
                                          std::uint8_t ack, std::uint8_t nack, LineEcho echo, bool lineQuiet) noexcept {
  AcknowledgementSearch result;
  // On a line known not to echo, a reply byte that happens to be the message's first byte is the reply.
  const bool replyFirst = echo == LineEcho::Quiet && !received.empty() && (received[0] == ack || received[0] == nack);
  if (!lineQuiet && !replyFirst && EchoStillPossible(received, sent)) {
    result.answerBegun = !received.empty();  // an echo comes whole: the interval bounds it too
    return result;                           // any byte may decide
  }
  result.echoed = !replyFirst && !sent.empty() && StartsWith(received, sent);
  const std::size_t from = result.echoed ? sent.size() : 0;
  result.answerBegun = received.size() > from;
  if (received.size() > from) {
    // The first byte behind the echo is the reply, whatever it is: anything but ACK refuses.
    result.found = true;
    result.reply = received[from];
    result.need = 0;
  }
  return result;
}

LineEcho EchoLearned(bool echoed, std::span<const std::uint8_t> received,
                     std::span<const std::uint8_t> request) noexcept {
  if (echoed) return LineEcho::Echoes;
  // An answer that begins like the request could have been either.
  const std::size_t common = std::min(received.size(), request.size());
  if (common > 0 &&
      std::equal(received.begin(), received.begin() + static_cast<std::ptrdiff_t>(common), request.begin()))
    return LineEcho::Unknown;
  return LineEcho::Quiet;
}

}  // namespace naru
