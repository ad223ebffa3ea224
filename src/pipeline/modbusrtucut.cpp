#include "pipeline/modbusrtucut.h"

#include "codecs/modbusframing.h"

#include <algorithm>
#include <array>

namespace {

// How far a cut looks: a frame and the one after it.
constexpr int32_t kWindow = 2 * kModbusRtuMaxFrame;

// ParserMemo: a request of unit (bits 8-15) and function (bits 0-7) waits
// for its response; a damaged block was cut at the limit and goes on.
constexpr uint32_t kMemoExpect = 1u << 16;
constexpr uint32_t kMemoDamaged = 1u << 31;

uint32_t ExpectMemo(const uint8_t *b) {
  return kMemoExpect | uint32_t(b[0]) << 8 | b[1];
}

// What the bytes after a candidate make of the next frame.
enum TFollow : int8_t {
  kOpen = -1,   // more bytes will tell
  kBad = 0,     // no frame starts there
  kNeutral = 1, // a function whose length the bytes do not tell
  kGood = 2     // a frame that checks, or the end of the stream
};

struct TCandidate {
  int32_t Length = 0;
  uint8_t Kinds = 0; // TModbusFrameKind bits left after the role and the rules
  bool Complete = false;
  bool Valid = false;
};

struct TLook {
  bool Known = true;
  bool Pending = false; // a length needs bytes not yet there
  int Count = 0;
  TCandidate Candidates[2];

  bool Incomplete() const {
    if (Pending)
      return true;
    for (int i = 0; i < Count; ++i)
      if (!Candidates[i].Complete)
        return true;
    return false;
  }
  int ValidCount() const {
    int valid = 0;
    for (int i = 0; i < Count; ++i)
      valid += Candidates[i].Valid;
    return valid;
  }
};

uint8_t AllowedKinds(const uint8_t *b, int32_t available, uint8_t kinds, TModbusRole role) {
  if (role == TModbusRole::Requests)
    kinds &= kModbusRequest;
  else if (role == TModbusRole::Responses)
    kinds &= kModbusResponse;
  if (b[0] == 0) // a broadcast is never answered
    kinds &= kModbusRequest;
  if ((b[1] & 0x80) && available >= 3 && b[2] == 0)
    kinds = 0; // no exception has code 0
  return kinds;
}

TLook Look(const uint8_t *b, int32_t available, TModbusRole role) {
  TLook look;
  if (available < 2) {
    look.Pending = true;
    return look;
  }
  const TModbusRtuShape shape = ModbusRtuShape(b, available);
  look.Known = shape.Known;
  look.Pending = shape.Pending;
  for (int i = 0; i < shape.Count; ++i) {
    const uint8_t kinds = AllowedKinds(b, available, shape.Kinds[i], role);
    if (kinds == 0)
      continue;
    TCandidate &c = look.Candidates[look.Count++];
    c.Length = shape.Lengths[i];
    c.Kinds = kinds;
    c.Complete = c.Length <= available;
    c.Valid = c.Complete && ModbusRtuCrcValid(b, c.Length);
  }
  return look;
}

// The next frame in `available` bytes; `closed`: no further byte joins them.
TFollow FollowAt(const uint8_t *b, int32_t available, TModbusRole role, bool closed) {
  if (available == 0)
    return closed ? kGood : kOpen;
  const TLook look = Look(b, available, role);
  if (!look.Known)
    return kNeutral;
  if (look.ValidCount() > 0)
    return kGood;
  if (look.Incomplete())
    return closed ? kBad : kOpen;
  return kBad;
}

// True when `length` bytes from `b` that do not check could be a frame of
// their function: a length it has, or short of one (truncated).
bool ReadsAsFrame(const uint8_t *b, int32_t length) {
  // Fewer bytes than the shortest frame are noise more often than a frame;
  // bytes that check yet were refused (unit 0 answering, exception 0) are
  // not one either.
  if (length < 4 || ModbusRtuCrcValid(b, length))
    return false;
  const TModbusRtuShape shape = ModbusRtuShape(b, length);
  if (!shape.Known)
    return length >= 4;
  if (shape.Pending)
    return true;
  for (int i = 0; i < shape.Count; ++i)
    if (length <= shape.Lengths[i])
      return true;
  return false;
}

// A part of a split: its CRC holds and its function allows its length.
bool PartFits(const uint8_t *b, int32_t length, TModbusRole role) {
  const TLook look = Look(b, length, role);
  if (!look.Known)
    return true; // the CRC was checked by the caller
  for (int i = 0; i < look.Count; ++i)
    if (look.Candidates[i].Length == length)
      return true;
  return false;
}

// The shortest length (4 or more, at most a frame's) at which the front of
// `available` bytes checks and `accept` takes it; 0 when there is none. The
// CRC grows a byte a step: a part of k + 2 bytes checks when its last two
// bytes are the CRC of the k before them.
template <class Accept>
int32_t ShortestChecking(const uint8_t *b, int32_t available, Accept accept) {
  uint16_t crc = 0xFFFF;
  const int32_t longest = std::min(kModbusRtuMaxFrame, available);
  for (int32_t k = 0; k + 2 <= longest; ++k) {
    if (k >= 2 && b[k] == (crc & 0xFF) && b[k + 1] == (crc >> 8) && accept(k + 2))
      return k + 2;
    crc = ModbusCrcContinue(crc, b + k, 1);
  }
  return 0;
}

int32_t ShortestPart(const uint8_t *b, int32_t available, TModbusRole role) {
  return ShortestChecking(b, available, [&](int32_t length) { return PartFits(b, length, role); });
}

// The first part's length when the `end` bytes split wholly into frames
// that check, the shortest such first part; -1 when they do not. The
// shortest part each time is tried first: it is what a run of frames
// gives, in one pass.
int32_t SplitPoint(const uint8_t *b, int32_t end, TModbusRole role) {
  int32_t firstPart = 0;
  for (int32_t at = 0; at < end;) {
    const int32_t part = ShortestPart(b + at, end - at, role);
    if (part == 0)
      break;
    if (firstPart == 0)
      firstPart = part;
    at += part;
    if (at == end)
      return firstPart;
  }
  // first[i]: the shortest part at i after which the rest splits; 0: none.
  std::array<int16_t, kWindow + 1> first{};
  first[end] = -1; // the end: nothing left to split
  for (int32_t i = end - 4; i >= 0; --i)
    first[i] = static_cast<int16_t>(ShortestChecking(b + i, end - i, [&](int32_t length) {
      return first[i + length] != 0 && PartFits(b + i, length, role);
    }));
  return first[0] > 0 ? first[0] : -1;
}

class TRtuCutter {
public:
  TRtuCutter(TVexlinBuffer &buffer, const TRtuSettings &settings)
      : fBuffer(buffer), fSettings(settings), fSerial(settings.Baudrate > 0),
        fUsed(buffer.UsedSize()) {}

