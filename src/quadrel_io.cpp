// Decimal text and the 16-byte image of quadrel values.
//
// Both text directions work on the exact value.  A finite pair hi + lo is an
// integer times a power of two, M * 2^E, and decimal text is an integer times
// a power of ten, D * 10^q.  Converting one into the other needs only
// multiplication and division of a fixed-size big integer by powers of five,
// and shifts; nothing is approximated, so printed digits are the exact
// truncated digits and parsed pairs are correctly rounded.  All big integers
// live on the stack (at most 80 limbs of 64 bits); nothing is allocated.
#include "quadrel_io.h"

#include <stdio.h>
#include <string.h>

QUADREL_STRICT_FP_BEGIN

namespace {

// ---------------------------------------------------------------------------
// Fixed-size unsigned big integer, little-endian 64-bit limbs
// ---------------------------------------------------------------------------

// 80 limbs hold every intermediate: a parsed significand of 1401 digits
// (4654 bits) shifted by up to 1076 - r bits for an exponent -r (at most 4640
// bits once the value is below 2^1025), and a formatted M * 5^p below 3100 bits.
constexpr int kBigLimbs = 80;

struct Big {
    int n;  // limbs in use; w[n - 1] != 0, or n == 0 for zero
    uint64_t w[kBigLimbs];
};

__extension__ typedef unsigned __int128 u128;

inline void big_set_u64(Big &a, uint64_t v) {
    a.n = v ? 1 : 0;
    a.w[0] = v;
}

// Copies the limbs in use only (a whole Big is 648 bytes).
inline void big_copy(Big &dst, const Big &src) {
    dst.n = src.n;
    for (int i = 0; i < src.n; ++i) dst.w[i] = src.w[i];
}

inline void big_trim(Big &a) {
    while (a.n > 0 && a.w[a.n - 1] == 0) --a.n;
}

inline int bit_length_u64(uint64_t v) { return v ? 64 - __builtin_clzll(v) : 0; }

inline int big_bit_length(const Big &a) { return a.n ? 64 * (a.n - 1) + bit_length_u64(a.w[a.n - 1]) : 0; }

inline void big_mul_small(Big &a, uint64_t m) {
    uint64_t carry = 0;
    for (int i = 0; i < a.n; ++i) {
        u128 t = (u128)a.w[i] * m + carry;
        a.w[i] = (uint64_t)t;
        carry = (uint64_t)(t >> 64);
    }
    if (carry) a.w[a.n++] = carry;
}

inline void big_add_small(Big &a, uint64_t v) {
    for (int i = 0; i < a.n && v; ++i) {
        uint64_t s = a.w[i] + v;
        v = s < v;
        a.w[i] = s;
    }
    if (v) a.w[a.n++] = v;
}

// 128-by-64 division; needs hi < d.
inline uint64_t div_u128(uint64_t hi, uint64_t lo, uint64_t d, uint64_t *rem) {
    uint64_t q, r;
    __asm__("divq %4" : "=a"(q), "=d"(r) : "a"(lo), "d"(hi), "rm"(d));
    *rem = r;
    return q;
}

// a = floor(a / d); returns the remainder.  The hardware divide is fast on
// current x86-64 cores (a reciprocal-multiplication variant measured slower).
inline uint64_t big_div_small(Big &a, uint64_t d) {
    uint64_t r = 0;
    for (int i = a.n - 1; i >= 0; --i) a.w[i] = div_u128(r, a.w[i], d, &r);
    big_trim(a);
    return r;
}

inline void big_shl(Big &a, int s) {
    if (a.n == 0 || s == 0) return;
    int limbs = s / 64, bits = s % 64;
    if (bits) {
        a.w[a.n] = 0;
        for (int i = a.n; i > 0; --i) a.w[i] = (a.w[i] << bits) | (a.w[i - 1] >> (64 - bits));
        a.w[0] <<= bits;
        a.n += 1;
    }
    if (limbs) {
        for (int i = a.n - 1; i >= 0; --i) a.w[i + limbs] = a.w[i];
        for (int i = 0; i < limbs; ++i) a.w[i] = 0;
        a.n += limbs;
    }
    big_trim(a);
}

// a = floor(a / 2^s); returns 1 when nonzero bits were shifted out.
inline int big_shr(Big &a, int s) {
    if (a.n == 0 || s == 0) return 0;
    int limbs = s / 64, bits = s % 64;
    if (limbs >= a.n) {
        a.n = 0;
        return 1;
    }
    int lost = 0;
    for (int i = 0; i < limbs; ++i) lost |= a.w[i] != 0;
    int n = a.n - limbs;
    if (bits) {
        lost |= (a.w[limbs] << (64 - bits)) != 0;
        for (int i = 0; i < n - 1; ++i) a.w[i] = (a.w[i + limbs] >> bits) | (a.w[i + limbs + 1] << (64 - bits));
        a.w[n - 1] = a.w[a.n - 1] >> bits;
    } else {
        for (int i = 0; i < n; ++i) a.w[i] = a.w[i + limbs];
    }
    a.n = n;
    big_trim(a);
    return lost;
}

// 5^0 .. 5^27 (5^27 is the largest power of five below 2^63).
constexpr uint64_t kPow5[28] = {
    1ull, 5ull, 25ull, 125ull, 625ull, 3125ull, 15625ull, 78125ull, 390625ull, 1953125ull,
    9765625ull, 48828125ull, 244140625ull, 1220703125ull, 6103515625ull, 30517578125ull,
    152587890625ull, 762939453125ull, 3814697265625ull, 19073486328125ull, 95367431640625ull,
    476837158203125ull, 2384185791015625ull, 11920928955078125ull, 59604644775390625ull,
    298023223876953125ull, 1490116119384765625ull, 7450580596923828125ull};

inline void big_mul_pow5(Big &a, int k) {
    for (; k >= 27; k -= 27) big_mul_small(a, kPow5[27]);
    if (k) big_mul_small(a, kPow5[k]);
}

// a = floor(a / 5^k); returns 1 when the division was inexact.  Dividing in
// steps is exact: floor(floor(x / b) / c) = floor(x / (b c)), and the total
// remainder is zero only when every step's remainder is.
inline int big_div_pow5(Big &a, int k) {
    uint64_t lost = 0;
    for (; k >= 27; k -= 27) lost |= big_div_small(a, kPow5[27]);
    if (k) lost |= big_div_small(a, kPow5[k]);
    return lost != 0;
}

inline int big_test_low_bits(const Big &a, int s) {
    int limbs = s / 64, bits = s % 64;
    for (int i = 0; i < limbs && i < a.n; ++i)
        if (a.w[i]) return 1;
    if (bits && limbs < a.n && (a.w[limbs] << (64 - bits))) return 1;
    return 0;
}

inline int big_test_bit(const Big &a, int s) {
    int limb = s / 64;
    return limb < a.n ? (int)((a.w[limb] >> (s % 64)) & 1) : 0;
}

// The 64 bits of a from bit s upwards.
inline uint64_t big_bits_from(const Big &a, int s) {
    int limb = s / 64, bits = s % 64;
    if (limb >= a.n) return 0;
    uint64_t v = a.w[limb] >> bits;
    if (bits && limb + 1 < a.n) v |= a.w[limb + 1] << (64 - bits);
    return v;
}

// a = a mod 2^s.
inline void big_keep_low_bits(Big &a, int s) {
    int limbs = s / 64, bits = s % 64;
    if (limbs >= a.n) return;
    if (bits) {
        a.w[limbs] &= (1ull << bits) - 1;
        a.n = limbs + 1;
    } else {
        a.n = limbs;
    }
    big_trim(a);
}

// a = 2^s - 1 - (a mod 2^s), the bitwise complement of the low s bits.
inline void big_complement_low_bits(Big &a, int s) {
    int limbs = (s + 63) / 64;
    for (int i = a.n; i < limbs; ++i) a.w[i] = 0;
    for (int i = 0; i < limbs; ++i) a.w[i] = ~a.w[i];
    a.n = limbs;
    if (s % 64) a.w[limbs - 1] &= (1ull << (s % 64)) - 1;
    big_trim(a);
}

inline int big_cmp(const Big &a, const Big &b) {
    if (a.n != b.n) return a.n < b.n ? -1 : 1;
    for (int i = a.n - 1; i >= 0; --i)
        if (a.w[i] != b.w[i]) return a.w[i] < b.w[i] ? -1 : 1;
    return 0;
}

// a = a - b, for a >= b.
inline void big_sub(Big &a, const Big &b) {
    uint64_t borrow = 0;
    for (int i = 0; i < a.n; ++i) {
        uint64_t bi = i < b.n ? b.w[i] : 0;
        uint64_t d = a.w[i] - bi - borrow;
        borrow = (a.w[i] < bi) || (a.w[i] - bi < borrow);
        a.w[i] = d;
    }
    big_trim(a);
}

inline void big_add(Big &a, const Big &b) {
    int n = a.n > b.n ? a.n : b.n;
    uint64_t carry = 0;
    for (int i = 0; i < n; ++i) {
        uint64_t ai = i < a.n ? a.w[i] : 0, bi = i < b.n ? b.w[i] : 0;
        uint64_t s = ai + bi;
        uint64_t c1 = s < ai;
        s += carry;
        carry = c1 | (s < carry);
        a.w[i] = s;
    }
    a.n = n;
    if (carry) a.w[a.n++] = carry;
}

// Text buffers hold 128 bytes: the longest text is 67 characters, and no
// number converted to decimal here reaches 10^62.
constexpr int kTextBuf = 128;

constexpr char kDigitPairs[] =
    "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
    "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
    "8081828384858687888990919293949596979899";

// The 8 decimal digits of v < 10^8.
inline void write_8_digits(char *out, uint32_t v) {
    uint32_t hi = v / 10000, lo = v % 10000;
    memcpy(out, kDigitPairs + 2 * (hi / 100), 2);
    memcpy(out + 2, kDigitPairs + 2 * (hi % 100), 2);
    memcpy(out + 4, kDigitPairs + 2 * (lo / 100), 2);
    memcpy(out + 6, kDigitPairs + 2 * (lo % 100), 2);
}

// The 19 decimal digits of v < 10^19.
inline void write_19_digits(char *out, uint64_t v) {
    uint32_t top = (uint32_t)(v / 10000000000000000ull);  // below 1000
    uint64_t rest = v % 10000000000000000ull;
    out[0] = (char)('0' + top / 100);
    memcpy(out + 1, kDigitPairs + 2 * (top % 100), 2);
    write_8_digits(out + 3, (uint32_t)(rest / 100000000));
    write_8_digits(out + 11, (uint32_t)(rest % 100000000));
}

// Decimal digits of a (destroyed, below 10^114) into out, most significant
// first, at least min_len of them (zero padded); returns the count.
int big_to_decimal(Big &a, char *out, int min_len) {
    uint64_t chunks[6];  // base 10^19, least significant first
    int nc = 0;
    while (a.n > 0) chunks[nc++] = big_div_small(a, 10000000000000000000ull);
    char tmp[6 * 19];
    for (int i = 0; i < nc; ++i) write_19_digits(tmp + 19 * i, chunks[nc - 1 - i]);
    int total = 19 * nc, first = 0;
    while (first < total && tmp[first] == '0') ++first;
    int sig = total - first;
    int len = sig > min_len ? sig : min_len;
    memset(out, '0', (size_t)(len - sig));
    memcpy(out + len - sig, tmp + first, (size_t)sig);
    return len;
}

// ---------------------------------------------------------------------------
// Doubles as integer times power of two
// ---------------------------------------------------------------------------

inline uint64_t double_bits(double d) {
    uint64_t u;
    memcpy(&u, &d, sizeof u);
    return u;
}

// |d| = m * 2^e with m < 2^53 (m = 0 for zero); d finite.
inline void decompose(double d, uint64_t *m, int *e) {
    uint64_t u = double_bits(d);
    int field = (int)((u >> 52) & 0x7ff);
    uint64_t frac = u & ((1ull << 52) - 1);
    if (field == 0) {
        *m = frac;
        *e = -1074;
    } else {
        *m = frac | (1ull << 52);
        *e = field - 1075;
    }
}

// |hi + lo| = M * 2^E exactly; returns -1 for a negative sum, else 1.
int exact_sum(double hi, double lo, Big &m_out, int *e_out) {
    uint64_t mh, ml;
    int eh, el;
    decompose(hi, &mh, &eh);
    decompose(lo, &ml, &el);
    int neg_h = hi < 0, neg_l = lo < 0;
    if (ml == 0) {
        big_set_u64(m_out, mh);
        *e_out = eh;
        return neg_h ? -1 : 1;
    }
    if (mh == 0) {
        big_set_u64(m_out, ml);
        *e_out = el;
        return neg_l ? -1 : 1;
    }
    int e = eh < el ? eh : el;
    Big b;
    big_set_u64(m_out, mh);
    big_shl(m_out, eh - e);
    big_set_u64(b, ml);
    big_shl(b, el - e);
    *e_out = e;
    if (neg_h == neg_l) {
        big_add(m_out, b);
        return neg_h ? -1 : 1;
    }
    if (big_cmp(m_out, b) >= 0) {
        big_sub(m_out, b);
        return neg_h ? -1 : 1;
    }
    big_sub(b, m_out);
    big_copy(m_out, b);
    return neg_l ? -1 : 1;
}

// out = floor(M * 2^E * 10^p).  M is not changed.
void scaled_floor(const Big &m, int e, int p, Big &out) {
    big_copy(out, m);
    if (p >= 0) {
        big_mul_pow5(out, p);
        int s = e + p;
        if (s >= 0) big_shl(out, s);
        else big_shr(out, -s);
    } else {
        int s = e + p;  // 10^p = 5^p 2^p; shift first, floor of floors is exact
        if (s >= 0) big_shl(out, s);
        else big_shr(out, -s);
        big_div_pow5(out, -p);
    }
}

// ---------------------------------------------------------------------------
// Formatting
// ---------------------------------------------------------------------------

// Copies text into buf with snprintf's cut: at most buf_size - 1 characters
// and the terminating NUL.
inline void emit(char *buf, size_t buf_size, const char *text, size_t len) {
    size_t n = len < buf_size - 1 ? len : buf_size - 1;
    memcpy(buf, text, n);
    buf[n] = '\0';
}

// Writes "e%+d" for k; returns the length.
inline int write_exponent(char *out, int k) {
    char tmp[12];
    int n = 0;
    out[0] = 'e';
    out[1] = k < 0 ? '-' : '+';
    unsigned u = k < 0 ? (unsigned)(-k) : (unsigned)k;
    do {
        tmp[n++] = (char)('0' + u % 10);
        u /= 10;
    } while (u);
    for (int i = 0; i < n; ++i) out[2 + i] = tmp[n - 1 - i];
    return 2 + n;
}

// Scientific text of the nonzero value M * 2^E with `digits` digits, after
// the sign already in text[0..len); returns the new length.
int format_scientific(const Big &m, int e, int digits, char *text, int len) {
    // 2^top <= value < 2^(top + 1), so floor(top log10 2) is the decimal
    // exponent k or k - 1: ask for one digit more than needed, and a second
    // one shows that the estimate was one too low.
    int top = big_bit_length(m) - 1 + e;
    int k = (int)floor(top * 0.30102999566398120);
    char dig[kTextBuf];
    for (;;) {
        Big d;
        scaled_floor(m, e, digits - k, d);
        int nd = big_to_decimal(d, dig, 1);
        if (nd == digits + 2) ++k;
        if (nd == digits + 1 || nd == digits + 2) break;
        k += nd > digits + 2 ? 1 : -1;  // not reached: the estimate is never off by more than one
    }
    text[len++] = dig[0];
    text[len++] = '.';
    memcpy(text + len, dig + 1, (size_t)(digits - 1));
    len += digits - 1;
    len += write_exponent(text + len, k);
    return len;
}

}  // namespace

