#pragma once

#include "pipeline/packetpool.h"

#include <QByteArrayView>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <stdexcept>

// The room a long packet's address and size take, with the length byte.
constexpr std::size_t kCompactBytesMinimum = 1 + sizeof(char *) + sizeof(uint32_t);

// How many bytes after the fields of `Base` a derived class's fields can take
// over: with a base that is not a plain struct (one with virtual functions,
// say) the Itanium ABI puts them into the padding at the base's end.
template <class Base, std::size_t N = 1> constexpr std::size_t TailPadding() {
  struct TProbe : Base {
    char Tail[N];
  };
  if constexpr (N < alignof(Base) && sizeof(TProbe) == sizeof(Base))
    return TailPadding<Base, N + 1>();
  else
    return sizeof(TProbe) == sizeof(Base) ? N : N - 1;
}

// Where the fields of `Base` end.
template <class Base> constexpr std::size_t FieldsEnd() {
  return sizeof(Base) - TailPadding<Base>();
}

// The size of the compact bytes that, placed right after the fields of
// `Base`, end the derived object on a multiple of `Grain`.
template <class Base, std::size_t Grain> constexpr std::size_t CompactBytesSizeAfter() {
  constexpr std::size_t end = FieldsEnd<Base>();
  return (end + kCompactBytesMinimum + Grain - 1) / Grain * Grain - end;
}

// The bytes of one packet in `Size` bytes of byte-aligned storage, so they
// can sit in the padding at the end of the object that holds them. Most
// packets are short: up to Size - 1 bytes are kept in place after a length
// byte, longer ones in one allocation of exactly their size from the packet
// pool, its address and size stored unaligned in the same room.
template <std::size_t Size> class TCompactBytes {
  // The length byte of a long packet.
  static constexpr uint8_t kOutside = 0xFF;

public:
  static constexpr qsizetype kInlineCapacity = static_cast<qsizetype>(Size) - 1;
  static_assert(Size >= kCompactBytesMinimum, "too small to refer to a long packet");
  static_assert(Size - 1 < kOutside, "the length byte must tell a long packet apart");

  TCompactBytes() = default;
  ~TCompactBytes() { Release(); }
  TCompactBytes(const TCompactBytes &) = delete;
  TCompactBytes &operator=(const TCompactBytes &) = delete;

  QByteArrayView View() const {
    if (fRaw[0] != kOutside)
      return {fRaw + 1, fRaw[0]};
    return {OutsideBytes(), OutsideSize()};
  }
  // The memory the bytes take outside the object.
  std::size_t OutsideMemory() const {
    return fRaw[0] == kOutside ? PacketPool::Footprint(std::size_t(OutsideSize())) : 0;
  }

  // Replaces the bytes by a copy of `bytes`, which may be a part of them.
  void Assign(QByteArrayView bytes) {
    const qsizetype n = bytes.size();
    if (n > kInlineCapacity) {
      char *outside = Allocate(n);
      std::memcpy(outside, bytes.data(), static_cast<std::size_t>(n));
      Release();
      SetOutside(outside, n);
      return;
    }
    // The old bytes may be the source: they go only once copied.
    const bool wasOutside = fRaw[0] == kOutside;
    char *oldBytes = wasOutside ? OutsideBytes() : nullptr;
    const qsizetype oldSize = wasOutside ? OutsideSize() : 0;
    if (n > 0)
      std::memmove(fRaw + 1, bytes.data(), static_cast<std::size_t>(n));
    fRaw[0] = static_cast<uint8_t>(n);
    if (wasOutside)
      PacketPool::Free(oldBytes, static_cast<std::size_t>(oldSize));
  }

  // Replaces the bytes by `size` unset ones and returns where to write them
  // (null for none).
  char *Reset(qsizetype size) {
    Release();
    if (size <= 0)
      return nullptr;
    if (size <= kInlineCapacity) {
      fRaw[0] = static_cast<uint8_t>(size);
      return reinterpret_cast<char *>(fRaw + 1);
    }
    char *outside = Allocate(size);
    SetOutside(outside, size);
    return outside;
  }

private:
  static char *Allocate(qsizetype size) {
    if (static_cast<uint64_t>(size) > UINT32_MAX)
      throw std::length_error("A packet cannot be longer than 4 GB.");
    return static_cast<char *>(PacketPool::Allocate(static_cast<std::size_t>(size)));
  }

  char *OutsideBytes() const {
    char *bytes;
    std::memcpy(&bytes, fRaw + 1, sizeof bytes);
    return bytes;
  }
  qsizetype OutsideSize() const {
    uint32_t size;
    std::memcpy(&size, fRaw + 1 + sizeof(char *), sizeof size);
    return size;
  }
  void SetOutside(char *bytes, qsizetype size) {
    const auto size32 = static_cast<uint32_t>(size);
    std::memcpy(fRaw + 1, &bytes, sizeof bytes);
    std::memcpy(fRaw + 1 + sizeof(char *), &size32, sizeof size32);
    fRaw[0] = kOutside;
  }
  void Release() {
    if (fRaw[0] == kOutside)
      PacketPool::Free(OutsideBytes(), static_cast<std::size_t>(OutsideSize()));
    fRaw[0] = 0;
  }

  // The length byte, then the bytes or the long packet's address and size.
  uint8_t fRaw[Size] = {};
};
