/** @file
  The quick sort: every arrangement sorted so that no element compares
  positive with its successor, in place, without allocating.
**/
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "CxlTestSupport.h"

extern "C" {
#include <Library/SortLib.h>
}

namespace {

INTN EFIAPI
Descending (CONST VOID *A, CONST VOID *B)
{
  return (INTN) * (CONST UINT16 *)B - (INTN) * (CONST UINT16 *)A;
}

struct Wide {
  UINT32 Key;
  UINT8  Tag[5];
};

INTN EFIAPI
ByKey (CONST VOID *A, CONST VOID *B)
{
  UINT32 KeyA = ((CONST Wide *)A)->Key, KeyB = ((CONST Wide *)B)->Key;
  return (KeyA > KeyB) - (KeyA < KeyB);
}

// Sorted, reversed, equal, alternating and pseudo-random lists of 0 to 255
// elements all come out ordered, as a permutation of the input.
TEST (SortLibTest, OrdersEveryShape)
{
  Emu::EmuMachine Machine;
  for (size_t Count : { 0, 1, 2, 3, 16, 255 }) {
    for (int Shape = 0; Shape < 5; Shape++) {
      std::vector<UINT16> List (Count);
      for (size_t Index = 0; Index < Count; Index++) {
        UINT16 Values[] = { (UINT16)Index, (UINT16)(Count - Index), 7, (UINT16)(Index % 2), (UINT16)((Index * 7919) % 251) };
        List[Index]     = Values[Shape];
      }
      std::vector<UINT16> Expected = List;
      std::sort (Expected.begin (), Expected.end (), std::greater<UINT16> ());

      PerformQuickSort (List.data (), Count, sizeof (UINT16), Descending);
      EXPECT_EQ (List, Expected) << "count " << Count << " shape " << Shape;
    }
  }
  EXPECT_TRUE (Machine.Calls ().empty ());  // no pool taken
}

// Elements wider than a word and of odd size move whole.
TEST (SortLibTest, OddSizedElements)
{
  std::vector<Wide> List = { { 3, { 3, 3, 3, 3, 3 } }, { 1, { 1, 1, 1, 1, 1 } }, { 2, { 2, 2, 2, 2, 2 } } };
  PerformQuickSort (List.data (), List.size (), sizeof (Wide), ByKey);
  for (size_t Index = 0; Index < List.size (); Index++) {
    EXPECT_EQ (List[Index].Key, Index + 1);
    EXPECT_EQ (List[Index].Tag[4], Index + 1);
  }
}

}  // namespace
