#pragma once

// Pairs the Modbus messages of one stream: a response belongs to the last
// request of the same unit and function (of the same transaction, where the
// transport numbers them, as Modbus TCP does). A pairing sees every message
// of its stream in order, sent and received alike, so it also follows a bus
// it only listens to.

#include "base/datetime.h"
#include "codecs/modbusdecode.h"

#include <QHash>
#include <deque>
#include <optional>
#include <vector>

class TModbusPairing {
public:
  // Decodes a message (unit id and PDU) seen at `time` (0: unknown). A
  // request is kept for its response; a response takes the request it
  // answers, which gives its values their numbers and the time it took. A
  // message of unknown direction that fits as the answer to a waiting
  // request is taken for that answer. `tag` names the message's row to the
  // caller: a request that times out is reported by it. Requests that
  // waited too long by `time` time out first, so a late answer still pairs
  // but its request counts as unanswered.
  TModbusMessage Decode(QByteArrayView message, TModbusDirection direction, TDateTime time,
                        std::optional<uint16_t> transaction = std::nullopt, uint64_t tag = 0);

  // Forgets every waiting request (a new connection, a cleared list).
  void Clear();

  qsizetype Waiting() const { return fWaiting.size(); }

  // How long a request may wait for its response before it counts as
  // unanswered, in ms; 0: never. Requests of unknown time never time out.
  void SetTimeout(int ms);
  int Timeout() const { return fTimeoutMs; }

  // A request left unanswered: the tag and time it was decoded with.
  struct TTimedOut {
    uint64_t Tag = 0;
    TDateTime Time = 0;
    bool operator==(const TTimedOut &) const = default;
  };
  // Requests that waited longer than the timeout by `now` time out: a quiet
  // line has no later message to tell.
  void Expire(TDateTime now);
  // The requests timed out since the last call, each once, oldest first.
  std::vector<TTimedOut> TakeTimedOut();
  // When the oldest request still waiting is due to time out; 0: none is.
  TDateTime NextDeadline() const;

  // Requests kept at most: a master that is never answered (a broadcast, a
  // dead unit, many transactions) cannot make the pairing grow.
  static constexpr qsizetype MaxWaiting = 1024;

private:
  struct TWaiting {
    TModbusPairedRequest Request;
    TDateTime Time = 0;
    uint64_t Serial = 0;
  };
  // A place in the order of requests: the key and the serial it was kept under.
  struct TPlace {
    uint64_t Key = 0;
    uint64_t Serial = 0;
  };
  struct TDeadline {
    TPlace Place;
    TDateTime Time = 0;
    uint64_t Tag = 0;
  };
  void Keep(uint64_t key, const TModbusMessage &request, TDateTime time, uint64_t tag);
  bool Live(const TPlace &place) const;
  double TimeoutDays() const;

  QHash<uint64_t, TWaiting> fWaiting;
  // Keys in the order they were kept, with the serial they were kept under,
  // so the oldest goes first when the pairing is full.
  std::deque<TPlace> fOrder;
  // The requests of known time still to time out, in the order they came.
  std::deque<TDeadline> fDeadlines;
  std::vector<TTimedOut> fTimedOut;
  uint64_t fSerial = 0;
  int fTimeoutMs = 1000;
};
