// Tests of packed token lists: every kind of token and every optional part
// comes back as it was packed.
#include "types/TokenPack.h"

#include <gtest/gtest.h>

#include "utils/Show.h"

namespace fendo::types {
namespace {

IdTok tok(std::string id, Contexts contexts, IdTok::Payload body) {
  return IdTok{{std::move(id), std::move(contexts)}, std::move(body)};
}

TEST(TokenPack, UnpacksEveryKindOfTokenAsPacked) {
  const Context hi{"hi", {}};
  const Context el{"el", {{"n", "1"}, {"xml:id", "x\u00E9"}}};
  const std::string longText(300, 'a');  // lengths past one byte of the packing
  const std::vector<IdTok> tokens = {
      tok("a-0-1", {}, std::monostate{}),
      tok("", {}, std::monostate{}),
      tok("a-1-1", {}, W{"Vnd", "Vnd", std::nullopt, std::nullopt}),
      tok("a-1-2", {hi}, W{"[!V]nd", "Vnd", "und", Remark::Sic}),
      tok("a-1-3", {hi, el}, W{"x", "x", "", Remark::Corrupt}),
      tok("a-1-4", {}, W{"", "", std::nullopt, Remark::Unclear}),
      tok("given", {}, W{longText, longText + "b", longText + "c", std::nullopt}),
      tok("a-1-4p1", {}, Pc{"."}),
      tok("a-1-4p2", {}, Pc{""}),
      tok("a-o1", {el}, Todo{}),
      tok("a-o2", {}, Todo{"check \u00BBthis\u00AB"}),
      tok("a-o3", {}, Todo{""}),
      tok("a-o4", {hi}, el),
      tok("a-o5", {}, Context{"pb", {}}),
  };
  const PackedTokens packed = pack(tokens);
  EXPECT_EQ(packed.size(), tokens.size());
  EXPECT_EQ(utils::show(packed.unpack()), utils::show(tokens));

  // A list unpacked into keeps none of what it held.
  std::vector<IdTok> reused = {tok("old", {hi}, Pc{","}), tok("old", {}, Pc{";"})};
  PackedTokens one;
  one.append(tokens[3]);
  one.unpackInto(reused);
  EXPECT_EQ(reused, std::vector<IdTok>{tokens[3]});

  // Moved away, a packed list leaves an empty one.
  PackedTokens source = packed;
  const PackedTokens taken = std::move(source);
  EXPECT_TRUE(source.empty());  // NOLINT: the moved-from state is what is tested
  EXPECT_TRUE(source.unpack().empty());
  EXPECT_EQ(taken, packed);
  EXPECT_TRUE(PackedTokens().unpack().empty());
}

}  // namespace
}  // namespace fendo::types
