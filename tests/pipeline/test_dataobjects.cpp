/*
 * Tests the data-object pipeline through its public calls. It covers the global queue that
 * producers push rows into and a consumer pops in batches, with one notification per burst. It
 * also covers the owning chain container, the class registry keyed by short tokens, link menus on
 * rows, base drawing, packet byte storage inside or outside the row, and the table that maps rows
 * to views by slot index. The Queue fixture sets up the queue and registry before each test and
 * finalises both after it, so nothing queued survives into the next test. A Counted row's
 * destructor tally shows which container freed what.
 */
#include "pipeline/databinary.h"
#include "pipeline/databinary9bits.h"
#include "pipeline/datalog.h"
#include "pipeline/datanetitems.h"
#include "pipeline/dataobjectchain.h"
#include "pipeline/dataobjectqueue.h"
#include "pipeline/dataobjectregistry.h"
#include "pipeline/datapelmar97.h"
#include "recordingview.h"

#include <QImage>
#include <atomic>
#include <cstring>
#include <gtest/gtest.h>
#include <memory>
#include <thread>

namespace {

// A row that counts its destruction, to see who frees what.
struct Counted : TVexlinDataLog {
  explicit Counted(int aId = 0) : id(aId) {}
  ~Counted() override { ++destroyed; }
  int id;
  // Shared by every test; the Queue fixture and the chain test reset it first, so each count is
  // for one test only.
  static inline int destroyed = 0;
};

// Casts every element to Counted, so it may only be called on chains built from Counted rows.
std::vector<int> Ids(const TDataObjectChain &chain) {
  std::vector<int> ids;
  for (const TVexlinDataObject *o : chain)
    ids.push_back(static_cast<const Counted *>(o)->id);
  return ids;
}

// The chain owns each new Counted row, in the order the ids are given.
TDataObjectChain CountedChain(std::initializer_list<int> ids) {
  TDataObjectChain chain;
  for (int id : ids)
    chain.Append(new Counted(id));
  return chain;
}

class Queue : public ::testing::Test {
protected:
  // The counter is reset after setup, so destructions caused by earlier tests or by initialisation
  // are not counted.
  void SetUp() override {
    VexlinDataObjects_Initialize();
    RegisterVexlinDataObjectClasses();
    Counted::destroyed = 0;
  }
  // Frees whatever is still queued and empties the registry, as FinalizeDestroysQueuedObjects
  // checks.
  void TearDown() override { VexlinDataObjects_Finalize(); }