  TRtuCut Cut() {
    // The longest frame first: in a clean stream that is all it takes.
    Load(std::min(fUsed, kModbusRtuMaxFrame));
    if (fBuffer.ParserMemo & kMemoDamaged) {
      Load(std::min(fUsed, kWindow));
      return Damaged();
    }
    const TLook look = Look(fBytes, fSize, fSettings.Role);
    if (look.Known && look.ValidCount() == 1 && !look.Incomplete()) {
      for (const TCandidate &c : look.Candidates)
        if (c.Valid && !StrictGapBefore(c.Length))
          return Frame(c);
    }
    // The function code alone says whether a length can be told.
    Load(std::min(fUsed, kWindow));
    return look.Known ? KnownLength() : UnknownLength();
  }

private:
  void Load(int32_t size) {
    if (size > fSize) {
      fBuffer.Pop(reinterpret_cast<char *>(fBytes), size);
      fSize = size;
      fPieceCount = -1; // the pieces of the bytes now in view
    }
  }

  void LoadPieces() {
    if (fPieceCount < 0)
      fPieceCount = fBuffer.Pieces(fPieces.data(), static_cast<int32_t>(fPieces.size()), fSize);
  }

  // Silence since the last byte, when every byte held is in view.
  int64_t SilenceAtEnd() const {
    if (fSize < fUsed)
      return 0;
    return fBuffer.ParseNow() - fBuffer.LastStamp();
  }

  // The first piece border in (0, fSize) where at least `pause` passed
  // between two arrivals; -1 when there is none.
  int32_t FirstGap(int64_t pause) {
    LoadPieces();
    for (int32_t i = 0; i + 1 < fPieceCount && fPieces[i].End < fSize; ++i)
      if (fPieces[i + 1].Stamp - fPieces[i].Stamp >= pause)
        return fPieces[i].End;
    return -1;
  }

  // Strict mode on a serial line: a pause of 1.5 characters before the
  // `length`th byte breaks the frame.
  bool StrictGapBefore(int32_t length) {
    if (!fSerial || !fSettings.Strict)
      return false;
    const int32_t gap = FirstGap(TVexlinParser_Modbus::RtuCharGap(fSettings.Baudrate));
    return gap > 0 && gap < length;
  }

