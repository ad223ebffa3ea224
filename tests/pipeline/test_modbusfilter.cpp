/*
 * Checks TModbusFilter in two steps: Parse turns a space-separated expression into a filter, or
 * fails with an error that names the offending term, and Matches decides row by row whether a
 * stored row fits. The match fixture builds a short stream of paired RTU, TCP and ASCII frames at
 * set times, with a raw binary row and a log row among them. Picked returns the names of the rows
 * that a parsed expression selects, in stream order. Terms in one expression combine, so each
 * added term narrows the pick.
 */
#include "codecs/modbus.h"
#include "codecs/modbuspairing.h"
#include "codecs/modbusrequest.h"
#include "pipeline/datalog.h"
#include "pipeline/datamodbus.h"
#include "pipeline/modbusfilter.h"

#include <gtest/gtest.h>
#include <memory>
#include <vector>

namespace {

// Row times count in days, so a millisecond offset is divided by this before it is added to the
// base time.
constexpr double kMsPerDay = 86400000.0;

QByteArray Rtu(const char *hex) {
  return ModbusRtuFrame(QByteArray::fromHex(hex));
}

TEST(ModbusFilterParse, AGoodExpressionIsTakenABadOneNamesItsTermAndWhy) {
  // Keys take any letter case and values may be written in hex with 0x. Spaces or tabs separate
  // terms, and leading or trailing blanks are allowed.
  for (const char *good :
       {"unit=17", "UNIT=0x11 fc=3", "fc=0x7F exception", "exception=2", "crc", "  unanswered  ",
        "time>0", "time>12.5", "request unit=0", "response\tfc=16",
        "unit=255 fc=1 exception=0xFF "
        "crc time>100 response"}) {
    QString error;
    EXPECT_TRUE(TModbusFilter::Parse(QString::fromLatin1(good), &error)) << good;
    EXPECT_TRUE(error.isEmpty()) << good;
  }
  // Each bad expression must fail with an error that starts with the offending term in quotes and
  // a colon, and that contains the given fragment. For a repeated key or a clashing pair, the
  // later term is the one named: in "unit=1 fc=3 unit=2" the error names unit=2.
  const struct {
    const char *text;
    QString term;   // the term the error names
    QString reason; // a part of the reason
  } bad[] = {
      {"unit=256", "unit=256", "unit musí být číslo od 0 do 255"},
      {"unit=-1", "unit=-1", "od 0 do 255"},
      {"unit=", "unit=", "od 0 do 255"},
      {"unit=0x", "unit=0x", "od 0 do 255"},
      {"unit=1x", "unit=1x", "od 0 do 255"},
      {"fc=0", "fc=0", "fc musí být číslo od 1 do 127"},
      {"fc=0x83", "fc=0x83", "od 1 do 127"},
      {"exception=0", "exception=0", "exception musí být číslo od 1 do 255"},
      {"time>", "time>", "milisekund"},
      {"time>-5", "time>-5", "milisekund"},
      {"time>abc", "time>abc", "milisekund"},
      {"unit=1 slave=2", "slave=2", "neznámá podmínka"},
      {"crc=1", "crc=1", "neznámá podmínka"},
      {"time<5", "time<5", "neznámá podmínka"},
      {"unit=1 fc=3 unit=2", "unit=2", "nelze zadat spolu s „unit=1“"},
      {"exception exception=3", "exception=3", "spolu s „exception“"},
      {"request response", "response", "spolu s „request“"},
  };
  for (const auto &c : bad) {
    QString error;
    EXPECT_FALSE(TModbusFilter::Parse(QString::fromUtf8(c.text), &error)) << c.text;
    EXPECT_TRUE(error.startsWith(QStringLiteral("„%1“: ").arg(c.term))) << error.toStdString();
    EXPECT_TRUE(error.contains(c.reason)) << error.toStdString();
  }
  // An empty or blank expression fails with its own message instead of naming a term.
  for (const char *empty : {"", "   "}) {
    QString error;
    EXPECT_FALSE(TModbusFilter::Parse(QString::fromLatin1(empty), &error));
    EXPECT_TRUE(error.startsWith(QStringLiteral("Žádná podmínka"))) << error.toStdString();
  }
}

// A stream as the list holds it: every Modbus row paired in order, at the
// times given, and rows of other kinds in between.
class ModbusFilterMatch : public ::testing::Test {
protected:
  void SetUp() override {
    const QByteArray damaged = [] {
      QByteArray frame = Rtu("010304000A000B");
      // Flipping the low bit of byte 3 keeps the length but breaks the CRC, so this row has its
      // full length and fails its check.
      frame[3] = char(frame[3] ^ 0x01);
      return frame;
    }();
    Frame("request 17/3", Rtu("110300000002"), spTx, mbtRTU, 0);
    Frame("response 17/3 after 50 ms", Rtu("11030400010002"), spRx, mbtRTU, 50);
    Frame("request 17/3 again", Rtu("110300100001"), spTx, mbtRTU, 100);
    Frame("exception 2 of 17/3 after 200 ms", Rtu("118302"), spRx, mbtRTU, 300);
    // SetTimedOut marks this request as never answered, which is what the unanswered term selects.
    Frame("unanswered request 1/6", Rtu("010600010003"), spTx, mbtRTU, 400).SetTimedOut();
    Frame("damaged CRC 1/3", damaged, spRx, mbtRTU, 500);
    // No CRC is appended, so the row ends short of what its bytes ask for; the crc term picks it
    // together with the damaged one.
    Frame("truncated 1/3", QByteArray::fromHex("0103040001"), spRx, mbtRTU, 600);
    Frame("TCP exception 4 of 0x11/16", ModbusTcpFrame(7, QByteArray::fromHex("119004")), spRx,
          mbtTCP, 700);
    Frame("ASCII request 17/3", ModbusAsciiFrame(QByteArray::fromHex("110300000001")), spTx,
          mbtASCII, 800);
    // Bytes of a request 17/3 that no Modbus parser cut: not a Modbus row.
    Other("binary copy of request 17/3", new TVexlinDataBinary(Rtu("110300000002"), spTx));
    // A log row whose text reads like a filter is still no Modbus row, and no expression may pick
    // it.
    Other("log line", new TVexlinDataLog(QStringLiteral("unit=17 fc=3"), 0));
  }
  TVexlinDataBinary_Modbus &Frame(const char *name, const QByteArray &bytes, TspDirection direction,
                                  TModbusType type, double ms) {
    auto row = std::make_unique<TVexlinDataBinary_Modbus>(bytes, direction, type);
    // With ms = 50, this adds 50 / 86400000 of a day to the base time.
    row->Time = 46000.0 + ms / kMsPerDay;
    // Pairing runs as each row is added, so the order of Frame calls decides which request a
    // response is matched with.
    row->Pair(pairing);
    // The reference is taken before release hands ownership to rows. The object itself does not
    // move, so the returned reference stays valid for chained calls such as SetTimedOut.
    TVexlinDataBinary_Modbus &frame = *row;
    Other(name, row.release());
    return frame;
  }
  void Other(const char *name, TVexlinDataObject *row) {
    names.push_back(QString::fromLatin1(name));
    rows.emplace_back(row);
  }
  // The names of the rows `text` picks, in order.
  QStringList Picked(const char *text) {
    // If the parse fails, the EXPECT reports it and the loop never runs, so the list comes back
    // empty.
    const std::optional<TModbusFilter> filter = TModbusFilter::Parse(QString::fromLatin1(text));
    EXPECT_TRUE(filter) << text;
    QStringList picked;
    for (size_t i = 0; filter && i < rows.size(); ++i)
      if (filter->Matches(*rows[i]))
        picked << names[i];
    return picked;
  }