  // Pops one batch, checks that the return value matches whether anything came, copies out the raw
  // pointers for comparison, then moves the chain into popped so the fixture keeps ownership until
  // it is destroyed.
  std::vector<TVexlinDataObject *> PopAll() {
    TDataObjectChain chain;
    const bool taken = VexlinDataObject_POP(chain);
    EXPECT_EQ(taken, !chain.IsEmpty());
    std::vector<TVexlinDataObject *> out(chain.begin(), chain.end());
    popped.Append(std::move(chain));
    return out;
  }
  TDataObjectChain popped; // frees what the tests took
};

TEST_F(Queue, OneNotificationPerBatchAndPushOrder) {
  int notifications = 0;
  TVexlinDataObject *a = new TVexlinDataLog("a", 0);
  TVexlinDataObject *b = new TVexlinDataBinary("b", spTx);
  TVexlinDataObject *c = new TVexlinDataBinary("c", spRx);
  c->Time = 42.5;
  a->Push(); // no target yet: queued silently
  VexlinDataObject_SetTarget([&] { ++notifications; });
  EXPECT_EQ(notifications, 1) << "a new target hears of what already waits";
  b->Push();
  c->Push();
  EXPECT_EQ(notifications, 1) << "the queue was not empty";
  auto objects = PopAll();
  ASSERT_EQ(objects.size(), 3u);
  EXPECT_EQ(objects[0], a);
  EXPECT_EQ(objects[1], b);
  EXPECT_EQ(objects[2], c);
  EXPECT_GT(b->Time, 40000.0) << "a push stamps the current time";
  EXPECT_EQ(c->Time, 42.5) << "a preset time stays";
  EXPECT_FALSE(PopAll().size());

  VexlinDataObject_PUSHChain(TDataObjectChain());
  EXPECT_EQ(notifications, 1) << "an empty chain is no burst";
  // The queue is empty after PopAll, so this chain starts a new burst and raises the count to 2.
  // The single push and the next chain land on a non-empty queue and stay silent.
  VexlinDataObject_PUSHChain(CountedChain({1, 2}));
  (new Counted(3))->Push();
  VexlinDataObject_PUSHChain(CountedChain({4}));
  EXPECT_EQ(notifications, 2);
  // Taken after what the taker still holds, in push order.
  TDataObjectChain held = CountedChain({0});
  // POP appends behind what the chain already holds, so the 0 stays first and 1 to 4 follow it.
  ASSERT_TRUE(VexlinDataObject_POP(held));
  EXPECT_EQ(Ids(held), (std::vector<int>{0, 1, 2, 3, 4}));
  // A POP on an empty queue returns false and leaves the held chain as it was.
  EXPECT_FALSE(VexlinDataObject_POP(held));
  EXPECT_EQ(held.Size(), 5u);
}

// Four threads push 20000 rows each, 80000 in total. Each row's data is "thread:index", so the
// consumer can recover where it came from.
TEST_F(Queue, ManyThreadsPushWhileMainPopsNothingLostPerThreadOrderKept) {
  constexpr int kThreads = 4;
  constexpr int kPerThread = 20000;
  std::atomic<int> notifications{0};
  VexlinDataObject_SetTarget([&] { ++notifications; });
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    // Half the threads push one by one, half in bursts as a parse run does.
    threads.emplace_back([t] {
      TDataObjectChain burst;
      for (int i = 0; i < kPerThread; ++i) {
        auto *o = new TVexlinDataBinary(QByteArray::number(t) + ':' + QByteArray::number(i), spRx);
        // Even threads push singly. Odd threads send a burst whenever i%5==4, so every five rows,
        // and keep appending to the same chain after it is moved.
        if (t % 2 == 0) {
          o->Push();
          continue;
        }
        burst.Append(o);
        if (i % 5 == 4)
          VexlinDataObject_PUSHChain(std::move(burst));
      }
      // 20000 is a multiple of five, so this final push gets an empty chain, which must add
      // nothing.
      VexlinDataObject_PUSHChain(std::move(burst));
    });
  }
  // next[t] is the index expected next from thread t. Rows from different threads may interleave,
  // but each thread's own sequence must stay unbroken.
  int next[kThreads] = {};
  int received = 0;
  int batches = 0;
  // Spins on POP until every row has arrived; an empty POP just loops again.
  while (received < kThreads * kPerThread) {
    TDataObjectChain chain;
    if (!VexlinDataObject_POP(chain))
      continue;
    ++batches;
    for (const TVexlinDataObject *o : chain) {
      const QList<QByteArray> parts =
          static_cast<const TVexlinDataBinary *>(o)->Data().toByteArray().split(':');
      const int t = parts[0].toInt();
      ASSERT_EQ(parts[1].toInt(), next[t]) << "thread " << t << " out of order";
      ++next[t];
      ++received;
    }
  }
  for (auto &th : threads)
    th.join();
  EXPECT_EQ(received, kThreads * kPerThread);
  // Read after all threads are joined, so no notification can arrive later. Every notification
  // must pair with exactly one non-empty POP.
  EXPECT_EQ(notifications.load(), batches) << "one notification for each batch taken";
}

// Four Counted rows are queued, two singly and two as one chain. Finalize is called here and again
// by TearDown, so a second finalise on an emptied queue is exercised too.
TEST_F(Queue, FinalizeDestroysQueuedObjects) {
  (new Counted)->Push();
  VexlinDataObject_PUSHChain(CountedChain({1, 2}));
  (new Counted)->Push();
  VexlinDataObjects_Finalize();
  EXPECT_EQ(Counted::destroyed, 4);
  TDataObjectChain chain;
  EXPECT_FALSE(VexlinDataObject_POP(chain));
  EXPECT_TRUE(VexlinDataObjectClasses().empty());
}