  // True when the first `length` bytes arrived in one read.
  bool SameRead(int32_t length) {
    LoadPieces();
    return fPieceCount > 0 && fPieces[0].End >= length;
  }

  // The first border in (0, to) after which a frame that checks
  // starts, where a silence (serial) or a new segment (network) lets one
  // start; -1 when there is none.
  int32_t FrameAfterBorder(int32_t to) {
    LoadPieces();
    const int64_t pause = TVexlinParser_Modbus::RtuPause(fSettings.Baudrate);
    for (int32_t i = 0; i + 1 < fPieceCount && fPieces[i].End < to; ++i) {
      const int32_t at = fPieces[i].End;
      if (fSerial && fPieces[i + 1].Stamp - fPieces[i].Stamp < pause)
        continue;
      if (FollowAt(fBytes + at, fSize - at, fSettings.Role, false) == kGood)
        return at;
    }
    return -1;
  }

  uint32_t Memo() const { return fBuffer.ParserMemo; }
  bool ResponseExpected() const {
    return (Memo() & kMemoExpect) && (Memo() & 0xFFFF) == (ExpectMemo(fBytes) & 0xFFFF);
  }

  TRtuCut Frame(const TCandidate &c) {
    // What the pairing expects next.
    const bool response =
        c.Kinds == kModbusResponse || (c.Kinds != kModbusRequest && ResponseExpected());
    fBuffer.ParserMemo = response || fBytes[0] == 0 ? 0 : ExpectMemo(fBytes);
    return {TRtuCut::Frame, c.Length, true};
  }

  TRtuCut Block(int32_t length, bool damagedGoesOn = false) {
    const bool modbus = length <= fSize && ReadsAsFrame(fBytes, length);
    fBuffer.ParserMemo = damagedGoesOn ? kMemoDamaged : 0;
    return {TRtuCut::Block, length, modbus};
  }

  TRtuCut KnownLength() {
    // The bytes that may belong to the first frame, and whether the
    // stream after them is known to have paused long enough for every
    // candidate to be complete.
    int32_t horizon = fSize;
    bool closed = false;
    if (fSerial) {
      const int64_t cutGap = fSettings.Strict ? TVexlinParser_Modbus::RtuCharGap(fSettings.Baudrate)
                                              : fSettings.Tolerance;
      if (const int32_t gap = FirstGap(cutGap); gap > 0) {
        horizon = gap;
        closed = true;
      } else {
        closed = SilenceAtEnd() >= cutGap;
      }
    } else {
      // Segments never cut a frame; only the tolerance's silence is
      // evidence that nothing more comes.
      closed = SilenceAtEnd() >= fSettings.Tolerance;
    }
    const TLook look = Look(fBytes, horizon, fSettings.Role);
    if (look.ValidCount() == 0) {
      if (!look.Incomplete())
        return Damaged();
      // The rest is on its way, unless a new frame after a silence or a
      // segment border says the first one broke off.
      if (const int32_t next = FrameAfterBorder(horizon); next > 0)
        return Block(next);
      if (fSerial && closed)
        return Block(horizon);
      return {};
    }
    return Ambiguous(look, horizon, closed);
  }

  TRtuCut Ambiguous(const TLook &look, int32_t horizon, bool closed) {
    const uint8_t favoured = ResponseExpected() ? kModbusResponse : kModbusRequest;
    TFollow follow[2] = {kBad, kBad};
    bool open = false;
    for (int i = 0; i < look.Count; ++i) {
      const TCandidate &c = look.Candidates[i];
      if (!c.Complete) {
        open = open || !closed; // its bytes may still come
        continue;
      }
      if (!c.Valid)
        continue;
      follow[i] = FollowAt(fBytes + c.Length, horizon - c.Length, fSettings.Role,
                           closed || horizon < fSize);
      open = open || follow[i] == kOpen;
    }
    if (look.Pending && !closed)
      open = true;
    if (open) {
      // The evidence is on its way; the pairing decides at once when it can.
      const TCandidate *pick = nullptr;
      for (int i = 0; i < look.Count; ++i) {
        const TCandidate &c = look.Candidates[i];
        if (c.Valid && (c.Kinds & favoured) && follow[i] != kBad) {
          if (pick)
            return {};
          pick = &c;
        }
      }
      return pick ? Frame(*pick) : TRtuCut{};
    }
    int best = -1;
    for (int i = 0; i < look.Count; ++i)
      if (look.Candidates[i].Valid)
        best = std::max(best, int(follow[i]));
    const TCandidate *tied[2] = {};
    int ties = 0;
    for (int i = 0; i < look.Count; ++i)
      if (look.Candidates[i].Valid && follow[i] == best)
        tied[ties++] = &look.Candidates[i];
    if (ties == 1)
      return Frame(*tied[0]);
    const bool first = tied[0]->Kinds & favoured;
    const bool second = tied[1]->Kinds & favoured;
    if (first != second)
      return Frame(first ? *tied[0] : *tied[1]);
    // Candidates ascend: the second is the longer.
    return Frame(SameRead(tied[1]->Length) ? *tied[1] : *tied[0]);
  }

