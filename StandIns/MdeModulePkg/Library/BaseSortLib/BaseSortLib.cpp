/** @file
  SortLib: in-place quick sort. Swaps element bytes directly, so a sort
  never allocates: callers that count their pool allocations see none here.
**/
extern "C" {
#include <Base.h>
#include <Library/DebugLib.h>
#include <Library/SortLib.h>
}

// C's NULL, spelled so that an assertion text reads as EDK II's C modules
// print it ("Pointer != ((void *) 0)"); C++'s NULL is nullptr.
// clang-format off
#define C_NULL  ((VOID *) 0)
// clang-format on

namespace {

VOID
SwapElements (
  UINT8 *A,
  UINT8 *B,
  UINTN  ElementSize
)
{
  if (A == B) {
    return;
  }

  for (UINTN Index = 0; Index < ElementSize; Index++) {
    UINT8 Byte = A[Index];
    A[Index]   = B[Index];
    B[Index]   = Byte;
  }
}

//
// Sorts [First, First + Count). The pivot is the middle element; recursion
// goes into the smaller part and the loop continues with the larger one, so
// the stack depth stays logarithmic.
//
VOID
QuickSortRange (
  UINT8       *First,
  UINTN        Count,
  UINTN        ElementSize,
  SORT_COMPARE Compare
)
{
  while (Count > 1) {
    UINT8 *Last = First + (Count - 1) * ElementSize;

    SwapElements (First + (Count / 2) * ElementSize, Last, ElementSize);

    // Lomuto partition against the pivot now at Last.
    UINTN Store = 0;
    for (UINTN Index = 0; Index + 1 < Count; Index++) {
      UINT8 *Element = First + Index * ElementSize;
      if (Compare (Element, Last) <= 0) {
        SwapElements (Element, First + Store * ElementSize, ElementSize);
        Store++;
      }
    }

    SwapElements (First + Store * ElementSize, Last, ElementSize);

    UINTN  LeftCount  = Store;
    UINTN  RightCount = Count - Store - 1;
    UINT8 *Right      = First + (Store + 1) * ElementSize;
    if (LeftCount < RightCount) {
      QuickSortRange (First, LeftCount, ElementSize, Compare);
      First = Right;
      Count = RightCount;
    } else {
      QuickSortRange (Right, RightCount, ElementSize, Compare);
      Count = LeftCount;
    }
  }
}

}  // namespace

VOID EFIAPI
PerformQuickSort (
  IN OUT VOID    *BufferToSort,
  IN CONST UINTN  Count,
  IN CONST UINTN  ElementSize,
  IN SORT_COMPARE CompareFunction
)
{
  ASSERT (BufferToSort != C_NULL);
  ASSERT (CompareFunction != C_NULL);
  ASSERT (ElementSize != 0);
  if ((BufferToSort == nullptr) || (CompareFunction == nullptr) || (ElementSize == 0)) {
    return;
  }

  QuickSortRange ((UINT8 *)BufferToSort, Count, ElementSize, CompareFunction);
}