  TModbusPairing pairing;
  std::vector<std::unique_ptr<TVexlinDataObject>> rows;
  QStringList names;
};

// time>N compares how long a response came after its request. The response at 50 ms has a delay of
// 50, and the exception at 300 ms follows the request at 100 ms, a delay of 200. So time>49 picks
// both, time>50.5 only the exception, and time>200.5 neither.
TEST_F(ModbusFilterMatch, EachTermPicksTheRowsItDescribesAndTermsCombine) {
  const struct {
    const char *text;
    QStringList picked;
  } cases[] = {
      {"unit=17",
       {"request 17/3", "response 17/3 after 50 ms", "request 17/3 again",
        "exception 2 of 17/3 after 200 ms", "TCP exception 4 of 0x11/16", "ASCII request 17/3"}},
      {"unit=0x11 fc=3 exception", {"exception 2 of 17/3 after 200 ms"}},
      {"fc=16", {"TCP exception 4 of 0x11/16"}},
      {"exception", {"exception 2 of 17/3 after 200 ms", "TCP exception 4 of 0x11/16"}},
      {"exception=4", {"TCP exception 4 of 0x11/16"}},
      {"exception=3", {}},
      {"crc", {"damaged CRC 1/3", "truncated 1/3"}},
      {"crc unit=1 fc=3", {"damaged CRC 1/3", "truncated 1/3"}},
      {"unanswered", {"unanswered request 1/6"}},
      {"time>49", {"response 17/3 after 50 ms", "exception 2 of 17/3 after 200 ms"}},
      {"time>50.5", {"exception 2 of 17/3 after 200 ms"}},
      {"time>200.5", {}},
      {"request unit=17", {"request 17/3", "request 17/3 again", "ASCII request 17/3"}},
      // A response is also told from the bytes where no request was seen.
      {"response fc=3",
       {"response 17/3 after 50 ms", "exception 2 of 17/3 after 200 ms", "damaged CRC 1/3"}},
      {"unit=2", {}},
  };
  for (const auto &c : cases)
    EXPECT_EQ(Picked(c.text).join(u'|').toStdString(), c.picked.join(u'|').toStdString()) << c.text;
}

} // namespace
