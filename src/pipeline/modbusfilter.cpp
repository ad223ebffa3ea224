/*
 * Parses a blank-separated filter text into a TModbusFilter and tests list rows against it. Parse
 * splits the text, maps each term through Subject so a repeated subject or a request/response
 * clash is refused, and lets Take set the field the term names; the first bad term stops parsing
 * with a message quoting it. Matches checks the cheap facts first (timeout, frame check, unit and
 * function byte read straight from the frame) and decodes the whole message only when an exception
 * code, a time bound or a direction is asked for.
 */
#include "pipeline/modbusfilter.h"

#include "base/languagetext.h"
#include "codecs/modbusframing.h"
#include "pipeline/datamodbus.h"

#include <QHash>
#include <QRegularExpression>
#include <cmath>

namespace {

QString NumberError(const QString &name, int low, int high) {
  return LanguageText(QStringLiteral("ModbusFilterNumber"),
                      QStringLiteral("%1 musí být číslo od %2 do %3 (desítkově nebo 0x "
                                     "šestnáctkově)"))
      .arg(name)
      .arg(low)
      .arg(high);
}

// A whole number within [low, high], decimal or 0x hexadecimal.
std::optional<uint8_t> Number(QStringView text, int low, int high) {
  bool ok = false;
  int value = 0;
  // "0x" must be followed by at least one digit; "0x" alone falls to the decimal branch and fails
  // there. A sign is refused because the first character must be a digit, so "-1" and "+5" fail.
  // Example: "0x11" gives 17.
  if (text.size() > 2 && text.first(2).compare(u"0x", Qt::CaseInsensitive) == 0)
    value = text.sliced(2).toInt(&ok, 16);
  else if (!text.isEmpty() && text.front().isDigit())
    value = text.toInt(&ok, 10);
  if (!ok || value < low || value > high)
    return std::nullopt;
  // The range is checked before narrowing, and callers pass high of at most 255, so the cast
  // cannot wrap.
  return static_cast<uint8_t>(value);
}

// Terms that say the same thing, so that a second one contradicts or repeats the first.
QString Subject(QStringView term) {
  qsizetype end = 0;
  // The word is everything before the first '=' or '>': "Unit=5" and "unit=0x05" both give "unit",
  // "time>3" gives "time".
  while (end < term.size() && term[end] != u'=' && term[end] != u'>')
    ++end;
  const QString word = term.first(end).toString().toLower();
  if (word == u"request" || word == u"response")
    return QStringLiteral("direction");
  return word;
}

// Faults of the frame's check; an ASCII frame that ends in LF alone is read
// all the same and so is not one.
bool CheckFails(const TVexlinDataBinary_Modbus &row) {
  // The check is judged by the framing type stored on the row.
  const TModbusFrameFault::TKind kind = ModbusFrameFault(row.Data(), row.ModbusType).Kind;
  return kind != TModbusFrameFault::None && kind != TModbusFrameFault::NoCr;
}

} // namespace

std::optional<TModbusFilter> TModbusFilter::Parse(QStringView text, QString *error) {
  TModbusFilter filter;
  // The whole original term is kept so a conflict message can quote it.
  QHash<QString, QString> given; // subject → the term that gave it
  static const QRegularExpression kBlanks(QStringLiteral("\\s+"));
  const QList<QStringView> terms = text.split(kBlanks, Qt::SkipEmptyParts);
  QString why;
  for (QStringView term : terms) {
    const QString subject = Subject(term);
    // Any second term on one subject is refused, even an identical repeat: "fc=3 fc=4" fails
    // naming "fc=3", and "request response" fails naming "request".
    if (const auto earlier = given.constFind(subject); earlier != given.cend())
      why = LanguageText(QStringLiteral("ModbusFilterConflict"),
                         QStringLiteral("nelze zadat spolu s „%1“"))
                .arg(*earlier);
    else if (filter.Take(term, why))
      given.insert(subject, term.toString());
    // Either branch may have set why; the first term that sets it ends parsing with no filter.
    if (!why.isEmpty()) {
      if (error)
        *error = LanguageText(QStringLiteral("ModbusFilterTerm"), QStringLiteral("„%1“: %2"))
                     .arg(term.toString(), why);
      return std::nullopt;
    }
  }
  // Text of only blanks gives no terms and is refused rather than matching every row.
  if (given.isEmpty()) {
    if (error)
      *error = LanguageText(QStringLiteral("ModbusFilterEmpty"),
                            QStringLiteral("Žádná podmínka (unit=N, fc=N, exception, "
                                           "exception=N, crc, unanswered, time>N, request, "
                                           "response)"));
    return std::nullopt;
  }
  return filter;
}

