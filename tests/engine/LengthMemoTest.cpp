/*
 * Checks that a memo keyed by URL keeps the length and validators of the latest answer as one
 * entry, ignores an answer without a URL or with length 0, and reports an unknown or forgotten URL
 * as length 0 with empty validators.
 */
#include "LengthMemo.h"

#include <gtest/gtest.h>

namespace {

Validators Tagged(const std::string& etag) {
  Validators validators;
  validators.etag = etag;
  return validators;
}

TEST(LengthMemo, RemembersALengthWithItsValidatorsAndForgetsBoth) {
  LengthMemo memo;
  memo.Remember("", 5, Tagged("\"a\""));            // no URL
  memo.Remember("http://a/x", 0, Tagged("\"a\""));  // no length
  EXPECT_EQ(memo.Lookup("").length, 0u);
  EXPECT_EQ(memo.Lookup("http://a/x").length, 0u);
  EXPECT_TRUE(memo.Lookup("http://a/x").validators.empty());

  memo.Remember("http://a/x", 5000000000ULL, Tagged("\"a\""));
  memo.Remember("http://a/x", 7, Tagged("\"b\""));  // the last answer wins, whole
  // An answer without validators is still remembered, and forgetting x below must leave this entry
  // alone.
  memo.Remember("http://a/y", 9, Validators{});
  EXPECT_EQ(memo.Lookup("http://a/x").length, 7u);
  EXPECT_EQ(memo.Lookup("http://a/x").validators.etag, "\"b\"");
  EXPECT_EQ(memo.Lookup("http://a/y").length, 9u);

  memo.Forget("http://a/x");
  EXPECT_EQ(memo.Lookup("http://a/x").length, 0u);
  EXPECT_TRUE(memo.Lookup("http://a/x").validators.empty());
  EXPECT_EQ(memo.Lookup("http://a/y").length, 9u);
}

}  // namespace
