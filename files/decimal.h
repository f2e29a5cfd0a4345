// The conversion of a data token's leading decimal number, shared by the
// serial and the parallel reader so that both give the same bits: an exact
// fast path for short decimals and the "C" locale for the rest.
#pragma once

#include <locale.h>

#include <bit>
#include <cstdint>
#include <cstring>

// A token's value by atof's rule, and where its number ends: at `token`
// itself when it has none.
struct TokenNumber {
  double value;
  const char* stop;
};

// Appends the decimal digits at p to `mantissa` and `digits` and returns
// where they end; null when they make more than 19 significant digits.
// With Wide, eight bytes at a time are read, so the text must have eight
// readable bytes after any digit; without it, one character at a time.
template <bool Wide>
inline const char* TakeDigits(const char* p, std::uint64_t& mantissa, int& digits) {
  if constexpr (Wide && std::endian::native == std::endian::little) {
    static constexpr std::uint64_t kTens[] = {1, 10, 100, 1000, 10000, 100000, 1000000, 10000000, 100000000};
    for (;;) {
      std::uint64_t v;
      std::memcpy(&v, p, sizeof v);
      // The high bit of each byte that is no digit; a carry or borrow only
      // reaches bytes after the first such byte.
      const std::uint64_t other =
          ((v + 0x4646464646464646u) | (v - 0x3030303030303030u)) & 0x8080808080808080u;
      const int n = other == 0 ? 8 : std::countr_zero(other) / 8;
      if (n == 0) return p;
      if (digits + n > 19) return nullptr;
      // The first n digit values, the first the most significant, combined
      // in pairs, fours and eights.
      std::uint64_t d = (v - 0x3030303030303030u) << (8 * (8 - n));
      d = ((d & 0x0F0F0F0F0F0F0F0Fu) * 2561) >> 8;
      d = ((d & 0x00FF00FF00FF00FFu) * 6553601) >> 16;
      d = ((d & 0x0000FFFF0000FFFFu) * 42949672960001u) >> 32;
      mantissa = mantissa * kTens[n] + d;
      digits += n;
      p += n;
      if (n < 8) return p;
    }
  } else {
    for (; *p >= '0' && *p <= '9'; ++p) {
      if (digits == 19) return nullptr;
      mantissa = mantissa * 10 + static_cast<std::uint64_t>(*p - '0');
      ++digits;
    }
    return p;
  }
}

// The exact fast path for short decimals: at most 19 significant digits,
// a mantissa below 2^53 and a power of ten up to 22 are exact doubles, so
// one multiplication or division gives the correctly rounded value. The
// stop is null when the text needs the general conversion.
template <bool Wide = false>
inline TokenNumber FastDecimal(const char* p) {
  static constexpr double kPowers[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                                       1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
  auto digit = [](char c) { return c >= '0' && c <= '9'; };
  // The sign as arithmetic, not as a branch: signs in a file follow no
  // pattern a processor could guess.
  const bool negative = *p == '-';
  p += static_cast<int>(negative);
  std::uint64_t mantissa = 0;
  int digits = 0;  // significant digits in the mantissa
  int scale = 0;   // the power of ten it is multiplied by
  const char* start = p;
  for (; *p == '0'; ++p) {
  }
  // The integer part one character at a time: it is short in most files,
  // and a wide read costs more than it saves there.
  const char* q = TakeDigits<false>(p, mantissa, digits);
  if (q == nullptr) return {0.0, nullptr};
  p = q;
  bool any = p != start;
  if (*p == '.') {
    ++p;
    const char* fraction = p;
    if (digits == 0)
      for (; *p == '0'; ++p) --scale;
    const int before = digits;
    q = TakeDigits<Wide>(p, mantissa, digits);
    if (q == nullptr) return {0.0, nullptr};
    p = q;
    scale -= digits - before;
    any |= p != fraction;
  }
  if (!any) return {0.0, nullptr};
  if (*p == 'e' || *p == 'E') {
    q = p + 1;
    const bool down = *q == '-';
    if (*q == '-' || *q == '+') ++q;
    if (digit(*q)) {
      int exponent = 0;
      for (; digit(*q); ++q)
        if (exponent < 100000) exponent = exponent * 10 + (*q - '0');
      scale += down ? -exponent : exponent;
      p = q;
    }
  }
  if (mantissa == 0) return {negative ? -0.0 : 0.0, p};
  if (mantissa > (std::uint64_t{1} << 53) || scale < -22 || scale > 22) return {0.0, nullptr};
  const auto m = static_cast<double>(mantissa);
  const double value = scale < 0 ? m / kPowers[-scale] : m * kPowers[scale];
  const std::uint64_t sign = std::uint64_t{negative} << 63;
  return {std::bit_cast<double>(std::bit_cast<std::uint64_t>(value) ^ sign), p};
}

// The "C" locale, for the rare token whose value is out of double's range.
inline locale_t ClassicLocale() {
  static const locale_t classic = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
  return classic;
}
