// Ed25519 verification.
//
// Verify
// | lengths, S < L
// | DecodeNegated(key)           -A, from y and the sign bit; x from a square root
// | k = SHA-512(R | key | M) mod L
// | [S]B + [k](-A)               two 256-bit ladders with constant-time swaps, one addition
// | Encode == R                  all 32 bytes compared
//
// Field elements of GF(2^255 - 19) are 16 signed 64-bit limbs of 16 bits each (limb i weighs
// 2^(16 i)); sums and differences are left unreduced, and every product is carried twice.
// 2^256 = 38 (mod p) folds the upper half of a product and the carry out of the top limb.
// Points are extended coordinates (X, Y, Z, T) with x = X/Z, y = Y/Z, xy = T/Z on
// -x^2 + y^2 = 1 + d x^2 y^2. Plain and small rather than fast: a signature is checked once
// per update check.

#include "foundation/ed25519.h"

#include <array>
#include <cstdint>
#include <cstring>

namespace qm::ed25519 {

namespace {

// [SECTION] Field arithmetic

struct Fe {
    std::int64_t v[16] = {};
};

Fe FromSmall(std::int64_t value)
{
    Fe r;
    r.v[0] = value;
    return r;
}

void Carry(Fe& a)
{
    for (int i = 0; i < 16; ++i) {
        std::int64_t carry = a.v[i] >> 16; // arithmetic shift: floor division
        a.v[i] -= carry * 65536;
        if (i < 15)
            a.v[i + 1] += carry;
        else
            a.v[0] += 38 * carry;
    }
}

Fe Add(const Fe& a, const Fe& b)
{
    Fe r;
    for (int i = 0; i < 16; ++i)
        r.v[i] = a.v[i] + b.v[i];
    return r;
}

Fe Sub(const Fe& a, const Fe& b)
{
    Fe r;
    for (int i = 0; i < 16; ++i)
        r.v[i] = a.v[i] - b.v[i];
    return r;
}

Fe Mul(const Fe& a, const Fe& b)
{
    std::int64_t t[31] = {};
    for (int i = 0; i < 16; ++i)
        for (int j = 0; j < 16; ++j)
            t[i + j] += a.v[i] * b.v[j];
    for (int i = 0; i < 15; ++i)
        t[i] += 38 * t[i + 16];
    Fe r;
    for (int i = 0; i < 16; ++i)
        r.v[i] = t[i];
    Carry(r);
    Carry(r);
    return r;
}

Fe Square(const Fe& a)
{
    return Mul(a, a);
}

// Swaps a and b when `swap` is 1, leaves them when it is 0, with the same operations either way.
void ConditionalSwap(Fe& a, Fe& b, std::int64_t swap)
{
    const std::int64_t mask = -swap;
    for (int i = 0; i < 16; ++i) {
        std::int64_t t = mask & (a.v[i] ^ b.v[i]);
        a.v[i] ^= t;
        b.v[i] ^= t;
    }
}

// The unique representative below p, as 32 little-endian bytes.
std::array<std::uint8_t, 32> Pack(const Fe& a)
{
    Fe t = a;
    Carry(t);
    Carry(t);
    Carry(t);
    // Now every limb is within 16 bits and the value is below 2^256 < 3p: subtracting p
    // where it doesn't go negative, twice, leaves the representative.
    for (int pass = 0; pass < 2; ++pass) {
        Fe m;
        m.v[0] = t.v[0] - 0xffed;
        for (int i = 1; i < 15; ++i) {
            m.v[i] = t.v[i] - 0xffff - ((m.v[i - 1] >> 16) & 1);
            m.v[i - 1] &= 0xffff;
        }
        m.v[15] = t.v[15] - 0x7fff - ((m.v[14] >> 16) & 1);
        std::int64_t negative = (m.v[15] >> 16) & 1;
        m.v[14] &= 0xffff;
        ConditionalSwap(t, m, 1 - negative);
    }
    std::array<std::uint8_t, 32> out {};
    for (int i = 0; i < 16; ++i) {
        out[2 * i] = static_cast<std::uint8_t>(t.v[i] & 0xff);
        out[2 * i + 1] = static_cast<std::uint8_t>((t.v[i] >> 8) & 0xff);
    }
    return out;
}

// The low 255 bits of 32 little-endian bytes; a value not below p is simply taken modulo p
// by the arithmetic that follows.
Fe Unpack(const std::uint8_t* bytes)
{
    Fe r;
    for (int i = 0; i < 16; ++i)
        r.v[i] = bytes[2 * i] + (static_cast<std::int64_t>(bytes[2 * i + 1]) << 8);
    r.v[15] &= 0x7fff;
    return r;
}

bool Equal(const Fe& a, const Fe& b)
{
    return Pack(a) == Pack(b);
}

int Parity(const Fe& a)
{
    return Pack(a)[0] & 1;
}

// base^exponent by square-and-multiply over all 256 bits of the little-endian exponent.
Fe Power(const Fe& base, const std::array<std::uint8_t, 32>& exponent)
{
    Fe r = FromSmall(1);
    for (int bit = 255; bit >= 0; --bit) {
        r = Square(r);
        if ((exponent[bit / 8] >> (bit % 8)) & 1)
            r = Mul(r, base);
    }
    return r;
}

// The little-endian bytes of 2^k - small, for 248 < k <= 255 and small < 256.
constexpr std::array<std::uint8_t, 32> PowerOfTwoMinus(int k, std::uint8_t small)
{
    std::array<std::uint8_t, 32> bytes {};
    for (auto& b : bytes)
        b = 0xff;
    bytes[0] = static_cast<std::uint8_t>(0x100 - small);
    bytes[31] = static_cast<std::uint8_t>((1u << (k - 248)) - 1);
    return bytes;
}

const std::array<std::uint8_t, 32> kPMinus2 = PowerOfTwoMinus(255, 21); // for inverses
const std::array<std::uint8_t, 32> kPMinus5Over8 = PowerOfTwoMinus(252, 3); // (p - 5) / 8
const std::array<std::uint8_t, 32> kPMinus1Over4 = PowerOfTwoMinus(253, 5); // (p - 1) / 4

Fe Invert(const Fe& a)
{
    return Power(a, kPMinus2);
}

// [SECTION] Curve constants

struct Point {
    Fe x, y, z, t;
};

struct Constants {
    Fe d;
    Fe d2;
    Fe sqrtMinus1;
    Point base;
};

bool RecoverX(const Fe& y, int sign, const Constants& c, Fe& x);

// Computed on first use, once; a function-local static is safe when threads arrive together.
const Constants& Curve()
{
    static const Constants constants = [] {
        Constants c;
        c.d = Mul(Sub(FromSmall(0), FromSmall(121665)), Invert(FromSmall(121666)));
        c.d2 = Add(c.d, c.d);
        c.sqrtMinus1 = Power(FromSmall(2), kPMinus1Over4);
        c.base.y = Mul(FromSmall(4), Invert(FromSmall(5)));
        RecoverX(c.base.y, 0, c, c.base.x);
        c.base.z = FromSmall(1);
        c.base.t = Mul(c.base.x, c.base.y);
        return c;
    }();
    return constants;
}

// x with x^2 = (y^2 - 1) / (d y^2 + 1) and the given parity; false when there is none.
// x = 0 with parity 1 is accepted as x = 0.
bool RecoverX(const Fe& y, int sign, const Constants& c, Fe& x)
{
    const Fe one = FromSmall(1);
    Fe y2 = Square(y);
    Fe u = Sub(y2, one);
    Fe v = Add(Mul(y2, c.d), one);
    // Candidate x = u v^3 (u v^7)^((p - 5) / 8).
    Fe v3 = Mul(Square(v), v);
    Fe v7 = Mul(Square(v3), v);
    x = Mul(Mul(u, v3), Power(Mul(u, v7), kPMinus5Over8));
    if (!Equal(Mul(Square(x), v), u))
        x = Mul(x, c.sqrtMinus1);
    if (!Equal(Mul(Square(x), v), u))
        return false;
    if (Parity(x) != sign)
        x = Sub(FromSmall(0), x);
    return true;
}

// [SECTION] Points

Point Identity()
{
    return Point { FromSmall(0), FromSmall(1), FromSmall(1), FromSmall(0) };
}

// The unified addition of extended coordinates (a = -1); it also doubles.
Point AddPoints(const Point& p, const Point& q, const Constants& c)
{
    Fe a = Mul(Sub(p.y, p.x), Sub(q.y, q.x));
    Fe b = Mul(Add(p.y, p.x), Add(q.y, q.x));
    Fe cc = Mul(Mul(p.t, q.t), c.d2);
    Fe dd = Mul(p.z, Add(q.z, q.z));
    Fe e = Sub(b, a);
    Fe f = Sub(dd, cc);
    Fe g = Add(dd, cc);
    Fe h = Add(b, a);
    return Point { Mul(e, f), Mul(h, g), Mul(g, f), Mul(e, h) };
}

void ConditionalSwap(Point& p, Point& q, std::int64_t swap)
{
    ConditionalSwap(p.x, q.x, swap);
    ConditionalSwap(p.y, q.y, swap);
    ConditionalSwap(p.z, q.z, swap);
    ConditionalSwap(p.t, q.t, swap);
}

// [scalar] point, over all 256 bits of the little-endian scalar.
Point ScalarMultiply(const std::uint8_t* scalar, const Point& point, const Constants& c)
{
    Point r = Identity();
    Point q = point;
    for (int bit = 255; bit >= 0; --bit) {
        std::int64_t b = (scalar[bit / 8] >> (bit % 8)) & 1;
        ConditionalSwap(r, q, b);
        q = AddPoints(q, r, c);
        r = AddPoints(r, r, c);
        ConditionalSwap(r, q, b);
    }
    return r;
}

std::array<std::uint8_t, 32> Encode(const Point& p)
{
    Fe zInverse = Invert(p.z);
    Fe x = Mul(p.x, zInverse);
    Fe y = Mul(p.y, zInverse);
    std::array<std::uint8_t, 32> out = Pack(y);
    out[31] ^= static_cast<std::uint8_t>(Parity(x) << 7);
    return out;
}

// -A from the encoding of A; false when it is not a point of the curve.
bool DecodeNegated(const std::uint8_t* key, const Constants& c, Point& point)
{
    point.y = Unpack(key);
    point.z = FromSmall(1);
    // Negating A flips the sign of x: ask for the other parity.
    if (!RecoverX(point.y, 1 - (key[31] >> 7), c, point.x))
        return false;
    point.t = Mul(point.x, point.y);
    return true;
}

// [SECTION] Scalars modulo L

// L = 2^252 + 27742317777372353535851937790883648493, little-endian.
constexpr std::uint8_t kOrder[32] = {
    0xed, 0xd3, 0xf5, 0x5c, 0x1a, 0x63, 0x12, 0x58, 0xd6, 0x9c, 0xf7, 0xa2, 0xde, 0xf9, 0xde, 0x14,
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x10,
};

// Compares 32-byte little-endian numbers from the most significant byte down.
bool Below(const std::uint8_t* a, const std::uint8_t* b)
{
    for (int i = 31; i >= 0; --i) {
        if (a[i] != b[i])
            return a[i] < b[i];
    }
    return false;
}

// A 64-byte little-endian number modulo L, one bit at a time: r = 2r + bit, less L when
// that reaches L. r stays below L < 2^253, so 2r + 1 fits in 32 bytes.
std::array<std::uint8_t, 32> ReduceModOrder(const std::uint8_t* wide)
{
    std::array<std::uint8_t, 32> r {};
    for (int bit = 511; bit >= 0; --bit) {
        unsigned carry = (wide[bit / 8] >> (bit % 8)) & 1;
        for (auto& byte : r) {
            unsigned doubled = (static_cast<unsigned>(byte) << 1) | carry;
            byte = static_cast<std::uint8_t>(doubled);
            carry = doubled >> 8;
        }
        if (!Below(r.data(), kOrder)) {
            int borrow = 0;
            for (int i = 0; i < 32; ++i) {
                int difference = r[i] - kOrder[i] - borrow;
                borrow = difference < 0;
                r[i] = static_cast<std::uint8_t>(difference + (borrow ? 256 : 0));
            }
        }
    }
    return r;
}

}

bool Verify(std::string_view publicKey, std::string_view message, std::string_view signature)
{
    if (publicKey.size() != kPublicKeySize || signature.size() != kSignatureSize)
        return false;
    const auto* key = reinterpret_cast<const std::uint8_t*>(publicKey.data());
    const auto* r = reinterpret_cast<const std::uint8_t*>(signature.data());
    const std::uint8_t* s = r + 32;
    // S equal to L or above is refused, even when S - L would verify.
    if (!Below(s, kOrder))
        return false;

    const Constants& c = Curve();
    Point minusA;
    if (!DecodeNegated(key, c, minusA))
        return false;

    qm::Sha512 hash;
    hash.Update(signature.substr(0, 32));
    hash.Update(publicKey);
    hash.Update(message);
    const std::string digest = hash.Finish();
    const std::array<std::uint8_t, 32> k = ReduceModOrder(reinterpret_cast<const std::uint8_t*>(digest.data()));

    Point sum = AddPoints(ScalarMultiply(s, c.base, c), ScalarMultiply(k.data(), minusA, c), c);
    const std::array<std::uint8_t, 32> encoded = Encode(sum);

    // Every byte is looked at, whatever the first difference.
    std::uint8_t difference = 0;
    for (int i = 0; i < 32; ++i)
        difference |= encoded[i] ^ r[i];
    return difference == 0;
}

}
