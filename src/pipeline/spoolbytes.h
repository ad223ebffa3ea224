#pragma once

#include <QByteArray>
#include <cstring>
#include <type_traits>

// Plain values in the row spool's records, in the machine's own byte order:
// the records never leave the process that wrote them. Copied, since a value
// inside a record is seldom aligned.

template <class T> void AppendSpoolValue(QByteArray &out, T value) {
  static_assert(std::is_trivially_copyable_v<T>);
  out.append(reinterpret_cast<const char *>(&value), sizeof value);
}

// The value at `at`, which moves past it; the caller has checked the size.
template <class T> T TakeSpoolValue(const char *&at) {
  static_assert(std::is_trivially_copyable_v<T>);
  T value;
  std::memcpy(&value, at, sizeof value);
  at += sizeof value;
  return value;
}

// The value written at `at`, which moves past it.
template <class T> void StoreSpoolValue(char *&at, T value) {
  static_assert(std::is_trivially_copyable_v<T>);
  std::memcpy(at, &value, sizeof value);
  at += sizeof value;
}