  // The bytes at the front make no frame: they run to the next silence.
  TRtuCut Damaged() {
    const int32_t limit = fSettings.Limit;
    if (fSerial) {
      const int32_t end =
          fBuffer.PauseOffset(TVexlinParser_Modbus::RtuPause(fSettings.Baudrate), limit);
      if (end > 0)
        return Block(end);
    } else {
      const int32_t to = std::min(fSize, limit);
      if (const int32_t next = FrameAfterBorder(to); next > 0)
        return Block(next);
      if (const int32_t gap = FirstGap(fSettings.Tolerance); gap > 0 && gap <= limit)
        return Block(gap);
      if (fUsed <= limit && SilenceAtEnd() >= fSettings.Tolerance)
        return Block(fUsed);
    }
    if (fUsed >= limit)
      return Block(limit, true);
    return {};
  }

  // A function whose length the bytes do not tell: the frame ends at a
  // silence where its CRC holds, or where the parts of the block before
  // the silence all check. A silence after which neither holds may be an
  // adapter's latency inside the frame: the block goes on to the next
  // silence, unless a frame that checks starts after it or the silence
  // lasted the tolerance.
  TRtuCut UnknownLength() {
    const int64_t pause =
        fSerial ? TVexlinParser_Modbus::RtuPause(fSettings.Baudrate) : fSettings.Tolerance;
    const int64_t longPause =
        fSerial && !fSettings.Strict ? std::max(fSettings.Tolerance, pause) : pause;
    const int32_t reach = std::min(fSettings.Limit, fSize);
    LoadPieces();
    for (int32_t i = 0; i + 1 < fPieceCount && fPieces[i].End <= reach; ++i) {
      const int32_t at = fPieces[i].End;
      const int64_t gap = fPieces[i + 1].Stamp - fPieces[i].Stamp;
      const bool next = FollowAt(fBytes + at, fSize - at, fSettings.Role, false) == kGood;
      if (gap < pause && (fSerial || !next))
        continue;
      if (const TRtuCut cut = CloseBlock(at, gap >= longPause || next); cut.Kind != TRtuCut::Wait)
        return cut;
    }
    if (fSize == fUsed && fUsed <= reach) {
      const int64_t silence = SilenceAtEnd();
      if (silence >= pause)
        return CloseBlock(fUsed, silence >= longPause);
      return {};
    }
    // No silence within reach: frames back to back. The first that checks
    // and is followed by something that may be a frame is taken.
    if (fSize < std::min(fSettings.Limit, kWindow))
      return {};
    const int32_t part = ShortestChecking(fBytes, fSize, [&](int32_t length) {
      return FollowAt(fBytes + length, fSize - length, fSettings.Role, false) != kBad;
    });
    if (part > 0)
      return CutPart(part);
    if (fUsed >= fSettings.Limit)
      return Block(fSettings.Limit, true);
    return {};
  }

  // The block of `end` bytes before a silence: one frame, frames that all
  // check, or (when `final`) a damaged block.
  TRtuCut CloseBlock(int32_t end, bool final) {
    if (end >= 4 && end <= kModbusRtuMaxFrame && ModbusRtuCrcValid(fBytes, end))
      return CutPart(end);
    if (const int32_t part = SplitPoint(fBytes, end, fSettings.Role); part > 0)
      return CutPart(part);
    return final ? Block(end) : TRtuCut{};
  }

  TRtuCut CutPart(int32_t length) {
    TCandidate part;
    part.Length = length;
    part.Kinds = kModbusRequest | kModbusResponse;
    return Frame(part);
  }

  TVexlinBuffer &fBuffer;
  const TRtuSettings &fSettings;
  const bool fSerial;
  const int32_t fUsed;
  uint8_t fBytes[kWindow];
  int32_t fSize = 0;
  std::array<TArrivalPiece, kWindow + 1> fPieces;
  int32_t fPieceCount = -1;
};

} // namespace

TRtuCut ModbusRtuCut(TVexlinBuffer &buffer, const TRtuSettings &settings) {
  if (buffer.UsedSize() == 0)
    return {};
  return TRtuCutter(buffer, settings).Cut();
}