TEST(DataObjectChain, KeepsOrderAndOwnsWhatItHolds) {
  Counted::destroyed = 0;
  {
    TDataObjectChain chain = CountedChain({1, 2});
    // A null pointer and an empty chain are both ignored. Ids would dereference a null, so the 1
    // to 5 result shows that neither was stored.
    chain.Append(nullptr);
    chain.Append(CountedChain({3, 4, 5}));
    chain.Append(TDataObjectChain());
    EXPECT_EQ(Ids(chain), (std::vector<int>{1, 2, 3, 4, 5}));

    // One by one: the taker owns what it took.
    std::unique_ptr<TVexlinDataObject> first(chain.TakeFirst());
    EXPECT_EQ(static_cast<Counted *>(first.get())->id, 1);
    // In slices by position, the rest staying behind in order.
    TDataObjectChain slice = chain.TakeSlice(2);
    EXPECT_EQ(Ids(slice), (std::vector<int>{2, 3}));
    EXPECT_EQ(Ids(chain), (std::vector<int>{4, 5}));
    // Indexing counts from the chain's current front, not from where it began.
    EXPECT_EQ(static_cast<Counted *>(chain[1])->id, 5);
    EXPECT_EQ(static_cast<Counted *>(chain.Front())->id, 4);

    // A slice past the end takes everything.
    TDataObjectChain rest = chain.TakeSlice(100);
    EXPECT_TRUE(chain.IsEmpty());
    EXPECT_EQ(chain.begin(), chain.end());
    EXPECT_EQ(Ids(rest), (std::vector<int>{4, 5}));
    // An emptied chain takes new objects from the start.
    chain.Append(new Counted(6));
    // Move assignment frees the Counted(6) the target held before taking over rest's rows.
    chain = std::move(rest); // the 6 goes, the 4 and 5 come
    EXPECT_EQ(Counted::destroyed, 1);
    EXPECT_EQ(Ids(chain), (std::vector<int>{4, 5}));
    EXPECT_EQ(Counted::destroyed, 1) << "nothing is freed while held";
  }
  // The first, the slice and the chain each freed what they held.
  EXPECT_EQ(Counted::destroyed, 6);

  // Appending after a part was handed out keeps the order too.
  TDataObjectChain chain = CountedChain({1, 2, 3});
  delete chain.TakeFirst();
  chain.Append(CountedChain({4}));
  EXPECT_EQ(Ids(chain), (std::vector<int>{2, 3, 4}));
  chain.Clear();
  EXPECT_TRUE(chain.IsEmpty());
  // The deleted 1 brings the count to 7, and Clear frees 2, 3 and 4, giving 10.
  EXPECT_EQ(Counted::destroyed, 10);
}

TEST(Registry, TokensInOrderExactClassAndCaseSensitive) {
  // Starts from an empty registry, so the result does not depend on what other tests registered.
  ClearDataObjectClasses();
  RegisterVexlinDataObjectClasses();
  RegisterVexlinDataObjectClasses(); // a second call must not register twice
  // Eight tokens, in the order registration must list them.
  const char *tokens[] = {"bin", "log", "lsi", "s97", "arp", "9bt", "nif", "mbs"};
  ASSERT_EQ(VexlinDataObjectClasses().size(), std::size(tokens));
  for (size_t i = 0; i < std::size(tokens); ++i) {
    EXPECT_EQ(VexlinDataObjectClasses()[i].doSign, tokens[i]);
    // The virtual constructor makes an object of exactly the registered class.
    std::unique_ptr<TVexlinDataObject> o(VexlinDataObjectClasses()[i].doClass->Create());
    EXPECT_EQ(o->ClassType(), VexlinDataObjectClasses()[i].doClass);
  }
  QByteArray sign;
  EXPECT_TRUE(GetDataObjectSign(ClassOf<TVexlinDataBinary_Pelmar97>(), sign));
  EXPECT_EQ(sign, "s97");
  // The base class has no token, so the lookup reports failure.
  EXPECT_FALSE(GetDataObjectSign(ClassOf<TVexlinDataObject>(), sign));
  TVexlinDataObjectClass kind = nullptr;
  EXPECT_TRUE(GetDataObjectClass("arp", kind));
  EXPECT_EQ(kind, ClassOf<TVexlinDataArpTableItem>());
  // Lookup is by exact bytes, so the upper-case token finds nothing.
  EXPECT_FALSE(GetDataObjectClass("BIN", kind));
  ClearDataObjectClasses();
}

// --- links -----------------------------------------------------------------

struct LinkOwner {
  // Records the sender, so tests can check that the clicked row passes itself.
  void Clicked(TVexlinDataObject *sender) { clicks.push_back(sender); }
  void Other(TVexlinDataObject *) {}
  std::vector<TVexlinDataObject *> clicks;
};

// Keeps every added menu entry so the test can inspect captions, defaults and callbacks.
struct Menu : TVexlinMenu {
  void AddItem(const QString &caption, std::function<void()> onClick, bool isDefault) override {
    items.push_back({caption, std::move(onClick), isDefault});
  }
  struct Item {
    QString caption;
    std::function<void()> onClick;
    bool isDefault;
  };
  std::vector<Item> items;
};

