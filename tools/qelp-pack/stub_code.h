// The stub's own code for what `test` needs, built for this machine: its
// deflate decoder, its CRC-32, its decryption and its entry-name rules.
// `test` runs these instead of zlib, so a package it passes decodes in the
// stub with the very same results. The stub code keeps its state in
// globals (the CRC tables, the three decryption keys): one caller at a
// time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "inflate/inflate.h"

namespace qelp::stub {

// Builds the CRC tables the first time; every function below needs them.
void Prepare();

// The running CRC-32 register over `data`; the caller starts it at
// 0xFFFFFFFF and complements it at the end, as the stub does.
uint32_t CrcUpdate(uint32_t running, const uint8_t* data, size_t count);

// The stub's test of a password against an entry's 12-byte encryption
// header (`stored`, as read from the archive): the check byte against the
// CRC-32's high byte, or against the time's when flag bit 3 is set. When it
// answers true the decryption keys stand at the entry's first data byte.
bool TakesPassword(const uint8_t* stored, uint16_t flags, const std::string& cp1252Password, uint32_t timeAndDate,
                   uint32_t crc);
// Decrypts in place with the keys TakesPassword left, advancing them.
void Decrypt(uint8_t* data, size_t count);

// Why the stub refuses to extract an entry by this name (cut at its first
// NUL, as the stub reads it), in words that read on from "the stub refuses
// the name: ..."; empty when it takes the name.
std::string NameRefusal(const std::string& cp1252Name);

// The longest name the stub reads whole; it refuses entries with longer ones.
size_t LongestName();

// The decoder's reason for refusing a stream, in words.
std::string FailureInWords(InflateFailure failure);

}  // namespace qelp::stub
