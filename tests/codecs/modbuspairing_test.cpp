#include "codecs/modbus.h"
#include "codecs/modbuspairing.h"
#include "codecs/modbustext.h"

#include <gtest/gtest.h>
#include <vector>

namespace {

using enum TModbusDirection;

constexpr TDateTime kStart = 46000.5;
constexpr double kMsPerDay = 86400000.0;

TDateTime At(double ms) {
  return kStart + ms / kMsPerDay;
}

QByteArray Hex(const char *hex) {
  return QByteArray::fromHex(hex);
}

TEST(ModbusPairing, AResponseTakesTheLastRequestOfItsUnitAndFunction) {
  TModbusPairing pairing;
  // Sent requests and received responses, as a master's own traffic.
  EXPECT_FALSE(pairing.Decode(Hex("1103006b0003"), Request, At(0)).Request);
  EXPECT_FALSE(pairing.Decode(Hex("0703000a0001"), Request, At(1)).Request);
  pairing.Decode(Hex("110300c80002"), Request, At(2)); // replaces the first
  TModbusMessage answer = pairing.Decode(Hex("11030400010002"), Response, At(14.5));
  ASSERT_TRUE(answer.Request);
  EXPECT_EQ(answer.Request->Address, 200);
  EXPECT_EQ(answer.Request->Count, 2);
  EXPECT_NEAR(*answer.Request->Milliseconds, 12.5, 0.01);
  EXPECT_TRUE(ModbusDetailText(answer).contains(QStringLiteral("40201: 1 (0x0001)")));
  // It was taken: a second answer has no request.
  EXPECT_FALSE(pairing.Decode(Hex("11030400010002"), Response, At(15)).Request);
  // An exception answers the function it names.
  answer = pairing.Decode(Hex("078302"), Response, At(20));
  ASSERT_TRUE(answer.Request);
  EXPECT_EQ(answer.Request->Address, 10);
  EXPECT_EQ(pairing.Waiting(), 0);
  // Without times there is no time.
  pairing.Decode(Hex("1103006b0003"), Request, 0);
  answer = pairing.Decode(Hex("110302ffff"), Response, At(1));
  ASSERT_TRUE(answer.Request);
  EXPECT_FALSE(answer.Request->Milliseconds);
}

TEST(ModbusPairing, ListeningToABusTellsRequestsFromAnswers) {
  TModbusPairing pairing;
  struct Step {
    const char *hex;
    TModbusDirection decoded;
    bool paired;
  };
  const Step steps[] = {
      {"0103000a0002", Request, false},
      {"01030400010002", Response, true},
      // Request and response of a single write read the same.
      {"010500acff00", Request, false},
      {"010500acff00", Response, true},
      // A unit that does not answer: its request is asked again.
      {"020100000008", Request, false},
      {"020100000008", Request, false},
      {"02010155", Response, true},
      // Four answer bytes that also read as a request, once one waits.
      {"03030001000a", Request, false},
      {"030300010002", Request, false},
      {"030304000a000b", Response, true},
      {"0110000000020400010002", Request, false},
      {"011000000002", Response, true},
  };
  int i = 0;
  for (const Step &s : steps) {
    const TModbusMessage m = pairing.Decode(Hex(s.hex), Unknown, At(i++));
    EXPECT_EQ(m.Direction, s.decoded) << s.hex;
    EXPECT_EQ(m.Request.has_value(), s.paired) << s.hex;
    EXPECT_EQ(m.Fault, TModbusFault::None) << s.hex;
  }
  EXPECT_EQ(pairing.Waiting(), 0);
}

TEST(ModbusPairing, TcpTransactionsPairOutOfOrder) {
  TModbusPairing pairing;
  pairing.Decode(Hex("0103000a0001"), Request, At(0), 1);
  pairing.Decode(Hex("010300140001"), Request, At(1), 2);
  TModbusMessage second = pairing.Decode(Hex("0103020007"), Response, At(5), 2);
  TModbusMessage first = pairing.Decode(Hex("0103020008"), Response, At(6), 1);
  ASSERT_TRUE(first.Request && second.Request);
  EXPECT_EQ(first.Request->Address, 10);
  EXPECT_EQ(second.Request->Address, 20);
  EXPECT_NEAR(*first.Request->Milliseconds, 6, 0.01);
  // Another transaction's request does not answer for this one.
  pairing.Decode(Hex("0103000a0001"), Request, At(7), 3);
  EXPECT_FALSE(pairing.Decode(Hex("0103020008"), Response, At(8), 4).Request);
}

TEST(ModbusPairing, UnansweredRequestsCannotGrowItAndClearForgetsThem) {
  TModbusPairing pairing;
  for (int t = 0; t < 5000; ++t)
    pairing.Decode(Hex("0103000a0001"), Request, At(t), uint16_t(t));
  EXPECT_EQ(pairing.Waiting(), TModbusPairing::MaxWaiting);
  EXPECT_TRUE(pairing.Decode(Hex("0103020008"), Response, At(5000), 4999).Request);
  EXPECT_FALSE(pairing.Decode(Hex("0103020008"), Response, At(5000), 0).Request);
  // Polling one key for ever keeps one request.
  pairing.Clear();
  for (int t = 0; t < 5000; ++t)
    pairing.Decode(Hex("0103000a0001"), Request, At(t));
  EXPECT_EQ(pairing.Waiting(), 1);
  pairing.Clear();
  EXPECT_FALSE(pairing.Decode(Hex("0103020008"), Response, At(1)).Request);
  // What has no function is never kept.
  pairing.Decode(Hex("01"), Request, At(1));
  EXPECT_EQ(pairing.Waiting(), 0);
}

// One step of a stream: a message (by its tag) or, without bytes, a quiet
// line's timer at `ms`.
struct Step {
  const char *hex;
  TModbusDirection direction;
  double ms;
  uint64_t tag = 0;
  std::optional<uint16_t> transaction = std::nullopt;
};

TEST(ModbusPairing, RequestsWaitingPastTheTimeoutAreReportedOnceByTheirTags) {
  struct Case {
    const char *name;
    int timeoutMs;
    std::vector<Step> steps;
    std::vector<uint64_t> timedOut;
  };
  const Case cases[] = {
      {"answered in time",
       1000,
       {{"1103006b0003", Request, 0, 1},
        {"110302ffff", Response, 999, 2},
        {nullptr, Unknown, 5000}},
       {}},
      {"a late answer: its request timed out first",
       1000,
       {{"1103006b0003", Request, 0, 1}, {"110302ffff", Response, 1001, 2}},
       {1}},
      {"later messages tell, oldest first",
       1000,
       {{"0103000a0001", Request, 0, 1},
        {"0203000a0001", Request, 500, 2},
        {"0303000a0001", Request, 1200, 3},
        {nullptr, Unknown, 1600}},
       {1, 2}},
      {"a quiet line's timer tells",
       1000,
       {{"0103000a0001", Request, 0, 7}, {nullptr, Unknown, 999}, {nullptr, Unknown, 1000.5}},
       {7}},
      {"asked again: only the last request waits",
       1000,
       {{"0103000a0001", Request, 0, 1},
        {"0103000a0001", Request, 500, 2},
        {nullptr, Unknown, 1200},
        {nullptr, Unknown, 1600}},
       {2}},
      {"TCP transactions each their own",
       1000,
       {{"0103000a0001", Request, 0, 1, 1},
        {"0103000a0001", Request, 100, 2, 2},
        {"0103020008", Response, 200, 3, 2},
        {nullptr, Unknown, 1500}},
       {1}},
      {"a bus heard: the request of unknown direction",
       500,
       {{"0103000a0002", Unknown, 0, 4}, {"020100000008", Unknown, 600, 5}},
       {4}},
      {"a timeout of 0 never",
       0,
       {{"0103000a0001", Request, 0, 1}, {nullptr, Unknown, 100000}},
       {}},
      {"a request of unknown time never",
       1000,
       {{"0103000a0001", Request, -1, 1},
        {"0203000a0001", Request, 5000, 2},
        {nullptr, Unknown, 5500}},
       {}},
      {"exceptions and answers open nothing",
       1000,
       {{"018302", Unknown, 0, 1}, {"01030400010002", Response, 0, 2}, {nullptr, Unknown, 5000}},
       {}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    TModbusPairing pairing;
    pairing.SetTimeout(c.timeoutMs);
    std::vector<TModbusPairing::TTimedOut> expected;
    for (const Step &s : c.steps) {
      const TDateTime time = s.ms < 0 ? 0 : At(s.ms);
      if (!s.hex) {
        pairing.Expire(time);
        continue;
      }
      for (uint64_t tag : c.timedOut)
        if (tag == s.tag)
          expected.push_back({tag, time});
      pairing.Decode(Hex(s.hex), s.direction, time, s.transaction, s.tag);
    }
    EXPECT_EQ(pairing.TakeTimedOut(), expected);
    // Once only, however long the line stays quiet.
    pairing.Expire(At(1e6));
    for (const TModbusPairing::TTimedOut &again : pairing.TakeTimedOut())
      for (uint64_t tag : c.timedOut)
        EXPECT_NE(again.Tag, tag);
  }
}

TEST(ModbusPairing, TheNextDeadlineFollowsTheOldestWaitingRequest) {
  TModbusPairing pairing;
  EXPECT_EQ(pairing.Timeout(), 1000);
  EXPECT_EQ(pairing.NextDeadline(), 0);
  pairing.Decode(Hex("0103000a0001"), Request, At(0), std::nullopt, 1);
  pairing.Decode(Hex("0203000a0001"), Request, At(300), std::nullopt, 2);
  EXPECT_NEAR((pairing.NextDeadline() - kStart) * kMsPerDay, 1000, 0.01);
  pairing.Expire(At(1100));
  EXPECT_NEAR((pairing.NextDeadline() - kStart) * kMsPerDay, 1300, 0.01);
  // A longer timeout moves the deadline and reports nothing early.
  pairing.SetTimeout(5000);
  EXPECT_NEAR((pairing.NextDeadline() - kStart) * kMsPerDay, 5300, 0.01);
  pairing.Expire(At(5000));
  EXPECT_EQ(pairing.TakeTimedOut().size(), 1u); // the first one, at 1100
  // Clear forgets the waiting requests and what was still to be taken.
  pairing.Decode(Hex("0303000a0001"), Request, At(6000), std::nullopt, 3);
  pairing.Expire(At(20000));
  pairing.Clear();
  EXPECT_TRUE(pairing.TakeTimedOut().empty());
  EXPECT_EQ(pairing.NextDeadline(), 0);
}

TEST(ModbusPairing, OneRequestLeftAmongThousandsAnsweredIsStillReported) {
  // A request that is never answered while thousands are: the deadlines of
  // the answered ones behind it must not pile up.
  TModbusPairing pairing;
  pairing.SetTimeout(60000);
  pairing.Decode(Hex("0903000a0001"), Request, At(0), std::nullopt, 0);
  for (int i = 1; i < 100000; ++i) {
    pairing.Decode(Hex("0103000a0001"), Request, At(i * 0.1), uint16_t(i), uint64_t(i));
    ASSERT_TRUE(pairing.Decode(Hex("0103020008"), Response, At(i * 0.1), uint16_t(i)).Request);
  }
  EXPECT_EQ(pairing.Waiting(), 1);
  pairing.Expire(At(60001));
  const auto timedOut = pairing.TakeTimedOut();
  ASSERT_EQ(timedOut.size(), 1u);
  EXPECT_EQ(timedOut[0].Tag, 0u);
}

} // namespace