TEST(LinkMenu, AddRemoveByCallbackIdentity) {
  TVexlinDataObject_WithMenu item;
  LinkOwner owner, stranger;
  // AddLinkMenu returns the new link's index: 0 first, then 1.
  EXPECT_EQ(item.AddLinkMenu("Copy", TLinkNotifyEvent::Bind<&LinkOwner::Clicked>(&owner)), 0);
  EXPECT_EQ(item.AddLinkMenu("Delete", TLinkNotifyEvent::Bind<&LinkOwner::Other>(&owner)), 1);
  const TLinkMenuItem &first = item.fLinkMenu[0];
  EXPECT_TRUE(first.InRow && first.InPopUp && !first.DontDraw && !first.isMouseOver);
  EXPECT_EQ(first.CursorOver, crHandPoint);
  // A link that has not been drawn yet has an empty rectangle at the origin.
  EXPECT_EQ(first.Rect, QRect(QPoint(0, 0), QPoint(0, 0)));

  // Removal matches both the bound method and the object. The same method bound to another object
  // removes nothing.
  EXPECT_FALSE(item.RemoveLinkMenu(TLinkNotifyEvent::Bind<&LinkOwner::Clicked>(&stranger)));
  EXPECT_EQ(item.fLinkMenu.size(), 2u);
  EXPECT_TRUE(item.RemoveLinkMenu(TLinkNotifyEvent::Bind<&LinkOwner::Clicked>(&owner)));
  ASSERT_EQ(item.fLinkMenu.size(), 1u);
  EXPECT_EQ(item.fLinkMenu[0].Caption, "Delete");
}

TEST(LinkMenu, MouseTrackingClickAndContextMenu) {
  TRecordingView view;
  TVexlinDataObject_WithMenu item;
  LinkOwner owner;
  item.AddLinkMenu("Hidden", TLinkNotifyEvent::Bind<&LinkOwner::Other>(&owner));
  // This link stays in the list but is skipped when drawing, while still counting in the popup
  // menu later on.
  item.fLinkMenu[0].DontDraw = true;
  item.AddLinkMenu("Ping", TLinkNotifyEvent::Bind<&LinkOwner::Clicked>(&owner));
  item.AddLinkMenu("Web", TLinkNotifyEvent::Bind<&LinkOwner::Other>(&owner));

  QImage image(600, 20, QImage::Format_RGB32);
  QPainter painter(&image);
  TVexlinPaintInfo info;
  info.Canvas = &painter;
  info.ContentRect = QRect(0, 0, 600, 20);
  // Links are laid out from x = 100. The hidden one gets no rectangle, and each following link
  // starts 10 pixels after the previous one's right edge.
  item.DrawNodeMenu(view, info, 100);
  painter.end();
  const QRect ping = item.fLinkMenu[1].Rect;
  const QRect web = item.fLinkMenu[2].Rect;
  EXPECT_EQ(item.fLinkMenu[0].Rect, QRect(QPoint(0, 0), QPoint(0, 0))) << "hidden link not drawn";
  EXPECT_EQ(ping.left(), 100);
  EXPECT_GT(ping.right(), 100);
  EXPECT_EQ(web.left(), ping.right() + 10);

  auto *node = reinterpret_cast<TVexlinNode *>(0x10);
  // One pixel inside Ping's left edge sets its hover state, shows the hand cursor and invalidates
  // the node once.
  item.DoMouseMove(view, node, {}, ping.left() + 1, 5);
  EXPECT_TRUE(item.fLinkMenu[1].isMouseOver);
  EXPECT_EQ(view.cursors.back(), crHandPoint);
  EXPECT_EQ(view.invalidatedNodes.size(), 1u);
  item.DoMouseMove(view, node, {}, ping.left() + 1, 5);
  EXPECT_EQ(view.invalidatedNodes.size(), 1u) << "no repaint when nothing changed";
  // The left edge itself counts as outside, so Ping loses its hover here and regains it on the
  // next move.
  item.DoMouseMove(view, node, {}, ping.left(), 5);
  EXPECT_FALSE(item.fLinkMenu[1].isMouseOver) << "the left edge itself is outside";
  item.DoMouseMove(view, node, {}, ping.left() + 1, 5);

  // A right click does nothing.
  item.DoMouseDown(view, Qt::RightButton, {}, 0, 0);
  EXPECT_TRUE(owner.clicks.empty());
  // The left click goes to the link under the mouse from the last move, not to the (0,0) passed
  // here, so Ping fires with the row as sender.
  item.DoMouseDown(view, Qt::LeftButton, {}, 0, 0);
  ASSERT_EQ(owner.clicks.size(), 1u);
  EXPECT_EQ(owner.clicks[0], &item);

  Menu menu;
  // Every link, drawn or not, becomes an entry. The hovered one, Ping, is marked as the default.
  item.PrepareMenu(menu);
  ASSERT_EQ(menu.items.size(), 3u) << "the hidden link is still in the menu";
  EXPECT_FALSE(menu.items[0].isDefault);
  EXPECT_TRUE(menu.items[1].isDefault) << "the link under the mouse is the default entry";
  menu.items[1].onClick();
  EXPECT_EQ(owner.clicks.size(), 2u);

  // Leaving clears the hover, restores the default cursor and hides the info window once.
  item.DoMouseLeave(&view, node);
  EXPECT_FALSE(item.fLinkMenu[1].isMouseOver);
  EXPECT_EQ(view.cursors.back(), crDefault);
  EXPECT_EQ(view.infoWindowHides, 1);
}