// Method: the exact value |hi + lo| = M * 2^E (big integer M); the digits are
// floor(M * 2^E * 10^p) for the p that leaves the wanted number of digits,
// computed with big-integer products and quotients by powers of five.
// Special cases: nan, inf and -inf by hi (or by lo when hi is finite and lo
// is not); zero keeps the sign of hi.
// Accuracy: exact; every digit equals mpfr_get_str with round-toward-zero of
// hi + lo (tests/cpp/io_test.cpp).
void quadrel_to_string_prec(char *buf, size_t buf_size, quadrel x, int digits) {
    if (!buf || buf_size == 0) return;
    double hi, lo;
    _quadrel_extract_internal(x, &hi, &lo);
    if (hi != hi) {
        emit(buf, buf_size, "nan", 3);
        return;
    }
    if (_quadrel_is_inf_double(hi)) {
        if (hi < 0) emit(buf, buf_size, "-inf", 4);
        else emit(buf, buf_size, "inf", 3);
        return;
    }
    if (lo != lo || _quadrel_is_inf_double(lo)) {
        // a finite hi cannot balance a non-finite lo: print what the sum is
        double s = hi + lo;
        if (s != s) emit(buf, buf_size, "nan", 3);
        else if (s < 0) emit(buf, buf_size, "-inf", 4);
        else emit(buf, buf_size, "inf", 3);
        return;
    }
    if (digits < 1) digits = 1;
    if (digits > 60) digits = 60;

    Big m;
    int e;
    int sign = exact_sum(hi, lo, m, &e);
    int is_zero = m.n == 0;
    char text[kTextBuf];
    int len = 0;
    if (is_zero ? signbit(hi) : sign < 0) text[len++] = '-';

    double hi_abs = fabs(hi);
    int scientific = hi_abs > 0 && (hi_abs >= 1e15 || hi_abs < 1e-4);
    Big int_part;
    big_set_u64(int_part, 0);
    if (is_zero) {
        scientific = 0;
    } else if (!scientific) {
        scaled_floor(m, e, 0, int_part);
        // only a pair with |lo| far above half an ulp of hi gets here with an
        // integer part of 16 digits or more; it is printed in scientific form
        // so that the text stays within the 67-character bound
        if (int_part.n > 1 || (int_part.n == 1 && int_part.w[0] >= 1000000000000000ull)) scientific = 1;
    }
    if (scientific) {
        len = format_scientific(m, e, digits, text, len);
        emit(buf, buf_size, text, (size_t)len);
        return;
    }

    char dig[kTextBuf];
    int int_digits = big_to_decimal(int_part, dig, 1);
    int frac_digits = digits - int_digits;
    if (frac_digits <= 0) {
        memcpy(text + len, dig, (size_t)int_digits);
        len += int_digits;
        emit(buf, buf_size, text, (size_t)len);
        return;
    }
    Big d;
    scaled_floor(m, e, frac_digits, d);
    int nd = big_to_decimal(d, dig, frac_digits + 1);
    memcpy(text + len, dig, (size_t)(nd - frac_digits));
    len += nd - frac_digits;
    text[len++] = '.';
    memcpy(text + len, dig + nd - frac_digits, (size_t)frac_digits);
    len += frac_digits;
    emit(buf, buf_size, text, (size_t)len);
}

