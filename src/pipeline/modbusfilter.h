#pragma once

#include "codecs/modbusdecode.h"

#include <QString>
#include <QStringView>
#include <cstdint>
#include <optional>

class TVexlinDataObject;
class TVexlinDataBinary_Modbus;

// Rows picked by what their Modbus frame means rather than by its bytes:
// "unit=17 fc=3 exception". Terms are separated by blanks and must all
// hold: unit=N, fc=N (without the exception bit), exception or exception=N,
// crc (the frame check fails or the frame is cut short), unanswered (a
// request the pairing gave up on), time>N (a response that took more than
// N ms), request and response. Numbers are decimal or 0x hexadecimal. Only
// Modbus rows can match. The find bar and the capture's --filter read the
// same text here.
class TModbusFilter {
public:
  // The filter `text` describes, or nothing with `error` naming the term
  // and what is wrong with it (in the installed language).
  static std::optional<TModbusFilter> Parse(QStringView text, QString *error = nullptr);

  bool Matches(const TVexlinDataObject &row) const;
  bool Matches(const TVexlinDataBinary_Modbus &row) const;

  // Whether it asks for "unanswered", which only a list that waited for
  // the answers can tell.
  bool AsksUnanswered() const { return fUnanswered; }

  bool operator==(const TModbusFilter &) const = default;

private:
  // Applies one term; false with the reason in `why`.
  bool Take(QStringView term, QString &why);

  std::optional<uint8_t> fUnit;
  std::optional<uint8_t> fFunction;
  bool fException = false;
  std::optional<uint8_t> fExceptionCode;
  bool fCheckFault = false;
  bool fUnanswered = false;
  std::optional<double> fSlowerThanMs;
  TModbusDirection fDirection = TModbusDirection::Unknown; // Unknown: either
};
