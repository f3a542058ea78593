// The UTF-16 hexadecimal codec of payloads sent to a window: each byte is two
// UTF-16 code units (little-endian) of hexadecimal digits, the high digit
// first, so n bytes travel as 4n bytes.
//
// Encoding writes the upper-case digits "0"-"9", "A"-"F".
//
// Decoding takes byte length n: the text has n / 2 units (rounded down) and
// gives n / 4 bytes (rounded down); a trailing unpaired unit or byte is
// ignored. A unit that is a decimal digit counts its digit value; any other
// unit counts its code, upper-cased for "a"-"z" only, minus 55 (so "A"-"F"
// and "a"-"f" count 10 to 15). Each byte is first * 16 + second, kept to its
// low 8 bits. Every input decodes; nothing throws but std::bad_alloc.
//
// The upper-casing here is ASCII-only on purpose, unlike the system's
// ignore-case comparison used elsewhere (tsp::EqualsOrdinalIgnoreCase): a
// well-formed payload holds only "0"-"9" and "A"-"F", so only malformed
// payloads could decode differently, and a fixed table keeps the decoder
// independent of the system.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace tsu {

// The UTF-16LE bytes of the upper-case hex text of `size` bytes.
std::string EncodeUtf16Hex(const void* bytes, std::size_t size);

// Decodes `byteLength` bytes of UTF-16LE hex text (see above) into `out`.
void DecodeUtf16Hex(const void* data, std::size_t byteLength, std::vector<std::uint8_t>& out);
std::vector<std::uint8_t> DecodeUtf16Hex(const void* data, std::size_t byteLength);

}  // namespace tsu
