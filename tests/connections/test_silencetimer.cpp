#include "connections/silencetimer.h"
#include "pipeline/databinary.h"
#include "pipeline/dataobjectqueue.h"
#include "pipeline/receivepath.h"
#include "queuedrows.h"
#include "waitfor.h"

#include <gtest/gtest.h>

namespace {

constexpr int64_t kClosing = 5 * kArrivalPerMs;
constexpr int64_t kLast = 60 * kArrivalPerMs;

// Closes a packet only once kLast has passed since its last byte, as a
// Modbus frame whose length is known waits for its rest, while telling the
// timer the shorter kClosing; or never closes one.
class TLateParser : public TVexlinParser {
public:
  explicit TLateParser(bool closes) : fCloses(closes) {}

  bool Parse(TVexlinBuffer &buffer, std::unique_ptr<TVexlinDataObject> &Ado) override {
    ++Calls;
    const int32_t end = buffer.PauseOffset(kLast, buffer.UsedSize());
    return fCloses && end > 0 && CutBinary(buffer, end, Ado);
  }
  int64_t ClosingPause() const override { return kClosing; }
  int64_t LastPause() const override { return kLast; }

  std::atomic<int> Calls{0};

private:
  bool fCloses;
};

class SilenceTimerTest : public ::testing::Test {
protected:
  void SetUp() override { VexlinDataObjects_Initialize(); }
  void TearDown() override { VexlinDataObjects_Finalize(); }

  TVexlinReceiver receiver;
};

TEST_F(SilenceTimerTest, AParserThatWaitsBeyondItsClosingPauseIsRunAgainAtItsLastPause) {
  TLateParser parser(true);
  receiver.SetParser(&parser);
  TSilenceTimer timer(receiver);
  receiver.Receive("\x01\x03", "Rx");
  timer.Arrived();
  receiver.Receive(QByteArray("\x00\x10", 2), "Rx");
  timer.Arrived();
  EXPECT_EQ(receiver.LastArrival(), receiver.Buffer(0).LastStamp());
  std::vector<QByteArray> packets;
  ASSERT_TRUE(WaitFor([&] {
    for (QByteArray &p : TakeQueuedRowBytes())
      packets.push_back(std::move(p));
    return !packets.empty();
  })) << "the packet was never closed after "
      << parser.Calls << " runs";
  EXPECT_EQ(packets, std::vector<QByteArray>{QByteArray("\x01\x03\x00\x10", 4)});
  EXPECT_EQ(receiver.LastArrival(), 0) << "nothing is held any more";
}

TEST_F(SilenceTimerTest, BytesNoParserTakesStopTheTimerOnceTheLastPausePassed) {
  TLateParser parser(false);
  receiver.SetParser(&parser);
  TSilenceTimer timer(receiver);
  receiver.Receive("\x01", "Rx");
  timer.Arrived();
  const int afterReceive = parser.Calls;
  // Well beyond the last pause: the run at the closing pause and the one at
  // the last pause, then nothing more, however long the bytes stay.
  Settle(int(4 * kLast / kArrivalPerMs));
  EXPECT_GE(parser.Calls - afterReceive, 1);
  EXPECT_LE(parser.Calls - afterReceive, 2);
  EXPECT_GT(receiver.LastArrival(), 0);
}

} // namespace
