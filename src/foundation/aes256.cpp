// AES-256 deciphering. The S-box and its inverse are not stored: they are computed once,
// on first use, from their definition (the inverse in GF(2^8) modulo x^8 + x^4 + x^3 + x + 1,
// then the affine transform with the constant 0x63).

#include "foundation/aes256.h"

#include <array>

namespace qm::aes {

namespace {

// Bytes 0..255 the S-box, 256..511 its inverse.
using Tables = std::array<std::uint8_t, 512>;

// Without a branch on the byte, which is part of a secret while deciphering.
std::uint8_t Times2(std::uint8_t x)
{
    return static_cast<std::uint8_t>((x << 1) ^ (0x1B & -(x >> 7)));
}

std::uint8_t Multiply(std::uint8_t a, std::uint8_t b)
{
    std::uint8_t product = 0;
    while (b) {
        if (b & 1)
            product ^= a;
        a = Times2(a);
        b >>= 1;
    }
    return product;
}

std::uint8_t RotateLeft(std::uint8_t x, int n)
{
    return static_cast<std::uint8_t>((x << n) | (x >> (8 - n)));
}

// A function-local static: computed once even when threads arrive together.
const Tables& SubstitutionTables()
{
    static const Tables tables = [] {
        Tables t {};
        for (int x = 0; x < 256; ++x) {
            // The multiplicative inverse is x^254 (0 maps to 0).
            std::uint8_t inverse = 1;
            std::uint8_t power = static_cast<std::uint8_t>(x);
            for (int e = 254; e; e >>= 1) {
                if (e & 1)
                    inverse = Multiply(inverse, power);
                power = Multiply(power, power);
            }
            if (x == 0)
                inverse = 0;
            std::uint8_t s = inverse ^ RotateLeft(inverse, 1) ^ RotateLeft(inverse, 2) ^ RotateLeft(inverse, 3)
                ^ RotateLeft(inverse, 4) ^ 0x63;
            t[x] = s;
            t[256 + s] = static_cast<std::uint8_t>(x);
        }
        return t;
    }();
    return tables;
}

void AddRoundKey(std::uint8_t* state, const std::uint8_t* roundKey)
{
    for (int i = 0; i < 16; ++i)
        state[i] ^= roundKey[i];
}

// The state is column-major: byte 4c + r is row r of column c. Row r moves r places right.
void InvShiftRowsAndSubBytes(std::uint8_t* state, const std::uint8_t* inverseBox)
{
    std::uint8_t copy[16];
    for (int c = 0; c < 4; ++c)
        for (int r = 0; r < 4; ++r)
            copy[4 * ((c + r) % 4) + r] = state[4 * c + r];
    for (int i = 0; i < 16; ++i)
        state[i] = inverseBox[copy[i]];
}

// A byte's multiples by the factors of InvMixColumns, from its doublings: 9 = 8 + 1,
// 11 = 8 + 2 + 1, 13 = 8 + 4 + 1, 14 = 8 + 4 + 2.
struct Multiples {
    std::uint8_t times9, times11, times13, times14;
};

Multiples MultiplesOf(std::uint8_t a)
{
    const std::uint8_t a2 = Times2(a), a4 = Times2(a2), a8 = Times2(a4);
    return { std::uint8_t(a8 ^ a), std::uint8_t(a8 ^ a2 ^ a), std::uint8_t(a8 ^ a4 ^ a), std::uint8_t(a8 ^ a4 ^ a2) };
}

void InvMixColumns(std::uint8_t* state)
{
    for (int c = 0; c < 4; ++c) {
        std::uint8_t* column = state + 4 * c;
        const Multiples a0 = MultiplesOf(column[0]), a1 = MultiplesOf(column[1]), a2 = MultiplesOf(column[2]),
                        a3 = MultiplesOf(column[3]);
        column[0] = a0.times14 ^ a1.times11 ^ a2.times13 ^ a3.times9;
        column[1] = a0.times9 ^ a1.times14 ^ a2.times11 ^ a3.times13;
        column[2] = a0.times13 ^ a1.times9 ^ a2.times14 ^ a3.times11;
        column[3] = a0.times11 ^ a1.times13 ^ a2.times9 ^ a3.times14;
    }
}

}

void ExpandKey(const std::uint8_t* key, std::uint8_t* schedule)
{
    const Tables& box = SubstitutionTables();
    for (int i = 0; i < kKeySize; ++i)
        schedule[i] = key[i];
    std::uint8_t roundConstant = 1;
    for (int i = 8; i < 60; ++i) {
        std::uint8_t word[4];
        for (int b = 0; b < 4; ++b)
            word[b] = schedule[4 * (i - 1) + b];
        if (i % 8 == 0) {
            // RotWord, SubWord, then the round constant on the first byte.
            std::uint8_t first = word[0];
            word[0] = box[word[1]] ^ roundConstant;
            word[1] = box[word[2]];
            word[2] = box[word[3]];
            word[3] = box[first];
            roundConstant = Times2(roundConstant);
        } else if (i % 8 == 4) {
            for (auto& b : word)
                b = box[b];
        }
        for (int b = 0; b < 4; ++b)
            schedule[4 * i + b] = schedule[4 * (i - 8) + b] ^ word[b];
    }
}

void DecryptBlock(std::uint8_t* block, const std::uint8_t* schedule)
{
    const std::uint8_t* inverseBox = SubstitutionTables().data() + 256;
    AddRoundKey(block, schedule + 16 * 14);
    for (int round = 13; round >= 0; --round) {
        InvShiftRowsAndSubBytes(block, inverseBox);
        AddRoundKey(block, schedule + 16 * round);
        if (round > 0)
            InvMixColumns(block);
    }
}

}
