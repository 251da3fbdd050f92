// printf-style text of quadrel values with correctly rounded digits.
//
// The exact value |hi + lo| is an integer N times 2^-1074 (every double is a
// multiple of 2^-1074), with N below 2^2099.  Its integer part N >> 1074 goes
// to decimal by division by 10^19, its fraction N mod 2^1074 by multiplication
// by 10^19; both are exact, and the fraction ends after at most 1074 digits.
// So the whole decimal expansion (at most 309 + 1074 digits) is known before
// anything is rounded, and rounding is done on those digits.  Nothing is
// allocated; the expansion lives on the stack (about 2 KB).
#include <math.h>
#include <stdint.h>
#include <string.h>

#include "quadrel_io.h"

QUADREL_STRICT_FP_BEGIN

namespace {

__extension__ typedef unsigned __int128 u128;

constexpr int kFracBits = 1074;
constexpr int kLimbs = 36;          // N < 2^2099 needs 33 limbs
constexpr int kFracLimbs = 17;      // 2^1074 = 2^(16 * 64 + 50)
constexpr int kMaxDigits = 1408;    // 309 integer + 1074 fraction digits, and a chunk of slack
constexpr uint64_t kTen19 = 10000000000000000000ull;

struct Wide {
    uint64_t w[kLimbs];
};

// |d| * 2^1074 into a, d finite.
void wide_from_double(Wide &a, double d) {
    memset(a.w, 0, sizeof a.w);
    uint64_t u;
    memcpy(&u, &d, sizeof u);
    int field = (int)((u >> 52) & 0x7ff);
    uint64_t m = u & ((1ull << 52) - 1);
    int shift = 0;  // e + 1074 for |d| = m * 2^e
    if (field != 0) {
        m |= 1ull << 52;
        shift = field - 1;
    }
    int limb = shift / 64, bit = shift % 64;
    a.w[limb] = m << bit;
    if (bit) a.w[limb + 1] = m >> (64 - bit);
}

int wide_cmp(const Wide &a, const Wide &b) {
    for (int i = kLimbs - 1; i >= 0; --i)
        if (a.w[i] != b.w[i]) return a.w[i] < b.w[i] ? -1 : 1;
    return 0;
}

void wide_add(Wide &a, const Wide &b) {
    uint64_t carry = 0;
    for (int i = 0; i < kLimbs; ++i) {
        u128 t = (u128)a.w[i] + b.w[i] + carry;
        a.w[i] = (uint64_t)t;
        carry = (uint64_t)(t >> 64);
    }
}

// a = a - b, a >= b
void wide_sub(Wide &a, const Wide &b) {
    uint64_t borrow = 0;
    for (int i = 0; i < kLimbs; ++i) {
        uint64_t d = a.w[i] - b.w[i] - borrow;
        borrow = (a.w[i] < b.w[i]) || (a.w[i] - b.w[i] < borrow);
        a.w[i] = d;
    }
}

// The exact decimal expansion of a value: digits d[0..n) without leading or
// trailing zeros, worth 0.d[0]d[1]... * 10^point; n == 0 for zero.
struct Decimal {
    int n;
    int point;
    char d[kMaxDigits];
};

char digit_at(const Decimal &x, int i) { return i >= 0 && i < x.n ? x.d[i] : '0'; }

// The expansion of v, or enough of it: fraction digits stop once there are
// sig_limit significant digits or frac_limit fraction digits, and a nonzero
// rest then shows as one more digit '1' (all that rounding needs of it).
void decimal_from_wide(Decimal &x, const Wide &v, int sig_limit, int frac_limit) {
    // integer part: v >> 1074, 17 limbs
    uint64_t ip[kLimbs - kFracLimbs + 1];
    int ni = 0;
    for (int i = kFracLimbs - 1; i < kLimbs; ++i) {
        uint64_t lo = v.w[i] >> 50;
        uint64_t hi = i + 1 < kLimbs ? v.w[i + 1] << 14 : 0;
        ip[ni++] = lo | hi;
    }
    while (ni > 0 && ip[ni - 1] == 0) --ni;
    char int_digits[19 * 18];
    int nid = 0;  // written from the right
    while (ni > 0) {
        uint64_t r = 0;
        for (int i = ni - 1; i >= 0; --i) {
            u128 t = ((u128)r << 64) | ip[i];
            ip[i] = (uint64_t)(t / kTen19);
            r = (uint64_t)(t % kTen19);
        }
        while (ni > 0 && ip[ni - 1] == 0) --ni;
        for (int k = 0; k < 19; ++k) {
            int_digits[sizeof int_digits - 1 - nid] = (char)('0' + r % 10);
            r /= 10;
            ++nid;
        }
    }
    const char *first = int_digits + sizeof int_digits - nid;
    while (nid > 0 && *first == '0') {
        ++first;
        --nid;
    }
    memcpy(x.d, first, (size_t)nid);
    x.n = nid;
    x.point = nid;

    // fraction: v mod 2^1074, 1074 bits in 17 limbs
    uint64_t f[kFracLimbs];
    memcpy(f, v.w, sizeof f);
    f[kFracLimbs - 1] &= (1ull << 50) - 1;
    int first_nonzero = nid > 0 ? 0 : -1;
    for (;;) {
        int nonzero = 0;
        for (int i = 0; i < kFracLimbs; ++i) nonzero |= f[i] != 0;
        if (!nonzero) break;
        int sig = first_nonzero < 0 ? 0 : x.n - first_nonzero;
        if (sig >= sig_limit || x.n - nid >= frac_limit) {
            x.d[x.n++] = '1';
            break;
        }
        uint64_t carry = 0;
        for (int i = 0; i < kFracLimbs; ++i) {
            u128 t = (u128)f[i] * kTen19 + carry;
            f[i] = (uint64_t)t;
            carry = (uint64_t)(t >> 64);
        }
        // the next 19 digits are the bits above 2^1074
        uint64_t chunk = (f[kFracLimbs - 1] >> 50) | (carry << 14);
        f[kFracLimbs - 1] &= (1ull << 50) - 1;
        for (int k = 18; k >= 0; --k) {
            x.d[x.n + k] = (char)('0' + chunk % 10);
            chunk /= 10;
        }
        for (int k = 0; k < 19 && first_nonzero < 0; ++k)
            if (x.d[x.n + k] != '0') first_nonzero = x.n + k;
        x.n += 19;
    }
    // leading zeros of a value below 1 move the point
    int lead = 0;
    while (lead < x.n && x.d[lead] == '0') ++lead;
    if (lead) {
        memmove(x.d, x.d + lead, (size_t)(x.n - lead));
        x.n -= lead;
        x.point -= lead;
    }
    while (x.n > 0 && x.d[x.n - 1] == '0') --x.n;
}

// Keeps the first k significant digits, rounding to nearest with ties to
// even on the exact expansion (k <= 0 keeps nothing: the value rounds to
// zero or, from at least half a unit, to one unit of the kept position).
void round_digits(Decimal &x, int k) {
    if (k >= x.n) return;
    if (k < 0) {
        x.n = 0;
        return;
    }
    char r = x.d[k];
    int odd = k > 0 && (x.d[k - 1] - '0') % 2 == 1;
    int up = r > '5' || (r == '5' && (k + 1 < x.n || odd));
    x.n = k;
    if (up) {
        int i = k - 1;
        while (i >= 0 && x.d[i] == '9') --i;
        if (i < 0) {  // 99.9 -> 100: one digit, one decade up
            x.d[0] = '1';
            x.n = 1;
            x.point += 1;
            return;
        }
        x.d[i] += 1;
        x.n = i + 1;
    }
    while (x.n > 0 && x.d[x.n - 1] == '0') --x.n;
}

// snprintf's output rules: counts every character, stores what fits.
struct Out {
    char *buf;
    size_t size;
    size_t len;
    void put(char c) {
        if (len + 1 < size) buf[len] = c;
        ++len;
    }
    void put(const char *s) {
        while (*s) put(*s++);
    }
};

void put_exponent(Out &out, char letter, int e, int min_digits) {
    out.put(letter);
    out.put(e < 0 ? '-' : '+');
    unsigned u = e < 0 ? (unsigned)(-e) : (unsigned)e;
    char tmp[12];
    int n = 0;
    do {
        tmp[n++] = (char)('0' + u % 10);
        u /= 10;
    } while (u);
    while (n < min_digits) tmp[n++] = '0';
    while (n > 0) out.put(tmp[--n]);
}

// d.ddd e+XX with frac digits after the point; x already rounded.
void put_scientific(Out &out, const Decimal &x, int frac, int force_point, int upper) {
    out.put(digit_at(x, 0));
    if (frac > 0 || force_point) out.put('.');
    for (int i = 1; i <= frac; ++i) out.put(digit_at(x, i));
    put_exponent(out, upper ? 'E' : 'e', x.n ? x.point - 1 : 0, 2);
}

// ddd.ddd with frac digits after the point; x already rounded.
void put_fixed(Out &out, const Decimal &x, int frac, int force_point) {
    if (x.n == 0 || x.point <= 0) out.put('0');
    else
        for (int i = 0; i < x.point; ++i) out.put(digit_at(x, i));
    if (frac > 0 || force_point) out.put('.');
    for (int j = 0; j < frac; ++j) out.put(digit_at(x, x.point + j));
}

// 0x1.hhhp+e with every bit of N * 2^-1074, trailing zero nibbles dropped.
void put_hex(Out &out, const Wide &v, int force_point, int upper) {
    const char *hex = upper ? "0123456789ABCDEF" : "0123456789abcdef";
    int top = -1;
    for (int i = kLimbs - 1; i >= 0 && top < 0; --i)
        if (v.w[i]) top = 64 * i + 63 - __builtin_clzll(v.w[i]);
    out.put(upper ? "0X" : "0x");
    if (top < 0) {
        out.put('0');
        if (force_point) out.put('.');
        put_exponent(out, upper ? 'P' : 'p', 0, 1);
        return;
    }
    out.put('1');
    int low = 0;  // lowest set bit
    while (!((v.w[low / 64] >> (low % 64)) & 1)) ++low;
    if (low < top || force_point) out.put('.');
    for (int b = top - 1; b >= low; b -= 4) {  // nibble of bits b .. b - 3
        int nib = 0;
        for (int k = 0; k < 4; ++k) {
            int bit = b - k;
            nib = 2 * nib + (bit >= 0 ? (int)((v.w[bit / 64] >> (bit % 64)) & 1) : 0);
        }
        out.put(hex[nib]);
    }
    put_exponent(out, upper ? 'P' : 'p', top - kFracBits, 1);
}

}  // namespace

