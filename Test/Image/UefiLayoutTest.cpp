/** @file
  Compares the module's UEFI table layouts with an independent header set.
**/
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>

#include "UefiLayout.h"

namespace {

std::map<std::string, unsigned long>
ToMap (const LayoutEntry *Entries, unsigned long Count, std::set<std::string> &Duplicates)
{
  std::map<std::string, unsigned long> Map;
  for (unsigned long Index = 0; Index < Count; Index++) {
    if (!Map.emplace (Entries[Index].Name, Entries[Index].Offset).second) {
      Duplicates.insert (Entries[Index].Name);
    }
  }
  return Map;
}

std::set<std::string>
Keys (const std::map<std::string, unsigned long> &Map)
{
  std::set<std::string> Result;
  for (const auto &Entry : Map) {
    Result.insert (Entry.first);
  }
  return Result;
}

}  // namespace

// Both tables name the same members and sizes, each exactly once.
TEST (UefiLayout, BothSidesListTheSameRows)
{
  std::set<std::string> ProductDuplicates;
  std::set<std::string> ReferenceDuplicates;
  auto                  Product   = ToMap (ProductLayout, ProductLayoutCount, ProductDuplicates);
  auto                  Reference = ToMap (ReferenceLayout, ReferenceLayoutCount, ReferenceDuplicates);

  EXPECT_TRUE (ProductDuplicates.empty ());
  EXPECT_TRUE (ReferenceDuplicates.empty ());
  EXPECT_EQ (Keys (Product), Keys (Reference));
  EXPECT_FALSE (Product.empty ());
}

// Every member offset and every struct size agrees with the independent headers.
TEST (UefiLayout, OffsetsAndSizesAgree)
{
  std::set<std::string> Ignored;
  auto                  Reference = ToMap (ReferenceLayout, ReferenceLayoutCount, Ignored);

  for (unsigned long Index = 0; Index < ProductLayoutCount; Index++) {
    const LayoutEntry &Row   = ProductLayout[Index];
    auto               Found = Reference.find (Row.Name);
    if (Found == Reference.end ()) {
      ADD_FAILURE () << Row.Name << " has no reference row";
      continue;
    }
    EXPECT_EQ (Row.Offset, Found->second) << Row.Name;
  }
}
