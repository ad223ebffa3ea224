#include "codecs/modbusrequest.h"
#include "pipeline/datalog.h"
#include "pipeline/datamodbus.h"
#include "view/listpairing.h"
#include "view/vexlintree.h"

#include <gtest/gtest.h>

namespace {

constexpr TDateTime kStart = 46000.5;

TDateTime At(double ms) {
  return kStart + ms / 86400000.0;
}

// Rows as the window hands them to the list: each paired just before it is
// appended.
class ListPairingTest : public ::testing::Test {
protected:
  TVexlinDataBinary_Modbus *Add(const char *pdu, TspDirection direction, double ms) {
    auto *row =
        new TVexlinDataBinary_Modbus(ModbusRtuFrame(QByteArray::fromHex(pdu)), direction, mbtRTU);
    row->Time = At(ms);
    pairing.Pair(*row, 0);
    tree.AddRow(row);
    return row;
  }
  void AddLine() {
    auto *line = new TVexlinDataLog(QStringLiteral("a line between"), TColor(0));
    pairing.Pair(*line, 0);
    tree.AddRow(line);
  }

  TVexlinTree tree;
  TListPairing pairing{tree};
};

TEST_F(ListPairingTest, RequestsLeftUnansweredAreMarkedInTheList) {
  TVexlinDataBinary_Modbus *answered = Add("010300000002", spTx, 0);
  TVexlinDataBinary_Modbus *unanswered = Add("020300000002", spTx, 10);
  AddLine();
  Add("01030400010002", spRx, 20);
  EXPECT_EQ(pairing.MarkTimedOut(), 0u);
  // A later row tells the time...
  TVexlinDataBinary_Modbus *late = Add("030300000001", spTx, 1500);
  EXPECT_EQ(pairing.MarkTimedOut(), 1u);
  EXPECT_FALSE(answered->TimedOut());
  EXPECT_TRUE(unanswered->TimedOut());
  // ...and so does a quiet line's timer.
  EXPECT_FALSE(late->TimedOut());
  pairing.Expire(At(2000));
  EXPECT_EQ(pairing.MarkTimedOut(), 0u);
  pairing.Expire(At(2600));
  EXPECT_EQ(pairing.MarkTimedOut(), 1u);
  EXPECT_TRUE(late->TimedOut());
  // A row reported twice is marked once.
  EXPECT_EQ(pairing.MarkTimedOut(), 0u);
}

TEST_F(ListPairingTest, AClearedListNumbersItsRowsAfresh) {
  Add("010300000002", spTx, 0);
  Add("020300000002", spTx, 10);
  tree.Clear();
  pairing.Cleared();
  AddLine();
  TVexlinDataBinary_Modbus *request = Add("010300000002", spTx, 5000);
  pairing.Expire(At(7000));
  EXPECT_EQ(pairing.MarkTimedOut(), 1u);
  EXPECT_TRUE(request->TimedOut());
}

TEST_F(ListPairingTest, ARowThatIsNotTheReportedOneStaysUnmarked) {
  // Rows removed by a way the pairing does not count leave another row at
  // the request's place: its time tells it apart.
  Add("010300000002", spTx, 0);
  tree.Clear();
  TVexlinDataBinary_Modbus *other = Add("050300000002", spTx, 100);
  pairing.Expire(At(1050)); // the first request's time is up, not the other's
  EXPECT_EQ(pairing.MarkTimedOut(), 0u);
  EXPECT_FALSE(other->TimedOut());
}

} // namespace