// Method: the exact expansion (see the top of this file), rounded to nearest
// with ties to even at the position printf's conversion asks for; %g chooses
// between the two forms by the exponent after rounding, as C does.
// Special cases: nan and inf (upper case for upper-case conversions) from hi,
// or from hi + lo when hi is finite and lo is not; the sign of a NaN is the
// sign bit of that double, as glibc prints it.  A zero pair takes the sign of
// hi; a pair that cancels exactly prints +0.
// Accuracy: exact; tests/cpp/stream_test.cpp compares every conversion with
// MPFR's correctly rounded output.
int quadrel_format(char *buf, size_t buf_size, quadrel x, char conversion, int precision, unsigned flags) {
    Out out = {buf, buf ? buf_size : 0, 0};
    char conv = conversion;
    int upper = conv >= 'A' && conv <= 'Z';
    if (upper) conv = (char)(conv + 32);
    if (conv != 'e' && conv != 'f' && conv != 'g' && conv != 'a') {
        if (buf && buf_size) buf[0] = '\0';
        return -1;
    }
    if (precision < 0) precision = 6;
    int alt = (flags & QUADREL_FORMAT_ALT) != 0;

    double hi, lo;
    _quadrel_extract_internal(x, &hi, &lo);
    double special = hi;
    if (!_quadrel_is_inf_double(hi) && hi == hi && (lo != lo || _quadrel_is_inf_double(lo))) special = hi + lo;
    if (special != special || _quadrel_is_inf_double(special)) {
        if (signbit(special)) out.put('-');
        else if (flags & QUADREL_FORMAT_PLUS) out.put('+');
        if (special != special) out.put(upper ? "NAN" : "nan");
        else out.put(upper ? "INF" : "inf");
    } else {
        Wide a, b;
        wide_from_double(a, hi);
        wide_from_double(b, lo);
        int neg;
        if (signbit(hi) == signbit(lo) || lo == 0.0) {
            wide_add(a, b);
            neg = signbit(hi) != 0;
        } else if (wide_cmp(a, b) >= 0) {
            wide_sub(a, b);
            neg = signbit(hi) != 0;
        } else {
            wide_sub(b, a);
            a = b;
            neg = signbit(lo) != 0;
        }
        int is_zero = 1;
        for (int i = 0; i < kLimbs; ++i) is_zero &= a.w[i] == 0;
        // a zero pair keeps the sign of hi; a pair that cancels, as hi + lo
        // in double, gives +0
        if (is_zero) neg = hi == 0.0 && lo == 0.0 && signbit(hi);
        if (neg) out.put('-');
        else if (flags & QUADREL_FORMAT_PLUS) out.put('+');

        if (conv == 'a') {
            put_hex(out, a, alt, upper);
        } else {
            Decimal dec;
            const int all = kMaxDigits;  // no limit: the whole expansion
            int p = precision == 0 ? 1 : precision;
            if (conv == 'e') decimal_from_wide(dec, a, precision < all ? precision + 2 : all, all);
            else if (conv == 'f') decimal_from_wide(dec, a, all, precision < all ? precision + 1 : all);
            else decimal_from_wide(dec, a, p < all ? p + 1 : all, all);
            if (conv == 'e') {
                round_digits(dec, precision + 1);
                put_scientific(out, dec, precision, alt, upper);
            } else if (conv == 'f') {
                if (dec.n) round_digits(dec, dec.point + precision);
                put_fixed(out, dec, precision, alt);
            } else {
                Decimal probe = dec;
                round_digits(probe, p);
                int exponent = probe.n ? probe.point - 1 : 0;
                if (p > exponent && exponent >= -4) {
                    int frac = p - 1 - exponent;
                    if (dec.n) round_digits(dec, dec.point + frac);
                    if (!alt) {
                        int have = dec.n - dec.point;  // digits after the point that are not zero
                        frac = have < frac ? (have > 0 ? have : 0) : frac;
                    }
                    put_fixed(out, dec, frac, alt);
                } else {
                    int frac = p - 1;
                    if (!alt && probe.n - 1 < frac) frac = probe.n > 1 ? probe.n - 1 : 0;
                    put_scientific(out, probe, frac, alt, upper);
                }
            }
        }
    }
    if (buf && buf_size) buf[out.len < buf_size ? out.len : buf_size - 1] = '\0';
    return (int)out.len;
}

QUADREL_STRICT_FP_END