TEST(DataObject, BaseDrawsDiagonalAndDefaultHeight) {
  TRecordingView view;
  TVexlinDataBinary9Bits object;
  QImage image(10, 10, QImage::Format_RGB32);
  image.fill(Qt::white);
  QPainter painter(&image);
  // Canvas, a null pointer, two equal 10x10 rectangles and 0, in the order the struct declares its
  // fields.
  TVexlinPaintInfo info{&painter, nullptr, QRect(0, 0, 10, 10), QRect(0, 0, 10, 10), 0};
  // Drawing records the view as the row's parent.
  object.DrawNode(view, info);
  painter.end();
  EXPECT_EQ(object.ParentVDT(), &view);
  // The base drawing's diagonal crosses the centre pixel, while (8,1) lies off it and stays white.
  EXPECT_EQ(image.pixelColor(5, 5), QColor(Qt::black));
  EXPECT_EQ(image.pixelColor(8, 1), QColor(Qt::white));
  int height = 0;
  object.MeasureHeight(view, nullptr, nullptr, height);
  EXPECT_EQ(height, 16);
  // This row type has no save text, matching the log file test where it writes no line.
  EXPECT_TRUE(object.GetText4Save().isEmpty());
}

TEST(DataObject, CopyDataRepaintsTheParentView) {
  TRecordingView view;
  TVexlinDataBinary packet("ab", spTx);
  EXPECT_EQ(packet.Direction, spTx);
  packet.SetParentVDT(&view);
  // Replacing the data invalidates the whole parent view once.
  packet.CopyData("xyz");
  EXPECT_EQ(packet.Data().toByteArray(), "xyz");
  EXPECT_EQ(view.wholeInvalidations, 1);
}

// Lengths around the row's own room and far beyond it, with bytes that tell
// positions apart.
QByteArray PatternBytes(qsizetype size) {
  // Byte i is i*7+size truncated to char, so arrays of different lengths differ at the same
  // position, and a shift within one array shows.
  QByteArray bytes(size, Qt::Uninitialized);
  for (qsizetype i = 0; i < size; ++i)
    bytes[i] = static_cast<char>(i * 7 + size);
  return bytes;
}

const qsizetype kInside = TVexlinDataBinary::kInlineCapacity;
// Empty, one byte, exactly the inline capacity, one byte over it, and 70 KiB.
const qsizetype kPacketSizes[] = {0, 1, kInside, kInside + 1, 70 * 1024};

TEST(PacketBytes, EveryLengthKeepsItsBytesThroughCopySaveAndLoad) {
  for (const qsizetype size : kPacketSizes) {
    SCOPED_TRACE(size);
    const QByteArray bytes = PatternBytes(size);
    TVexlinDataBinary packet(bytes, spTx);
    EXPECT_EQ(packet.Data().toByteArray(), bytes);
    // Short packets live in the row itself; longer ones elsewhere.
    const auto *row = reinterpret_cast<const char *>(&packet);
    // The data pointer lying within the object's own bytes means the data is stored inline.
    const bool inside = packet.Data().data() >= row && packet.Data().data() < row + sizeof packet;
    EXPECT_EQ(inside, size <= kInside);

    TVexlinDataBinary loaded;
    // The save text is widened through Latin-1 and then loaded, so every byte value must survive
    // that path.
    EXPECT_TRUE(loaded.LoadFromSavedFile(QString::fromLatin1(packet.GetText4Save())));
    EXPECT_EQ(loaded.Data().toByteArray(), bytes);
    EXPECT_EQ(loaded.Direction, spTx);

    // From every other length to this one: in place and out, both ways.
    for (const qsizetype before : kPacketSizes) {
      TVexlinDataBinary copy(PatternBytes(before), spRx);
      copy.CopyData(bytes);
      EXPECT_EQ(copy.Data().toByteArray(), bytes) << "from " << before;
    }
  }
}

