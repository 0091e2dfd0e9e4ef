// SHA-1 as FIPS 180-4 gives it. The batch tool links no library that has
// one (it loads nothing but the C library, for its start-up time), so the
// few lines are here; tests check them against sha1sum. On x86 processors
// with the SHA extensions the blocks go through those instructions, four
// to five times faster: an index run hashes every file it reads.
#include "index/sha1_core.h"

#include <cstring>
#include <utility>

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#include <immintrin.h>
#define PELMORA_SHA1_X86 1
#endif

namespace {

inline uint32_t Rotl(uint32_t x, int n) { return (x << n) | (x >> (32 - n)); }

inline uint32_t BigEndian32(const uint8_t* p) {
  return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | uint32_t{p[3]};
}

void Compress(uint32_t h[5], const uint8_t* block) {
  uint32_t w[80];
  for (int i = 0; i < 16; ++i) w[i] = BigEndian32(block + 4 * i);
  for (int i = 16; i < 80; ++i) w[i] = Rotl(w[i - 3] ^ w[i - 8] ^ w[i - 14] ^ w[i - 16], 1);
  uint32_t a = h[0], b = h[1], c = h[2], d = h[3], e = h[4];
  auto step = [&](uint32_t f, uint32_t k, uint32_t wi) {
    const uint32_t t = Rotl(a, 5) + f + e + k + wi;
    e = d;
    d = c;
    c = Rotl(b, 30);
    b = a;
    a = t;
  };
  for (int i = 0; i < 20; ++i) step((b & c) | (~b & d), 0x5A827999, w[i]);
  for (int i = 20; i < 40; ++i) step(b ^ c ^ d, 0x6ED9EBA1, w[i]);
  for (int i = 40; i < 60; ++i) step((b & c) | (b & d) | (c & d), 0x8F1BBCDC, w[i]);
  for (int i = 60; i < 80; ++i) step(b ^ c ^ d, 0xCA62C1D6, w[i]);
  h[0] += a;
  h[1] += b;
  h[2] += c;
  h[3] += d;
  h[4] += e;
}

void CompressPortable(uint32_t h[5], const uint8_t* blocks, size_t count) {
  for (size_t k = 0; k < count; ++k) Compress(h, blocks + 64 * k);
}

#ifdef PELMORA_SHA1_X86

// Four rounds of group G (0..19) with the message schedule the SHA
// instructions keep in four registers: msg[G % 4] holds the words of
// these rounds, the others are being made for later groups.
template <int G>
__attribute__((target("sha,sse4.1"), always_inline)) inline void Rounds(__m128i& abcd, __m128i& e0, __m128i& e1,
                                                                          __m128i (&msg)[4]) {
  __m128i& now = G % 2 == 0 ? e0 : e1;
  __m128i& next = G % 2 == 0 ? e1 : e0;
  if constexpr (G == 0)
    now = _mm_add_epi32(now, msg[0]);
  else
    now = _mm_sha1nexte_epu32(now, msg[G % 4]);
  next = abcd;
  if constexpr (G >= 3 && G <= 18) msg[(G + 1) % 4] = _mm_sha1msg2_epu32(msg[(G + 1) % 4], msg[G % 4]);
  abcd = _mm_sha1rnds4_epu32(abcd, now, G / 5);
  if constexpr (G >= 1 && G <= 16) msg[(G + 3) % 4] = _mm_sha1msg1_epu32(msg[(G + 3) % 4], msg[G % 4]);
  if constexpr (G >= 2 && G <= 17) msg[(G + 2) % 4] = _mm_xor_si128(msg[(G + 2) % 4], msg[G % 4]);
}

template <int... G>
__attribute__((target("sha,sse4.1"), always_inline)) inline void AllRounds(__m128i& abcd, __m128i& e0, __m128i& e1,
                                                                             __m128i (&msg)[4],
                                                                             std::integer_sequence<int, G...>) {
  (Rounds<G>(abcd, e0, e1, msg), ...);
}

__attribute__((target("sha,sse4.1"))) void CompressSha(uint32_t h[5], const uint8_t* blocks, size_t count) {
  const __m128i byteOrder = _mm_set_epi64x(0x0001020304050607LL, 0x08090A0B0C0D0E0FLL);
  __m128i abcd = _mm_shuffle_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(h)), 0x1B);
  __m128i e0 = _mm_set_epi32(static_cast<int>(h[4]), 0, 0, 0);
  for (size_t k = 0; k < count; ++k) {
    const uint8_t* block = blocks + 64 * k;
    const __m128i abcdBefore = abcd, eBefore = e0;
    __m128i e1;
    __m128i msg[4];
    for (int i = 0; i < 4; ++i)
      msg[i] = _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(block + 16 * i)), byteOrder);
    AllRounds(abcd, e0, e1, msg, std::make_integer_sequence<int, 20>{});
    // Group 19 left the next E in e0.
    e0 = _mm_sha1nexte_epu32(e0, eBefore);
    abcd = _mm_add_epi32(abcd, abcdBefore);
  }
  _mm_storeu_si128(reinterpret_cast<__m128i*>(h), _mm_shuffle_epi32(abcd, 0x1B));
  h[4] = static_cast<uint32_t>(_mm_extract_epi32(e0, 3));
}

