/*
 * Estimates one row's memory as its node, the pool footprint of its class's packet size, and the
 * object's extra memory.
 */
#include "view/rowmemory.h"

#include "pipeline/dataobject.h"
#include "pipeline/packetpool.h"
#include "view/vexlinnode.h"

size_t RowMemory(const TVexlinDataObject &row) {
  return sizeof(TVexlinNode) + PacketPool::Footprint(row.ClassType()->Size) + row.ExtraMemory();
}