void quadrel_to_string(char *buf, size_t buf_size, quadrel x) { quadrel_to_string_prec(buf, buf_size, x, 32); }

void quadrel_print(quadrel x) {
    char buf[128];
    quadrel_to_string(buf, sizeof buf, x);
    puts(buf);
}

// ---------------------------------------------------------------------------
// Parsing
// ---------------------------------------------------------------------------

namespace {

// Compares up to three characters, folding ASCII upper case; stops at the
// first difference, so a shorter string is not read past its NUL.
inline int _quadrel_strncasecmp3(const char *s1, const char *s2) {
    for (int i = 0; i < 3; ++i) {
        int c1 = (unsigned char)s1[i], c2 = (unsigned char)s2[i];
        if (c1 >= 'A' && c1 <= 'Z') c1 += 32;
        if (c2 >= 'A' && c2 <= 'Z') c2 += 32;
        if (c1 != c2) return c1 - c2;
    }
    return 0;
}

// Significant digits kept from the text.  Every point where the rounding of
// hi or of lo changes is hi + (odd multiple of 2^(k-1)) with k >= -1074 and
// below 2^1025, a multiple of 2^-1075 with at most 1384 significant decimal
// digits; a text cut after 1400 digits, with a digit 1 appended when anything
// nonzero was cut, lies on the same side of every such point.
constexpr int kMaxDigits = 1400;

// Rounds (q + f) * 2^e, 0 <= f < 1, f > 0 exactly when sticky, to the
// nearest double (ties to even, gradual underflow, overflow to infinity).
// q is replaced by the integer part of the magnitude of the remainder
// (value - result) / 2^e, whose fraction is again nonzero exactly when
// sticky, and *rem_neg is set to its sign.  Returns 0 when q holds too few
// bits to decide.
int round_to_double(Big &q, int e, int sticky, double *out, int *rem_neg) {
    int nb = big_bit_length(q);
    int ue = nb == 0 ? -1074 : nb - 53 + e;
    if (ue < -1074) ue = -1074;
    int s = ue - e;  // bits of q below the last place of the result
    *rem_neg = 0;
    if (s <= 0) {
        if (sticky) return 0;
        // exact: q has at most 53 bits and e >= -1074
        *out = nb ? ldexp((double)q.w[0], e) : 0.0;
        q.n = 0;
        return 1;
    }
    uint64_t mant = big_bits_from(q, s);  // at most 53 bits
    int half = big_test_bit(q, s - 1);
    int below = big_test_low_bits(q, s - 1) || sticky;
    int up = half && (below || (mant & 1));
    *out = ldexp((double)(mant + (uint64_t)up), ue);
    if (!up) {
        big_keep_low_bits(q, s);
    } else {
        // 2^s - (q mod 2^s) - f: the complement, plus one when f is zero
        big_complement_low_bits(q, s);
        if (!sticky) big_add_small(q, 1);
        *rem_neg = 1;
    }
    return 1;
}

// v = floor(d * 10^q / 2^e) for an exponent e chosen here, and *sticky =
// whether the floor dropped anything.  For q >= 0 the product is exact at
// e = q; for q < 0, e is the last place kept: about 200 bits below the
// leading one, or 2^-1076 (below every rounding point) when `deep`.
void fixed_point_value(const Big &d, int q, int deep, Big &v, int *e, int *sticky) {
    big_copy(v, d);
    *sticky = 0;
    if (q >= 0) {
        big_mul_pow5(v, q);
        *e = q;
        return;
    }
    int r = -q;
    int top = big_bit_length(d) - (int)(r * 3.3219280948873623);  // log2 of the value, +-2
    *e = deep || top - 200 < -1076 ? -1076 : top - 200;
    int s = -*e - r;  // d * 10^q / 2^e = d * 2^s / 5^r
    if (s >= 0) big_shl(v, s);
    else *sticky = big_shr(v, -s);
    *sticky |= big_div_pow5(v, r);
}

// hi, lo of the positive value d * 10^q (d nonzero) with correct rounding.
// 200 bits decide both roundings unless the value lies within about 2^-145
// (relative) of a double; then the quotient is redone down to 2^-1076.
void round_decimal(const Big &d, int q, double *hi_out, double *lo_out) {
    Big v;
    for (int deep = 0; deep < 2; ++deep) {
        int e, sticky, neg, neg_lo;
        double hi, lo;
        fixed_point_value(d, q, deep, v, &e, &sticky);
        if (!round_to_double(v, e, sticky, &hi, &neg)) continue;
        if (_quadrel_is_inf_double(hi)) {
            *hi_out = hi;
            *lo_out = 0.0;
            return;
        }
        if (!round_to_double(v, e, sticky, &lo, &neg_lo)) continue;
        *hi_out = hi;
        *lo_out = lo == 0.0 ? 0.0 : (neg ? -lo : lo);
        return;
    }
    // not reached: at 2^-1076 both roundings are always decided
    *hi_out = 0.0;
    *lo_out = 0.0;
}

inline int is_digit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

// Method: reads the significant digits into a big integer d (at most 1400 of
// them, the rest folded into one sticky digit) and the decimal exponent q;
// the exact d * 10^q is turned into a binary fixed-point quotient by powers
// of five, from which hi and then lo are rounded to nearest.
// Special cases: null, text without digits: 0; nan/inf words; "-0" gives +0.
// Accuracy: correctly rounded pair (hi nearest the value, lo nearest the
// remainder); checked against MPFR in tests/cpp/io_test.cpp.
quadrel quadrel_from_string(const char *str) {
    if (!str) return quadrel_from_hi_lo(0.0, 0.0);
    const char *p = str;
    while (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\r') ++p;
    int is_neg = 0;
    if (*p == '-') {
        is_neg = 1;
        ++p;
    } else if (*p == '+') {
        ++p;
    }
    if (_quadrel_strncasecmp3(p, "nan") == 0) return quadrel_from_hi_lo(_quadrel_default_nan(), 0.0);
    if (_quadrel_strncasecmp3(p, "inf") == 0) return quadrel_from_hi_lo(is_neg ? -__builtin_inf() : __builtin_inf(), 0.0);

    char sig[kMaxDigits + 1];
    int kept = 0;            // digits stored in sig
    int last_nonzero = -1;   // index in sig of the last nonzero stored digit
    int cut_nonzero = 0;     // a nonzero digit beyond kMaxDigits
    long long point_pos = 0; // value = 0.sig * 10^point_pos
    int started = 0;
    for (; is_digit(*p); ++p) {
        int c = *p - '0';
        if (!started && c == 0) continue;
        started = 1;
        ++point_pos;
        if (kept < kMaxDigits) {
            if (c) last_nonzero = kept;
            sig[kept++] = (char)c;
        } else if (c) {
            cut_nonzero = 1;
        }
    }
    if (*p == '.') {
        for (++p; is_digit(*p); ++p) {
            int c = *p - '0';
            if (!started && c == 0) {
                --point_pos;
                continue;
            }
            started = 1;
            if (kept < kMaxDigits) {
                if (c) last_nonzero = kept;
                sig[kept++] = (char)c;
            } else if (c) {
                cut_nonzero = 1;
            }
        }
    }
    long long exp_val = 0;
    if (*p == 'e' || *p == 'E') {
        ++p;
        int exp_neg = 0;
        if (*p == '-') {
            exp_neg = 1;
            ++p;
        } else if (*p == '+') {
            ++p;
        }
        // The cap keeps exp_val + point_pos from overflowing without
        // changing the value: offsetting an exponent of 10^17 would take a
        // text of 10^17 digits, so a capped exponent still gives inf or 0.
        for (; is_digit(*p); ++p)
            if (exp_val < 100000000000000000LL) exp_val = exp_val * 10 + (*p - '0');
        if (exp_neg) exp_val = -exp_val;
    }
    if (last_nonzero < 0) return quadrel_from_hi_lo(0.0, 0.0);

    // value in [10^(lead - 1), 10^lead)
    long long lead = point_pos + exp_val;
    double hi, lo;
    if (lead > 310) {
        hi = __builtin_inf();
        lo = 0.0;
    } else if (lead < -324) {
        hi = 0.0;  // below 10^-325, under half the smallest subnormal
        lo = 0.0;
    } else {
        int nd = last_nonzero + 1;
        if (cut_nonzero) {
            nd = kMaxDigits + 1;
            for (int i = last_nonzero + 1; i < kMaxDigits; ++i) sig[i] = 0;
            sig[kMaxDigits] = 1;
        }
        Big d;
        d.n = 0;
        int i = 0;
        int first = nd % 19 ? nd % 19 : 19;
        uint64_t chunk = 0;
        for (; i < first; ++i) chunk = chunk * 10 + (uint64_t)sig[i];
        big_set_u64(d, chunk);
        while (i < nd) {
            chunk = 0;
            for (int j = 0; j < 19; ++j, ++i) chunk = chunk * 10 + (uint64_t)sig[i];
            big_mul_small(d, 10000000000000000000ull);
            big_add_small(d, chunk);
        }
        round_decimal(d, (int)(lead - nd), &hi, &lo);
    }
    if (hi == 0.0) return quadrel_from_hi_lo(0.0, 0.0);
    if (!_quadrel_is_inf_double(hi)) {
        // a subnormal remainder can round onto half an ulp of an odd hi, and
        // hi + lo then rounds to the even neighbour: that one becomes hi, and
        // lo the exact remainder from it, so the pair is normalised
        double s = hi + lo;
        lo = lo - (s - hi);
        hi = s;
    }
    if (is_neg) {
        hi = -hi;
        lo = lo == 0.0 ? 0.0 : -lo;
    }
    return quadrel_from_hi_lo(hi, lo);
}

// ---------------------------------------------------------------------------
// Byte image: hi then lo, each little-endian binary64
// ---------------------------------------------------------------------------

void quadrel_to_bytes(uint8_t *out, quadrel x) {
    if (!out) return;
    double hi, lo;
    quadrel_extract(x, &hi, &lo);
    uint64_t u[2] = {double_bits(hi), double_bits(lo)};
    for (int k = 0; k < 2; ++k)
        for (int i = 0; i < 8; ++i) out[8 * k + i] = (uint8_t)(u[k] >> (8 * i));
}

quadrel quadrel_from_bytes(const uint8_t *in) {
    if (!in) return quadrel_from_hi_lo(0.0, 0.0);
    uint64_t u[2] = {0, 0};
    for (int k = 0; k < 2; ++k)
        for (int i = 0; i < 8; ++i) u[k] |= (uint64_t)in[8 * k + i] << (8 * i);
    double hi, lo;
    memcpy(&hi, &u[0], sizeof hi);
    memcpy(&lo, &u[1], sizeof lo);
    return quadrel_from_hi_lo(hi, lo);
}

QUADREL_STRICT_FP_END
