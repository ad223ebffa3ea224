/*
 * Tests TVexlinReceiver, which takes pieces of received bytes, keeps them in a buffer per sender,
 * lets the chosen parser cut packets from that buffer into the shared data-object queue, and
 * announces what is left over once per burst. The fixture starts the queue before each test and
 * ends it after, and sets the parser maximum to 1024 for the test's length. Queued pops every row
 * queued so far and checks that each is a received packet with a time stamp. Remainder expects
 * that something changed since the last take.
 */
#include "pipeline/databinary.h"
#include "pipeline/dataobjectqueue.h"
#include "pipeline/receivepath.h"

#include <gtest/gtest.h>
#include <thread>

namespace {

class ReceivePath : public ::testing::Test {
protected:
  void SetUp() override {
    VexlinDataObjects_Initialize();
    // MaxLength is a static shared by all parsers, so it is saved here and put back in TearDown;
    // otherwise the 1024 would carry into later tests.
    saved = TVexlinParser::MaxLength.load();
    TVexlinParser::MaxLength = 1024;
    receiver.OnRemainderChanged = [this] { ++announcements; };
  }
  void TearDown() override {
    TVexlinParser::MaxLength = saved;
    VexlinDataObjects_Finalize();
  }
  // The queued packets, oldest first.
  std::vector<QByteArray> Queued() {
    std::vector<QByteArray> out;
    TDataObjectChain chain;
    // Popping empties the queue, so each call returns only rows queued since the previous call;
    // the listener test relies on this to see the newest row last.
    if (VexlinDataObject_POP(chain))
      for (const TVexlinDataObject *o : chain) {
        EXPECT_EQ(o->Direction, spRx);
        EXPECT_NE(o->Time, 0.0);
        out.push_back(static_cast<const TVexlinDataBinary *>(o)->Data().toByteArray());
      }
    return out;
  }
  QByteArray Remainder() {
    QByteArray r;
    EXPECT_TRUE(receiver.TakeRemainder(r));
    return r;
  }

  TVexlinReceiver receiver;
  int announcements = 0;
  int32_t saved = 0;
};

TEST_F(ReceivePath, SuffixPacketCompletedByASecondPiece) {
  receiver.fVexlinParser_Sufix.SetSufix("\r");
  receiver.SetParser(&receiver.fVexlinParser_Sufix);
  // "AB" has no suffix yet, so no packet is cut and the two bytes stay as the remainder until
  // "C\r" completes "ABC\r".
  receiver.Receive("AB", {});
  EXPECT_TRUE(Queued().empty());
  EXPECT_EQ(Remainder(), "AB");
  receiver.Receive("C\r", {});
  EXPECT_EQ(Queued(), std::vector<QByteArray>{"ABC\r"});
  EXPECT_EQ(Remainder(), "");
}

// A listener may answer from another thread at once: by the time it hears
// of a packet, the packet's row must be in the queue, last.
TEST_F(ReceivePath, AListenerHearsOfEachPacketOnceItsRowIsQueued) {
  receiver.fVexlinParser_Sufix.SetSufix("\r");
  receiver.SetParser(&receiver.fVexlinParser_Sufix);
  bool wanted = true;
  std::vector<QByteArray> heard;
  receiver.PacketsWanted = [&] { return wanted; };
  receiver.OnPacket = [&](QByteArrayView packet, int64_t stamp) {
    EXPECT_GT(stamp, 0);
    heard.push_back(packet.toByteArray());
    // The rows queued so far end with this one.
    const std::vector<QByteArray> queued = Queued();
    ASSERT_FALSE(queued.empty());
    EXPECT_EQ(queued.back(), packet.toByteArray());
  };
  // "A\r" and "BC\r" are cut and heard; "D" has no suffix and waits in the buffer until the next
  // arrival completes it as "D\r".
  receiver.Receive("A\rBC\rD", {});
  EXPECT_EQ(heard, (std::vector<QByteArray>{"A\r", "BC\r"}));
  // Switched off, it hears nothing, and the rows of one arrival go together.
  wanted = false;
  heard.clear();
  receiver.Receive("\rE\rF\r", {});
  EXPECT_TRUE(heard.empty());
  EXPECT_EQ(Queued(), (std::vector<QByteArray>{"D\r", "E\r", "F\r"}));
}

TEST_F(ReceivePath, EachSenderHasItsOwnBuffer) {
  const QByteArray frame = QByteArray::fromHex("2A610008010223148107AA0D");
  receiver.Receive(frame.left(5), "127.0.0.2");
  receiver.Receive(frame.left(7), "127.0.0.3");
  receiver.Receive(frame.mid(5), "127.0.0.2");
  // Two buffers exist before any sender's, so the first sender gets index 2 and two senders make
  // four; the count at the end of the concurrent test follows the same rule, 200 sources plus
  // those two.
  EXPECT_EQ(receiver.BufferCount(), 4);
  EXPECT_EQ(receiver.Buffer(2).SIG, "127.0.0.2");
  receiver.Receive(frame.mid(7), "127.0.0.3");
  EXPECT_EQ(Queued(), (std::vector<QByteArray>{frame, frame}));
  receiver.Receive("x", "Rx");
  // "Rx" names the existing buffer at index 0 rather than a new sender, so the count stays at
  // four.
  EXPECT_EQ(receiver.Buffer(0).UsedSize(), 1) << "\"Rx\" is the default buffer";
  EXPECT_EQ(receiver.BufferCount(), 4);
}

TEST_F(ReceivePath, RemainderIsAnnouncedOncePerBurst) {
  receiver.SetParser(nullptr);
  receiver.Receive("a", {});
  receiver.Receive("b", {});
  // "a" announces; "b" and the empty piece do not, because the remainder has not been taken since,
  // so the count stays at one until "c" arrives after the take.
  receiver.Receive("", {});
  EXPECT_EQ(announcements, 1);
  EXPECT_EQ(Remainder(), "ab");
  QByteArray r;
  EXPECT_FALSE(receiver.TakeRemainder(r)) << "nothing new";
  receiver.Receive("c", {});
  EXPECT_EQ(announcements, 2);
  // Clearing counts as a change: TakeRemainder reports it and hands back an empty remainder.
  receiver.ClearBuffers();
  EXPECT_EQ(Remainder(), "");
}

TEST_F(ReceivePath, TransportThreadAndUiThreadTogether) {
  const QByteArray frame = QByteArray::fromHex("2A610008010223148107AA0D");
  std::thread transport([&] {
    // Each whole frame yields exactly one row; the empty sender name adds no buffer, so only the
    // UI thread's 200 names grow the count.
    for (int i = 0; i < 20000; ++i)
      receiver.Receive(frame, {});
  });
  for (int i = 0; i < 200; ++i) // the UI thread adds sources meanwhile
    receiver.Receive("z", QByteArray::number(i));
  transport.join();
  EXPECT_EQ(Queued().size(), 20000u);
  EXPECT_EQ(receiver.BufferCount(), 202);
}

} // namespace
