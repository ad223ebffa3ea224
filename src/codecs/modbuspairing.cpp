#include "codecs/modbuspairing.h"

#include <algorithm>
#include <deque>
#include <utility>

namespace {

constexpr double kMsPerDay = 86400000.0;

uint64_t Key(uint8_t unit, uint8_t function, std::optional<uint16_t> transaction) {
  uint64_t key = uint64_t(unit) << 8 | (function & 0x7F);
  if (transaction)
    key |= uint64_t(1) << 32 | uint64_t(*transaction) << 16;
  return key;
}

} // namespace

TModbusMessage TModbusPairing::Decode(QByteArrayView message, TModbusDirection direction,
                                      TDateTime time, std::optional<uint16_t> transaction,
                                      uint64_t tag) {
  if (time > 0)
    Expire(time);
  if (message.size() < 2 || direction == TModbusDirection::Request) {
    TModbusMessage decoded = ModbusDecode(message, direction);
    if (decoded.Fault != TModbusFault::NoFunction && !decoded.Exception)
      Keep(Key(decoded.Unit, decoded.Function, transaction), decoded, time, tag);
    return decoded;
  }
  const uint64_t key =
      Key(static_cast<uint8_t>(message[0]), static_cast<uint8_t>(message[1]), transaction);
  const auto waiting = fWaiting.constFind(key);
  if (waiting != fWaiting.constEnd()) {
    TModbusPairedRequest request = waiting->Request;
    if (time > 0 && waiting->Time > 0 && time >= waiting->Time)
      request.Milliseconds = (time - waiting->Time) * kMsPerDay;
    TModbusMessage answer = ModbusDecode(message, TModbusDirection::Response, &request);
    // On a bus the next request may come before any answer: what does not
    // read cleanly as the answer is read on its own.
    TModbusMessage alone;
    if (direction == TModbusDirection::Unknown && answer.Fault != TModbusFault::None)
      alone = ModbusDecode(message, direction);
    if (direction == TModbusDirection::Response || answer.Fault == TModbusFault::None ||
        alone.Direction == TModbusDirection::Response) {
      fWaiting.erase(waiting);
      return answer;
    }
  }
  TModbusMessage decoded = ModbusDecode(message, direction);
  if (direction == TModbusDirection::Unknown && !decoded.Exception &&
      decoded.Direction != TModbusDirection::Response) {
    // Nothing waits for it, so a message that reads both ways opens an
    // exchange.
    decoded.Direction = TModbusDirection::Request;
    Keep(key, decoded, time, tag);
  }
  return decoded;
}

void TModbusPairing::Clear() {
  fWaiting.clear();
  fOrder.clear();
  fDeadlines.clear();
  fTimedOut.clear();
}

void TModbusPairing::SetTimeout(int ms) {
  fTimeoutMs = std::max(ms, 0);
  if (fTimeoutMs == 0)
    fDeadlines.clear();
}

double TModbusPairing::TimeoutDays() const {
  return fTimeoutMs / kMsPerDay;
}

bool TModbusPairing::Live(const TPlace &place) const {
  const auto found = fWaiting.constFind(place.Key);
  return found != fWaiting.constEnd() && found->Serial == place.Serial;
}

void TModbusPairing::Keep(uint64_t key, const TModbusMessage &request, TDateTime time,
                          uint64_t tag) {
  TWaiting &waiting = fWaiting[key];
  waiting.Request = {request.Function, request.Address, request.Count, std::nullopt};
  waiting.Time = time;
  waiting.Serial = ++fSerial;
  const TPlace kept{key, waiting.Serial};
  fOrder.push_back(kept);
  if (time > 0 && fTimeoutMs > 0)
    fDeadlines.push_back({kept, time, tag});
  // A key kept again, or answered, leaves a stale place in the order.
  while (!fOrder.empty() && (!Live(fOrder.front()) || fWaiting.size() > MaxWaiting)) {
    if (Live(fOrder.front()))
      fWaiting.remove(fOrder.front().Key);
    fOrder.pop_front();
  }
  if (fOrder.size() > size_t(2 * MaxWaiting))
    std::erase_if(fOrder, [&](const TPlace &place) { return !Live(place); });
  // The deadlines of answered requests go only when they come to the
  // front: a request that waits long must not let them pile up behind it.
  if (fDeadlines.size() > size_t(2 * MaxWaiting))
    std::erase_if(fDeadlines, [&](const TDeadline &deadline) { return !Live(deadline.Place); });
}

void TModbusPairing::Expire(TDateTime now) {
  if (fTimeoutMs == 0)
    return;
  const double timeout = TimeoutDays();
  // Times come in list order, so the oldest deadline is at the front; one
  // out of order only makes the ones behind it wait for it.
  while (!fDeadlines.empty()) {
    const TDeadline &front = fDeadlines.front();
    if (Live(front.Place)) {
      if (now - front.Time <= timeout)
        break;
      // Reported, yet still waiting: a late answer reads as the answer.
      fTimedOut.push_back({front.Tag, front.Time});
    }
    fDeadlines.pop_front();
  }
  // Nobody takes the reports: the oldest go.
  if (fTimedOut.size() > size_t(4 * MaxWaiting))
    fTimedOut.erase(fTimedOut.begin(), fTimedOut.begin() + 2 * MaxWaiting);
}

std::vector<TModbusPairing::TTimedOut> TModbusPairing::TakeTimedOut() {
  return std::exchange(fTimedOut, {});
}

TDateTime TModbusPairing::NextDeadline() const {
  return fDeadlines.empty() ? 0 : fDeadlines.front().Time + TimeoutDays();
}