bool TModbusFilter::Take(QStringView term, QString &why) {
  const qsizetype equals = term.indexOf(u'=');
  // Without '=' the whole term is the word and value is empty: "exception" versus "exception=2".
  const QString word = term.first(equals < 0 ? term.size() : equals).toString().toLower();
  const QStringView value = equals < 0 ? QStringView() : term.sliced(equals + 1);
  // unit and fc require '='; a bare "unit" matches no branch and ends as an unknown term.
  if (equals >= 0 && word == u"unit") {
    fUnit = Number(value, 0, 255);
    if (!fUnit)
      why = NumberError(QStringLiteral("unit"), 0, 255);
  } else if (equals >= 0 && word == u"fc") {
    fFunction = Number(value, 1, 127);
    if (!fFunction)
      why = NumberError(QStringLiteral("fc"), 1, 127);
  } else if (word == u"exception") {
    // Set even when the code below is invalid; Parse then discards the whole filter anyway.
    fException = true;
    if (equals >= 0) {
      fExceptionCode = Number(value, 1, 255);
      if (!fExceptionCode)
        why = NumberError(QStringLiteral("exception"), 1, 255);
    }
  } else if (equals < 0 && word == u"crc") {
    fCheckFault = true;
  } else if (equals < 0 && word == u"unanswered") {
    fUnanswered = true;
  } else if (equals < 0 && word == u"request") {
    fDirection = TModbusDirection::Request;
  } else if (equals < 0 && word == u"response") {
    fDirection = TModbusDirection::Response;
  } else if (term.startsWith(u"time>", Qt::CaseInsensitive)) {
    bool ok = false;
    const QStringView number = term.sliced(5);
    const double ms = number.toDouble(&ok);
    // A leading '+' is refused explicitly, and isfinite refuses infinite or NaN values:
    // "time>12.5" gives 12.5 ms, "time>-1" fails.
    if (ok && std::isfinite(ms) && ms >= 0 && !number.startsWith(u'+'))
      fSlowerThanMs = ms;
    else
      why = LanguageText(QStringLiteral("ModbusFilterTime"),
                         QStringLiteral("time> chce počet milisekund, 0 nebo více"));
  } else {
    why = LanguageText(QStringLiteral("ModbusFilterUnknown"),
                       QStringLiteral("neznámá podmínka; platí unit=N, fc=N, exception, "
                                      "exception=N, crc, unanswered, time>N, request, response"));
  }
  return why.isEmpty();
}

bool TModbusFilter::Matches(const TVexlinDataObject &row) const {
  // The downcast happens only after the class is confirmed; rows of any other class never match.
  return row.ClassType() == ClassOf<TVexlinDataBinary_Modbus>() &&
         Matches(static_cast<const TVexlinDataBinary_Modbus &>(row));
}

bool TModbusFilter::Matches(const TVexlinDataBinary_Modbus &row) const {
  // What the bytes tell at a glance first; decoding the whole message only
  // where a term needs it.
  if (fUnanswered && !row.TimedOut())
    return false;
  if (fCheckFault && !CheckFails(row))
    return false;
  // Unit and function are read from the frame bytes without decoding; a frame too short to hold
  // them fails any of these terms.
  if (fUnit || fFunction || fException) {
    uint8_t unit = 0;
    uint8_t function = 0;
    if (!ModbusUnitAndFunction(row.Data(), row.ModbusType, unit, function))
      return false;
    // fc ignores the exception bit, so fc=3 matches both 0x03 and the exception reply 0x83;
    // exception demands bit 0x80.
    if ((fUnit && unit != *fUnit) || (fFunction && (function & 0x7F) != *fFunction) ||
        (fException && !(function & 0x80)))
      return false;
  }
  // No term left needs the decoded message, so the row matches here.
  if (!fExceptionCode && !fSlowerThanMs && fDirection == TModbusDirection::Unknown)
    return true;
  const TModbusMessage message = row.Decoded();
  if (fExceptionCode && message.ExceptionCode != *fExceptionCode)
    return false;
  if (fDirection != TModbusDirection::Unknown && message.Direction != fDirection)
    return false;
  if (fSlowerThanMs) {
    // The time is the paired request's; a row without a request or without a measured time fails.
    // The bound is strict: time>10 rejects exactly 10 ms.
    const std::optional<double> took =
        message.Request ? message.Request->Milliseconds : std::nullopt;
    if (!took || *took <= *fSlowerThanMs)
      return false;
  }
  return true;
}
