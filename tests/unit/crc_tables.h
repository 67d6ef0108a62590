// One set of CRC tables for the tests that need them, built at first use.
#pragma once

#include "archive/crc32.h"

inline CrcTables& TestCrcTables() {
  static CrcTables* tables = [] {
    auto* t = new CrcTables{};
    BuildCrcTables(*t);
    return t;
  }();
  return *tables;
}