#endif

// Asked of the processor itself (leaf 7: SHA; leaf 1: SSE4.1), as not
// every compiler's __builtin_cpu_supports knows "sha"; asked the first time
// a digest is made, as a question to the processor is slow in a virtual
// machine and most runs of the programs make none.
bool AskShaInstructions() {
#ifdef PELMORA_SHA1_X86
  unsigned a = 0, b = 0, c = 0, d = 0;
  if (!__get_cpuid(1, &a, &b, &c, &d) || !(c & bit_SSE4_1)) return false;
  if (!__get_cpuid_count(7, 0, &a, &b, &c, &d)) return false;
  return (b & bit_SHA) != 0;
#else
  return false;
#endif
}

bool UseShaInstructions() {
  static const bool use = AskShaInstructions();
  return use;
}

void CompressBlocks(uint32_t h[5], const uint8_t* blocks, size_t count, bool hardware) {
#ifdef PELMORA_SHA1_X86
  if (hardware) return CompressSha(h, blocks, count);
#endif
  (void)hardware;
  CompressPortable(h, blocks, count);
}

}  // namespace

bool Sha1HasInstructions() { return UseShaInstructions(); }

Sha1Digest Sha1Of(std::span<const uint8_t> bytes) { return Sha1OfWith(bytes, UseShaInstructions()); }

Sha1Digest Sha1OfWith(std::span<const uint8_t> bytes, bool instructions) {
  uint32_t h[5] = {0x67452301, 0xEFCDAB89, 0x98BADCFE, 0x10325476, 0xC3D2E1F0};
  const size_t whole = bytes.size() / 64 * 64;
  CompressBlocks(h, bytes.data(), whole / 64, instructions && UseShaInstructions());
  // The tail, the 0x80 mark, zeros, and the length in bits: one or two blocks.
  uint8_t tail[128] = {};
  const size_t rest = bytes.size() - whole;
  if (rest) std::memcpy(tail, bytes.data() + whole, rest);
  tail[rest] = 0x80;
  const size_t blocks = rest + 1 + 8 <= 64 ? 1 : 2;
  const uint64_t bits = static_cast<uint64_t>(bytes.size()) * 8;
  for (int i = 0; i < 8; ++i) tail[blocks * 64 - 1 - i] = static_cast<uint8_t>(bits >> (8 * i));
  CompressBlocks(h, tail, blocks, instructions && UseShaInstructions());
  Sha1Digest digest;
  for (int i = 0; i < 5; ++i)
    for (int j = 0; j < 4; ++j) digest[static_cast<size_t>(4 * i + j)] = static_cast<uint8_t>(h[i] >> (24 - 8 * j));
  return digest;
}

std::string Sha1Hex(const Sha1Digest& digest) {
  static constexpr char digits[] = "0123456789abcdef";
  std::string out;
  for (uint8_t b : digest) {
    out += digits[b >> 4];
    out += digits[b & 15];
  }
  return out;
}