// A part of the packet's own bytes is a valid source, wherever they lie.
TEST(PacketBytes, SettingAPartOfItself) {
  // kInside+1 shrinks to kInside after the first slice, moving from outside storage into the row.
  // kInside+2 stays outside, and 5000 is large.
  for (const qsizetype size : {kInside, kInside + 1, kInside + 2, qsizetype{5000}}) {
    SCOPED_TRACE(size);
    const QByteArray bytes = PatternBytes(size);
    TVexlinDataBinary packet(bytes, spRx);
    // The source points into the packet's own storage, so the copy must tolerate overlapping
    // memory.
    packet.SetData(packet.Data().sliced(1));
    EXPECT_EQ(packet.Data().toByteArray(), bytes.mid(1));
    packet.SetData(packet.Data().first(packet.Data().size() - 1));
    EXPECT_EQ(packet.Data().toByteArray(), bytes.mid(1, size - 2));
  }
}

TEST(PacketBytes, ParserWritesStraightIntoTheRow) {
  for (const qsizetype size : kPacketSizes) {
    SCOPED_TRACE(size);
    // Each round starts from a packet whose bytes live outside the row.
    TVexlinDataBinary packet(PatternBytes(kInside + 1), spRx);
    // Returns a writable buffer of exactly size bytes, or nullptr when size is 0, so the caller
    // only copies when something is there.
    char *write = packet.ResetData(size);
    EXPECT_EQ(write == nullptr, size == 0);
    const QByteArray bytes = PatternBytes(size);
    if (size > 0)
      std::memcpy(write, bytes.constData(), static_cast<size_t>(size));
    EXPECT_EQ(packet.Data().toByteArray(), bytes);
  }
}

TEST(ViewTable, DestroyedViewLeavesItsRowsWithNone) {
  TVexlinDataBinary row("a", spRx);
  auto view = std::make_unique<TRecordingView>();
  // Index 0 means the view got no slot, as FullTableAndSlotReuse shows.
  ASSERT_NE(view->ViewIndex(), 0);
  row.SetParentVDT(view.get());
  EXPECT_EQ(row.ParentVDT(), view.get());
  // Destroying the view detaches every row that pointed at it.
  view.reset();
  EXPECT_EQ(row.ParentVDT(), nullptr);
  row.Invalidate(); // nothing to repaint
  // The freed slot is not the next one handed out.
  TRecordingView next;
  EXPECT_EQ(row.ParentVDT(), nullptr);
  row.Invalidate();
  EXPECT_EQ(next.wholeInvalidations, 0);
}

TEST(ViewTable, FullTableAndSlotReuse) {
  std::vector<std::unique_ptr<TRecordingView>> views;
  // Views are created until one reports index 0, meaning the table was full. At most kMaxViews+1
  // views may be needed to get there.
  while (views.empty() || views.back()->ViewIndex() != 0) {
    views.push_back(std::make_unique<TRecordingView>());
    ASSERT_LE(views.size(), size_t{TVexlinView::kMaxViews} + 1);
  }
  // The view that found the table full is shown by no row.
  TVexlinDataBinary row("a", spRx);
  // A view without a slot cannot become a parent, so the row keeps no view.
  row.SetParentVDT(views.back().get());
  EXPECT_EQ(row.ParentVDT(), nullptr);
  row.Invalidate();
  EXPECT_EQ(views.back()->wholeInvalidations, 0);

  // A freed slot is taken by the next view.
  const uint8_t freed = views[views.size() / 2]->ViewIndex();
  views[views.size() / 2].reset();
  auto reusing = std::make_unique<TRecordingView>();
  EXPECT_EQ(reusing->ViewIndex(), freed);
  row.SetParentVDT(reusing.get());
  row.Invalidate();
  EXPECT_EQ(reusing->wholeInvalidations, 1);
}

} // namespace
