#include "pipeline/databinary.h"
#include "pipeline/packetpool.h"

#include <gtest/gtest.h>
#include <memory>
#include <thread>
#include <vector>

namespace {

using PacketPool::SlabCounts;

// Slabs that hold live objects or belong to a thread's cursor.
int HeldSlabs() {
  const PacketPool::TSlabCounts counts = SlabCounts();
  return counts.Live - counts.Cached;
}

std::vector<TVexlinDataObject *> MakeOnOtherThread(int count) {
  std::vector<TVexlinDataObject *> made;
  made.reserve(static_cast<size_t>(count));
  std::thread([&] {
    for (int i = 0; i < count; ++i)
      made.push_back(new TVexlinDataBinary(QByteArray(1, char(i)), spRx));
  }).join();
  return made;
}

// Rows are made on a transport thread and freed on the UI thread after that
// thread may be gone: every slab comes back (but the ended thread's last one,
// whose room waits for the next thread), and repeated bursts reuse them
// instead of growing.
TEST(PacketPool, SlabsComeBackAcrossThreadsAndAreReused) {
  const int heldBefore = HeldSlabs();
  const int liveBefore = SlabCounts().Live;
  int liveAfterFirst = 0;
  for (int round = 0; round < 4; ++round) {
    std::vector<TVexlinDataObject *> made = MakeOnOtherThread(50000);
    EXPECT_GT(HeldSlabs(), heldBefore + 20) << "50000 rows need a score of slabs";
    for (TVexlinDataObject *o : made)
      delete o;
    EXPECT_LE(HeldSlabs(), heldBefore + 1) << "round " << round;
    if (round == 0)
      liveAfterFirst = SlabCounts().Live;
    EXPECT_LE(SlabCounts().Live, liveAfterFirst + 1) << "round " << round;
  }
  // Only a small cache of empty slabs stays, with the room the last thread
  // left; the rest went to the system.
  EXPECT_LE(liveAfterFirst, liveBefore + 32 + 1);
}

// An object whose neighbours in its slab are gone stays intact, and its
// slab returns only with it.
TEST(PacketPool, SurvivorKeepsItsSlab) {
  std::vector<TVexlinDataObject *> made = MakeOnOtherThread(5000);
  for (TVexlinDataObject *o : made)
    delete o;
  // What is held now: the cache, and the room the thread left.
  const int heldBefore = HeldSlabs();
  made = MakeOnOtherThread(5000);
  auto *survivor = static_cast<TVexlinDataBinary *>(made[2500]);
  made[2500] = nullptr;
  for (TVexlinDataObject *o : made)
    delete o;
  EXPECT_LE(HeldSlabs(), heldBefore + 1);
  EXPECT_GE(HeldSlabs(), heldBefore);
  EXPECT_EQ(survivor->Data().toByteArray(), QByteArray(1, char(2500 & 0xFF)));
  delete survivor;
  EXPECT_LE(HeldSlabs(), heldBefore);
}

// Packets cut on a thread that then ends and freed on this one: each keeps
// exactly its own bytes, whatever happened to its neighbours, whether they
// sit in the row or in an allocation of their own from the pool or the heap.
TEST(PacketPool, PacketBytesSurviveTheirNeighbours) {
  const qsizetype inside = TVexlinDataBinary::kInlineCapacity;
  const std::vector<qsizetype> sizes = {0, 1, inside, inside + 1, 255, 1024, 1025, 5000};
  const auto bytesOf = [&](size_t i) {
    return QByteArray(sizes[i % sizes.size()], char('a' + i % 26));
  };
  std::vector<std::unique_ptr<TVexlinDataBinary>> packets;
  std::thread([&] {
    for (size_t i = 0; i < 7000; ++i)
      packets.push_back(std::make_unique<TVexlinDataBinary>(bytesOf(i), spRx));
  }).join();
  // Keep every 97th, so most slabs lose all but a few of their packets.
  for (size_t i = 0; i < packets.size(); ++i)
    if (i % 97 != 0)
      packets[i].reset();
  for (size_t i = 0; i < packets.size(); i += 97)
    EXPECT_EQ(packets[i]->Data().toByteArray(), bytesOf(i)) << i;
}

// Threads that each live for one connection and leave a row or two behind
// (its status lines, a packet) share the slabs those rows keep: a hundred of
// them pin one or two, not one each. The frame is too long to sit in its row,
// so its bytes come from the slabs too.
TEST(PacketPool, ShortLivedThreadsShareWhatTheirRowsKeep) {
  const QByteArray frame = QByteArray::fromHex("2A610008010223148107AA0D").repeated(3);
  ASSERT_GT(frame.size(), TVexlinDataBinary::kInlineCapacity);
  std::vector<std::unique_ptr<TVexlinDataBinary>> kept;
  const auto oneConnection = [&] {
    std::thread([&] {
      for (int i = 0; i < 2; ++i)
        kept.push_back(std::make_unique<TVexlinDataBinary>(frame, spRx));
    }).join();
  };
  oneConnection(); // whatever an earlier test left is taken up here
  const int heldBefore = HeldSlabs();
  for (int i = 0; i < 100; ++i)
    oneConnection();
  EXPECT_LE(HeldSlabs(), heldBefore + 1);
  for (const auto &row : kept)
    EXPECT_EQ(row->Data().toByteArray(), frame);
}

#if defined(__SANITIZE_ADDRESS__)
// The pool keeps freed objects poisoned, so a use after free is still caught.
TEST(PacketPoolDeathTest, UseAfterFreeIsReported) {
  auto *packet = new TVexlinDataBinary(QByteArray("A"), spRx);
  TVexlinDataBinary *dangling = packet;
  delete packet;
  EXPECT_DEATH(
      {
        volatile TspDirection direction = dangling->Direction;
        (void)direction;
      },
      "use-after-poison");
}
#endif

} // namespace
