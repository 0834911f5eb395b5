#include "engines/tone/PXLomoEngine.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

namespace {

std::vector<double> draws(PXNoiseState& state, int n)
{
    std::vector<double> v(static_cast<std::size_t>(n));
    for (double& d : v)
        d = noise(state);
    return v;
}

bool sameBytes(const std::vector<double>& a, const std::vector<double>& b)
{
    return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(double)) == 0;
}

} // namespace

TEST(LomoNoise, SameSeedSameBytesAndTheDocumentedRange)
{
    PXNoiseState a(42), b(42), c(43);
    const auto va = draws(a, 4000), vb = draws(b, 4000), vc = draws(c, 4000);
    EXPECT_TRUE(sameBytes(va, vb));
    EXPECT_FALSE(sameBytes(va, vc));
    double sum = 0;
    for (double v : va) {
        ASSERT_GE(v, 0.5);
        ASSERT_LT(v, 1.5);
        sum += v;
    }
    EXPECT_NEAR(sum / double(va.size()), 1.0, 0.02);
    // The value is r x 2^-31 x 0.5 + 0.5 of the state's next 32 bits.
    PXNoiseState d(7), e(7);
    for (int i = 0; i < 100; ++i)
        ASSERT_EQ(noise(d), double(e.next()) / 2147483648.0 * 0.5 + 0.5);
}

TEST(LomoNoise, StatesDoNotInterfere)
{
    // Interleaved draws from two states give each its own sequence.
    PXNoiseState alone1(1), alone2(2), mixed1(1), mixed2(2);
    const auto want1 = draws(alone1, 500), want2 = draws(alone2, 500);
    std::vector<double> got1, got2;
    for (int i = 0; i < 500; ++i) {
        got1.push_back(noise(mixed1));
        got2.push_back(noise(mixed2));
    }
    EXPECT_TRUE(sameBytes(got1, want1));
    EXPECT_TRUE(sameBytes(got2, want2));

    // Two threads drawing at once get what each would alone.
    std::vector<double> t1, t2;
    std::thread a([&] { PXNoiseState s(1); t1 = draws(s, 500); });
    std::thread b([&] { PXNoiseState s(2); t2 = draws(s, 500); });
    a.join();
    b.join();
    EXPECT_TRUE(sameBytes(t1, want1));
    EXPECT_TRUE(sameBytes(t2, want2));

    // Nor does drawing move the C library's generator.
    std::srand(99);
    const int r1 = std::rand(), r2 = std::rand();
    std::srand(99);
    PXNoiseState s(5);
    draws(s, 100);
    EXPECT_EQ(std::rand(), r1);
    EXPECT_EQ(std::rand(), r2);
}

TEST(LomoColorBlend, Cases)
{
    struct Case { double a, b, c, want; };
    const Case cases[] = {
        {0.0, 200.0, 40.0, 40.0},    // a = 0 keeps c
        {1.0, 200.0, 40.0, 200.0},   // a = 1 gives b
        {0.5, 10.0, 20.0, 15.0},
        {0.25, 100.0, 0.0, 25.0},
        {0.75, 0.0, 100.0, 25.0},
        {2.0, 1.0, 0.0, 2.0},        // beyond 1 it extrapolates
        {-1.0, 1.0, 0.0, -1.0},
        {0.3, 7.0, 7.0, 7.0},        // equal ends stay
    };
    for (const Case& c : cases)
        EXPECT_DOUBLE_EQ(colorBlend(c.a, c.b, c.c), c.want) << c.a << " " << c.b << " " << c.c;
}
