#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "app/engine/CarryChain.h"
#include "app/engine/Neighbourhood.h"
#include "app/engine/RemovalCircuit.h"
#include "app/engine/StatePlane.h"

namespace {

using circuit::Word;

// The 64 neighbourhoods codes first .. first + 63 as the lanes of a ring.
circuit::Ring<> RingOfCodes(int first) {
    circuit::Ring<> ring{};
    for (int lane = 0; lane < 64; ++lane) {
        const auto code = static_cast<NeighbourhoodCode>(first + lane);
        for (int k = 0; k < 8; ++k) {
            const Word bit = Word{1} << lane;
            switch (NeighbourState(code, k)) {
                case State::White:
                    ring.white[k] |= bit;
                    break;
                case State::Black:
                    ring.black[k] |= bit;
                    break;
                case State::Marked:
                    ring.marked[k] |= bit;
                    break;
                case State::Neither:
                    break;
            }
        }
    }
    return ring;
}

// What the removal table the byte plane runs on says of a code: the code's
// neighbours laid around a black cell.
bool TableSays(const RemovalTable& table, NeighbourhoodCode code) {
    Cell cells[4 * 4] = {};
    Cell* centre = cells + 4 + 1;
    *centre = Cell::Black;
    for (int k = 0; k < 8; ++k)
        centre[Neighbour[k].y * 4 + Neighbour[k].x] =
            static_cast<Cell>(static_cast<std::uint8_t>(NeighbourState(code, k)));
    return table.Goes(centre, 4) != 0;
}

TEST(RemovalCircuit, EqualsTheTableOnEveryNeighbourhood) {
    const RemovalTable& table = Removal();
    int removable = 0;
    for (int first = 0; first < kNeighbourhoodCodes; first += 64) {
        const Word goes = circuit::Removable(RingOfCodes(first));
        for (int lane = 0; lane < 64; ++lane) {
            const auto code = static_cast<NeighbourhoodCode>(first + lane);
            const bool circuitSays = (goes >> lane & 1) != 0;
            ASSERT_EQ(circuitSays, Removable(code)) << code;
            ASSERT_EQ(circuitSays, TableSays(table, code)) << code;
            removable += circuitSays;
        }
    }
    // Both answers occur, so the comparison cannot pass vacuously.
    EXPECT_GT(removable, 0);
    EXPECT_LT(removable, kNeighbourhoodCodes);
}

// The code with N4 marked instead of black.
NeighbourhoodCode LeftMarked(NeighbourhoodCode code) {
    constexpr int kShift = 2 * 4;
    return static_cast<NeighbourhoodCode>((code & ~(3u << kShift)) |
                                          static_cast<unsigned>(State::Marked) << kShift);
}

// The decision of a pixel from its function and its left neighbour's.
bool Apply(Word fixed, Word value, int lane, bool leftGoes) {
    const bool v = (value >> lane & 1) != 0;
    return (fixed >> lane & 1) != 0 ? v : v != leftGoes;
}

// Every neighbourhood's decision, as its function gives it for either
// decision of the left neighbour: where N4 is black, "goes" is the code with
// N4 marked; elsewhere the function must not depend on it. A pixel that is
// not black never goes.
TEST(RemovalCircuit, DecisionsGiveBothOutcomesOfTheLeftNeighbour) {
    int dependsOnLeft = 0;
    for (int first = 0; first < kNeighbourhoodCodes; first += 64) {
        const circuit::Ring<> ring = RingOfCodes(first);
        const circuit::Decisions d = circuit::DecisionsOf(ring, circuit::kAll);
        const circuit::Decisions white = circuit::DecisionsOf(ring, 0);
        for (int lane = 0; lane < 64; ++lane) {
            const auto code = static_cast<NeighbourhoodCode>(first + lane);
            const bool leftBlack = NeighbourState(code, 4) == State::Black;
            ASSERT_EQ(Apply(d.fixed, d.value, lane, false), Removable(code)) << code;
            ASSERT_EQ(Apply(d.fixed, d.value, lane, true),
                      leftBlack ? Removable(LeftMarked(code)) : Removable(code))
                << code;
            ASSERT_FALSE(Apply(white.fixed, white.value, lane, false)) << code;
            ASSERT_FALSE(Apply(white.fixed, white.value, lane, true)) << code;
            dependsOnLeft += (d.fixed >> lane & 1) == 0;
        }
    }
    EXPECT_GT(dependsOnLeft, 0);
}

// Two lanes of a vector hold two runs of neighbourhoods of their own: each
// lane's decisions, and the part of the chain made ready from them, are
// those of its run alone.
TEST(RemovalCircuit, EachLaneOfAVectorDecidesItsOwnNeighbourhoods) {
    for (int first = 0; first < kNeighbourhoodCodes; first += 2 * 64) {
        const circuit::Ring<> lanes[2] = {RingOfCodes(first), RingOfCodes(first + 64)};
        // The second lane's pixels black only every other one.
        const Word black[2] = {circuit::kAll, 0x5555555555555555ull};
        circuit::Ring<circuit::Word2> ring{};
        for (int k = 0; k < 8; ++k)
            for (int l = 0; l < 2; ++l) {
                ring.white[k][l] = lanes[l].white[k];
                ring.black[k][l] = lanes[l].black[k];
                ring.marked[k][l] = lanes[l].marked[k];
            }
        const circuit::Decisions both =
            circuit::DecisionsOf(ring, circuit::Word2{black[0], black[1]});
        const circuit::ChainWord ready = circuit::PrepareChain(both.fixed, both.value);
        for (int l = 0; l < 2; ++l) {
            const circuit::Decisions one = circuit::DecisionsOf(lanes[l], black[l]);
            ASSERT_EQ(both.fixed[l], one.fixed) << first << ", lane " << l;
            ASSERT_EQ(both.value[l], one.value) << first << ", lane " << l;
            for (const bool carryIn : {false, true}) {
                bool carry = carryIn, laneCarry = carryIn;
                ASSERT_EQ(circuit::ResolveChain(circuit::ChainWord<Word>{ready.ifBeforeStays[l],
                                                                         ready.ifBeforeGoes[l]},
                                                laneCarry),
                          circuit::ResolveChain(one.fixed, one.value, carry))
                    << first << ", lane " << l;
                ASSERT_EQ(laneCarry, carry);
            }
        }
    }
}

// ---------------------------------------------------------------------------
// The carry chain against the decisions one pixel after another

enum Function { kKill, kGenerate, kPropagate, kInvert };

struct Row {
    std::vector<Word> fixed;
    std::vector<Word> value;
};

Row RowOf(const std::vector<Function>& functions) {
    Row row;
    const std::size_t words = (functions.size() + 63) / 64;
    row.fixed.assign(words, ~Word{0});  // kill past the end
    row.value.assign(words, 0);
    for (std::size_t x = 0; x < functions.size(); ++x) {
        const Word bit = Word{1} << (x % 64);
        if (functions[x] == kPropagate || functions[x] == kInvert) row.fixed[x / 64] &= ~bit;
        if (functions[x] == kGenerate || functions[x] == kInvert) row.value[x / 64] |= bit;
    }
    return row;
}

void ExpectChainResolves(const std::vector<Function>& functions, bool carryIn,
                         const std::string& name) {
    const Row row = RowOf(functions);
    std::vector<bool> expected;
    bool before = carryIn;
    for (const Function f : functions) {
        before = f == kKill ? false : f == kGenerate ? true : f == kPropagate ? before : !before;
        expected.push_back(before);
    }
    bool carry = carryIn;
    for (std::size_t w = 0; w < row.fixed.size(); ++w) {
        const Word decided = circuit::ResolveChain(row.fixed[w], row.value[w], carry);
        for (std::size_t bit = 0; bit < 64 && 64 * w + bit < functions.size(); ++bit)
            ASSERT_EQ((decided >> bit & 1) != 0, expected[64 * w + bit])
                << name << ", carry in " << carryIn << ", pixel " << 64 * w + bit;
        if (64 * w + 63 < functions.size()) {
            ASSERT_EQ(carry, expected[64 * w + 63]) << name << ", carry out of word " << w;
        }
    }
}

std::vector<Function> Runs(std::initializer_list<std::pair<Function, int>> runs) {
    std::vector<Function> functions;
    for (const auto& [f, n] : runs) functions.insert(functions.end(), n, f);
    return functions;
}

TEST(CarryChain, RunsOfOneFunctionAcrossWords) {
    const struct {
        const char* name;
        std::vector<Function> functions;
    } cases[] = {
        {"all invert, three words", Runs({{kInvert, 192}})},
        {"all invert from bit 60", Runs({{kKill, 60}, {kInvert, 140}})},
        {"generate then all invert", Runs({{kGenerate, 1}, {kInvert, 250}})},
        {"invert, odd run, to the word's end", Runs({{kKill, 1}, {kInvert, 63}, {kKill, 5}})},
        {"all propagate", Runs({{kPropagate, 200}})},
        {"generate, propagate across two words", Runs({{kGenerate, 63}, {kPropagate, 129}})},
        {"generate at bit 63, then invert", Runs({{kKill, 63}, {kGenerate, 1}, {kInvert, 70}})},
        {"all generate", Runs({{kGenerate, 128}})},
        {"all kill", Runs({{kKill, 128}})},
    };
    for (const auto& c : cases)
        for (const bool carryIn : {false, true}) ExpectChainResolves(c.functions, carryIn, c.name);
}

// Every sequence of six functions, set across a word boundary in rows of
// random functions of each mix.
TEST(CarryChain, EveryMixOfTheFourFunctions) {
    std::mt19937 random(29);
    for (int sequence = 0; sequence < 4096; ++sequence) {
        std::vector<Function> functions(192);
        // Rows where a few functions are rare and others common, so long
        // propagate and invert runs occur as well as short ones.
        const unsigned weights = static_cast<unsigned>(sequence) % 16;
        std::discrete_distribution<int> pick({1.0 + (weights & 1) * 8, 1.0 + (weights >> 1 & 1) * 8,
                                              1.0 + (weights >> 2 & 1) * 30,
                                              1.0 + (weights >> 3 & 1) * 30});
        for (auto& f : functions) f = static_cast<Function>(pick(random));
        for (int k = 0; k < 6; ++k)
            functions[61 + k] = static_cast<Function>(sequence >> 2 * k & 3);
        ExpectChainResolves(functions, (sequence & 1) != 0, "sequence " + std::to_string(sequence));
        if (testing::Test::HasFatalFailure()) return;
    }
}

}  // namespace
