#pragma once

#include "codecs/modbus.h"
#include "codecs/modbusdecode.h"
#include "pipeline/databinary.h"

#include <QColor>
#include <optional>

class TModbusPairing;

// A Modbus frame as cut by the Modbus parser, RTU, ASCII or TCP. It shares
// the binary packet's layout; its unit id and function code are drawn bold,
// and a frame that fails its check (CRC, LRC, MBAP header) has the faulty
// bytes framed in red, as a damaged Pelmar 97 frame, with the expected
// value named in the information and detail windows.
class TVexlinDataBinary_Modbus : public TVexlinDataBinary {
public:
  static constexpr const char *ClassName = "TVexlinDataBinary_Modbus";
  TVexlinDataObjectClass ClassType() const override { return ClassOf<TVexlinDataBinary_Modbus>(); }

  TVexlinDataBinary_Modbus() = default;
  TVexlinDataBinary_Modbus(QByteArrayView aData, TspDirection direction, TModbusType type)
      : TVexlinDataBinary(aData, direction), ModbusType(type) {}

  // What the program itself sent knows what it is: the simulator's answers
  // are responses, what the user sends requests. Decoding and pairing read
  // it so; received rows leave the bytes to tell.
  void SetKnownDirection(TModbusDirection direction);

  void DrawNode(TVexlinView &Sender, const TVexlinPaintInfo &PaintInfo) override;
  void DoMouseLeave(TVexlinView *Sender, TVexlinNode *Node) override;
  void ShowInfoHint(int Index, int X, int Y) override;
  // The binary packet's notations, then the frame: its type, unit id,
  // function code and whether its check holds.
  QString GetTextInfo() const override;
  // The packet text with the type in front of the byte list:
  // "rx rtu hex:01 03 ...". A reader that does not know the kind skips the
  // unknown token.
  QByteArray GetText4Save() const override;
  void AppendText4Save(QByteArray &out) const override;
  bool LoadFromSavedFile(const QString &data) override;
  // The type and the pairing note before the bytes, so a row read back
  // draws and saves as before.
  void AppendSpoolRecord(QByteArray &out) const override;
  bool LoadSpoolRecord(QByteArrayView record) override;

  // "Modbus RTU, unit 1, function 3 (0x03)" and the check's verdict, or
  // what is wrong, lines separated by a carriage return.
  QString FrameSummary() const;
  // What fails the frame check; empty when it holds.
  QString FaultText() const;

  // The frame's message decoded (function, addresses, values, exception),
  // with the request it answers when the pairing found one. Decoded each
  // time it is asked for: the row keeps only its bytes and the pairing note.
  TModbusMessage Decoded() const;
  // Decodes the frame through `pairing`, which sees every Modbus row of a
  // stream in order, and notes the request it answers. `tag` is what the
  // pairing reports the row by when it times out as a request.
  void Pair(TModbusPairing &pairing, uint64_t tag = 0);
  bool Paired() const { return Note.Flags & kNotePaired; }
  // A request that no response followed within the pairing's time.
  bool TimedOut() const { return Note.Flags & kNoteTimeout; }
  void SetTimedOut() { Note.Flags |= kNoteTimeout; }
  // "Bez odpovědi": the timed-out request's note in its hint and detail.
  static QString TimedOutText();
  // The row's time has whole seconds only (a loaded log): the time a
  // response took is unknown, and no request of it times out.
  bool CoarseTime() const { return Note.Flags & kNoteCoarseTime; }

  static QColor FaultColour() { return QColor(255, 0, 0); }
  // The frame of a request that no response followed.
  static QColor TimeoutColour() { return QColor(255, 140, 0); }
  // "RTU", "ASCII", "TCP".
  static QString TypeName(TModbusType type);

private:
  // What the pairing found, kept small: how the message reads and the
  // answered request's function, start address, count and time to answer.
  enum : uint8_t {
    kNotePaired = 1,
    kNoteAddress = 2,
    kNoteCount = 4,
    kNoteTime = 8,
    kNoteRequest = 16,
    kNoteResponse = 32,
    kNoteTimeout = 64,
    kNoteCoarseTime = 128
  };
  // What the row knows besides the pairing, kept when it pairs.
  static constexpr uint8_t kNoteOwn = kNoteCoarseTime;
  struct TPairNote {
    float Milliseconds = 0;
    uint16_t Address = 0;
    uint16_t Count = 0;
    uint8_t Function = 0;
    uint8_t Flags = 0;
  };
  TModbusDirection NotedDirection() const;

  // With the type after it, 13 bytes: a Modbus row takes one pool grain more
  // than a plain packet's.
  TPairNote Note;

public:
  TModbusType ModbusType = mbtRTU;

private:
  static TInfoHintCache ModbusHintCache;
};

// The Tx row of a sent block: a Modbus row when `modbus` names the protocol
// the block is read in and it checks as one whole frame of it (so a request
// sent by hand reads as one from the panel), a binary row otherwise. The
// Modbus row reads in `direction`: the simulator sends responses.
// Pairs `row` through `pairing` when it is a Modbus row; other rows have
// nothing to pair.
void PairModbusRow(TVexlinDataObject &row, TModbusPairing &pairing, uint64_t tag = 0);

TVexlinDataBinary *NewSentRow(const QByteArray &data, std::optional<TModbusType> modbus,
                              TModbusDirection direction = TModbusDirection::Request);
