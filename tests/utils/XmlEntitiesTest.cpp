// Tests of the bound on what a document's entities expand to, on
// declarations made directly (the reader's own tests parse documents).
#include "utils/XmlEntities.h"

#include <gtest/gtest.h>
#include <libxml/entities.h>

#include <limits>
#include <memory>
#include <string>

namespace fendo::utils {
namespace {

struct FreeDoc {
  void operator()(xmlDoc* doc) const { xmlFreeDoc(doc); }
};

/// A document with an internal subset to declare entities in.
class Declarations {
 public:
  Declarations() : doc_(xmlNewDoc(BAD_CAST "1.0")) {
    xmlCreateIntSubset(doc_.get(), BAD_CAST "r", nullptr, nullptr);
  }
  xmlDoc* doc() const { return doc_.get(); }
  const xmlEntity* declare(const std::string& name, const std::string& text,
                           xmlEntityType type = XML_INTERNAL_GENERAL_ENTITY) {
    return xmlAddDocEntity(doc_.get(), BAD_CAST name.c_str(), type, nullptr, nullptr,
                           BAD_CAST text.c_str());
  }

 private:
  std::unique_ptr<xmlDoc, FreeDoc> doc_;
};

TEST(XmlEntities, AllowsAMegabyteOrTenTimesTheDocument) {
  EXPECT_EQ(entityExpansionAllowed(0), 1'000'000U);
  EXPECT_EQ(entityExpansionAllowed(100'000), 1'000'000U);
  EXPECT_EQ(entityExpansionAllowed(250'000), 2'500'000U);
  EXPECT_EQ(entityExpansionAllowed(std::numeric_limits<std::size_t>::max()),
            std::numeric_limits<std::uint64_t>::max());
}

// A cost that rested on an entity not yet declared is worked out again once
// it is: a loop or a size that comes with a later declaration is found.
TEST(XmlEntities, CostsThatALaterDeclarationChangesAreWorkedOutAgain) {
  Declarations d;
  EntityBudget budget(0);
  const xmlEntity* a = d.declare("a", "x&b;");
  const xmlEntity* c = d.declare("c", "&d;");
  EXPECT_EQ(budget.admit(d.doc(), a), std::nullopt);
  EXPECT_EQ(budget.admit(d.doc(), c), std::nullopt);
  d.declare("b", std::string(1'000'000, 'b'));
  d.declare("d", "&c;");
  EXPECT_EQ(budget.admit(d.doc(), c),
            "Entity 'c' not substituted: entity 'c' refers to itself (an entity loop)");
  EXPECT_EQ(budget.admit(d.doc(), a),
            "Entity 'a' not substituted: the entities would expand the document's 0 bytes to "
            "more than 1000000 bytes");
}

// Every reference counts its whole expansion, the entity referred to again too.
TEST(XmlEntities, ChargesEveryReferenceUntilTheBoundIsPassed) {
  Declarations d;
  EntityBudget budget(0);
  const xmlEntity* e = d.declare("e", std::string(100'000, 'e'));
  const xmlEntity* p = d.declare("p", "&#37;q;", XML_INTERNAL_PARAMETER_ENTITY);
  for (int i = 0; i < 9; ++i) ASSERT_EQ(budget.admit(d.doc(), e), std::nullopt) << i;
  EXPECT_EQ(budget.admit(d.doc(), p), std::nullopt);  // 900 007 bytes
  EXPECT_EQ(budget.admit(d.doc(), e),
            "Entity 'e' not substituted: the entities would expand the document's 0 bytes to more "
            "than 1000000 bytes");
}

// A chain of declarations as long as a document can hold is walked without
// recursion; a loop at its far end is found.
TEST(XmlEntities, WalksALongChainOfDeclarations) {
  Declarations d;
  constexpr int length = 100'000;
  for (int i = 0; i < length; ++i) {
    d.declare("e" + std::to_string(i), "&e" + std::to_string(i + 1) + ";");
  }
  d.declare("e" + std::to_string(length), "end");
  EntityBudget budget(0);
  const xmlEntity* first = xmlGetDocEntity(d.doc(), BAD_CAST "e0");
  EXPECT_EQ(budget.admit(d.doc(), first), std::nullopt);

  Declarations looped;
  for (int i = 0; i < length; ++i) {
    looped.declare("e" + std::to_string(i), "&e" + std::to_string((i + 1) % length) + ";");
  }
  EntityBudget fresh(0);
  EXPECT_EQ(fresh.admit(looped.doc(), xmlGetDocEntity(looped.doc(), BAD_CAST "e5")),
            "Entity 'e5' not substituted: entity 'e5' refers to itself (an entity loop)");
}

// References inside comments, CDATA sections and processing instructions of
// an entity's text expand nothing; character references name no entity.
TEST(XmlEntities, CountsOnlyReferencesThatExpand) {
  Declarations d;
  const xmlEntity* e = d.declare("e", "<!-- &e; --><![CDATA[&e;]]><?pi &e;?>&#38;&#x26;");
  EntityBudget budget(0);
  EXPECT_EQ(budget.admit(d.doc(), e), std::nullopt);
}

}  // namespace
}  // namespace fendo::utils
